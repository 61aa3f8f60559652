// The matched-biquad generator ("audio:fltgen-magnus"): peaks and band-passes with a prescribed Nyquist gain.
#pragma once

#include <cstdint>

#include "Sources/Audio/Filters/CAudioFilterGen.h"
#include "Sources/Core/CError.h"

namespace qel {

class CClassTable;

// Setting "type": 0 peak A, 1 peak B, 2 peak C, 3 band-pass A, 4 band-pass B, 5 band-pass C.
// The peaks have gain 1 at 0 Hz, "gain" at "freq" and a computed gain at half the sample rate;
// the band-passes 0 at 0 Hz and 1 ("gain" for type 3) at "freq". "bw" is the width in octaves.
// Families A and B clamp the centre and lower edge below half the sample rate; C clamps only the
// band-pass. Required values "freq", "gain", "bw"; a frequency above half the sample rate, a
// sample rate that is not positive or a design that is not finite appends nothing. Every stage
// uses kernel set 11 (general biquad).
class CAudioFilterMagnusGen : public CAudioFilterGen {
public:
    static constexpr int32_t kTypeCount = 6;

    static CObject* create(CClassTable* table);

    // CObject::init, then "type" ("Invalid filter type '%1' specified." outside 0..5).
    CError* init() override;

    void generate(CGenArrayOutput& output, double sampleRate, const double* values,
                  int32_t valueCount, const CFilterValueNames& names,
                  CZEFTAContext* context, const double* points) const override;

    // The design b0..a2 (not normalised). False when the inputs are refused (type outside
    // 0..5, sample rate not positive, 2 freq above the sample rate). Pure; allocates nothing.
    static bool design(int32_t type, double sampleRate, double freq, double gain, double bw,
                       CBiquadDesign& out);

    int32_t type = 0;
};

}  // namespace qel
