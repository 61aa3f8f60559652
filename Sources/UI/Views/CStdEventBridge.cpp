// The "ui:ui-event-bridge" object: owner of the editor's event bridge and dispatcher of its copies.
#include "Sources/UI/Views/CStdEventBridge.h"

#include "Platform/Platform.h"
#include "Sources/Core/CError.h"
#include "Sources/UI/Views/CUIEventBridge.h"

namespace qel {

CObject* CStdEventBridge::create(CClassTable* table) {
    return CObject::createObject<CStdEventBridge>(table);
}

CStdEventBridge::CStdEventBridge() {
    m_uiEventBridge = new CUIEventBridge(this);
    ownerThreadId = static_cast<int32_t>(platform::currentThreadId());
    eventBridge = m_uiEventBridge;
    inheritsBridge = false;
}

CStdEventBridge::~CStdEventBridge() {
    eventBridge = nullptr;
    delete m_uiEventBridge;
    m_uiEventBridge = nullptr;
}

CError* CStdEventBridge::dispatchEvent(CAttributeMap* parameters) {
    if (!parameters) return nullptr;
    CAttributeMap::Node* listenerName = parameters->find("listener");
    if (!listenerName) return nullptr;
    CObject* listener = findObject(listenerName->value.toString());
    if (!listener) return nullptr;
    CAttributeMap::Node* id = parameters->find("listener-id");
    if ((id ? id->value.getInt(0) : 0) != listener->listenerId) return nullptr;
    CAttributeMap::Node* proc = parameters->find("listener-proc");
    // The handler name is copied: the handler may change the map it receives.
    const CString handlerName(proc ? proc->value.toString() : CString::sharedEmpty());
    CError* err = listener->runEventParams(handlerName, parameters);
    return err ? QEL_PASS_NAMED(err, fullName) : nullptr;
}

}  // namespace qel
