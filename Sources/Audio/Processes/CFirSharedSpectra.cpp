// Shared partition spectra: one list of built designs under one lock.
#include "Sources/Audio/Processes/CFirSharedSpectra.h"

#include <cstring>

#include "Platform/Platform.h"
#include "Sources/Core/CSmallArray.h"

namespace qel {

// The built designs, freed when the module is unloaded (before the pooled allocator's chunks go).
struct CFirSharedSpectraList {
    ~CFirSharedSpectraList() {
        adoptUnlisted();
        for (int32_t i = designs.count() - 1; i >= 0; --i) delete designs[i];
        designs.destroy(0);
    }
    // Takes the designs built while the lock was busy into the list (the caller holds the
    // lock): from now on they are shared, and freed as the others once nobody holds them.
    void adoptUnlisted() {
        CFirSharedSpectra* design = unlisted.exchange(nullptr, std::memory_order_acq_rel);
        while (design != nullptr) {
            CFirSharedSpectra* next = design->m_nextUnlisted;
            design->m_nextUnlisted = nullptr;
            designs.add(design);
            design = next;
        }
    }
    // Files a design built without the lock, for the next holder of the lock to adopt.
    void fileUnlisted(CFirSharedSpectra* design) {
        CFirSharedSpectra* head = unlisted.load(std::memory_order_acquire);
        do {
            design->m_nextUnlisted = head;
        } while (!unlisted.compare_exchange_weak(head, design, std::memory_order_acq_rel, std::memory_order_acquire));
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
    // Designs built while another thread held the lock, linked through m_nextUnlisted.
    std::atomic<CFirSharedSpectra*> unlisted{nullptr};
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

CError* CFirSharedSpectra::buildDesign(int32_t order, int32_t count, const double* taps, BuildFn build, void* state,
                                 CFirSharedSpectra*& built) {
    built = nullptr;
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
    built = design;
    return nullptr;
}

CError* CFirSharedSpectra::acquire(int32_t order, int32_t count, const double* taps, BuildFn build,
                                   void* state, const CFirSharedSpectra*& spectra) {
    spectra = nullptr;
    CFirSharedSpectraList& list = sharedDesigns();
    // A convolver can be built on the audio thread (a module's update there), which must not
    // wait for another thread's build: while the lock is busy, this convolver's spectra are
    // built apart and filed for the next holder of the lock to share. Other threads wait.
    const bool realTime = poolInRealTime();
    if (realTime && !list.lock.tryLock()) {
        CFirSharedSpectra* design = nullptr;
        if (CError* e = CFirSharedSpectra::buildDesign(order, count, taps, build, state, design)) return QEL_PASS(e);
        list.fileUnlisted(design);
        spectra = design;
        return nullptr;
    }
    if (!realTime) list.lock.lock();
    struct Unlock {
        platform::RecursiveMutex& lock;
        ~Unlock() { lock.unlock(); }
    } unlock{list.lock};
    list.adoptUnlisted();
    for (CFirSharedSpectra* design : list.designs) {
        if (design->holdsDesign(order, count, taps)) {
            design->m_holds.fetch_add(1, std::memory_order_acq_rel);
            spectra = design;
            return nullptr;
        }
    }
    list.dropUnheld();
    CFirSharedSpectra* design = nullptr;
    if (CError* e = CFirSharedSpectra::buildDesign(order, count, taps, build, state, design)) return QEL_PASS(e);
    list.designs.add(design);
    spectra = design;
    return nullptr;
}

}  // namespace qel
