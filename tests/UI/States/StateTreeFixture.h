// The editor tree of "tests/StateTree.xml" loaded through the tree loader, with test stand-ins
// for the UI-parameter layer: "ui:param-bridge" (a plain object whose attributes "v<element>"
// hold the parameter values) and "ui:ui-param" (a UI param that records every read).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "Sources/Core/CResourceReader.h"
#include "Sources/UI/States/CStateSwitch.h"
#include "Sources/UI/States/CUIParamUpdateHandler.h"
#include "kStateTrees.h"
#include "tests/UI/States/StatesTestUtil.h"

namespace qel::statetest {

// The bridge attribute that holds an element's value: "v<element>" (formatted rather than
// concatenated: GCC 12 at -O3 reports std::string concatenation as an overlapping copy).
inline std::string valueAttrName(int32_t element) {
    char name[16];
    std::snprintf(name, sizeof name, "v%d", static_cast<int>(element));
    return name;
}

// A UI param as the state switch sees it: registers with its parent at init, reads element
// (own + offset) from its bridge's "v<element>" and records each read.
class FakeUIParam : public CObject, public CUIParamSource {
public:
    struct Read {
        std::string bridge;
        int32_t element;
        int32_t group;
    };
    static CObject* create(CClassTable* table) { return createObject<FakeUIParam>(table); }
    static std::vector<Read>& reads() {
        static std::vector<Read> all;
        return all;
    }

    CError* init() override {
        if (CError* err = CObject::init()) return err;
        bridge = findObject(getAttrString("bridge"));
        element = getAttrInt("element");
        auto* handler = dynamic_cast<CUIParamUpdateHandler*>(parent);
        if (handler == nullptr) {
            return QEL_ERROR_NAMED(fullName, "@qelstr_CUIParam_init_NoHandler Parent object does not support ui-param.");
        }
        handler->registerUIParam(this);
        return nullptr;
    }
    CObject* bridgeObject() override { return bridge; }
    CUIParamValues getValues(int32_t elementOffset, int32_t group) override {
        // "element" follows the switch's own through the attribute reference.
        element = getAttrInt("element");
        const int32_t index = element + elementOffset;
        reads().push_back({bridge ? str(bridge->fullName) : "", index, group});
        CUIParamValues out;
        if (bridge != nullptr) out.values[0] = bridge->getAttrDouble(valueAttrName(index).c_str());
        return out;
    }

    CObject* bridge = nullptr;
    int32_t element = 0;
};

inline void registerStateTreeCreators() {
    registerStateCreators();
    registerRecorder();
    static const bool done = [] {
        const CreatorRow rows[] = {
            {"ui:state-switch", &CStateSwitch::create, &CObject::buildClassTable},
            {"ui:state-data", &CObject::create, &CObject::buildClassTable},
            {"ui:param-bridge", &CObject::create, &CObject::buildClassTable},
            {"ui:ui-param", &FakeUIParam::create, &CObject::buildClassTable},
        };
        registerCreatorRows(rows);
        return true;
    }();
    (void)done;
}

// Loads the tree below a root with a notify server; the shared root of the view tests exists
// meanwhile, so the editor tree stays writable.
class StateTreeTest : public ::testing::Test {
protected:
    StateTreeTest() {
        registerStateTreeCreators();
        FakeUIParam::reads().clear();
        Recorder::calls().clear();
        if (sharedRoot() == nullptr) {
            shared = CObject::create(&baseClassTable());
            shared->setupRoot();
            setSharedRoot(shared);
        }
        CResourceReader::setResourceTable(kStateTrees);
        CResourceReader::fillResourceMap();
        root = CObject::create(&baseClassTable());
        root->setupRoot();
        root->attachNotifyServer(new CNotifyServer);
    }
    ~StateTreeTest() override {
        CObject::destroyTree(root);
        CResourceReader::setResourceTable(nullptr);
        CResourceReader::freeResourceMap();
        if (shared != nullptr) {
            setSharedRoot(nullptr);
            CObject::destroyTree(shared);
        }
        uiClock = 0.0;
    }
    // Loads the tree; failures are returned.
    CError* load() { return root->loadFromResource(CString("tests/StateTree.xml"), true); }
    template <class T = CObject>
    T* at(const char* path) {
        return dynamic_cast<T*>(root->findObject(CString(path)));
    }
    // The bridge's value of an element, then the change reported by the UI param of that bridge.
    void setParam(const char* bridge, int32_t element, const char* value) {
        set(at(bridge), valueAttrName(element).c_str(), value);
        auto* sw = at<CStateSwitch>("ui.main.view-disabler");
        auto* node = sw->uiParams.find(at(bridge)->fullName);
        ASSERT_NE(node, nullptr) << bridge;
        ViewTree::expectOk(sw->handleUIParam(node->value, element, 1));
    }
    void pass(double next) {
        ViewTree::expectOk(at("ui.main.window-renderer")->sendEvent(CString("render")));
        uiClock = next;
    }

    CObject* root = nullptr;
    CObject* shared = nullptr;
};

}  // namespace qel::statetest
