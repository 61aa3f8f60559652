// The abstract object that owns an event bridge and receives the copies the bridge dispatches.
#pragma once

#include "Sources/Core/CObject.h"

namespace qel {

class CAttributeMap;
class CError;

// An object with its own event bridge (inheritsBridge false): the event owner of every object
// below it that has no bridge of its own. The bridge calls dispatchEvent on the owner thread
// with each copy it takes out of its queue.
class CObjectEventBridgeHandler : public CObject {
public:
    // Appended after the operations of CObject. Owner thread. Runs the handler that the
    // copy's "listener", "listener-id" and "listener-proc" name.
    virtual CError* dispatchEvent(CAttributeMap* parameters) = 0;
};

}  // namespace qel
