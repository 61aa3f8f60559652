// The filter workspace of a kernel context: lookup, creation and the standard kernel sets by id.
#include "Sources/Audio/Filters/CZEFTAFilterWorkspace.h"

#include "Zefta/CZEFTAKernelTable.h"
#include "Zefta/ZeftaBiquad.h"
#include "Zefta/ZeftaHalfBand.h"

namespace qel {

// Gives each kernel context one filter workspace, made on first request, that maps set ids to the
// kernels and state size a filter stage runs with. attach() is the full path: it finds or creates
// the workspace, finds or inserts the entry for the id, and fills a new entry from the standard
// table. acquireKernelSet() stops before the filling, for callers that supply their own kernels.
CZEFTAFilterWorkspace* CZEFTAFilterWorkspace::get(CZEFTAContext* context) {
    CZEFTAContextWorkspace* found = context->findWorkspace(kZEFTAFilterWorkspaceKind);
    // The cast relies on this kind key being used for no other workspace type.
    if (found != nullptr) return static_cast<CZEFTAFilterWorkspace*>(found);
    CZEFTAFilterWorkspace* workspace = new CZEFTAFilterWorkspace(context);
    // Registered with the context so that the next get() finds this one and does not create a
    // second.
    context->addWorkspace(kZEFTAFilterWorkspaceKind, workspace);
    return workspace;
}

// A newly inserted entry has no standard kernels yet; `created` tells the caller to fill it and
// may be null when that is of no interest.
CZEFTAFilterKernelSet* CZEFTAFilterWorkspace::acquireKernelSet(CZEFTAContext* context, int32_t id,
                                                               bool* created) {
    CZEFTAFilterWorkspace* workspace = get(context);
    bool inserted = false;
    CZEFTAFilterKernelSet* set = &workspace->sets.findOrInsert(id, &inserted)->value;
    if (created != nullptr) *created = inserted;
    return set;
}

bool CZEFTAFilterWorkspace::standardKernelSet(int32_t id, CZEFTAFilterKernelSet& set) {
    // Half-band sets: id n runs 2n coefficients.
    static const CZEFTAKernelDesc* const kHalfBandInit[8] = {
        &kZEFTA_flthbf2i, &kZEFTA_flthbf4i, &kZEFTA_flthbf6i, &kZEFTA_flthbf8i,
        &kZEFTA_flthbf10i, &kZEFTA_flthbf12i, &kZEFTA_flthbf14i, &kZEFTA_flthbf16i};
    // The three tables share one index and must stay in step: index 2 holds the init kernel, the
    // process kernel and the state bytes for 6 coefficients.
    static const CZEFTAKernelDesc* const kHalfBandProcess[8] = {
        &kZEFTA_flthbf2, &kZEFTA_flthbf4, &kZEFTA_flthbf6, &kZEFTA_flthbf8,
        &kZEFTA_flthbf10, &kZEFTA_flthbf12, &kZEFTA_flthbf14, &kZEFTA_flthbf16};
    static constexpr int32_t kHalfBandBytes[8] = {
        zeftaHalfBandStateBytes(2),  zeftaHalfBandStateBytes(4),  zeftaHalfBandStateBytes(6),
        zeftaHalfBandStateBytes(8),  zeftaHalfBandStateBytes(10), zeftaHalfBandStateBytes(12),
        zeftaHalfBandStateBytes(14), zeftaHalfBandStateBytes(16)};

    if (id >= kFilterSetHalfBandFirst && id <= kFilterSetHalfBandLast) {
        const int32_t k = id - kFilterSetHalfBandFirst;
        // The half-band sets have no update kernel of their own, so the init kernel fills the
        // second slot too.
        set = {kHalfBandInit[k], kHalfBandInit[k], kHalfBandProcess[k], kHalfBandBytes[k]};
        return true;
    }
    switch (id) {
        case kFilterSetLowPass1:
            // The three one-pole sets share their init and update kernels and state size and
            // differ only in the process kernel.
            set = {&kZEFTA_fltlphp1i, &kZEFTA_fltlphp1u, &kZEFTA_fltlp1, kZEFTAOnePoleStateBytes};
            return true;
        case kFilterSetHighPass1:
            set = {&kZEFTA_fltlphp1i, &kZEFTA_fltlphp1u, &kZEFTA_flthp1, kZEFTAOnePoleStateBytes};
            return true;
        case kFilterSetHighPass1Gain:
            set = {&kZEFTA_fltlphp1i, &kZEFTA_fltlphp1u, &kZEFTA_flthp1g, kZEFTAOnePoleStateBytes};
            return true;
        case kFilterSetBiquad:
            // The five biquad sets likewise differ only in the process kernel, the general one
            // here and special forms below.
            set = {&kZEFTA_fltbiqi, &kZEFTA_fltbiqu, &kZEFTA_fltbiqcommon, kZEFTABiquadStateBytes};
            return true;
        case kFilterSetBiquadLowPass:
            set = {&kZEFTA_fltbiqi, &kZEFTA_fltbiqu, &kZEFTA_fltbiqlp, kZEFTABiquadStateBytes};
            return true;
        case kFilterSetBiquadHighPass:
            set = {&kZEFTA_fltbiqi, &kZEFTA_fltbiqu, &kZEFTA_fltbiqhp, kZEFTABiquadStateBytes};
            return true;
        case kFilterSetBiquadBandPass:
            set = {&kZEFTA_fltbiqi, &kZEFTA_fltbiqu, &kZEFTA_fltbiqbp, kZEFTABiquadStateBytes};
            return true;
        case kFilterSetBiquadNotch:
            set = {&kZEFTA_fltbiqi, &kZEFTA_fltbiqu, &kZEFTA_fltbiqnotch, kZEFTABiquadStateBytes};
            return true;
        default:
            // An unknown id leaves `set` as it was.
            return false;
    }
}

CZEFTAFilterKernelSet* CZEFTAFilterWorkspace::attach(CZEFTAContext* context, int32_t id) {
    if (context == nullptr) return nullptr;
    bool created = false;
    CZEFTAFilterKernelSet* set = acquireKernelSet(context, id, &created);
    // Filled only on insertion, so an entry that a caller set up earlier under this id is kept.
    // The result is not checked: an id without a standard set still returns its entry, unfilled.
    if (created) standardKernelSet(id, *set);
    return set;
}

}  // namespace qel
