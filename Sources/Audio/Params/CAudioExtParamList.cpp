// The host parameter list: children kept in host index order, and index-checked routing of the host's calls.
#include "Sources/Audio/Params/CAudioExtParamList.h"

#include "Sources/Audio/Params/CAudioExtParam.h"

namespace qel {

CObject* CAudioExtParamList::create(CClassTable* table) {
    return createObject<CAudioExtParamList>(table);
}

CAudioExtParamList::~CAudioExtParamList() { params.destroy(0); }

CError* CAudioExtParamList::onChildAdded(CObject* child) {
    if (auto* param = dynamic_cast<CAudioExtParam*>(child)) params.add(param);
    return nullptr;
}

void CAudioExtParamList::onChildRemoved(CObject* child) {
    auto* param = dynamic_cast<CAudioExtParam*>(child);
    if (param == nullptr) return;
    const int32_t n = params.count();
    for (int32_t i = 0; i < n; ++i) {
        // The order of the entries is kept: removing B from [A, B, C] moves C from position 2 to
        // position 1, and a B that was added twice loses its first entry.
        if (params[i] != param) continue;
        for (int32_t j = i + 1; j < n; ++j) params[j - 1] = params[j];
        params.setCount(n - 1);
        return;
    }
}

CAudioExtParam* CAudioExtParamList::paramAt(int32_t index) const {
    // Unsigned comparison refuses negative indexes too.
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(params.count())) return nullptr;
    return params[index];
}

void CAudioExtParamList::bindHost(CAudioExtParamHostBridge* bridge) {
    // Position 2 in the list gives the entry index 2, the same number paramAt accepts from the
    // host.
    for (int32_t i = 0; i < params.count(); ++i) params[i]->setHostBridge(bridge, i);
}

void CAudioExtParamList::setHostValue(int32_t index, double value) {
    if (CAudioExtParam* param = paramAt(index)) param->setHostValue(value);
}

double CAudioExtParamList::getHostValue(int32_t index) const {
    const CAudioExtParam* param = paramAt(index);
    return param != nullptr ? param->getHostValue() : 0.0;
}

void CAudioExtParamList::writeOnGraphThread(int32_t index, double value) {
    CAudioExtParam* param = paramAt(index);
    if (param == nullptr) return;
    // The entry holds its value before the flag goes up, so a raised flag leads deliverGraphWrites
    // to an entry that has something to deliver.
    param->writeOnGraphThread(value);
    m_graphWrites.store(true, std::memory_order_release);
}

bool CAudioExtParamList::deliverGraphWrites(double timeStamp) {
    if (!m_graphWrites.load(std::memory_order_relaxed)) return false;
    // Lowered before the entries are visited. A write or a retry that raises it later in this call
    // then stays visible to the next block; lowering it after the loop would lose that.
    m_graphWrites.store(false, std::memory_order_relaxed);
    bool delivered = false;
    bool retry = false;
    for (int32_t i = 0; i < params.count(); ++i) {
        switch (params[i]->deliverGraphWrite(timeStamp)) {
        case CAudioExtParam::Delivery::kDelivered: delivered = true; break;
        case CAudioExtParam::Delivery::kRetry: retry = true; break;
        case CAudioExtParam::Delivery::kNone: break;
        }
    }
    // One refused entry is enough to have the whole list visited again. A retry alone does not
    // make the result true, since nothing new waits for syncDeliveredWrites.
    if (retry) m_graphWrites.store(true, std::memory_order_relaxed);
    return delivered;
}

void CAudioExtParamList::syncDeliveredWrites() {
    platform::ScopedLock guard(m_syncLock);
    for (int32_t i = 0; i < params.count(); ++i) params[i]->syncDeliveredWrite();
}

void CAudioExtParamList::settleGraphWrites() {
    // Shares the lock with syncDeliveredWrites, so the two cannot interleave over the entries. The
    // graph thread's calls do not take it.
    platform::ScopedLock guard(m_syncLock);
    for (int32_t i = 0; i < params.count(); ++i) params[i]->settleGraphWrite();
}

}  // namespace qel
