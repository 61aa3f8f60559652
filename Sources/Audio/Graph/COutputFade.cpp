// Output fade: per-key cross-fade states against silence.
#include "Sources/Audio/Graph/COutputFade.h"

#include <algorithm>

#include "Sources/Audio/Graph/GraphKernel.h"
#include "Zefta/CZEFTAContext.h"
#include "Zefta/CZEFTAKernelTable.h"

namespace qel {

// Blends each channel key's chunks with silence, keeping one kernel state and one count of faded
// frames per key so that keys progress independently. start first calls stop, which must return
// old state buffers to the context they came from before m_context changes. apply then runs per
// chunk and takes a key's state buffer on first use. A null m_context means no fade, and chunks
// pass through as they are.
void COutputFade::start(CZEFTAContext* context, int32_t length, bool fadeIn) {
    stop();
    m_context = context;
    m_length = std::max(length, 1);
    m_fadeIn = fadeIn;
    for (int32_t k = 0; k < CLinkSegment::kMaxKeys; ++k) {
        m_done[k] = 0;
        m_states[k] = kZEFTANoBuffer;
    }
}

void COutputFade::stop() {
    if (m_context == nullptr) return;
    for (int32_t k = 0; k < CLinkSegment::kMaxKeys; ++k) {
        if (m_states[k] != kZEFTANoBuffer) m_context->releaseBuffer(m_states[k]);
        m_states[k] = kZEFTANoBuffer;
    }
    m_context = nullptr;
}

ZEFTAHandle COutputFade::apply(int32_t key, ZEFTAHandle handle, int32_t count) {
    if (m_context == nullptr || key < 0 || key >= CLinkSegment::kMaxKeys || count <= 0 ||
        handle == kZEFTANoBuffer)
        return handle;
    // With m_length 512, 400 frames done and count 256, part is 112; the other 144 frames lie past
    // the fade.
    const int32_t part = std::min(m_length - m_done[key], count);
    if (part <= 0 && m_fadeIn) return handle;
    CZEFTAContext* kernel = m_context;
    const ZEFTAHandle out = takeGraphBuffer(kernel, count * 8);
    if (out == kZEFTANoBuffer) return handle;
    if (part > 0) {
        if (m_states[key] == kZEFTANoBuffer) {
            m_states[key] = takeGraphBuffer(kernel, 24);
            if (m_states[key] == kZEFTANoBuffer) {
                kernel->releaseBuffer(out);
                return handle;
            }
            // Set up once per key for the whole m_length, not per chunk, since the fade spans
            // chunks.
            runGraphKernel(kernel, &kZEFTA_xfadei, m_length, 0.0, &m_states[key], 1);
        }
        // The weight moves from the fade's start (operand 3) to its end (operand 2).
        ZEFTAHandle silence = out;
        // out is both the silent operand and the destination, so it must be zeroed before the
        // cross-fade reads it.
        runGraphKernel(kernel, &kZEFTA_fill0, part, 0.0, &silence, 1);
        if (m_fadeIn) {
            kernel->makeCall(&kZEFTA_xfade, part, 0.0, out, m_states[key], handle, out);
        } else {
            kernel->makeCall(&kZEFTA_xfade, part, 0.0, out, m_states[key], out, handle);
        }
        m_done[key] += part;
    }
    if (part < count) {
        const int32_t p = std::max(part, 0);
        if (m_fadeIn) {
            kernel->call2(&kZEFTA_copy, count - p, zeftaAdvance(out, p), zeftaAdvance(handle, p));
        } else {
            ZEFTAHandle rest = zeftaAdvance(out, p);
            runGraphKernel(kernel, &kZEFTA_fill0, count - p, 0.0, &rest, 1);
        }
    }
    // Only now may the input go: the calls above still read it.
    kernel->releaseBuffer(handle);
    return out;
}

}  // namespace qel
