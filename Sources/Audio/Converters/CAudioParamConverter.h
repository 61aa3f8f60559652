// Value converters: the abstract base that maps a parameter component between value, 0..1 and text.
#pragma once

#include <cstdint>

#include "Sources/Core/CError.h"
#include "Sources/Core/CObject.h"
#include "Sources/Core/CString.h"

namespace qel {

class CAudioParamInfo;  // Sources/Audio/CAudioParamInfo.h
class CAudioParamData;  // Sources/Audio/CAudioParamData.h
class CClassTable;

// Every component of a parameter element has three faces: its value (in the component's own
// range and unit), its normalised position (0..1, host automation and editor controls) and its
// text (without the unit; the unit is `label`). A converter translates between them for one
// kind of quantity. Converters are shared-tree objects ("audio:cvt-*"): one object serves every
// parameter that names it, in every instance of the process.
//
// Arguments common to the operations:
//   info       the parameter's info record, read only; only minValues[component] (m) and
//              maxValues[component] (M) are read. m may be greater than M.
//   component  index of the component within an element (0 .. esize - 1).
//   textForm   valueToText only: 0 full, 1 compact, 2 short (host display); others count as 0.
//   data       valueToText only: the parameter's item set; only the text converter reads it,
//              others accept null.
//   ok         may be null; set to true when the whole text parses, false otherwise.
//
// Threads: after initChilds a converter never changes (except that setting "state-names" of
// the enumeration again rebuilds its names, which the product never does), holds no lock and
// is read from any thread at once. The five operations never allocate beyond the text they
// return, never fail through CError and never change the converter.
//
// Life cycle: factory creation, attributes, init (gain, ratio, real and time read and check
// their attributes; the preset converter reads its stored list), initChilds (reads "label" and
// "is-discrete" for every class), destruction with the shared tree.
class CAudioParamConverter : public CObject {
public:
    ~CAudioParamConverter() override;

    // CObject::initChilds, then label := "label" (empty when absent) and isDiscrete :=
    // "is-discrete" (false when absent). A base failure is passed on with this location.
    CError* initChilds() override;

    // ---- Conversions (virtual slots after CObject's, in this order) ---------------------------

    // A text typed by a user into a value, clamped to the component's range. When the text does
    // not parse: ok := false and the result is m (clamped, for classes that round it).
    virtual double textToValue(const CAudioParamInfo& info, int32_t component,
                               const CString& text, bool* ok) const = 0;
    // A text of the object tree (limits and defaults in display units) into a value. info and
    // component are not used; never clamped; an unparsable text gives the class's fallback
    // value and ok := false.
    virtual double parseValue(const CAudioParamInfo& info, int32_t component,
                              const CString& text, bool* ok) const = 0;
    // The display text of a value, without the label. Out-of-range values are formatted as
    // they are.
    virtual CString valueToText(const CAudioParamInfo& info, int32_t component, double value,
                                const CAudioParamData* data, int32_t textForm) const = 0;
    // Normalised position (not clamped) to value.
    virtual double normToValue(const CAudioParamInfo& info, int32_t component,
                               double norm) const = 0;
    // Value to normalised position (not clamped).
    virtual double valueToNorm(const CAudioParamInfo& info, int32_t component,
                               double value) const = 0;

    // ---- Helpers shared by the converters (pure, any thread) ----------------------------------

    // m and M of the component from the info record.
    static void getRange(const CAudioParamInfo& info, int32_t component, double& minValue,
                         double& maxValue);

    // Plain number text: an optional "-" first, decimal digits, at most one "." or "," followed
    // by decimal digits, then the end. The empty text, "-" and "." read as 0 with success; any
    // other character (blank, "+", exponent, a second sign or separator) fails. Either width.
    // On failure value is left alone.
    static bool parseNumber(const CString& text, double& value);

    // Integer text (enumeration and preset converters): optional "-"; "0x", "0X", "#" or "$"
    // select hexadecimal; "0" alone is 0; a leading "0" before more digits is skipped; digits
    // below the base to the end (toIntClamped: a value beyond 32 bits gives the nearest int32,
    // which the callers clamp to their range). On failure value is left alone.
    static bool parseInteger(const CString& text, int32_t& value);

    // value clamped to [m, M], or to [M, m] when m > M.
    static double clampToRange(double value, double minValue, double maxValue);

    // Rounding half away from zero, truncated to int32 (whole(x) of the converters' contract).
    static int32_t whole(double x);

    // Shared linear mapping: m + norm x (M - m) and (value - m) / (M - m).
    static double linearNormToValue(double norm, double minValue, double maxValue);
    static double linearValueToNorm(double value, double minValue, double maxValue);
    // Shared logarithmic mapping: exp(ln m + norm x ln(M / m)) and ln(value / m) / ln(M / m).
    static double logNormToValue(double norm, double minValue, double maxValue);
    static double logValueToNorm(double value, double minValue, double maxValue);
    // Shared square-law mapping: m + norm^2 x (M - m) and sqrt(|(value - m) / (M - m)|).
    static double squareNormToValue(double norm, double minValue, double maxValue);
    static double squareValueToNorm(double value, double minValue, double maxValue);

    CString label;            // unit label ("dB", "Hz", "%", "ms", "Oct" or empty)
    bool isDiscrete = false;  // editor edits move in whole values

protected:
    CAudioParamConverter() = default;

    // ---- Bodies the concrete converters share (pure, any thread) ------------------------------

    // The mappings above with m and M read from the info record.
    // arctan: tan(atan m + norm x (atan M - atan m)) and its inverse (the ratio converter).
    enum class Mapping { linear, log, square, arctan };
    static double mapNormToValue(Mapping mapping, const CAudioParamInfo& info, int32_t component,
                                 double norm);
    static double mapValueToNorm(Mapping mapping, const CAudioParamInfo& info, int32_t component,
                                 double value);

    // The end of a textToValue: ok := parsed; value clamped to the component's range when the
    // text parsed, else m.
    static double parsedInRange(const CAudioParamInfo& info, int32_t component, bool parsed,
                                double value, bool* ok);
    // The end of a parseValue: ok := parsed; value when the text parsed, else fallback.
    static double parsedOr(bool parsed, double value, double fallback, bool* ok);
};

}  // namespace qel
