// CPluginControl ("ui:plugin-control", at "ui.plugin-control"): the plug-in-wide commands of
// the editor (A/B exchange, copy to the spare state, reset to the default preset) and the
// stored default preset kept equal on the audio side.
#pragma once

#include <cstdint>
#include <memory>

#include "Sources/Audio/Interface/CParamInterfaceClient.h"
#include "Sources/Core/CApplicationDataBridge.h"
#include "Sources/Core/CObject.h"
#include "Sources/Core/CString.h"
#include "Sources/Core/CTarget.h"

namespace qel {

class CAudioInterfaceClient;
class CAudioPreset;
class CPluginControl;

// Attached to the product store's item "default-preset"; runs on the writing thread and only
// posts "default-preset-update" to its owner's thread.
class CPluginControlDefPresetBridge : public CApplicationDataBridge<CPluginControl> {
public:
    void onNotify(const CBridgeNotification* record) override;
};

// Attributes (read in init): "interface-client" (link to the CAudioInterfaceClient),
// "param-registry" (registry name on the audio side; empty: no listener, every command
// skipped). Events: "on-ab" ("exchange-shadow-preset"), "on-copy" ("update-shadow-preset"),
// "on-reset" ("activate-default-preset"), "default-preset-update" (reload the stored default
// and send it with "set-default-preset"). Commands go out only while the object listens to its
// registry.
//
// The default preset is the product store's item "default-preset" (type "aprs": one preset
// body), the item the preset manager writes and the audio side's registry reads at start; it
// is read here in init (so that registering sends it) and after every write of the item. A
// body that does not read is ignored: the preset held before stays and is sent again.
// GUI thread only, except the bridge (see above).
class CPluginControl : public CObject, public CParamInterfaceRegistryListener {
public:
    static CObject* create(CClassTable* table);
    static void buildClassTable(CClassTable* table);

    CPluginControl();
    ~CPluginControl() override;

    CError* init() override;
    CError* initChilds() override;
    void release() override;

    virtual CError* onAB();
    virtual CError* onCopy();
    virtual CError* onReset();
    virtual CError* onDefaultPresetUpdate();

    // ---- CParamInterfaceRegistryListener ------------------------------------------------------
    // Sends the default preset once the id is known.
    void onRegistered() override;

    // Reads the stored default preset; keeps the held one when the item is absent or unreadable.
    void loadDefaultPreset();

    CTarget<CAudioInterfaceClient*> interfaceClient;
    // 0 while not listening (the client never hands out 0).
    uint32_t registryListenerId = 0;
    std::unique_ptr<CAudioPreset> defaultPreset;
    bool hasDefault = false;
    CPluginControlDefPresetBridge defPresetBridge;

private:
    CParamInterfaceClient* listeningClient();
    void sendDefaultPreset();
};

}  // namespace qel
