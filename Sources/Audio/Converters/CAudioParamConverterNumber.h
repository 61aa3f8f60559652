// The common body of the converters whose texts are one number: parsing, clamping and mapping.
#pragma once

#include <cstdint>

#include "Sources/Audio/Converters/CAudioParamConverter.h"

namespace qel {

// A converter whose text is one number in a display unit (bandwidth, frequency, gain, percent,
// ratio, real, time). The four operations that are the same for all of them live here; a class
// gives its mapping and the value of an unparsable tree text to the constructor, and supplies
// its own valueToText and, unless its text is a plain number of the value, readValue:
//   textToValue   readValue(text), clamped; unparsable: m, ok false
//   parseValue    readValue(text); unparsable: the fallback, ok false
//   normToValue   mapping() between m and M, with m and M from the info record
//   valueToNorm   the inverse
// Threads and life cycle as for every converter: pure once initialised, any thread.
class CAudioParamConverterNumber : public CAudioParamConverter {
public:
    double textToValue(const CAudioParamInfo& info, int32_t component, const CString& text,
                       bool* ok) const final;
    double parseValue(const CAudioParamInfo& info, int32_t component, const CString& text,
                      bool* ok) const final;
    double normToValue(const CAudioParamInfo& info, int32_t component, double norm) const final;
    double valueToNorm(const CAudioParamInfo& info, int32_t component,
                       double value) const final;

protected:
    CAudioParamConverterNumber(Mapping mapping, double fallback)
        : numberMapping(mapping), fallback(fallback) {}

    // The text as a value of the parameter (display unit converted); false, value untouched,
    // when it does not parse. By default a plain number (parseNumber).
    virtual bool readValue(const CString& text, double& value) const;
    // How 0..1 spreads over the range; by default the constructor's mapping.
    virtual Mapping mapping() const { return numberMapping; }

private:
    const Mapping numberMapping;
    const double fallback;  // what parseValue gives for a text that does not parse
};

}  // namespace qel
