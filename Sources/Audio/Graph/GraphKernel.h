// Kernel-context helpers of the graph: taking a buffer with its failure logged, running a kernel on a list of operands.
#pragma once

#include <cstdint>

#include "Sources/Core/CError.h"
#include "Zefta/CZEFTAContext.h"

namespace qel {

// A buffer of at least `bytes` bytes with one reference, or -1 (the failure goes to the debug
// log: the graph relies on the context's pool being large enough).
inline ZEFTAHandle takeGraphBuffer(CZEFTAContext* context, int32_t bytes) {
    ZEFTAHandle h = kZEFTANoBuffer;
    if (CError* err = context->acquireBuffer(bytes, h)) {
        reportError(err);
        CError::destroy(err);
    }
    return h;
}

// Runs a kernel at once on `count` operands (operand 0 first).
inline void runGraphKernel(CZEFTAContext* context, const CZEFTAKernelDesc* desc, int32_t n,
                           double param, const ZEFTAHandle* ops, int32_t count) {
    CZEFTACall* c = context->allocCall();
    c->desc = desc;
    c->length = n;
    c->param = param;
    for (int32_t k = 0; k < count; ++k) context->bindOperand(c, k, ops[k]);
    context->runCall(c);
}

}  // namespace qel
