// Kept FIR low-pass designs: entries claimed, written and published once, then only read.
#include "Sources/Audio/Filters/CFIRLPDesignCache.h"

#include <atomic>
#include <cstring>

#include "Sources/Audio/Filters/CAudioFilterFIRLPGen.h"

namespace qel {

namespace {

enum : int32_t { kFree = 0, kWriting = 1, kReady = 2 };

struct CKeptDesign {
    std::atomic<int32_t> state{kFree};
    CFIRLPPlan plan;
    double taps[CFIRLPDesignCache::kMaxTaps] = {};
};

// Zero from the start, without an initialiser that runs (the module's static storage): the
// pages of the entries never used stay untouched.
constinit CKeptDesign g_designs[CFIRLPDesignCache::kEntries];

// The plans whose designs are the same: every value design() reads.
bool samePlan(const CFIRLPPlan& a, const CFIRLPPlan& b) {
    return a.halfWidth == b.halfWidth && a.omega == b.omega && a.half == b.half && a.power == b.power &&
           a.tapCount == b.tapCount && a.workCount == b.workCount;
}

}  // namespace

bool CFIRLPDesignCache::find(const CFIRLPPlan& plan, double* taps) {
    if (plan.tapCount <= 0 || plan.tapCount > kMaxTaps) return false;
    for (CKeptDesign& d : g_designs) {
        const int32_t state = d.state.load(std::memory_order_acquire);
        if (state == kFree) return false;  // entries are claimed in order: none kept further on
        if (state != kReady || !samePlan(d.plan, plan)) continue;
        std::memcpy(taps, d.taps, sizeof(double) * static_cast<size_t>(plan.tapCount));
        return true;
    }
    return false;
}

bool CFIRLPDesignCache::keep(const CFIRLPPlan& plan, const double* taps) {
    if (plan.tapCount <= 0 || plan.tapCount > kMaxTaps) return false;
    for (CKeptDesign& d : g_designs) {
        int32_t expected = kFree;
        if (!d.state.compare_exchange_strong(expected, kWriting, std::memory_order_acq_rel)) continue;
        d.plan = plan;
        std::memcpy(d.taps, taps, sizeof(double) * static_cast<size_t>(plan.tapCount));
        d.state.store(kReady, std::memory_order_release);
        return true;
    }
    return false;
}

void CFIRLPDesignCache::forgetAll() {
    for (CKeptDesign& d : g_designs) d.state.store(kFree, std::memory_order_release);
}

}  // namespace qel
