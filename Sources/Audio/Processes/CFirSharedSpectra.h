// The partition spectra of convolver segments, built once per design for the module and shared by its instances.
#pragma once

#include <atomic>
#include <cstdint>

#include "Sources/Core/CError.h"
#include "Sources/Core/CPoolAllocator.h"

namespace qel {

// The spectra of one segment design: P partitions of N = 2^order taps, the taps given whole
// (P x N, zeros after the response's end). Per partition j, the packed spectrum in split groups
// (2N doubles, beginning six doubles past a cache line, as a partition node of a kernel context
// holds it) and the spectrum over all 2N bins (4N doubles, on a cache line); and the sum of the
// partitions' DC bins. A resampler's filter is the same at every rate, so every instance's
// convolvers read one copy instead of building their own.
//
// Threads: acquire on any thread; it allocates, and builds under a lock of its own, except in
// real-time work (poolInRealTime) while another thread holds that lock: it then builds a copy
// of its own without waiting, which the next acquire shares. The spectra handed out never change after they are built and
// are read by any thread with no lock; release from any thread, the audio thread too (an
// atomic count; nothing is freed there). A design no convolver holds any more is freed by the
// next acquire that builds one, or when the module is unloaded.
class CFirSharedSpectra {
public:
    // Fills the spectra of a design being built: packed[j] and full[j] for every partition j,
    // and dcSum. state is the caller's.
    using BuildFn = CError* (*)(void* state, double* const* packed, double* const* full, double& dcSum);

    // The shared spectra of the design (order, count, taps), built by build when no convolver
    // holds them; counted as held until release. Fails (spectra null) with build's error or
    // without memory.
    static CError* acquire(int32_t order, int32_t count, const double* taps, BuildFn build, void* state,
                           const CFirSharedSpectra*& spectra);
    // Ends one hold of acquire.
    void release() const { m_holds.fetch_sub(1, std::memory_order_acq_rel); }

    int32_t order() const { return m_order; }
    int32_t partitionCount() const { return m_count; }
    const double* packed(int32_t j) const { return m_packed + static_cast<int64_t>(j) * packedStride() + kPackedLead; }
    const double* full(int32_t j) const { return m_full + static_cast<int64_t>(j) * 4 * size(); }
    double dcSum() const { return m_dcSum; }

    static void* operator new(std::size_t size) { return allocBlock(size); }
    static void operator delete(void* block) noexcept { freeBlock(block); }

    CFirSharedSpectra(const CFirSharedSpectra&) = delete;
    CFirSharedSpectra& operator=(const CFirSharedSpectra&) = delete;
    ~CFirSharedSpectra() { freeBlock(m_block); }

private:
    friend struct CFirSharedSpectraList;

    // A packed spectrum begins this many doubles into its piece of 2N + 8 doubles.
    static constexpr int32_t kPackedLead = 6;

    CFirSharedSpectra() = default;
    int64_t size() const { return int64_t{1} << m_order; }
    int64_t packedStride() const { return 2 * size() + 8; }
    bool holdsDesign(int32_t order, int32_t count, const double* taps) const;
    // A design filled by build, held once and in no list; fails (built null) as acquire does.
    static CError* buildDesign(int32_t order, int32_t count, const double* taps, BuildFn build, void* state,
                         CFirSharedSpectra*& built);
    // Takes the block of taps, packed and full spectra; false without memory.
    bool allocate(int32_t order, int32_t count, const double* taps);

    int32_t m_order = 0;
    int32_t m_count = 0;
    double m_dcSum = 0.0;
    void* m_block = nullptr;  // taps, packed and full spectra, from one pooled block
    double* m_taps = nullptr;
    double* m_packed = nullptr;
    double* m_full = nullptr;
    mutable std::atomic<int32_t> m_holds{0};
    CFirSharedSpectra* m_nextUnlisted = nullptr;  // while filed as built without the lock
};

}  // namespace qel
