// Fixture of the text-view tests that need a window: the tree of "tests/TextTree.xml" (window
// shared data with an opener that holds every popup request, a main window with its renderer
// and cursor timer, the timer and edit-box templates) over the text tests' shared root (the
// image set "is.button" and 10-pixel faces), with a small dynamic list and a recorder of the
// events that views run on other objects.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "Sources/Core/CResourceReader.h"
#include "Sources/Core/CStringArray.h"
#include "Sources/UI/Controls/CGroupLabel.h"
#include "Sources/UI/Lists/CDynList.h"
#include "Sources/UI/Params/CValueList.h"
#include "Sources/UI/Text/CTextView.h"
#include "TextTestFixture.h"
#include "kTextTrees.h"
#include "tests/UI/Windows/WindowTreeFixture.h"

namespace qel::textviewtest {

using viewtest::Attrs;
using viewtest::str;

// A dynamic list object: list 0 holds `items`; the item at `subListItem` opens list 7, which
// holds "Sub A" and "Sub B". Positions in `notAvailable` are flagged; every item reports the
// parameter "preset" = position x 10.
class FakeDynList : public CObject, public CDynList {
public:
    static CObject* create(CClassTable* table) { return createObject<FakeDynList>(table); }
    void getItems(int32_t listId, CStringArray& out) override {
        const std::vector<std::string>& texts = listId == 7 ? subItems : items;
        for (size_t i = 0; i < texts.size(); ++i) {
            out.add(CString(texts[i].c_str()));
            const int32_t position = static_cast<int32_t>(i);
            itemRecord(listId, position).isNotAvailable =
                listId == 0 && std::find(notAvailable.begin(), notAvailable.end(), position) != notAvailable.end();
        }
    }
    int32_t getSubListId(int32_t parentListId, int32_t parentPosition) override {
        if (parentListId == -1) return 0;
        return parentListId == 0 && parentPosition == subListItem ? 7 : -1;
    }
    int32_t getDefaultIndex(int32_t listId) override { return listId == 0 ? defaultIndex : -1; }
    CError* getItemParams(int32_t, int32_t position, CAttributeMap* params) override {
        params->clear();
        params->getOrInsertCStr("preset").setInt(position * 10);
        return nullptr;
    }
    // The contents changed: records forgotten, "dynamic-list-updated" sent.
    CError* notifyListUpdated() {
        clearItemCache();
        return sendEvent(CString("dynamic-list-updated"));
    }
    std::vector<std::string> items{"Alpha", "Beta", "Gamma"};
    std::vector<std::string> subItems{"Sub A", "Sub B"};
    std::vector<int32_t> notAvailable;
    int32_t subListItem = -1;
    int32_t defaultIndex = -1;
};

// What the recorder objects were asked, in order: "popup-result <object> k=v ..." (parameters in
// key order) and "rename <object>".
inline std::vector<std::string>& recorded() {
    static std::vector<std::string> all;
    return all;
}

// Event names that a recorder can listen to; each is recorded as "<event> <object>".
inline constexpr char kHeardTextChanged[] = "paragraph-text-changed";
inline constexpr char kHeardDblClicked[] = "paragraph-dbl-clicked";
inline constexpr char kHeardSelection[] = "selected-paragraph-changed";

class Recorder : public CObject {
public:
    static CObject* create(CClassTable* table) { return createObject<Recorder>(table); }
    template <const char* Name>
    static CError* heard(CObject* object) {
        recorded().push_back(std::string(Name) + " " + str(object->fullName));
        return nullptr;
    }
    // Subscribes the recorder to the event of the sender.
    void hear(CObject* sender, const char* event) { listenObject(sender->fullName, CString(event), CString(event)); }
    static void buildClassTable(CClassTable* table) {
        CObject::buildClassTable(table);
        table->setEvent(kHeardTextChanged, &heard<kHeardTextChanged>);
        table->setEvent(kHeardDblClicked, &heard<kHeardDblClicked>);
        table->setEvent(kHeardSelection, &heard<kHeardSelection>);
        table->setEventParams("popup-result", [](CObject* object, CAttributeMap* p) -> CError* {
            std::string line = "popup-result " + str(object->fullName);
            for (auto* node = p->first(); node != nullptr; node = p->next(node)) {
                line += ' ';
                line += str(node->key);
                line += '=';
                line += str(node->value.toString());
            }
            recorded().push_back(line);
            return nullptr;
        });
        table->setEvent("ask-rename", [](CObject* object) -> CError* {
            recorded().push_back("rename " + str(object->fullName));
            return nullptr;
        });
    }
};

inline void registerTextViewCreators() {
    windowtest::registerWindowCreators();
    texttest::registerTextCreators();
    static const bool done = [] {
        const viewtest::CreatorRow rows[] = {
            {"ui:textview", &CTextView::create, &CTextView::buildClassTable},
            {"ui:group-label", &CGroupLabel::create, &CGroupLabel::buildClassTable},
            {"ui:value-list-manual", &CValueList::create, &CValueList::buildClassTable},
            {"text-test:dynlist", &FakeDynList::create, &CObject::buildClassTable},
            {"text-test:recorder", &Recorder::create, &Recorder::buildClassTable},
        };
        viewtest::registerCreatorRows(rows);
        return true;
    }();
    (void)done;
}

class TextViewTree : public texttest::TextFixture {
protected:
    void SetUp() override {
        TextFixture::SetUp();
        registerTextViewCreators();
        recorded().clear();
        uiClock = 0.0;
        resetUiClockForTesting();
        platform::setClock([this] { return nowMs; });
        CResourceReader::setResourceTable(kTextTrees);
        CResourceReader::fillResourceMap();
        root = CObject::create(&baseClassTable());
        root->setupRoot();
        root->attachNotifyServer(new CNotifyServer);
        expectOk(root->loadFromResource(CString("tests/TextTree.xml"), true));
        ui = root->findObject(CString("ui"));
        main = dynamic_cast<CView*>(root->findObject(CString("ui.main")));
        renderer = dynamic_cast<viewtest::TestRenderer*>(root->findObject(CString("ui.main.window-renderer")));
        opener = dynamic_cast<CWindowOpener*>(root->findObject(CString("ui.window-shared-data.window-opener")));
        ASSERT_NE(main, nullptr);
        ASSERT_NE(renderer, nullptr);
        ASSERT_NE(opener, nullptr);
    }
    void TearDown() override {
        CObject::destroyTree(root);
        platform::pump();  // pending self-releases die with their targets
        CResourceReader::setResourceTable(nullptr);
        CResourceReader::freeResourceMap();
        platform::setClock(nullptr);
        uiClock = 0.0;
        TextFixture::TearDown();
    }

    static void expectOk(CError* err) { viewtest::ViewTree::expectOk(err); }

    // An object of the tag below parent with the attributes.
    template <class T = CObject>
    T* add(CObject* parent, const char* tag, const char* name, Attrs attrs = {}) {
        CAttributeMap map;
        viewtest::fill(map, attrs);
        CObject* object = nullptr;
        expectOk(parent->createChild(object, CString(tag), CString(name), false, nullptr, &map));
        return dynamic_cast<T*>(object);
    }

    // A text view below "ui.main" (200 x 100, left and top aligned, unless attrs say otherwise)
    // using the 10-pixel faces, with the paragraphs added, none selected, and the window laid out:
    // paragraph i is 17 pixels high and starts at y = 17 i.
    template <class T = CTextView>
    T* addView(const char* name, Attrs attrs, std::vector<const char*> paragraphs = {},
               const char* tag = "ui:textview") {
        CAttributeMap map;
        viewtest::fill(map, {{"placement", "overlay"}, {"width", "200"}, {"height", "100"},
                             {"text-alignment", "left"}, {"text-alignment-v", "top"}});
        viewtest::fill(map, attrs);
        CObject* object = nullptr;
        expectOk(main->createChild(object, CString(tag), CString(name), false, nullptr, &map));
        T* view = dynamic_cast<T*>(object);
        if (view == nullptr) return nullptr;
        useFaces(*view->wrapper);
        view->wrapper->invalidateLayout();
        // The view's own (empty) paragraph goes; the given ones replace it.
        if (!paragraphs.empty()) view->wrapper->clear();
        for (const char* p : paragraphs) view->wrapper->addParagraph(CString(p));
        view->wrapper->selectParagraph(-1);
        layout();
        return view;
    }

    void layout() { expectOk(main->area->update()); }

    // Runs the pointer event on the view with "x" and "y" and the flags given.
    static CError* pointer(CTextView* view, const char* event, double x, double y, Attrs flags = {}) {
        CAttributeMap p;
        p.getOrInsertCStr("x").setReal(x);
        p.getOrInsertCStr("y").setReal(y);
        viewtest::fill(p, flags);
        return view->runEventParams(CString(event), &p);
    }
    // A press and a release at the middle of paragraph i (x = 5).
    static void click(CTextView* view, int32_t paragraph, Attrs pressFlags = {}) {
        const double y = 17.0 * paragraph + 8.0;
        expectOk(pointer(view, "mouse-move", 5.0, y));
        expectOk(pointer(view, "mouse-press", 5.0, y, pressFlags));
        expectOk(pointer(view, "mouse-release", 5.0, y));
    }

    // Texts of the wrapper's paragraphs, a disabled one written with its "[N/A]".
    static std::vector<std::string> paragraphs(CTextView* view) {
        std::vector<std::string> out;
        for (int32_t i = 0; i < view->wrapper->paragraphCount(); ++i) {
            const CTextParagraph& p = view->wrapper->getParagraph(i);
            out.push_back((p.isDisabled ? "[N/A]" : "") + str(p.text));
        }
        return out;
    }

    // The popup requests the views made, oldest first: "<template> <opener>".
    std::vector<CWindowOpenerRecord*>& requests() { return opener->requests; }

    uint64_t nowMs = 1000;
    CObject* root = nullptr;
    CObject* ui = nullptr;
    CView* main = nullptr;
    viewtest::TestRenderer* renderer = nullptr;
    CWindowOpener* opener = nullptr;
};

}  // namespace qel::textviewtest
