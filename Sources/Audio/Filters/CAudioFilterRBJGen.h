// The cookbook biquad generator ("audio:fltgen-rbj"): one biquad stage from "freq", "gain", "bw".
#pragma once

#include <cstdint>

#include "Sources/Audio/Filters/CAudioFilterGen.h"
#include "Sources/Core/CError.h"

namespace qel {

class CClassTable;

// Settings (read once by init): "type" 0..10 (table below), "is-q" ("bw" is Q), "is-type2"
// (bandwidth form without the w0 / sin w0 warping factor), "is-inverted" (types 0 and 1 negate
// the numerator).
//
//   0 low-pass    1 high-pass   2 band-pass (0 dB peak)   3 band-pass (peak gain Q)   4 notch
//   5 all-pass    6 peaking     7 low shelf   8 high shelf   9 all-pass by pole radius "bw"
//   10 unit-edge resonance
//
// Values: "freq" Hz, "gain" linear amplitude ratio, "bw" octaves (or Q, or the pole radius of
// type 9); all three required. A frequency above half the sample rate, a sample rate that is
// not positive, or a design that is not finite (the cookbook bandwidth form at exactly half the
// sample rate) appends nothing.
class CAudioFilterRBJGen : public CAudioFilterGen {
public:
    static constexpr int32_t kTypeCount = 11;

    static CObject* create(CClassTable* table);

    // CObject::init, then "type" ("Invalid filter type '%1' specified." outside 0..10, %1 the
    // attribute's text) and the three flags.
    CError* init() override;

    void generate(CGenArrayOutput& output, double sampleRate, const double* values,
                  int32_t valueCount, const CFilterValueNames& names,
                  CZEFTAContext* context, const double* points) const override;

    // The design: b0..a2 (not normalised) and the kernel kind. False when the inputs are
    // refused (type outside 0..10, sample rate not positive, 2 freq above the sample rate).
    // Pure; allocates nothing.
    static bool design(int32_t type, bool isQ, bool isType2, bool isInverted, double sampleRate,
                       double freq, double gain, double bw, CBiquadDesign& out);

    int32_t type = 0;
    bool isQ = false;
    bool isType2 = false;
    bool isInverted = false;
};

}  // namespace qel
