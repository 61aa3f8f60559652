// Helpers of the button tests: a button in a small view tree with a recorder of the events its
// commands and popup results reach, an activity UI param, and a dynamic list of texts.
#pragma once

#include <iterator>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "Sources/Core/CStringArray.h"
#include "Sources/UI/Lists/CDynList.h"
#include "tests/UI/Controls/ControlsTestUtil.h"

namespace qel::controltest {

// Records the names of the events run on it, and the "index" and "combine-changes" of each
// "popup-result" ("popup-result 2/1"; "-" for a missing parameter).
class EventRecorder : public CObject {
public:
    static CObject* create(CClassTable* table) { return createObject<EventRecorder>(table); }
    static void buildClassTable(CClassTable* table) {
        CObject::buildClassTable(table);
        addHandlers(table, std::make_index_sequence<std::size(kNames)>());
    }
    static std::vector<std::string>& calls() {
        static std::vector<std::string> all;
        return all;
    }
    static constexpr const char* kNames[] = {"mouse-enter",   "mouse-exit",      "mouse-press",
                                             "mouse-release", "mouse-cancel",    "mouse-press-r",
                                             "mouse-release-r", "mouse-cancel-r", "mouse-xbutton-release",
                                             "popup-result",  "close-window",    "on-ab"};

private:
    template <size_t... I>
    static void addHandlers(CClassTable* table, std::index_sequence<I...>) {
        (table->setEventParams(kNames[I], &record<I>), ...);
    }
    template <size_t I>
    static CError* record(CObject*, CAttributeMap* parameters) {
        std::string call = kNames[I];
        if (call == "popup-result") {
            auto text = [&](const char* key) -> std::string {
                CAttributeMap::Node* node = parameters != nullptr ? parameters->find(CString(key)) : nullptr;
                return node != nullptr ? std::to_string(node->value.getInt(-99)) : "-";
            };
            call.append(" ").append(text("index")).append("/").append(text("combine-changes"));
        }
        calls().push_back(call);
        return nullptr;
    }
};

// A dynamic list of texts under list id 0; positions in unavailable are reported not available.
class TestList : public CObject, public CDynList {
public:
    static CObject* create(CClassTable* table) { return createObject<TestList>(table); }
    void getItems(int32_t listId, CStringArray& out) override {
        for (size_t i = 0; i < items.size(); ++i) {
            out.add(CString(items[i].c_str()));
            itemRecord(listId, static_cast<int32_t>(i)).isNotAvailable = unavailable.count(static_cast<int32_t>(i)) > 0;
        }
    }
    std::vector<std::string> items;
    std::set<int32_t> unavailable;
};

inline void registerButtonTestCreators() {
    static const bool done = [] {
        registerControlCreators();
        const viewtest::CreatorRow rows[] = {
            {"test:button-recorder", &EventRecorder::create, &EventRecorder::buildClassTable},
            {"test:button-item-list", &TestList::create, &CObject::buildClassTable},
        };
        viewtest::registerCreatorRows(rows);
        return true;
    }();
    (void)done;
}

// "ui" -> "rec" (the recorder), and the root view -> "holder" (parentAttrs) -> "button".
struct ButtonTree : viewtest::ViewTree {
    explicit ButtonTree(viewtest::Attrs buttonAttrs, viewtest::Attrs parentAttrs = {}, bool withRenderer = false,
                        const char* tag = "ui:button-base")
        : ViewTree({{"width", "300"}, {"height", "200"}}, withRenderer) {
        registerButtonTestCreators();
        calls.clear();
        recorder = statetest::addObject(ui, "test:button-recorder", "rec");
        holder = add(main, "holder", parentAttrs);
        button = static_cast<CButton*>(add(holder, "button", buttonAttrs, tag));
    }

    // A command per event that runs the same event on the recorder.
    void bindCommands(std::initializer_list<const char*> events) {
        for (const char* e : events) {
            statetest::command(button, (std::string("cmd-") + e).c_str(),
                               {{"on-event", e}, {"run-event", e}, {"run-event-target", "ui.rec"}});
        }
    }
    // Runs the event through the button's class table (parameter handlers get an empty map).
    void send(const char* event) { expectOk(button->runEvent(CString(event))); }
    void sendParams(const char* event, viewtest::Attrs parameters) {
        CAttributeMap map;
        viewtest::fill(map, parameters);
        expectOk(button->runEventParams(CString(event), &map));
    }
    // The button's own states among "hover", "pushed", "temp-pushed", "active", "error".
    std::string states() const {
        std::string out;
        for (const char* name : {"hover", "pushed", "temp-pushed", "active", "error"}) {
            if (!button->hasState(name)) continue;
            if (!out.empty()) out += " ";
            out += name;
        }
        return out;
    }
    std::string commands() const {
        std::string out;
        for (const std::string& c : calls) out += (out.empty() ? "" : " ") + c;
        return out;
    }
    // The simple UI param "ui-param-activity" holding value.
    CUIParam* addActivityParam(const char* value) {
        return static_cast<CUIParam*>(statetest::addObject(
            button, "test:ui-param", "ui-param-activity",
            {{"is-simple-attr", "true"}, {"simple-min-value", "0"}, {"simple-max-value", "1"},
             {"shared-attribute-value", value}}));
    }
    // "ui.list" with the texts, named by the button's "item-list"; the button reads it at once.
    TestList* addItemList(const std::vector<const char*>& texts) {
        auto* list = static_cast<TestList*>(statetest::addObject(ui, "test:button-item-list", "list"));
        for (const char* text : texts) list->items.push_back(text);
        expectOk(button->setAttribute("item-list", "ui.list", false));
        expectOk(button->runEvent(CString("item-list-updated")));
        return list;
    }

    std::vector<std::string>& calls = EventRecorder::calls();
    CObject* recorder = nullptr;
    CView* holder = nullptr;
    CButton* button = nullptr;
};

}  // namespace qel::controltest
