// The half-band generator ("audio:fltgen-hbf"): polyphase IIR half-band coefficients from the tree.
#pragma once

#include <cstdint>

#include "Sources/Audio/Filters/CAudioFilterGen.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CSmallArray.h"

namespace qel {

class CClassTable;

// Attributes "a" and "b": comma-separated all-pass coefficients of path A (undelayed) and path
// B (delayed by one sample) of H(z) = 1/2 (A(z^2) + z^-1 B(z^2)), each section
// (c + z^-2) / (1 + c z^-2). Both required, of equal length, 1 to kMaxCoefficients entries
// (the half-band kernels take at most 16 coefficients in all). A malformed number reads as 0.
//
// generate appends one stage: numerator = a list, denominator = b list (so the module's
// coefficient buffer a..., b... is the init kernel's operand), and with a context the kernel set
// of id = list length (init and update kernel both the init kernel: a change of design restarts
// the filter from silence). Sample rate, values and names are not used.
class CAudioFilterHBFGen : public CAudioFilterGen {
public:
    static constexpr int32_t kMaxCoefficients = 8;

    ~CAudioFilterHBFGen() override;
    static CObject* create(CClassTable* table);

    // CObject::init, then reads both lists: "Not enough 'a' coefficients defined.", "Not enough
    // 'b' coefficients defined.", "Coefficient count should match in 'a' and 'b' coefficient
    // lists.", "Too many coefficients defined (at most %1 per list)."
    CError* init() override;

    void generate(CGenArrayOutput& output, double sampleRate, const double* values,
                  int32_t valueCount, const CFilterValueNames& names,
                  CZEFTAContext* context, const double* points) const override;

    // Pure parse of a list text into coefficients (appended to out): split at ",", empty parts
    // skipped, a malformed part gives 0.0.
    static void parseList(const CString& text, CDoubleArray& out);

    CDoubleArray a;  // path A
    CDoubleArray b;  // path B
};

}  // namespace qel
