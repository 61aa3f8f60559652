// Kernel-context helpers of the graph: taking a buffer with its failure logged, running a kernel on a list of operands.
#pragma once

#include <cstdint>

#include "Sources/Core/CError.h"
#include "Sources/Audio/Graph/CChannelChunk.h"
#include "Zefta/CZEFTAContext.h"
#include "Zefta/CZEFTAKernelTable.h"

namespace qel {

// takeGraphBuffer's failure, to the debug log; "no buffer". Out of line, so that the rounds
// take their buffers inline.
__attribute__((noinline, cold)) inline ZEFTAHandle graphBufferFailed(CError* err) {
    reportError(err);
    CError::destroy(err);
    return kZEFTANoBuffer;
}

// A buffer of at least `bytes` bytes with one reference, or -1 (the failure goes to the debug
// log: the graph relies on the context's pool being large enough). Always inline: the rounds
// take their buffers through it.
__attribute__((always_inline)) inline ZEFTAHandle takeGraphBuffer(CZEFTAContext* context, int32_t bytes) {
    ZEFTAHandle h;  // set by acquireBuffer, -1 on failure
    if (CError* err = context->acquireBuffer(bytes, h)) [[unlikely]] return graphBufferFailed(err);
    return h;
}

// The output buffers of a paired pass, `bytes` each: true with both taken, or false with
// none (each module then runs on its own).
inline bool takeGraphBufferPair(CZEFTAContext* context, int32_t bytes, ZEFTAHandle& first,
                                ZEFTAHandle& second) {
    first = takeGraphBuffer(context, bytes);
    if (first == kZEFTANoBuffer) return false;
    second = takeGraphBuffer(context, bytes);
    if (second != kZEFTANoBuffer) return true;
    context->releaseBuffer(first);
    first = kZEFTANoBuffer;
    return false;
}

// Runs a kernel at once on `count` operands (operand 0 first).
inline void runGraphKernel(CZEFTAContext* context, const CZEFTAKernelDesc* desc, int32_t n,
                           double param, const ZEFTAHandle* ops, int32_t count) {
    context->runHeld(desc, n, param, ops, count);
}

// Sums the current chunks of n >= 1 sources over `frames` into a new buffer (one reference for
// the caller), four at a time (add4 into a partial sum, then add2 / add3 or, weighted, the
// 1/n mean through mulc / add2mul / add3mul). Unweighted with one pending partial sum, that
// sum is the result. Partial sums are released as soon as they are folded in.
inline ZEFTAHandle sumGraphSources(CZEFTAContext* context, CChannelChunk** const* sources,
                                   int32_t n, int32_t frames, bool weighted) {
    const int32_t bytes = frames * 8;
    ZEFTAHandle pending[3] = {kZEFTANoBuffer, kZEFTANoBuffer, kZEFTANoBuffer};
    int32_t m = 0;
    bool firstIsPartial = false;
    for (int32_t i = 0; i < n; ++i) {
        const ZEFTAHandle source = (*sources[i])->handle;
        if (m == 3) {
            const ZEFTAHandle partial = takeGraphBuffer(context, bytes);
            const ZEFTAHandle ops[5] = {partial, pending[0], pending[1], pending[2], source};
            runGraphKernel(context, &kZEFTA_add4, frames, 0.0, ops, 5);
            if (firstIsPartial) context->releaseBuffer(pending[0]);
            pending[0] = partial;
            m = 1;
            firstIsPartial = true;
        } else {
            pending[m++] = source;
        }
    }
    ZEFTAHandle result = pending[0];
    if (weighted) {
        result = takeGraphBuffer(context, bytes);
        const ZEFTAHandle ops[4] = {result, pending[0], pending[1], pending[2]};
        const CZEFTAKernelDesc* desc = m == 1 ? &kZEFTA_mulc : m == 2 ? &kZEFTA_add2mul : &kZEFTA_add3mul;
        runGraphKernel(context, desc, frames, 1.0 / n, ops, m + 1);
    } else if (m > 1) {
        result = takeGraphBuffer(context, bytes);
        const ZEFTAHandle ops[4] = {result, pending[0], pending[1], pending[2]};
        runGraphKernel(context, m == 2 ? &kZEFTA_add2 : &kZEFTA_add3, frames, 0.0, ops, m + 1);
    } else if (!firstIsPartial) {
        context->addRef(result);  // a single source: the caller gets its own reference
    }
    if (firstIsPartial && result != pending[0]) context->releaseBuffer(pending[0]);
    return result;
}

}  // namespace qel
