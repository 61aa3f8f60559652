// The filter workspace of a kernel context: one shared kernel set (init, update, process) per stage kind.
#pragma once

#include <cstdint>

#include "Sources/Core/CRBTree.h"
#include "Zefta/CZEFTAContext.h"
#include "Zefta/CZEFTAKernel.h"

namespace qel {

// The kernels that run one kind of coefficient stage. A user takes a state buffer of
// stateBytes bytes, runs initKernel on (state, coefficients) for a stage position without a
// state, updateKernel on (state, new coefficients) for one with a state, and processKernel
// (out, state, in) on every block. The coefficient operand is the stage's numerator followed by
// its denominator.
struct CZEFTAFilterKernelSet {
    const CZEFTAKernelDesc* initKernel = nullptr;
    const CZEFTAKernelDesc* updateKernel = nullptr;
    const CZEFTAKernelDesc* processKernel = nullptr;
    int32_t stateBytes = 0;
};

// Kernel-set ids. The contents of a set depend on its id alone:
//    1 .. 8  half-band all-pass cascades of 2 .. 16 coefficients (id = coefficients / 2)
//    9       first-order low-pass                ZEFTA_fltlp1        104 state bytes
//   10       first-order high-pass               ZEFTA_flthp1        104
//   11       biquad, general numerator           ZEFTA_fltbiqcommon  200
//   12..15   biquad low-pass, high-pass, band-pass, notch numerators  200
//   16       first-order high-pass with gain     ZEFTA_flthp1g       104
enum : int32_t {
    kFilterSetHalfBandFirst = 1,
    kFilterSetHalfBandLast = 8,
    kFilterSetLowPass1 = 9,
    kFilterSetHighPass1 = 10,
    kFilterSetBiquad = 11,
    kFilterSetBiquadLowPass = 12,
    kFilterSetBiquadHighPass = 13,
    kFilterSetBiquadBandPass = 14,
    kFilterSetBiquadNotch = 15,
    kFilterSetHighPass1Gain = 16,
};

// The context's shared store of kernel sets, registered in its workspace map under
// kZEFTAFilterWorkspaceKind (0xFFFF), created on first use and destroyed with the context.
//
// Threads: only the thread that owns the context (its audio thread, or the set-up thread) uses
// it; no lock. Sets never move once created (map nodes), so stages may point at them.
class CZEFTAFilterWorkspace : public CZEFTAContextWorkspace {
public:
    explicit CZEFTAFilterWorkspace(CZEFTAContext* owner) : context(owner) {}

    // The workspace of the context (kind 0xFFFF), created empty and registered when missing.
    static CZEFTAFilterWorkspace* get(CZEFTAContext* context);

    // The set of the id in the context's filter workspace (the workspace is created when
    // missing); *created tells whether it was just made. A new set is empty, and the caller
    // fills all four fields at once.
    static CZEFTAFilterKernelSet* acquireKernelSet(CZEFTAContext* context, int32_t id,
                                                   bool* created);

    // The standard contents of a kernel-set id (table above); false for an unknown id, which
    // leaves set alone. Pure.
    static bool standardKernelSet(int32_t id, CZEFTAFilterKernelSet& set);

    // What every generator does for a stage: null without a context; otherwise the set of the
    // id, filled with its standard contents when it was just created.
    static CZEFTAFilterKernelSet* attach(CZEFTAContext* context, int32_t id);

    CZEFTAContext* context;                      // back pointer, not owned
    CRBTree<int32_t, CZEFTAFilterKernelSet> sets;  // id -> set, stored in the node
};

}  // namespace qel
