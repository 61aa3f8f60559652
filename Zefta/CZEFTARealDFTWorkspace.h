// Per-context pool of real-FFT plans whose set-up record and scratch memory live in slots.
#pragma once

#include <atomic>
#include <cstdint>

#include "Sources/Core/CError.h"
#include "Sources/Core/CRBTree.h"
#include "Zefta/CZEFTAContext.h"
#include "Zefta/ZEFTAFftProvider.h"

namespace qel {

// One real FFT of N = 2^order points, ready for ZEFTA_rdftf / ZEFTA_rdfti: bind the data as
// operand 0, setupHandle() as operand 1 and workHandle() as operand 2. The plan holds both
// slots for its whole life, so their memory never moves. Transforms are unscaled; users apply
// inverseN() as the gain of one of their own kernel calls. Set-up thread for init and
// destruction; the same thread rules as its context otherwise.
class CZEFTARealDFTPlan {
public:
    CZEFTARealDFTPlan() = default;
    CZEFTARealDFTPlan(const CZEFTARealDFTPlan&) = delete;
    CZEFTARealDFTPlan& operator=(const CZEFTARealDFTPlan&) = delete;
    // Releases both slots (each only when held).
    ~CZEFTARealDFTPlan() = default;

    static void* operator new(std::size_t size) { return allocBlock(size); }
    static void operator delete(void* block) noexcept { freeBlock(block); }

    // Sets the plan up in context: queries the provider's sizes, acquires a temporary
    // init slot, the set-up record slot and the work slot, lets the provider build the
    // set-up record, and releases the temporary slot. On failure (order out of range, slots
    // exhausted, no memory) the plan holds no slot and the error is returned. With lasting,
    // both buffers are the context's lasting buffers. With ZEFTAFftUse::ForwardOnly the plan
    // serves ZEFTA_rdftf only.
    CError* init(CZEFTAContext* context, int32_t order, bool lasting = false,
                 ZEFTAFftUse use = ZEFTAFftUse::All);
    // The two halves of init for a plan made ready ahead and built later: reserve takes the
    // slots (set-up thread, as init) and leaves the plan unbuilt; build makes its set-up
    // record in the memory reserved (any thread but the audio thread, one at a time, while
    // the context may run: it touches no slot), and publishes it. Failures as init's; a
    // plan whose build failed stays unbuilt.
    CError* reserve(CZEFTAContext* context, int32_t order, bool lasting, ZEFTAFftUse use);
    CError* build();
    // The set-up record is there (the plan was built); any thread.
    bool isBuilt() const { return m_built.load(std::memory_order_acquire); }

    CZEFTAContext* context() const { return m_context; }
    int32_t order() const { return m_order; }
    int32_t size() const { return m_n; }
    double inverseN() const { return m_inverseN; }
    // The set-up record slot with the byte offset of the provider's aligned set-up record.
    ZEFTAHandle setupHandle() const { return m_setupHandle; }
    ZEFTAHandle workHandle() const { return m_work.handle(); }

private:
    friend class CZEFTARealDFTWorkspace;

    // Records the built set-up record's handle and marks the plan built.
    void publish(void* setup);

    CZEFTAContext* m_context = nullptr;
    int32_t m_order = 0;
    int32_t m_n = 0;
    double m_inverseN = 0.0;
    ZEFTABufferRef m_setup;
    ZEFTABufferRef m_work;
    ZEFTAHandle m_setupHandle = kZEFTANoBuffer;
    void* m_setupMemory = nullptr;  // of a reserved plan, for build
    ZEFTAFftUse m_use = ZEFTAFftUse::All;
    std::atomic<bool> m_built{false};
    std::atomic<bool> m_wanted{false};  // a user waits for build (the workspace's shared plans)
    CZEFTARealDFTPlan* m_next = nullptr;  // link in the workspace's idle list
};

// The shared workspace of kind 0xDFDF: idle plans by order. Obtained through
// CZEFTAContext::getRealDFTWorkspace. Set-up thread: acquiring may build a plan.
class CZEFTARealDFTWorkspace : public CZEFTAContextWorkspace {
public:
    explicit CZEFTARealDFTWorkspace(CZEFTAContext* context) : m_context(context) {}
    // Destroys every idle plan (plans still held by users stay theirs).
    ~CZEFTARealDFTWorkspace() override;

    // An idle plan of order (the most recently released first), else a new one set up by
    // CZEFTARealDFTPlan::init. The caller owns the plan until releasePlan.
    CError* acquirePlan(int32_t order, CZEFTARealDFTPlan*& plan);
    // Puts the plan at the head of the idle list of its order.
    void releasePlan(CZEFTARealDFTPlan* plan);

    // Set-up thread, while the context's graph does not run: reserves the workspace's own plan
    // of every order from minOrder to maxOrder that it does not have yet (lasting buffers), so
    // that users on the audio thread find the record of any of those orders without taking a
    // slot. A reserved plan is built when a user first needs it (requestBuild, then
    // buildRequested off the audio thread); with built, every one is built here. These plans
    // serve forward transforms (ZEFTA_rdftf) only. The first failure is returned (the plans
    // made so far stay).
    CError* reserveSharedPlans(int32_t minOrder, int32_t maxOrder, bool built = false);
    // The workspace's plan of order, or null when none was reserved; never allocates or locks.
    // Forward transforms only, once isBuilt().
    // It stays the workspace's: any number of users of the context's thread may run transforms
    // with it, one at a time (its set-up record is only read, its work buffer is scratch for
    // the length of one transform).
    CZEFTARealDFTPlan* sharedPlan(int32_t order) const {
        return order >= 0 && order <= kMaxSharedOrder ? m_shared[order].load(std::memory_order_acquire) : nullptr;
    }
    // Audio thread: asks for the build of a shared plan that is not built; never allocates or
    // locks. buildRequested then builds it on another thread.
    void requestBuild(CZEFTARealDFTPlan* plan);
    // A build was requested and not yet made; any thread.
    bool isBuildRequested() const { return m_requested.load(std::memory_order_acquire); }
    // Any thread but the audio thread, one at a time: builds every shared plan requested (the
    // audio thread may run meanwhile). The first failure is returned; a plan that failed is
    // not requested again.
    CError* buildRequested();

    CZEFTAContext* context() const { return m_context; }

private:
    static constexpr int32_t kMaxSharedOrder = 26;

    CZEFTAContext* m_context;
    CRBTree<int32_t, CZEFTARealDFTPlan*> m_idle;  // order -> head of the idle list
    std::atomic<CZEFTARealDFTPlan*> m_shared[kMaxSharedOrder + 1] = {};  // owned
    std::atomic<bool> m_requested{false};
};

}  // namespace qel
