// The 4-byte generator state of the anti-denormal noise kernels, and the process-wide seed counter.
#pragma once

#include <atomic>
#include <cstdint>

#include "Zefta/CZEFTAKernel.h"

namespace qel {

class CZEFTAContext;

// Seed of the next noise state; shared by every instance in the process. The module's last
// static initialiser sets it to the millisecond tick count at load; every new state takes the current value and advances it atomically, so
// two instances on two audio threads never receive the same seed.
extern std::atomic<uint32_t> g_noiseSeed;

// One channel's noise generator word in a kernel buffer (operand of ZEFTA_denorm and
// ZEFTA_denormn). Empty (-1) until acquired. Audio thread of its owner.
class CNoiseState {
public:
    CNoiseState() = default;
    ~CNoiseState() { release(); }
    CNoiseState(const CNoiseState&) = delete;
    CNoiseState& operator=(const CNoiseState&) = delete;

    // Takes a 4-byte buffer of context and seeds it from g_noiseSeed (which advances by one).
    // Returns false when the context has no free slot (the failure goes to the debug log).
    bool acquire(CZEFTAContext* context);
    // Drops the buffer (nothing when empty).
    void release();

    bool isHeld() const { return m_handle != kZEFTANoBuffer; }
    ZEFTAHandle handle() const { return m_handle; }
    // The generator word (tests, diagnostics); 0 when empty.
    uint32_t word() const;

private:
    CZEFTAContext* m_context = nullptr;
    ZEFTAHandle m_handle = kZEFTANoBuffer;
};

}  // namespace qel
