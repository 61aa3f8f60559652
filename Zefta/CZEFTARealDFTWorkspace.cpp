// Real-FFT plans and their per-context pool.
#include "Zefta/CZEFTARealDFTWorkspace.h"

#include <algorithm>

#include "Zefta/ZEFTAFftProvider.h"

namespace qel {

CError* CZEFTARealDFTPlan::init(CZEFTAContext* context, int32_t order, bool lasting, ZEFTAFftUse use) {
    m_setup.reset();
    m_work.reset();
    m_context = context;
    m_order = order;
    m_n = (order >= 0 && order < 31) ? (1 << order) : 0;
    m_inverseN = m_n ? 1.0 / m_n : 0.0;
    m_setupHandle = kZEFTANoBuffer;

    ZEFTAFftSizes sizes;
    if (CError* e = zeftaFftGetSize(order, sizes)) return QEL_PASS(e);
    ZEFTAHandle initSlot;
    if (CError* e = context->acquireBuffer(sizes.initBytes, initSlot)) return QEL_PASS(e);
    CError* err = m_setup.acquire(context, sizes.setupBytes, lasting);
    if (!err) err = m_work.acquire(context, sizes.workBytes, lasting);
    void* setup = nullptr;
    if (!err) err = zeftaFftInit(order, m_setup.data(), context->resolve(initSlot), setup, use);
    context->releaseBuffer(initSlot);
    if (err) {
        m_setup.reset();
        m_work.reset();
        return QEL_PASS(err);
    }
    const auto offset = static_cast<char*>(setup) - reinterpret_cast<char*>(m_setup.data());
    m_setupHandle = m_setup.handle() + static_cast<int32_t>(offset << kZEFTAOffsetShift);
    return nullptr;
}

CZEFTARealDFTWorkspace::~CZEFTARealDFTWorkspace() {
    for (auto& node : m_idle) {
        while (CZEFTARealDFTPlan* p = node.value) {
            node.value = p->m_next;
            delete p;
        }
    }
    m_idle.clear();
    for (CZEFTARealDFTPlan*& plan : m_shared) {
        delete plan;
        plan = nullptr;
    }
}

CError* CZEFTARealDFTWorkspace::reserveSharedPlans(int32_t minOrder, int32_t maxOrder) {
    for (int32_t order = std::max(minOrder, 0); order <= std::min(maxOrder, kMaxSharedOrder); ++order) {
        if (m_shared[order] != nullptr) continue;
        auto* fresh = new CZEFTARealDFTPlan();
        if (CError* e = fresh->init(m_context, order, true, ZEFTAFftUse::ForwardOnly)) {
            delete fresh;
            return QEL_PASS(e);
        }
        m_shared[order] = fresh;
    }
    return nullptr;
}

CError* CZEFTARealDFTWorkspace::acquirePlan(int32_t order, CZEFTARealDFTPlan*& plan) {
    plan = nullptr;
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
    plan->m_next = node->value;
    node->value = plan;
}

}  // namespace qel
