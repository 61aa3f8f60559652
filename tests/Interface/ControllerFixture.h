// Fixture of the controller and parameter-group tests: an editor view tree (headless, no
// window) whose "ui" holds a real interface client bound to the instance tree, the global
// settings at their shipped defaults, parameter bridges, and owners of UI params built by
// the factory as the interface description builds them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Platform/Platform.h"
#include "Sources/UI/Controls/CParamGroupController.h"
#include "Sources/UI/Controls/CUIParamController.h"
#include "Sources/UI/Params/CParamGroupSelector.h"
#include "Sources/UI/Params/CUIParam.h"
#include "Sources/UI/Params/CValueList.h"
#include "Sources/UI/Params/CValueListAudio.h"
#include "Sources/UI/States/CGlobalSettings.h"
#include "Sources/UI/States/CStateSwitch.h"
#include "Sources/UI/Windows/CWindowSharedData.h"
#include "tests/Interface/ParamBridgeFixture.h"
#include "tests/UI/Views/ViewTestUtil.h"

namespace qel::ifacetest {

using viewtest::Attrs;

// A view that owns UI params (plain update-handler mode) and counts the changes it hears.
class ParamOwnerView : public CView, public CUIParamUpdateHandler {
public:
    static CObject* create(CClassTable* table) { return createObject<ParamOwnerView>(table); }
    void performRegisterUIParam(CUIParamSource*) override {}
    CError* performHandleUIParam(CUIParamSource*, int32_t, int32_t) override {
        ++changes;
        return nullptr;
    }
    int32_t changes = 0;
};

class ControllerFixture : public ParamBridgeTest {
protected:
    static void SetUpTestSuite() {
        ParamBridgeTest::SetUpTestSuite();
        // The registry was emptied by the application reset: every row this tree needs.
        const viewtest::CreatorRow rows[] = {
            {"ui:view", &CView::create, &CView::buildClassTable},
            {"ui:window-shared-data", &CWindowSharedData::create, &CWindowSharedData::buildClassTable},
            {"test:held-opener", &viewtest::HeldOpener::create, &CWindowOpener::buildClassTable},
            {"ui:window-renderer", &viewtest::TestRenderer::create, &viewtest::TestRenderer::buildClassTable},
            {"core:timer", &CTimer::create, &CTimer::buildClassTable},
            {"ui:dynamic-palette", &CDynamicPalette::create, &CObject::buildClassTable},
            {"ui:ui-event-bridge", &CStdEventBridge::create, &CObject::buildClassTable},
            {"test:recording-connector",
             [](CClassTable* t) { return CObject::createObject<RecordingConnector>(t); },
             &CParamInterfaceClientConnector::buildClassTable},
            {"audio:interface-client", &CAudioInterfaceClient::create, &CAudioInterfaceClient::buildClassTable},
            {"ui:global-settings", &CGlobalSettings::create, &CGlobalSettings::buildClassTable},
            {"ui:param-bridge", &CParamBridge::create, &CParamBridge::buildClassTable},
            {"ui:ui-param", &CUIParam::create, &CUIParam::buildClassTable},
            {"ui:ui-param-controller", &CUIParamController::create, &CUIParamController::buildClassTable},
            {"ui:value-list-manual", &CValueList::create, &CValueList::buildClassTable},
            {"ui:value-list", &CValueListAudio::create, &CValueListAudio::buildClassTable},
            {"ui:param-group-selector", &CParamGroupSelector::create, &CParamGroupSelector::buildClassTable},
            {"ui:param-group-controller", &CParamGroupController::create, &CParamGroupController::buildClassTable},
            {"test:param-owner", &ParamOwnerView::create, &CView::buildClassTable},
            {"ui:state-switch", &CStateSwitch::create, &CObject::buildClassTable},
            {"ui:state-data", &CObject::create, &CObject::buildClassTable},
        };
        viewtest::registerCreatorRows(rows);
    }

    void TearDown() override {
        tree.reset();
        ParamBridgeTest::TearDown();
    }

    // The instance, the editor tree with client and settings, and a bridge "ui.<name>-bridge"
    // for each parameter "plugin.modMain.<name>" (given its definition).
    void build(std::vector<std::string> params) {
        audioParams.clear();
        instance = load();
        tree = std::make_unique<viewtest::ViewTree>(Attrs{{"width", "400"}, {"height", "300"}}, false, true);
        tree->root->attributes.findOrInsert(CString("BaseConnectorRootPtr"))->value.setOpaque(instance);
        make(tree->ui, "test:recording-connector", "interface-client-connector",
             {{"base-connector", "plugin.interface-base-connector"}});
        client = static_cast<CAudioInterfaceClient*>(
            make(tree->ui, "audio:interface-client", "interface-client",
                 {{"client-connector", "^interface-client-connector"},
                  {"group-names-param", "plugin.modMain.io-params.group-names"}}));
        make(tree->ui, "ui:global-settings", "global-settings",
             {{"drag-precision", "0.8"}, {"mouse-wheel-precision", "0.5"}, {"shift-key-precision", "0.5"}});
        param(instance, "plugin.modMain.io-params.group-names", "audio.modMain.io-params.group-names");
        for (const std::string& name : params) {
            audioParams.push_back(param(instance, ("plugin.modMain." + name).c_str(), ("audio.modMain." + name).c_str()));
            const std::string full = "plugin.modMain." + name;
            auto* bridge = static_cast<CParamBridge*>(make(tree->ui, "ui:param-bridge", (name + "-bridge").c_str(),
                                                          {{"interface-client", "ui.interface-client"}, {"param", full.c_str()}}));
            bridge->paramInfo.visualName = CString(name.c_str());  // the test definitions have none
        }
    }

    // A child made by the factory from its type tag (or the run-time template of that name),
    // initialised; the attributes are creation parameters, which override a template's.
    CObject* make(CObject* parent, const char* tag, const char* name, Attrs attrs = {}) {
        CAttributeMap map;
        viewtest::fill(map, attrs);
        CObject* made = nullptr;
        CError* err = parent->createChild(made, CString(tag), CString(name), false, &map);
        if (made != nullptr) made->pendingAttributes = nullptr;
        EXPECT_EQ(objtest::takeMessage(err), "<no error>") << tag << " " << name;
        return made;
    }

    // A child built as the tree loader builds a node with children: attributes, init, the
    // deferred attribute handlers, the children (added by fill), initChilds.
    template <class Fill>
    CObject* makeNode(CObject* parent, const char* tag, const char* name, Attrs attrs, Fill fill) {
        CObject* made = nullptr;
        EXPECT_EQ(objtest::takeMessage(parent->addChild(made, CString(tag), CString(name), false)), "<no error>");
        if (made == nullptr) return nullptr;
        CAttributeMap map;
        viewtest::fill(map, attrs);
        EXPECT_EQ(objtest::takeMessage(made->setAttributes(map, false)), "<no error>");
        EXPECT_EQ(objtest::takeMessage(made->init()), "<no error>");
        EXPECT_EQ(objtest::takeMessage(made->applyDeferredAttributes()), "<no error>");
        fill(made);
        EXPECT_EQ(objtest::takeMessage(made->initChilds()), "<no error>");
        return made;
    }

    // A knob-like owner under the main view with a UI param on the bridge and a controller.
    struct Control {
        ParamOwnerView* owner;
        CUIParam* param;
        CUIParamController* controller;
    };
    Control control(const char* name, const char* bridge, Attrs paramAttrs = {}, Attrs controllerAttrs = {}) {
        auto* owner = static_cast<ParamOwnerView*>(make(tree->main, "test:param-owner", name));
        CAttributeMap map;
        viewtest::fill(map, {{"bridge", bridge}});
        viewtest::fill(map, paramAttrs);
        CObject* p = nullptr;
        EXPECT_EQ(objtest::takeMessage(owner->createChild(p, CString("ui:ui-param"), CString("ui-param"), false, &map)),
                  "<no error>");
        if (p != nullptr) p->pendingAttributes = nullptr;
        CAttributeMap cmap;
        viewtest::fill(cmap, {{"ui-param", "^ui-param"}, {"timer-tag", "core:timer"}});
        viewtest::fill(cmap, controllerAttrs);
        CObject* c = nullptr;
        EXPECT_EQ(objtest::takeMessage(owner->createChild(c, CString("ui:ui-param-controller"),
                                                          CString("ui-param-controller"), false, &cmap)),
                  "<no error>");
        if (c != nullptr) c->pendingAttributes = nullptr;
        return {owner, static_cast<CUIParam*>(p), static_cast<CUIParamController*>(c)};
    }

    // A change made on the audio side (the host, a preset), delivered to the editor as its
    // idle pump does.
    static void hostSet(CAudioParam* p, int32_t group, int32_t first, std::vector<double> values) {
        setValues(p, group, first, std::move(values));
        while (platform::pump() > 0) {
        }
    }
    // The value the editor shows (the bridge's mirror).
    double shown(const char* bridgeName, int32_t group, int32_t element = 0) {
        auto* bridge = dynamic_cast<CParamBridge*>(tree->ui->findObject(CString(bridgeName)));
        return bridge != nullptr ? valueOf(bridge, group, element) : -12345.0;
    }

    // The pointer of the editor: a move to y (window pixels) as the input layer records it.
    void pointerTo(double y) {
        tree->shared->hidInfo.prevX = 10.0;
        tree->shared->hidInfo.prevY = y;
    }
    // Names of the replies the client received since the last call (each edit comes back as
    // "update-param").
    std::vector<std::string> received() { return rec(client)->takeNames(); }
    static int count(const std::vector<std::string>& names, const char* name) {
        int n = 0;
        for (const std::string& s : names) n += s == name ? 1 : 0;
        return n;
    }

    CObject* instance = nullptr;
    std::unique_ptr<viewtest::ViewTree> tree;
    CAudioInterfaceClient* client = nullptr;
    std::vector<CAudioParam*> audioParams;
};

}  // namespace qel::ifacetest
