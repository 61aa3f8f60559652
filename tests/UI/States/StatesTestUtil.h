// Helpers for the state-layer tests: the view tree of the view tests plus the creators of the
// state-layer tags, and a render pass that moves the UI clock.
#pragma once

#include "Sources/Core/CSharedAttribute.h"
#include "Sources/UI/States/CGlobalSettings.h"
#include "Sources/UI/States/CStyle.h"
#include "Sources/UI/States/CViewColorSlot.h"
#include "Sources/UI/States/CViewCommand.h"
#include "Sources/UI/States/CViewState.h"
#include "tests/UI/Views/ViewTestUtil.h"

namespace qel::statetest {

using namespace qel::viewtest;

// Registers the state-layer tags once per process (their tables live until exit).
inline void registerStateCreators() {
    registerViewCreators();
    static const bool done = [] {
        const CreatorRow rows[] = {
            {"ui:global-settings", &CGlobalSettings::create, &CGlobalSettings::buildClassTable},
            {"ui:style", &CStyle::create, &CStyle::buildClassTable},
            {"ui:view-color-slot", &CViewColorSlot::create, &CObject::buildClassTable},
            {"ui:view-command", &CViewCommand::create, &CObject::buildClassTable},
            {"ui:view-state", &CViewState::create, &CObject::buildClassTable},
            {"ui:param-data", &CObject::create, &CObject::buildClassTable},
            {"core:shared-attribute", &CSharedAttribute::create, &CSharedAttribute::buildClassTable},
        };
        registerCreatorRows(rows);
        return true;
    }();
    (void)done;
}

// A child of any tag with the given attributes; failures are test failures.
inline CObject* addObject(CObject* parent, const char* tag, const char* name, Attrs attrs = {}) {
    CAttributeMap map;
    fill(map, attrs);
    CObject* child = nullptr;
    ViewTree::expectOk(parent->createChild(child, CString(tag), CString(name), false, nullptr, &map));
    return child;
}

// The same, returning the creation error instead.
using AttrList = std::vector<std::pair<const char*, const char*>>;
inline CError* addObjectChecked(CObject* parent, const char* tag, const char* name, const AttrList& attrs) {
    CAttributeMap map;
    for (const auto& [k, v] : attrs) map.getOrInsertCStr(k).setFromText(v);
    CObject* child = nullptr;
    return parent->createChild(child, CString(tag), CString(name), false, nullptr, &map);
}

// A state declaration below the view.
inline CObject* declare(CObject* view, const char* name, Attrs attrs) {
    return addObject(view, "ui:view-state", name, attrs);
}

// A view command below the view, with the template defaults of "ui:view-command".
inline CObject* command(CObject* view, const char* name, Attrs attrs) {
    CAttributeMap map;
    fill(map, {{"run-event-target", "."}, {"state-target", "."}, {"toggle-attr-target", "."},
               {"is-run-event-bridged", "false"}});
    fill(map, attrs);
    CObject* child = nullptr;
    ViewTree::expectOk(view->createChild(child, CString("ui:view-command"), CString(name), false,
                                         nullptr, &map));
    return child;
}

// One render pass of the tree's window: "render" (transitions step on the present clock), then
// the UI clock moves to `next`.
inline void renderPass(ViewTree& tree, double next) {
    ViewTree::expectOk(tree.renderer->sendEvent(CString("render")));
    uiClock = next;
}

// Records every run of its event "ping": its name and a copy of the parameters.
class Recorder : public CObject {
public:
    struct Call {
        std::string name;
        CAttributeMap parameters;
    };
    static CObject* create(CClassTable* table) { return createObject<Recorder>(table); }
    static void buildClassTable(CClassTable* table) {
        CObject::buildClassTable(table);
        table->setEventParams("ping", [](CObject* object, CAttributeMap* parameters) -> CError* {
            calls().push_back({str(object->fullName), parameters ? *parameters : CAttributeMap()});
            return nullptr;
        });
    }
    static std::vector<Call>& calls() {
        static std::vector<Call> all;
        return all;
    }
};

inline void registerRecorder() {
    static const bool done = [] {
        const CreatorRow rows[] = {{"test:recorder", &Recorder::create, &Recorder::buildClassTable}};
        registerCreatorRows(rows);
        return true;
    }();
    (void)done;
}

}  // namespace qel::statetest
