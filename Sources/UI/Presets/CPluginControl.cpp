// CPluginControl: the plug-in-wide commands and the stored default preset.
#include "Sources/UI/Presets/CPluginControl.h"

#include "Sources/Audio/Interface/CAudioInterfaceClient.h"
#include "Sources/Audio/Params/CAudioPreset.h"
#include "Sources/Core/CApplicationData.h"
#include "Sources/Core/CAttributeMap.h"
#include "Sources/Core/CByteBuffer.h"
#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CCompressedChunk.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CMemoryReader.h"

namespace qel {

namespace {

// The function-local static is built on first use and lives to the end of the run, so initChilds
// can hand its address to the bridge. Reading and watching share this one name and cannot drift
// apart.
const CString& defaultPresetItem() {
    static const CString name("default-preset");
    return name;
}

}  // namespace

// The owner pointer is read once into a local, so the pointer tested is the one used. The posted
// event reaches onDefaultPresetUpdate through the class table, so its name must equal the one
// registered in buildClassTable.
void CPluginControlDefPresetBridge::onNotify(const CBridgeNotification* /*record*/) {
    CPluginControl* owner = m_owner;
    if (owner == nullptr) return;
    CAttributeMap parameters;
    owner->postBridgedEvent(owner->fullName, CString("default-preset-update"), &parameters);
}

CObject* CPluginControl::create(CClassTable* table) { return createObject<CPluginControl>(table); }

void CPluginControl::buildClassTable(CClassTable* table) {
    CObject::buildClassTable(table);
    table->setEvent("on-ab", [](CObject* o) { return static_cast<CPluginControl*>(o)->onAB(); });
    table->setEvent("on-copy", [](CObject* o) { return static_cast<CPluginControl*>(o)->onCopy(); });
    table->setEvent("on-reset", [](CObject* o) { return static_cast<CPluginControl*>(o)->onReset(); });
    table->setEvent("default-preset-update",
                    [](CObject* o) { return static_cast<CPluginControl*>(o)->onDefaultPresetUpdate(); });
}

// The owner is set here and the target only in initChilds, so the bridge has its owner before it
// can be notified.
CPluginControl::CPluginControl() { defPresetBridge.setOwner(this); }

// The bridge detaches in its destructor when release did not run.
CPluginControl::~CPluginControl() = default;

CError* CPluginControl::init() {
    if (CError* err = CObject::init()) return QEL_PASS_NAMED(err, fullName);
    interfaceClient.init(this, CString(), CString(), nullptr, CString("interface-client"));
    // An empty preset object is held from the start; hasDefault, not the pointer, tells whether it
    // has stored content worth sending.
    defaultPreset = std::make_unique<CAudioPreset>();
    hasDefault = false;
    // Loading comes before listenRegistry because onRegistered sends whatever is held at that
    // moment.
    loadDefaultPreset();
    const CString registry = getAttrString("param-registry");
    // With an empty name registryListenerId stays 0, which makes listeningClient return null and
    // turns each command into a no-op.
    if (!registry.isEmpty()) {
        if (CAudioInterfaceClient* client = interfaceClient.get()) {
            // The client calls onRegistered once the id is set, which sends the default preset.
            client->listenRegistry(registry, this, &registryListenerId);
        }
    }
    return nullptr;
}

CError* CPluginControl::initChilds() {
    if (CError* err = CObject::initChilds()) return QEL_PASS_NAMED(err, fullName);
    defPresetBridge.setTarget(&g_localData, &defaultPresetItem());
    return nullptr;
}

void CPluginControl::release() {
    // The bridge is detached first, so that later writes of the item no longer post events to an
    // object being released.
    defPresetBridge.setTarget(nullptr, nullptr);
    if (registryListenerId != 0) {
        if (CAudioInterfaceClient* client = interfaceClient.tryGet()) client->unlistenRegistry(registryListenerId);
        // Clearing the id makes a second release skip the unlisten call and stops commands that
        // arrive afterwards.
        registryListenerId = 0;
    }
    CObject::release();
}

// Common gate of the commands and of sendDefaultPreset: an id of 0 means there is no registration
// the audio side could apply a command to.
CParamInterfaceClient* CPluginControl::listeningClient() {
    if (registryListenerId == 0) return nullptr;
    return interfaceClient.get();
}

// Without a registration the command is dropped and still counts as success; onCopy and onReset
// behave the same way.
CError* CPluginControl::onAB() {
    if (CParamInterfaceClient* client = listeningClient()) client->exchangeShadowPreset(registryListenerId);
    return nullptr;
}

CError* CPluginControl::onCopy() {
    if (CParamInterfaceClient* client = listeningClient()) client->updateShadowPreset(registryListenerId);
    return nullptr;
}

CError* CPluginControl::onReset() {
    if (CParamInterfaceClient* client = listeningClient()) client->activateDefaultPreset(registryListenerId);
    return nullptr;
}

CError* CPluginControl::onDefaultPresetUpdate() {
    loadDefaultPreset();
    sendDefaultPreset();
    return nullptr;
}

void CPluginControl::onRegistered() { sendDefaultPreset(); }

void CPluginControl::sendDefaultPreset() {
    // With no stored item hasDefault is still false, so registering sends nothing and the empty
    // preset from init stays here.
    if (!hasDefault || !defaultPreset) return;
    if (CParamInterfaceClient* client = listeningClient()) client->setDefaultPreset(registryListenerId, *defaultPreset);
}

void CPluginControl::loadDefaultPreset() {
    CByteBuffer bytes;
    g_localData.readValue(defaultPresetItem(), bytes, chunkId("aprs"), false);
    if (bytes.isEmpty()) return;
    // Parsing goes into a separate object, so a body that fails halfway cannot damage the preset
    // already held.
    auto preset = std::make_unique<CAudioPreset>();
    CMemoryReader reader(bytes.getData(), bytes.getLength());
    if (CError* err = preset->read(reader)) {
        CError::destroy(err);  // an unreadable item keeps the preset held before
        return;
    }
    defaultPreset = std::move(preset);
    hasDefault = true;
}

}  // namespace qel
