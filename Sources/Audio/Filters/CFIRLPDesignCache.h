// The designs of the FIR low-pass generator kept for the module's whole life, so that a design asked for again is copied.
#pragma once

#include <cstdint>

namespace qel {

struct CFIRLPPlan;

// Every instance of the module designs the same resampler filters, per channel and per
// oversampling, for the running graph and for the spare parts it prepares: each design (a few
// thousand sines and cosines and two transforms) is made once for the module and copied out
// when a plan asks for it again. A design depends on its plan alone, so the copy is the design
// bit for bit.
//
// Room for kEntries designs of at most kMaxTaps taps, in the module's static storage; a plan
// beyond them, or one that comes when every entry is taken, is designed afresh each time.
// Threads: any number at once; no lock, no wait, no allocation. An entry is written once by the
// thread that claims it and read only after it is published.
class CFIRLPDesignCache {
public:
    static constexpr int32_t kEntries = 16;
    static constexpr int32_t kMaxTaps = 8192;

    // Copies the kept design of `plan` (plan.tapCount taps) into taps and returns true; false
    // when none is kept.
    static bool find(const CFIRLPPlan& plan, double* taps);
    // Keeps the design of `plan` (its first plan.tapCount taps) when it fits and an entry is
    // free; false otherwise.
    static bool keep(const CFIRLPPlan& plan, const double* taps);
    // Frees every entry; only while no other thread uses the cache (tests).
    static void forgetAll();
};

}  // namespace qel
