// Fixture of the selector tests: the tree of "tests/SelectorTree.xml" (event bridge, main view
// and the button templates) over a shared root that can carry "shared::pal", temporary
// application-data folders for the shared attributes, and a plain selector that records its
// selections.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Platform.h"
#include "Sources/Core/CNotifyServer.h"
#include "Sources/Core/CResourceReader.h"
#include "Sources/Core/CSharedAttribute.h"
#include "Sources/Core/CStringArray.h"
#include "Sources/UI/Controls/CSelector.h"
#include "Sources/UI/Controls/CSelectorGroup.h"
#include "Sources/UI/Controls/CSelectorGroupMinimal.h"
#include "Sources/UI/Controls/CSelectorPalette.h"
#include "Sources/UI/Controls/CSelectorScale.h"
#include "Sources/UI/Controls/CSelectorSharedAttr.h"
#include "Sources/UI/Params/CParamGroupSelector.h"
#include "Sources/UI/Params/CValueList.h"
#include "Sources/UI/Text/CTextView.h"
#include "kSelectorTrees.h"
#include "tests/Support/TempAppDataFolders.h"
#include "tests/UI/Controls/ControlsTestUtil.h"

namespace qel::selectortest {

using viewtest::Attrs;
using viewtest::str;

// A selector whose selection means nothing: selectButton marks and records
// "<index>/<user|auto>" when the mark moved.
class RecordingSelector : public CSelector {
public:
    static CObject* create(CClassTable* table) { return createObject<RecordingSelector>(table); }
    CError* selectButton(int32_t index, bool isUserAction) override {
        const int32_t old = activeIndex;
        if (CError* err = markActiveButton(index)) return err;
        if (activeIndex != old) selections.push_back(std::to_string(index) + (isUserAction ? "/user" : "/auto"));
        return nullptr;
    }
    std::vector<std::string> selections;
};

// The value selector of a minimal group selector: records each "popup-result" as
// "<index> <object-value-string>" and, like the control array, answers with a "popup-result" to
// its parent carrying the entry at that index of the list named by "answer-list" (none: no
// answer).
class ValueSelector : public CObject {
public:
    static CObject* create(CClassTable* table) { return createObject<ValueSelector>(table); }
    static void buildClassTable(CClassTable* table) {
        CObject::buildClassTable(table);
        table->setEventParams("popup-result", [](CObject* object, CAttributeMap* p) -> CError* {
            auto* self = static_cast<ValueSelector*>(object);
            const int32_t index = p->getOrInsertCStr("index").getInt(-1);
            self->received.push_back(std::to_string(index) + " " + str(p->getOrInsertCStr("object-value-string").toString()));
            auto* list = dynamic_cast<CValueList*>(self->findObject(self->getAttrString("answer-list")));
            if (list == nullptr) return nullptr;
            CAttributeMap answer;
            answer.getOrInsertCStr("index").setInt(index);
            answer.getOrInsertCStr("object-value-string").setText(list->titleAt(index));
            return self->parent->runEventParams(CString("popup-result"), &answer);
        });
    }
    std::vector<std::string> received;
};

inline void registerSelectorCreators() {
    static const bool done = [] {
        controltest::registerControlCreators();
        const viewtest::CreatorRow rows[] = {
            {"ui:value-list-manual", &CValueList::create, &CValueList::buildClassTable},
            {"ui:selector-shared-attr", &CSelectorSharedAttr::create, &CSelectorSharedAttr::buildClassTable},
            {"ui:selector-scale", &CSelectorScale::create, &CSelectorScale::buildClassTable},
            {"ui:selector-palette", &CSelectorPalette::create, &CSelectorPalette::buildClassTable},
            {"ui:selector-group", &CSelectorGroup::create, &CSelectorGroup::buildClassTable},
            {"ui:param-group-selector", &CParamGroupSelector::create, &CParamGroupSelector::buildClassTable},
            {"ui:textview", &CTextView::create, &CTextView::buildClassTable},
            {"ui:selector-group-minimal", &CSelectorGroupMinimal::create, &CSelectorGroupMinimal::buildClassTable},
            {"test:value-selector", &ValueSelector::create, &ValueSelector::buildClassTable},
            {"test:selector", &RecordingSelector::create, &CSelector::buildClassTable},
        };
        viewtest::registerCreatorRows(rows);
        return true;
    }();
    (void)done;
}

class SelectorTree : public ::testing::Test {
protected:
    SelectorTree() {
        registerSelectorCreators();
        if (sharedRoot() == nullptr) {
            m_shared = CObject::create(&baseClassTable());
            m_shared->setupRoot();
            setSharedRoot(m_shared);
        }
        CResourceReader::setResourceTable(kSelectorTrees);
        CResourceReader::fillResourceMap();
        root = CObject::create(&baseClassTable());
        root->setupRoot();
        root->attachNotifyServer(new CNotifyServer);
        expectOk(root->loadFromResource(CString("tests/SelectorTree.xml"), true));
        ui = root->findObject(CString("ui"));
        main = dynamic_cast<CView*>(root->findObject(CString("ui.main")));
    }
    ~SelectorTree() override {
        CObject::destroyTree(root);
        platform::pump();  // pending releases die with their targets
        CResourceReader::setResourceTable(nullptr);
        CResourceReader::freeResourceMap();
        if (m_shared != nullptr) {
            setSharedRoot(nullptr);
            CObject::destroyTree(m_shared);
        }
    }

    static void expectOk(CError* err) { viewtest::ViewTree::expectOk(err); }

    // An object of the tag below parent with the attributes (the selector defaults of the
    // interface description first for selectors).
    template <class T = CObject>
    T* add(CObject* parent, const char* tag, const char* name, Attrs attrs = {}, CError** failure = nullptr) {
        CAttributeMap map;
        if (std::string(tag).find("selector") != std::string::npos) {
            viewtest::fill(map, {{"active-button", "-1"}, {"button-count", "0"}, {"button-tag", "ui:button"},
                                 {"button-width", "compact"}, {"run-event-params-tag", "ui:run-event-params"},
                                 {"param-data-tag", "ui:param"}, {"view-command-tag", "ui:view-command"},
                                 {"placement", "left"}, {"width", "compact"}, {"height", "compact"}});
        }
        viewtest::fill(map, attrs);
        CObject* object = nullptr;
        CError* err = parent->createChild(object, CString(tag), CString(name), false, nullptr, &map);
        if (failure != nullptr) {
            *failure = err;
        } else {
            expectOk(err);
        }
        return dynamic_cast<T*>(object);
    }

    // A manual value list "ui.<name>" holding the texts.
    CValueList* list(const char* name, std::vector<const char*> texts) {
        auto* made = add<CValueList>(ui, "ui:value-list-manual", name);
        setTexts(made, texts);
        return made;
    }
    static void setTexts(CValueList* list, std::vector<const char*> texts) {
        CStringArray array;
        for (const char* t : texts) array.add(CString(t));
        expectOk(list->setEntries(array));
    }

    // A shared attribute "ui.<name>" mirroring "value" in the item dataName, stored as stored
    // (nothing stored when null) with the default def.
    CSharedAttribute* store(const char* name, const char* dataName, const char* stored, const char* def,
                            const char* attribute = "value") {
        auto* made = add<CSharedAttribute>(ui, "core:shared-attribute", name,
                                           {{"attribute", attribute}, {"data-name", dataName}, {"def-value", def}});
        if (stored != nullptr) {
            expectOk(made->setValue(CString(stored)));
            platform::pump();
        }
        return made;
    }

    // The titles of the row ("title|real-title" when they differ) and the marks ("*" active).
    static std::string row(CSelector* selector) {
        std::string out;
        for (int32_t i = 0; i < selector->buttons.count(); ++i) {
            CObject* b = selector->buttons[i];
            const std::string title = str(b->getAttrString("title"));
            const std::string real = str(b->getAttrString("real-title"));
            if (!out.empty()) out += " ";
            out += (b->getAttrBool("is-active") ? "*" : "") + title + (title == real ? "" : "|" + real);
        }
        return out;
    }

    // A left click on button i, through the button's own commands.
    static void click(CSelector* selector, int32_t i) {
        expectOk(selector->buttons[i]->runEvent(CString("mouse-release")));
        platform::pump();
    }

    // Buttons among the selector's children (retired ones included until the pump).
    static int32_t buttonChildren(CSelector* selector) {
        int32_t n = 0;
        for (CObject* child : selector->children) n += dynamic_cast<CButton*>(child) != nullptr ? 1 : 0;
        return n;
    }

    test::TempAppDataFolders folders;
    CObject* root = nullptr;
    CObject* ui = nullptr;
    CView* main = nullptr;

private:
    CObject* m_shared = nullptr;
};

}  // namespace qel::selectortest
