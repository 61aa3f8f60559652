// The client connector: the pending queue, the lock-free ring of other threads, delivery, and
// the in-process connector's registration and command path.
#include "Sources/Audio/Interface/CParamInterfaceClientConnector.h"

#include <cstring>

#include "Platform/ThreadLocalObject.h"
#include "Sources/Audio/Interface/CInterfaceLockOrder.h"
#include "Sources/Audio/Interface/CParamInterfaceBase.h"
#include "Sources/Audio/Interface/CParamInterfaceBaseConnector.h"
#include "Sources/Audio/Interface/CParamInterfaceClient.h"
#include "Sources/Audio/Params/CAudioParamLock.h"
#include "Sources/Core/CByteBuffer.h"
#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CMemoryReader.h"

namespace qel {

namespace {

struct DeferredDeliveries {
    int32_t depth = 0;
    CSmallArray<CParamInterfaceClientConnector*> connectors;
};

DeferredDeliveries& deferred() { return platform::ThreadLocalObject<DeferredDeliveries>::get(); }
thread_local int32_t t_deliveryDepth = 0;  // reply deliveries running on this thread, nested

CError* runProcessBaseData(CObject* object) {
    auto* connector = static_cast<CParamInterfaceClientConnector*>(object);
    if (CError* err = connector->onProcessBaseData()) return QEL_PASS(err);
    return nullptr;
}

}  // namespace

CInterfaceDeliveryScope::CInterfaceDeliveryScope() { ++deferred().depth; }

CInterfaceDeliveryScope::~CInterfaceDeliveryScope() {
    if (--deferred().depth > 0) return;
    // Deliveries may send commands, which open scopes of their own and add connectors again.
    while (!deferred().connectors.isEmpty()) {
        CParamInterfaceClientConnector* connector = deferred().connectors[0];
        for (int32_t i = 1; i < deferred().connectors.count(); ++i)
            deferred().connectors[i - 1] = deferred().connectors[i];
        deferred().connectors.setCount(deferred().connectors.count() - 1);
        connector->deliverNow();
    }
}

bool CInterfaceDeliveryScope::defer(CParamInterfaceClientConnector* connector) {
    if (deferred().depth == 0) return false;
    for (CParamInterfaceClientConnector* noted : deferred().connectors) {
        if (noted == connector) return true;
    }
    deferred().connectors.add(connector);
    return true;
}

CParamInterfaceClientConnector::~CParamInterfaceClientConnector() {
    freeRing();
    for (CByteBuffer* message : pending) delete message;
    pending.setCount(0);
}

void CParamInterfaceClientConnector::buildClassTable(CClassTable* table) {
    CObject::buildClassTable(table);
    table->setEvent("process-base-data", &runProcessBaseData);
}

CError* CParamInterfaceClientConnector::init() {
    if (CError* err = CObject::init()) return QEL_PASS_NAMED(err, fullName);
    m_ownerThread = platform::currentThreadId();
    m_target = platform::createTarget([this](uint32_t msg, uint64_t wparam, int64_t lparam) {
        onRingMessage(msg, wparam, lparam);
    });
    if (m_target) m_ring = platform::PostQueue::open(m_target, kRingCapacity);
    return nullptr;
}

void CParamInterfaceClientConnector::freeRing() {
    if (m_target) {
        platform::destroyTarget(m_target);
        m_target = {};
    }
    if (m_ring) {
        uint32_t msg = 0;
        uint64_t length = 0;
        int64_t block = 0;
        while (m_ring->takePending(msg, length, block)) {
            if (msg == kDeliverMessage && block != 0) freeBlock(reinterpret_cast<void*>(block));
        }
        m_ring.reset();
    }
}

bool CParamInterfaceClientConnector::isOwnerThread() const {
    return platform::currentThreadId() == m_ownerThread;
}

bool CParamInterfaceClientConnector::queueBaseData(CByteBuffer& message) {
    if (isOwnerThread() || !m_ring) {
        {
            CInterfaceLockScope hold(kLockQueue, queueLock);
            auto* owned = new CByteBuffer(std::move(message));
            pending.add(owned);
        }
        return isOwnerThread();
    }
    // Another thread: a pooled copy of the bytes goes through the ring; no lock is taken. The
    // sequence number tells the owner, after a resync, which parameter messages are older
    // than the state it was sent.
    const uint32_t sequence = m_postSequence.fetch_add(1, std::memory_order_acq_rel);
    const int32_t length = message.getLength();
    void* block = allocBlock(static_cast<uint64_t>(length > 0 ? length : 1));
    if (block != nullptr) {
        if (length > 0) std::memcpy(block, message.getData(), static_cast<size_t>(length));
        const uint64_t wparam = (static_cast<uint64_t>(sequence) << 32) | static_cast<uint32_t>(length);
        if (m_ring->post(kDeliverMessage, wparam, reinterpret_cast<int64_t>(block)) == 0) {
            message.clear();
            return false;
        }
        freeBlock(block);
    }
    // Ring full (or no memory): the message is not kept; the owner thread resynchronises at
    // its next ring message. When the ring has emptied meanwhile, a wake-up message makes sure
    // there is one; when that does not fit either, messages are still waiting.
    message.clear();
    m_overflows.fetch_add(1, std::memory_order_relaxed);
    m_resync.store(true, std::memory_order_release);
    m_ring->post(kResyncMessage, 0, 0);
    return false;
}

namespace {

// The listener id of "update-param" and "update-param-info" (the replies a resync sends
// again), or false for any other message.
bool paramListenerOf(const uint8_t* bytes, int32_t length, int32_t& listenerId) {
    static const char kPrefix[] = "update-param";
    constexpr int32_t kPrefixLength = 12;
    if (length < 4 + kPrefixLength) return false;
    const uint32_t nameLength = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (uint32_t(bytes[3]) << 24);
    if (nameLength != 12 && nameLength != 17) return false;
    if (std::memcmp(bytes + 4, kPrefix, kPrefixLength) != 0) return false;
    if (length < static_cast<int32_t>(4 + nameLength + 4)) return false;
    std::memcpy(&listenerId, bytes + 4 + nameLength, 4);
    return true;
}

}  // namespace

void CParamInterfaceClientConnector::noteResyncFloor(int32_t listenerId) {
    m_floors.findOrInsert(listenerId)->value = m_postSequence.load(std::memory_order_acquire);
}

void CParamInterfaceClientConnector::takeRingMessage(uint64_t wparam, int64_t block) {
    const auto sequence = static_cast<uint32_t>(wparam >> 32);
    const auto length = static_cast<int32_t>(wparam & 0xFFFFFFFFu);
    auto* bytes = reinterpret_cast<uint8_t*>(block);
    // A parameter message numbered below its listener's floor was made before the state that
    // the last resync sent for that listener.
    int32_t listenerId = 0;
    if (!m_floors.isEmpty() && paramListenerOf(bytes, length, listenerId)) {
        if (auto* floor = m_floors.find(listenerId)) {
            if (static_cast<int32_t>(sequence - floor->value) < 0) {
                freeBlock(bytes);
                return;
            }
        }
    }
    auto* owned = new CByteBuffer();
    owned->adopt(bytes, length);
    CInterfaceLockScope hold(kLockQueue, queueLock);
    pending.add(owned);
}

void CParamInterfaceClientConnector::onRingMessage(uint32_t msg, uint64_t wparam, int64_t block) {
    // The owner's pump, with no interface lock held. Every message the ring holds joins this
    // one, so messages posted before the owner pumped are delivered as one batch.
    if (msg == kDeliverMessage) takeRingMessage(wparam, block);
    drainRing();
    deliverNow();
    if (!m_resync.exchange(false, std::memory_order_acq_rel)) return;
    // Messages were refused while the ring was full. What the ring holds now is delivered
    // first; then the base sends the current state of this client's listeners, noting per
    // parameter listener, under that parameter's lock, the number the next message will get:
    // parameter messages numbered below it were made before that state was read (they are
    // made under the same lock) and are dropped when they arrive later.
    drainRing();
    deliverNow();
    requestResync();
}

void CParamInterfaceClientConnector::drainRing() {
    uint32_t msg = 0;
    uint64_t wparam = 0;
    int64_t block = 0;
    while (m_ring && m_ring->takePending(msg, wparam, block)) {
        if (msg == kDeliverMessage) takeRingMessage(wparam, block);
    }
}

void CParamInterfaceClientConnector::deliverSoon() {
    if (CInterfaceDeliveryScope::defer(this)) return;
    // A parameter's lock (and its observers' subject lock) must not be held while client
    // handlers run: they may send commands that take other parameters' locks.
    if (CAudioParamLock::isHeldByThisThread() && m_target &&
        platform::post(m_target, kDeliverLater, 0, 0) == 0) {
        return;
    }
    deliverNow();
}

void CParamInterfaceClientConnector::deliverNow() {
    if (CError* err = onProcessBaseData()) {
        reportError(err);
        CError::destroy(err);
    }
}

bool CParamInterfaceClientConnector::isDeliveringOnThisThread() { return t_deliveryDepth > 0; }

int32_t CParamInterfaceClientConnector::pendingCount() {
    CInterfaceLockScope hold(kLockQueue, queueLock);
    return pending.count();
}

CError* CParamInterfaceClientConnector::onProcessBaseData() { return deliverPending(); }

CError* CParamInterfaceClientConnector::deliverPending() {
    CPtrArrayOf<CByteBuffer> taken;
    {
        CInterfaceLockScope hold(kLockQueue, queueLock);
        if (pending.isEmpty()) return nullptr;
        taken.setCount(pending.count());
        for (int32_t i = 0; i < pending.count(); ++i) taken[i] = pending[i];
        pending.setCount(0);
    }

    CError* err = nullptr;
    {
        platform::ScopedLock connector(connectorLock);
        if (client == nullptr) {
            err = QEL_ERROR_NAMED(fullName, "@qelstr_CParamInterfaceClientConnector_onProcessBaseData_NoClientObject "
                                            "No client object defined.");
        } else {
            CParamInterfaceClient* receiver = client;
            platform::ScopedLock clientHold(receiver->clientLock);
            ++t_deliveryDepth;
            for (int32_t i = 0; i < taken.count() && err == nullptr; ++i) {
                const CByteBuffer& message = *taken[i];
                // A handler may send a command whose replies are delivered nested: the outer
                // message's reader comes back afterwards.
                const CMemoryReader outer = receiver->reader;
                receiver->reader = CMemoryReader(message.getData(), message.getLength());
                CString name;
                err = receiver->reader.readString(name);
                if (err == nullptr) err = receiver->runEvent(name);
                receiver->reader = outer;
            }
            --t_deliveryDepth;
        }
    }
    for (CByteBuffer* message : taken) delete message;
    return err ? QEL_PASS_NAMED(err, fullName) : nullptr;
}

// ---- In-process connector ------------------------------------------------------------------

CParamInterfaceClientConnectorUni::~CParamInterfaceClientConnectorUni() { leaveBaseConnector(); }

CObject* CParamInterfaceClientConnectorUni::create(CClassTable* table) {
    return createObject<CParamInterfaceClientConnectorUni>(table);
}

CError* CParamInterfaceClientConnectorUni::init() {
    if (CError* err = CParamInterfaceClientConnector::init()) return QEL_PASS_NAMED(err, fullName);
    CObject* searchRoot = root != nullptr ? root : this;
    if (auto* rootPtr = searchRoot->attributes.find(CString("BaseConnectorRootPtr"))) {
        if (void* pointer = rootPtr->value.getOpaque()) searchRoot = static_cast<CObject*>(pointer);
    }
    const CString path = getAttrString("base-connector");
    CParamInterfaceBaseConnectorUni* found = nullptr;
    if (CError* err = searchRoot->findObjectChecked(found, path)) return QEL_PASS_NAMED(err, fullName);
    baseConnector = found;
    clientId = found->registerClient(this);
    return nullptr;
}

void CParamInterfaceClientConnectorUni::leaveBaseConnector() {
    if (baseConnector != nullptr) {
        baseConnector->unregisterClient(clientId, this);
        baseConnector = nullptr;
    }
}

void CParamInterfaceClientConnectorUni::detachFromParent() {
    leaveBaseConnector();
    CObject::detachFromParent();
}

bool CParamInterfaceClientConnectorUni::sendClientData(CByteBuffer& message) {
    if (baseConnector == nullptr) return false;
    const CMemoryReader reader(message.getData(), message.getLength());
    CError* err = baseConnector->processClientData(reader);
    if (err == nullptr) return true;
    CError::destroy(err);
    return false;
}

void CParamInterfaceClientConnectorUni::requestResync() {
    if (baseConnector == nullptr) return;
    CInterfaceDeliveryScope deliverAfter;  // declared first: runs after the locks are left
    CInterfaceLockScope connector(kLockBaseConnector, baseConnector->connectorLock);
    CParamInterfaceBase* base = baseConnector->baseObject;
    if (base == nullptr) return;
    CInterfaceLockScope command(kLockBase, base->baseLock);
    base->resendClientState(clientId, this);
}

}  // namespace qel
