// The hand-over interface through which an event copy reaches the thread that owns its listener.
#pragma once

#include "Sources/Core/CCheckedObject.h"

namespace qel {

class CAttributeMap;
class CError;

// An event bridge belongs to one owner thread. A send on another thread (or a forced send)
// hands the event's parameter map to the bridge of the listener's event owner; the bridge
// keeps a copy and dispatches it later on its own thread. The concrete bridge of the editor
// is CUIEventBridge.
class CObjectEventBridge : public CCheckedObject {
public:
    ~CObjectEventBridge() override = default;

    // Any thread. Stores a deep copy of parameters (the caller keeps its map unchanged) and
    // arranges for the copy to be dispatched on the bridge's thread. May be called while the
    // caller holds a notify server's event entry lock; takes the bridge's own lock inside.
    virtual CError* postEvent(const CAttributeMap& parameters) = 0;
};

}  // namespace qel
