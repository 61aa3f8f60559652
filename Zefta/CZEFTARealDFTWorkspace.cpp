// Real-FFT plans and their per-context pool.
#include "Zefta/CZEFTARealDFTWorkspace.h"

#include <algorithm>

#include "Zefta/ZEFTAFftProvider.h"

namespace qel {

// Prepares real-FFT plans at once through init, or in two steps: reserve takes the slots, build
// fills the set-up record later. Both end in publish, whose release store pairs with the acquire
// load in isBuilt, so a thread that sees the plan built also sees its handle. The workspace lends
// exclusive plans from idle lists by order and keeps shared plans of its own. For those,
// requestBuild marks the plan and then raises the workspace flag, which buildRequested clears
// before it scans.
CError* CZEFTARealDFTPlan::init(CZEFTAContext* context, int32_t order, bool lasting, ZEFTAFftUse use) {
    ZEFTAFftSizes sizes;
    if (CError* e = zeftaFftGetSize(order, sizes)) return QEL_PASS(e);
    // The temporary memory first, so that the plan's own slots follow it.
    ZEFTAHandle initSlot;
    if (CError* e = context->acquireBuffer(sizes.initBytes, initSlot)) return QEL_PASS(e);
    CError* err = reserve(context, order, lasting, use);
    void* setup = nullptr;
    if (!err) err = zeftaFftInit(order, m_setupMemory, context->resolve(initSlot), setup, use);
    context->releaseBuffer(initSlot);
    if (err) {
        m_setup.reset();
        m_work.reset();
        return QEL_PASS(err);
    }
    publish(setup);
    return nullptr;
}

CError* CZEFTARealDFTPlan::reserve(CZEFTAContext* context, int32_t order, bool lasting, ZEFTAFftUse use) {
    m_setup.reset();
    m_work.reset();
    m_context = context;
    m_order = order;
    // The bound keeps the shift inside int32_t: order 10 gives 1024 points, while an order outside
    // 0 to 30 gives size 0 and inverse 0. Rejecting unsupported orders is left to zeftaFftGetSize
    // below.
    m_n = (order >= 0 && order < 31) ? (1 << order) : 0;
    m_inverseN = m_n ? 1.0 / m_n : 0.0;
    m_setupHandle = kZEFTANoBuffer;
    m_setupMemory = nullptr;
    m_use = use;
    m_built.store(false, std::memory_order_relaxed);

    ZEFTAFftSizes sizes;
    if (CError* e = zeftaFftGetSize(order, sizes)) return QEL_PASS(e);
    CError* err = m_setup.acquire(context, sizes.setupBytes, lasting);
    if (!err) err = m_work.acquire(context, sizes.workBytes, lasting);
    if (err) {
        m_setup.reset();
        m_work.reset();
        return QEL_PASS(err);
    }
    m_setupMemory = m_setup.data();
    return nullptr;
}

CError* CZEFTARealDFTPlan::build() {
    if (isBuilt()) return nullptr;
    if (m_setupMemory == nullptr)
        return QEL_ERROR("@qelstr_CZEFTARealDFTPlan_build_Unreserved The FFT plan of order %1 holds no memory.", m_order);
    ZEFTAFftSizes sizes;
    if (CError* e = zeftaFftGetSize(m_order, sizes)) return QEL_PASS(e);
    // Heap memory, never a slot of the context, whose slots the audio thread may be taking.
    void* initMemory = sizes.initBytes > 0 ? allocBlock(static_cast<size_t>(sizes.initBytes)) : nullptr;
    void* setup = nullptr;
    CError* err = zeftaFftInit(m_order, m_setupMemory, initMemory, setup, m_use);
    if (initMemory != nullptr) freeBlock(initMemory);
    if (err) return QEL_PASS(err);
    publish(setup);
    return nullptr;
}

void CZEFTARealDFTPlan::publish(void* setup) {
    const auto offset = static_cast<char*>(setup) - static_cast<char*>(m_setupMemory);
    // The record may start past the slot's first byte for alignment, so the handle carries the
    // distance: 8 bytes in adds 8 << 12 = 0x8000 and leaves the slot number in the low 12 bits
    // unchanged.
    m_setupHandle = m_setup.handle() + static_cast<int32_t>(offset << kZEFTAOffsetShift);
    m_built.store(true, std::memory_order_release);
}

CZEFTARealDFTWorkspace::~CZEFTARealDFTWorkspace() {
    for (auto& node : m_idle) {
        while (CZEFTARealDFTPlan* p = node.value) {
            // The head moves on before the delete because the link is stored in the plan itself.
            node.value = p->m_next;
            delete p;
        }
    }
    m_idle.clear();
    for (std::atomic<CZEFTARealDFTPlan*>& plan : m_shared) delete plan.exchange(nullptr);
}

CError* CZEFTARealDFTWorkspace::reserveSharedPlans(int32_t minOrder, int32_t maxOrder, bool built) {
    // The range is clipped to the array's bounds without an error: a request for orders 24 to 30
    // visits 24, 25 and 26.
    for (int32_t order = std::max(minOrder, 0); order <= std::min(maxOrder, kMaxSharedOrder); ++order) {
        CZEFTARealDFTPlan* plan = sharedPlan(order);
        if (plan == nullptr) {
            auto* fresh = new CZEFTARealDFTPlan();
            if (CError* e = fresh->reserve(m_context, order, true, ZEFTAFftUse::ForwardOnly)) {
                delete fresh;
                return QEL_PASS(e);
            }
            // Stored only after reserve succeeded, so sharedPlan cannot return a plan that lacks
            // its memory.
            m_shared[order].store(fresh, std::memory_order_release);
            plan = fresh;
        }
        if (built) {
            if (CError* e = plan->build()) return QEL_PASS(e);
        }
    }
    return nullptr;
}

void CZEFTARealDFTWorkspace::requestBuild(CZEFTARealDFTPlan* plan) {
    // The exchange lets one caller through per plan; later requests return here without raising
    // the workspace flag.
    if (plan->isBuilt() || plan->m_wanted.exchange(true, std::memory_order_acq_rel)) return;
    m_requested.store(true, std::memory_order_release);
}

CError* CZEFTARealDFTWorkspace::buildRequested() {
    // Cleared before the scan, so a request arriving meanwhile raises it again and is picked up by
    // the next call.
    if (!m_requested.exchange(false, std::memory_order_acq_rel)) return nullptr;
    CError* first = nullptr;
    for (int32_t order = 0; order <= kMaxSharedOrder; ++order) {
        CZEFTARealDFTPlan* plan = sharedPlan(order);
        if (plan == nullptr || plan->isBuilt() || !plan->m_wanted.load(std::memory_order_acquire)) continue;
        // The request stays marked after a failure, so that it is not made again.
        CError* err = plan->build();
        if (err == nullptr) continue;
        if (first == nullptr) first = err;
        else CError::destroy(err);
    }
    return first ? QEL_PASS(first) : nullptr;
}

CError* CZEFTARealDFTWorkspace::acquirePlan(int32_t order, CZEFTARealDFTPlan*& plan) {
    plan = nullptr;
    // A tree node stays when its last idle plan is taken, with a null head, hence both tests.
    if (auto* node = m_idle.find(order); node && node->value) {
        plan = node->value;
        node->value = plan->m_next;
        plan->m_next = nullptr;
        return nullptr;
    }
    auto* fresh = new CZEFTARealDFTPlan();
    if (CError* e = fresh->init(m_context, order)) {
        delete fresh;
        return QEL_PASS(e);
    }
    plan = fresh;
    return nullptr;
}

void CZEFTARealDFTWorkspace::releasePlan(CZEFTARealDFTPlan* plan) {
    auto* node = m_idle.findOrInsert(plan->order());
    // The plan must not be idle already: released twice in a row, it would become its own
    // successor.
    plan->m_next = node->value;
    node->value = plan;
}

}  // namespace qel
