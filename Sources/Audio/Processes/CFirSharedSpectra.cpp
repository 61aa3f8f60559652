// Shared partition spectra: one list of built designs under one lock.
#include "Sources/Audio/Processes/CFirSharedSpectra.h"

#include <cstring>

#include "Platform/Platform.h"
#include "Sources/Core/CSmallArray.h"

namespace qel {

// The built designs, freed when the module is unloaded (before the pooled allocator's chunks go).
struct CFirSharedSpectraList {
    ~CFirSharedSpectraList() {
        for (int32_t i = designs.count() - 1; i >= 0; --i) delete designs[i];
        designs.destroy(0);
    }
    // Frees the designs that no convolver holds (the caller holds the lock: no acquire can
    // take one meanwhile, and a design without holds has nobody left to release it).
    void dropUnheld() {
        int32_t kept = 0;
        for (int32_t i = 0; i < designs.count(); ++i) {
            if (designs[i]->m_holds.load(std::memory_order_acquire) == 0)
                delete designs[i];
            else
                designs[kept++] = designs[i];
        }
        designs.setCount(kept);
    }
    static CFirSharedSpectra* create() { return new CFirSharedSpectra(); }

    platform::RecursiveMutex lock;
    CPtrArrayOf<CFirSharedSpectra> designs;
};

namespace {

CFirSharedSpectraList& sharedDesigns() {
    static CFirSharedSpectraList list;
    return list;
}

constexpr uintptr_t kLine = 64;

}  // namespace

bool CFirSharedSpectra::holdsDesign(int32_t order, int32_t count, const double* taps) const {
    return order == m_order && count == m_count &&
           std::memcmp(taps, m_taps, sizeof(double) * static_cast<size_t>(count * size())) == 0;
}

bool CFirSharedSpectra::allocate(int32_t order, int32_t count, const double* taps) {
    m_order = order;
    m_count = count;
    const int64_t tapDoubles = count * size();
    // Taps first, then the packed pieces and the full spectra, each on a cache line.
    const int64_t tapBytes = (tapDoubles * int64_t{sizeof(double)} + kLine - 1) / int64_t{kLine} * int64_t{kLine};
    const int64_t packedBytes = count * packedStride() * int64_t{sizeof(double)};
    const int64_t fullBytes = count * 4 * size() * int64_t{sizeof(double)};
    m_block = allocBlock(static_cast<uint64_t>(tapBytes + packedBytes + fullBytes) + kLine);
    if (m_block == nullptr) return false;
    const uintptr_t start = (reinterpret_cast<uintptr_t>(m_block) + kLine - 1) & ~(kLine - 1);
    m_taps = reinterpret_cast<double*>(start);
    m_packed = reinterpret_cast<double*>(start + static_cast<uintptr_t>(tapBytes));
    m_full = reinterpret_cast<double*>(start + static_cast<uintptr_t>(tapBytes + packedBytes));
    std::memcpy(m_taps, taps, sizeof(double) * static_cast<size_t>(tapDoubles));
    return true;
}

CError* CFirSharedSpectra::acquire(int32_t order, int32_t count, const double* taps, BuildFn build,
                                   void* state, const CFirSharedSpectra*& spectra) {
    spectra = nullptr;
    CFirSharedSpectraList& list = sharedDesigns();
    platform::ScopedLock guard(list.lock);
    for (CFirSharedSpectra* design : list.designs) {
        if (design->holdsDesign(order, count, taps)) {
            design->m_holds.fetch_add(1, std::memory_order_acq_rel);
            spectra = design;
            return nullptr;
        }
    }
    list.dropUnheld();
    CFirSharedSpectra* design = CFirSharedSpectraList::create();
    if (!design->allocate(order, count, taps)) {
        delete design;
        return QEL_ERROR("@qelstr_CFirSharedSpectra_acquire_NoMemory Cannot allocate the spectra of %1 partitions.",
                         count);
    }
    CSmallArray<double*> packed;
    CSmallArray<double*> full;
    packed.setCount(count);
    full.setCount(count);
    for (int32_t j = 0; j < count; ++j) {
        packed[j] = design->m_packed + static_cast<int64_t>(j) * design->packedStride() + kPackedLead;
        full[j] = design->m_full + static_cast<int64_t>(j) * 4 * design->size();
    }
    if (CError* e = build(state, packed.data(), full.data(), design->m_dcSum)) {
        delete design;
        return QEL_PASS(e);
    }
    design->m_holds.store(1, std::memory_order_release);
    list.designs.add(design);
    spectra = design;
    return nullptr;
}

}  // namespace qel
