// The one-pole generator ("audio:fltgen-lphp1"): a 6 dB per octave low-pass or high-pass stage.
#pragma once

#include <cstdint>

#include "Sources/Audio/Filters/CAudioFilterGen.h"
#include "Sources/Core/CError.h"

namespace qel {

class CClassTable;

// Setting "type": 0 low-pass (unity at 0 Hz, 1/sqrt 2 at "freq"), 1 high-pass p (1 - z^-1) /
// (1 - p z^-1), 2 that high-pass scaled to 10^(-3/20) at "freq". The pole p is placed so that
// the low-pass is 3 dB down at "freq". Required value "freq"; there is no test against the sample
// rate (a freq above half the rate folds back), but a sample rate that is not positive or a
// design that is not finite (type 2 at freq 0) appends nothing.
class CAudioFilterLPHP1Gen : public CAudioFilterGen {
public:
    static CObject* create(CClassTable* table);

    // CObject::init, then "type" ("Invalid filter type '%1' specified." outside 0..2).
    CError* init() override;

    void generate(CGenArrayOutput& output, double sampleRate, const double* values,
                  int32_t valueCount, const CFilterValueNames& names,
                  CZEFTAContext* context, const double* points) const override;

    // The design: coefs = b0, b1, a1 of (b0 + b1 z^-1) / (1 + a1 z^-1). False when refused
    // (type outside 0..2, sample rate not positive, result not finite). Pure.
    static bool design(int32_t type, double sampleRate, double freq, double coefs[3]);

    // Kernel-set id of a type (9, 10, 16).
    static int32_t kernelSetId(int32_t type);

    int32_t type = 0;
};

}  // namespace qel
