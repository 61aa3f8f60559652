// The editor side's end of the interface transport: sends commands, queues and delivers replies.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "Platform/Platform.h"
#include "Sources/Core/CObject.h"
#include "Sources/Core/CRBTree.h"
#include "Sources/Core/CSmallArray.h"

namespace qel {

class CByteBuffer;
class CClassTable;
class CError;
class CParamInterfaceBaseConnectorUni;
class CParamInterfaceClient;

// One per editor client. Replies reach the pending queue from any thread and are delivered to
// the client only on the connector's owner thread (the thread that ran init):
//
//   owner thread:  queueBaseData -> [pending] -> delivered before the command that caused it
//                  returns, once the base has left its locks (CInterfaceDeliveryScope); a send
//                  outside a command is delivered at once, or at the next pump when the
//                  thread holds a parameter lock
//   other threads: queueBaseData -> pooled copy -> lock-free ring (PostQueue, kRingCapacity
//                  cells) -> owner's pump -> [pending] -> delivered, in the order posted
//
// A poster on another thread (the audio thread, a host thread) takes no lock and allocates
// nothing but the pooled block of the message. When the ring is full the message is not kept;
// the connector counts it and marks a resync, and on the owner thread the base sends the
// client the current state of its parameter and registry listeners and the undo history again,
// so a GUI thread that stops pumping costs bounded memory and no parameter change is lost.
class CParamInterfaceClientConnector : public CObject {
public:
    static constexpr size_t kRingCapacity = 1024;
    // wparam: sequence number << 32 | length; lparam: the pooled block of the message.
    static constexpr uint32_t kDeliverMessage = 0x1410;
    static constexpr uint32_t kResyncMessage = 0x1411;   // wakes the owner after an overflow
    static constexpr uint32_t kDeliverLater = 0x1412;    // delivers pending at the next pump

    CParamInterfaceClientConnector() = default;
    // Frees every message still pending or still in the ring.
    ~CParamInterfaceClientConnector() override;

    // Registers "process-base-data" (delivery of the pending messages).
    static void buildClassTable(CClassTable* table);

    // CObject::init, then the owner thread, its message target and the ring.
    CError* init() override;

    // Runs a command on the base at once; true when the base's handler returned no error.
    virtual bool sendClientData(CByteBuffer& message) = 0;
    // Takes the block over (it is left empty). On the owner thread the message joins the
    // pending queue and the result is true: the caller runs deliverNow() once it has left its
    // own locks. On any other thread it goes through the ring and the result is false.
    bool queueBaseData(CByteBuffer& message);
    // Owner thread: delivers the pending messages at once; an error goes to the debug log.
    void deliverNow();
    // Owner thread: delivers the pending messages now, after the enclosing command, or at the
    // next pump, whichever keeps locks from being held during the delivery.
    void deliverSoon();
    // Delivers every pending message to the client, oldest first, under connectorLock and the
    // client's lock; the first failing handler ends the batch (the rest is dropped).
    virtual CError* onProcessBaseData();
    // Asks the base for the client's current listener state (after a ring overflow). Owner
    // thread, from its pump (no interface lock held); the derived connector knows the base.
    virtual void requestResync() {}

    // Called by the base during a resync, under the parameter's lock: parameter messages of
    // this listener numbered below the current number are older than the state being sent.
    void noteResyncFloor(int32_t listenerId);

    // True while this thread runs a client's reply handlers (under connectorLock and the
    // client's lock). A handler that would open a window or subscribe to events (and so take
    // a notify server's locks, which the editor's timers hold while they send commands) does
    // that later, through its event bridge.
    static bool isDeliveringOnThisThread();

    int32_t pendingCount();
    uint64_t overflowCount() const { return m_overflows.load(std::memory_order_relaxed); }
    bool isOwnerThread() const;

    int32_t clientId = -1;
    platform::RecursiveMutex connectorLock;  // held during delivery; guards client
    CParamInterfaceClient* client = nullptr;  // not owned
    platform::RecursiveMutex queueLock;       // guards pending
    CPtrArrayOf<CByteBuffer> pending;         // owned messages, oldest first

private:
    void onRingMessage(uint32_t msg, uint64_t wparam, int64_t block);
    void takeRingMessage(uint64_t wparam, int64_t block);
    void drainRing();  // moves every ready ring message into pending (owner thread)
    CError* deliverPending();
    void freeRing();

    uint32_t m_ownerThread = 0;
    platform::TargetHandle m_target;
    std::shared_ptr<platform::PostQueue> m_ring;
    std::atomic<bool> m_resync{false};
    std::atomic<uint32_t> m_postSequence{0};  // numbers the messages of other threads
    CRBTree<int32_t, uint32_t> m_floors;      // owner thread: listener id -> first number
                                              // after its last resync
    std::atomic<uint64_t> m_overflows{0};
};

// Marks a command (or a resync) running on this thread: replies queued for connectors of this
// thread meanwhile are delivered when the outermost scope ends, after the locks of the command
// have been left, and before the command returns to its sender.
class CInterfaceDeliveryScope {
public:
    CInterfaceDeliveryScope();
    ~CInterfaceDeliveryScope();
    CInterfaceDeliveryScope(const CInterfaceDeliveryScope&) = delete;
    CInterfaceDeliveryScope& operator=(const CInterfaceDeliveryScope&) = delete;

    // True (and the connector noted) while a scope runs on this thread.
    static bool defer(CParamInterfaceClientConnector* connector);
};

// The in-process client connector ("other:param-interface-client-connector-uni"): finds the
// base connector named by "base-connector" (from the root's "BaseConnectorRootPtr" object when
// the root carries one) and registers with it, receiving its client id.
class CParamInterfaceClientConnectorUni : public CParamInterfaceClientConnector {
public:
    CParamInterfaceClientConnectorUni() = default;
    ~CParamInterfaceClientConnectorUni() override;

    static CObject* create(CClassTable* table);

    CError* init() override;
    void detachFromParent() override;
    bool sendClientData(CByteBuffer& message) override;
    void requestResync() override;

    CParamInterfaceBaseConnectorUni* baseConnector = nullptr;  // not owned

private:
    void leaveBaseConnector();
};

}  // namespace qel
