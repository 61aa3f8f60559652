// The "ui:ui-event-bridge" object: owner of the editor's event bridge and dispatcher of its copies.
#pragma once

#include "Sources/Core/CObjectEventBridgeHandler.h"

namespace qel {

class CClassTable;
class CUIEventBridge;

// The editor tree's "ui" object; the whole editor lives below it, so its thread (the thread
// that created it, the host's user-interface thread) owns every editor object for events.
// Created and destroyed on that thread. Its class table is the default one: attributes of its
// tree node are stored without handlers.
class CStdEventBridge : public CObjectEventBridgeHandler {
public:
    // Creator of "ui:ui-event-bridge": the common creator steps (CObject::createObject).
    static CObject* create(CClassTable* table);

    // Makes the owned CUIEventBridge and becomes an event owner: eventBridge := it,
    // ownerThreadId := the calling thread, inheritsBridge := false.
    CStdEventBridge();
    // Deletes the owned bridge (its queued copies die undispatched), then the CObject part.
    ~CStdEventBridge() override;

    // Owner thread. Resolves "listener" from this object (a full name resolves from this
    // tree's root); no such object, or one whose listener id differs from "listener-id", drops
    // the copy silently (the listener died, or another object took its name). Otherwise runs
    // the handler named "listener-proc" with the map, as runEventParams does; an error gets a
    // location entry with this object's full name.
    CError* dispatchEvent(CAttributeMap* parameters) override;

    CUIEventBridge* uiEventBridge() const { return m_uiEventBridge; }

private:
    CUIEventBridge* m_uiEventBridge = nullptr;  // owned
};

}  // namespace qel
