// Noise generator states: seeding from the process-wide counter, release.
#include "Sources/Audio/Processes/CNoiseState.h"

#include <cstring>

#include "Sources/Audio/Graph/GraphKernel.h"
#include "Zefta/CZEFTAContext.h"

namespace qel {

// Gives a noise generator its state word in a 4-byte kernel buffer, seeded from a counter shared
// by all states. acquire drops a buffer already held before taking another.
std::atomic<uint32_t> g_noiseSeed{0};

bool CNoiseState::acquire(CZEFTAContext* context) {
    release();
    const ZEFTAHandle h = takeGraphBuffer(context, 4);
    if (h == kZEFTANoBuffer) return false;
    // Drawn only once a buffer is held, so a failed acquire uses up no seed. Past 4294967295 the
    // counter wraps to 0.
    const uint32_t seed = g_noiseSeed.fetch_add(1, std::memory_order_relaxed);
    std::memcpy(context->resolve(h), &seed, sizeof seed);
    m_context = context;
    m_handle = h;
    return true;
}

void CNoiseState::release() {
    if (m_handle == kZEFTANoBuffer) return;
    m_context->releaseBuffer(m_handle);
    m_handle = kZEFTANoBuffer;
}

uint32_t CNoiseState::word() const {
    uint32_t w = 0;
    if (m_handle != kZEFTANoBuffer) std::memcpy(&w, m_context->resolve(m_handle), sizeof w);
    return w;
}

}  // namespace qel
