// The text views' popup templates of the editor's description in the plug-in's editor, opened
// headless in-process. The popup list ("ui:window-app-popup-list"): a view asks for it with the
// usual popup parameters; the window shows the entries of the value list it names, cut at the
// separator, and a click on an entry reports it to the opener and closes the popup; over a
// dynamic list an entry with a sub-list opens a second popup list beside it, whose choice
// reaches the view that opened the first. The on-screen keyboard ("ui:virtual-keyboard"): a
// field that takes the focus opens it, and its keys, CAPS among them, type into the field. The
// inline edit box ("ui:editbox-popup"): a press on a read-only field opens it with the field's
// text in its read-out, which holds the focus; typed text ends in the field when the focus
// moves on, and Escape leaves the field as it was. The output gain's read-out opens it on a
// double click, and Enter commits the typed value to the gain as one undo step.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Headless/HeadlessScreen.h"
#include "Platform/NativeWindow.h"
#include "Platform/Platform.h"
#include "Plugin/VST/AudioEffectX.h"
#include "Plugin/Wrapper/CAudioWrapperVST.h"
#include "Plugin/Wrapper/CAudioWrapperVSTEditor.h"
#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CObject.h"
#include "Sources/Core/CObjectFactory.h"
#include "Sources/Audio/Interface/CParamInterfaceClient.h"
#include "Sources/Core/CStringArray.h"
#include "Sources/UI/Lists/CDynList.h"
#include "Sources/UI/Params/CParamBridge.h"
#include "Sources/UI/Params/CUIParam.h"
#include "Sources/UI/Params/CValueList.h"
#include "Sources/UI/Controls/CReadOut.h"
#include "Sources/UI/Text/CTextView.h"
#include "Sources/UI/Text/CTextWrapper.h"
#include "Sources/UI/Windows/CWindowRenderer.h"
#include "kWrapperTrees.h"
#include "tests/Plugin/Wrapper/EditorTextSupport.h"
#include "tests/Plugin/Wrapper/ModuleStartup.h"
#include "tests/Support/TempAppDataFolders.h"

namespace editortextpopupstest {
namespace {

using qel::test::text;

// A dynamic list: list 0 holds "Bank A", "Bank B"; "Bank B" opens list 1 with "P1", "P2".
class TwoLevelList : public qel::CObject, public qel::CDynList {
public:
    static qel::CObject* create(qel::CClassTable* table) { return createObject<TwoLevelList>(table); }
    void getItems(int32_t listId, qel::CStringArray& items) override {
        for (const char* t : listId == 1 ? std::vector<const char*>{"P1", "P2"}
                                         : std::vector<const char*>{"Bank A", "Bank B"}) {
            items.add(qel::CString(t));
        }
    }
    int32_t getSubListId(int32_t parentListId, int32_t parentPosition) override {
        if (parentListId == -1) return 0;
        return parentListId == 0 && parentPosition == 1 ? 1 : -1;
    }
};

// Records the "popup-result" it receives: "list-id index text".
std::vector<std::string>& results() {
    static std::vector<std::string> all;
    return all;
}
qel::CError* recordResult(qel::CObject*, qel::CAttributeMap* p) {
    results().push_back(text(p->getOrInsertCStr("list-id").toString()) + " " +
                        text(p->getOrInsertCStr("index").toString()) + " " +
                        text(p->getOrInsertCStr("text").toString()));
    return nullptr;
}

void registerTestTags() {
    static const bool done = [] {
        auto* lists = new qel::CClassTable();
        qel::CObject::buildClassTable(lists);
        qel::CError::destroy(qel::registerCreator(qel::CString("wrapper-test:two-level-list"), &TwoLevelList::create, lists));
        auto* recorder = new qel::CClassTable();
        qel::CObject::buildClassTable(recorder);
        recorder->setEventParams("popup-result", &recordResult);
        qel::CError::destroy(qel::registerCreator(qel::CString("wrapper-test:recorder"), &qel::CObject::create, recorder));
        return true;
    }();
    (void)done;
}

class EditorTextPopups : public ::testing::Test {
protected:
    static void SetUpTestSuite() { qel::test::startModule(qel::kWrapperTrees); }
    static void TearDownTestSuite() { qel::test::stopModule(); }

    void SetUp() override {
        qel::platform::headless::resetScreen();
        CAudioWrapperVSTEditor::allowHeadlessWindows(true);
        m_instance = CAudioWrapperVST::create(&qel::test::editorHostCallback);
        ASSERT_NE(m_instance, nullptr);
        m_editor = static_cast<CAudioWrapperVSTEditor*>(m_instance->getEditor());
        const uint64_t host = qel::platform::headless::createHostWindow(qel::platform::Rect{0, 0, 844, 610});
        ASSERT_TRUE(m_editor->open(reinterpret_cast<void*>(host)));
        idle(5);
    }
    void TearDown() override {
        if (m_editor != nullptr) m_editor->close();
        if (m_instance != nullptr) m_instance->dispatcher(static_cast<int32_t>(vst::Opcode::Close), 0, 0, nullptr, 0.0f);
    }
    // n rounds of the editor's idle and the platform's pump, 5 ms apart (the render timer
    // ticks 30 times a second).
    void idle(int n) {
        for (int i = 0; i < n; ++i) {
            m_editor->idle();
            qel::platform::pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    qel::CObject* at(const std::string& path) { return m_editor->uiRoot()->findObject(qel::CString(path.c_str())); }
    // Idle rounds while `waiting` holds, for up to ten seconds: a loaded machine may take many
    // rounds to open or close a window.
    template <typename Waiting>
    void idleWhile(Waiting waiting) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (waiting() && std::chrono::steady_clock::now() < end) idle(1);
    }

    // Runs "popup-toggle" on the view and pumps until its popup exists; the popup's root view.
    qel::CObject* openPopup(qel::CView* view, qel::CAttributeMap* p) {
        const qel::CString before = view->popupWindowName;
        EXPECT_EQ(view->runEventParams(qel::CString("popup-toggle"), p), nullptr);
        idleWhile([&] { return view->popupWindowName.isEmpty() || view->popupWindowName == before; });
        // The view keeps the name of the popup's window object, its renderer.
        qel::CObject* renderer = view->popupWindowName.isEmpty() ? nullptr : at(text(view->popupWindowName));
        return renderer != nullptr ? renderer->parent : nullptr;
    }
    // A move onto paragraph i of the list and a release there.
    static void choose(qel::CTextView* list, int32_t i) {
        qel::CAttributeMap m;
        m.getOrInsertCStr("x").setReal(10.0);
        m.getOrInsertCStr("y").setReal(list->wrapper->getParagraph(i).y + 2.0);
        EXPECT_EQ(list->runEventParams(qel::CString("mouse-move"), &m), nullptr);
        EXPECT_EQ(list->runEventParams(qel::CString("mouse-release"), &m), nullptr);
    }
    // A double click on the read-out, pumped until its edit box is open; the box's text view.
    qel::CTextView* openEditBox(qel::CReadOut* readout) {
        qel::CAttributeMap press;
        press.getOrInsertCStr("x").setReal(5.0);
        press.getOrInsertCStr("y").setReal(5.0);
        press.getOrInsertCStr("is-double-click").setBool(true);
        EXPECT_EQ(readout->runEventParams(qel::CString("mouse-press"), &press), nullptr);
        idleWhile([&] { return readout->editboxName.isEmpty(); });
        return dynamic_cast<qel::CTextView*>(at(text(readout->editboxName) + ".readout"));
    }
    // Types the text into the box (its selected text gives way) and commits it with Enter.
    void typeAndEnter(qel::CTextView* box, const std::string& typed) {
        qel::test::typeAndEnter(box, typed);
        idle(10);
    }
    static std::vector<std::string> shown(qel::CTextView* list) {
        std::vector<std::string> out;
        for (int32_t i = 0; i < list->wrapper->paragraphCount(); ++i) out.push_back(text(list->wrapper->getParagraph(i).text));
        return out;
    }

    qel::test::TempAppDataFolders appData;
    CAudioWrapperVST* m_instance = nullptr;
    CAudioWrapperVSTEditor* m_editor = nullptr;
};

TEST_F(EditorTextPopups, ShowsTheEntriesAndReportsAChoiceToItsOpener) {
    qel::CValueList* values = nullptr;
    ASSERT_EQ(at("ui")->createChild(values, qel::CString("ui:value-list-manual"), qel::CString("test-values"), false),
              nullptr);
    qel::CStringArray entries;
    for (const char* e : {"Alpha;1", "Beta;2", "Gamma;3"}) entries.add(qel::CString(e));
    ASSERT_EQ(values->setEntries(entries), nullptr);

    auto* opener = dynamic_cast<qel::CView*>(at("ui.main-window.status-bar"));
    ASSERT_NE(opener, nullptr);
    qel::CAttributeMap p;
    p.getOrInsertCStr("popup-tag").setFromText("ui:window-app-popup-list");
    p.getOrInsertCStr("popup-text-source").setText(values->fullName);
    p.getOrInsertCStr("popup-text-sep").setFromText(";");
    p.getOrInsertCStr("popup-inner-border").setFromText("LR6");
    p.getOrInsertCStr("window-alignment").setFromText("bottom-local-center");
    qel::CObject* popup = openPopup(opener, &p);
    ASSERT_NE(popup, nullptr);
    const std::string popupName = text(popup->fullName);
    auto* list = dynamic_cast<qel::CTextView*>(popup->findObject(qel::CString(".list")));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(shown(list), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
    EXPECT_EQ(text(popup->getAttrString("opener")), text(opener->fullName));

    // A click on "Beta": the list selects it and the popup goes.
    choose(list, 1);
    EXPECT_EQ(list->wrapper->selectedParagraph, 1);
    idleWhile([&] { return at(popupName) != nullptr; });
    EXPECT_EQ(at(popupName), nullptr) << "the popup closes once the opener has the result";
}

TEST_F(EditorTextPopups, ASubListReportsItsChoiceToTheFirstOpener) {
    registerTestTags();
    results().clear();
    qel::CObject* source = nullptr;
    ASSERT_EQ(at("ui")->createChild(source, qel::CString("wrapper-test:two-level-list"), qel::CString("banks"), false),
              nullptr);
    qel::CObject* recorder = nullptr;
    ASSERT_EQ(at("ui")->createChild(recorder, qel::CString("wrapper-test:recorder"), qel::CString("chosen"), false),
              nullptr);
    auto* opener = dynamic_cast<qel::CView*>(at("ui.main-window.status-bar"));
    ASSERT_NE(opener, nullptr);
    ASSERT_EQ(opener->setAttribute("popup-result-target", "ui.chosen", true), nullptr);

    qel::CAttributeMap p;
    p.getOrInsertCStr("popup-tag").setFromText("ui:window-app-popup-list");
    p.getOrInsertCStr("popup-text-source").setText(source->fullName);
    p.getOrInsertCStr("popup-dynamic-list-parent-id").setInt(-1);
    qel::CObject* first = openPopup(opener, &p);
    ASSERT_NE(first, nullptr);
    auto* banks = dynamic_cast<qel::CTextView*>(first->findObject(qel::CString(".list")));
    ASSERT_NE(banks, nullptr);
    EXPECT_EQ(shown(banks), (std::vector<std::string>{"Bank A", "Bank B"}));

    // "Bank B" opens its presets beside it; nothing is reported yet.
    const qel::CString before = banks->popupWindowName;
    choose(banks, 1);
    idleWhile([&] { return banks->popupWindowName == before; });
    ASSERT_FALSE(banks->popupWindowName.isEmpty());
    qel::CObject* second = at(text(banks->popupWindowName))->parent;
    auto* presets = dynamic_cast<qel::CTextView*>(second->findObject(qel::CString(".list")));
    ASSERT_NE(presets, nullptr);
    EXPECT_EQ(shown(presets), (std::vector<std::string>{"P1", "P2"}));
    EXPECT_TRUE(results().empty());
    EXPECT_EQ(text(second->getAttrString("original-opener")), text(opener->fullName));

    // "P2" of list 1 reaches the view that opened the first list.
    choose(presets, 1);
    EXPECT_EQ(results(), (std::vector<std::string>{"1 1 P2"}));
}

TEST_F(EditorTextPopups, KeyboardKeysTypeIntoTheFieldThatOpenedIt) {
    const std::pair<const char*, const char*> withKeyboard[] = {
        {"is-virtual-keyboard-allowed", "true"}, {"virtual-keyboard-tag", "ui:virtual-keyboard"}};
    qel::CTextView* field = qel::test::addTextField(m_editor->uiRoot(), "field", withKeyboard);
    ASSERT_NE(field, nullptr);
    // The window gives the field the focus; the keyboard opens after the next layout pass.
    auto* renderer = dynamic_cast<qel::CWindowRenderer*>(at("ui.main-window.window-renderer"));
    ASSERT_NE(renderer, nullptr);
    qel::CAttributeMap focus;
    focus.getOrInsertCStr("key-focus-view").setText(field->fullName);
    ASSERT_EQ(renderer->runEventParams(qel::CString("change-key-focus"), &focus), nullptr);
    ASSERT_TRUE(field->hasFocus);
    idleWhile([&] { return field->popupWindowName.isEmpty(); });
    ASSERT_FALSE(field->popupWindowName.isEmpty()) << "the keyboard was opened";
    qel::CObject* keyboard = at(text(field->popupWindowName))->parent;
    EXPECT_EQ(text(renderer->getAttrString("last-virtual-keyboard")), text(keyboard->fullName));

    auto press = [&](const char* path) {
        auto* key = dynamic_cast<qel::CView*>(keyboard->findObject(qel::CString(path)));
        ASSERT_NE(key, nullptr) << path;
        qel::CAttributeMap p;
        p.getOrInsertCStr("x").setReal(2.0);
        p.getOrInsertCStr("y").setReal(2.0);
        ASSERT_EQ(key->runEventParams(qel::CString("mouse-press"), &p), nullptr) << path;
        ASSERT_EQ(key->runEventParams(qel::CString("mouse-release"), &p), nullptr) << path;
    };
    press(".main.row-2.key-q");
    press(".main.row-5.caps");
    press(".main.row-2.key-q");
    press(".main.row-1.key-7");
    press(".main.row-4.key-minus");
    press(".main.row-1.key-backspace");
    press(".main.row-5.key-space");
    EXPECT_EQ(text(field->wrapper->getParagraph(0).text), "qQ7 ");
    EXPECT_TRUE(keyboard->findObject(qel::CString(".main.row-5.caps"))->getAttrBool("is-active"));
}

TEST_F(EditorTextPopups, EditBoxEditsTheFieldInPlace) {
    const std::pair<const char*, const char*> editable[] = {
        {"title", "Old name"}, {"is-read-only", "true"}, {"is-editbox-on-singleclick", "true"},
        {"editbox-popup-tag", "ui:editbox-popup"}, {"editbox-placement", "overlay"}, {"editbox-readout-placement", "full"},
        {"is-editbox-full", "true"}, {"virtual-keyboard-tag", "ui:virtual-keyboard"}};
    qel::CTextView* field = qel::test::addTextField(m_editor->uiRoot(), "name", editable);
    ASSERT_NE(field, nullptr);
    auto* renderer = dynamic_cast<qel::CWindowRenderer*>(at("ui.main-window.window-renderer"));
    ASSERT_NE(renderer, nullptr);
    auto key = [](qel::CTextView* view, int32_t code) {
        qel::CAttributeMap k;
        k.getOrInsertCStr("keycode").setInt(code);
        ASSERT_EQ(view->runEventParams(qel::CString("key-press"), &k), nullptr);
    };
    // Opens the box by a press and returns its read-out once it holds the focus.
    auto open = [&]() -> qel::CTextView* {
        qel::CAttributeMap p;
        p.getOrInsertCStr("x").setReal(5.0);
        p.getOrInsertCStr("y").setReal(5.0);
        EXPECT_EQ(field->runEventParams(qel::CString("mouse-press"), &p), nullptr);
        idleWhile([&] { return field->editboxName.isEmpty(); });
        std::string readoutName = text(field->editboxName) + ".readout";
        return dynamic_cast<qel::CTextView*>(at(readoutName));
    };
    qel::CTextView* readout = open();
    ASSERT_NE(readout, nullptr) << "the edit box opened";
    EXPECT_EQ(text(readout->wrapper->getParagraph(0).text), "Old name");
    EXPECT_TRUE(readout->hasFocus);
    // The whole text is selected: typing replaces it; moving the focus on commits.
    for (char c : std::string("New")) key(readout, c);
    qel::CAttributeMap none;
    none.getOrInsertCStr("key-focus-view").setText(qel::CString());
    ASSERT_EQ(renderer->runEventParams(qel::CString("change-key-focus"), &none), nullptr);
    EXPECT_EQ(text(field->wrapper->getParagraph(0).text), "New");
    EXPECT_TRUE(field->editboxName.isEmpty());
    idle(3);

    // Escape cancels: the field keeps its text.
    readout = open();
    ASSERT_NE(readout, nullptr);
    for (char c : std::string("Other")) key(readout, c);
    key(readout, 0x7F01);
    idle(3);
    EXPECT_EQ(text(field->wrapper->getParagraph(0).text), "New");
    EXPECT_TRUE(field->editboxName.isEmpty());
}

TEST_F(EditorTextPopups, KnobReadOutCommitsTheTypedGainAsOneUndoStep) {
    auto* readout = dynamic_cast<qel::CReadOut*>(at("ui.main-window.right-column.gains.out.out-gain.readout"));
    ASSERT_NE(readout, nullptr);
    auto* client = dynamic_cast<qel::CParamInterfaceClient*>(at("ui.interface-client"));
    ASSERT_NE(client, nullptr);
    constexpr int32_t kOutGain = 3;
    const float before = m_instance->getParameter(kOutGain);
    const std::string shownBefore = text(readout->valueText);
    const uint32_t history = client->getUndoHistoryPos();

    // A single press opens nothing; a double click opens the box over the read-out.
    qel::CAttributeMap press;
    press.getOrInsertCStr("x").setReal(5.0);
    press.getOrInsertCStr("y").setReal(5.0);
    ASSERT_EQ(readout->runEventParams(qel::CString("mouse-press"), &press), nullptr);
    idle(5);
    EXPECT_TRUE(readout->editboxName.isEmpty());
    qel::CTextView* box = openEditBox(readout);
    ASSERT_NE(box, nullptr) << "the edit box opened";
    EXPECT_EQ(text(box->wrapper->getParagraph(0).text), shownBefore);
    EXPECT_TRUE(box->hasFocus);

    typeAndEnter(box, "-3.5");
    EXPECT_TRUE(readout->editboxName.isEmpty());
    EXPECT_EQ(std::stod(text(readout->valueText)), -3.5) << text(readout->valueText);
    EXPECT_NE(m_instance->getParameter(kOutGain), before);
    EXPECT_EQ(client->getUndoHistoryPos(), history + 1);

    // One step back restores the gain and its text.
    client->setUndoHistoryPos(history);
    idle(10);
    EXPECT_NEAR(m_instance->getParameter(kOutGain), before, 1e-6);
    EXPECT_EQ(text(readout->valueText), shownBefore);
}

// Text that is no number leaves the gain and the history alone: a sign or a separator alone
// (which the converters' number reader takes for 0) as much as letters.
TEST_F(EditorTextPopups, KnobReadOutKeepsTheGainForTextThatIsNoNumber) {
    auto* readout = dynamic_cast<qel::CReadOut*>(at("ui.main-window.right-column.gains.out.out-gain.readout"));
    ASSERT_NE(readout, nullptr);
    auto* client = dynamic_cast<qel::CParamInterfaceClient*>(at("ui.interface-client"));
    ASSERT_NE(client, nullptr);
    constexpr int32_t kOutGain = 3;
    m_instance->setParameter(kOutGain, 0.75f);
    idle(5);
    const float before = m_instance->getParameter(kOutGain);
    const std::string shownBefore = text(readout->valueText);
    const uint32_t history = client->getUndoHistoryPos();
    for (const char* typed : {"-", ".", "-,", "abc"}) {
        SCOPED_TRACE(typed);
        qel::CTextView* box = openEditBox(readout);
        ASSERT_NE(box, nullptr);
        typeAndEnter(box, typed);
        EXPECT_TRUE(readout->editboxName.isEmpty());
        EXPECT_EQ(m_instance->getParameter(kOutGain), before);
        EXPECT_EQ(text(readout->valueText), shownBefore);
        EXPECT_EQ(client->getUndoHistoryPos(), history);
    }
}

// A double click on a read-out opens its edit box and, with it, the on-screen keyboard that
// the value takes: the band's frequency the one with "K" (kilohertz), levels the digital one.
// Typing "2", "K" and OK on the frequency keyboard sets the band to 2 kHz.
TEST_F(EditorTextPopups, EachReadOutOpensTheKeyboardForItsValue) {
    // The band panel shows the band selected on the surface ("band-sel" counts from 1).
    auto* bandSel = dynamic_cast<qel::CParamBridge*>(at("ui.eq-band-sel-bridge"));
    ASSERT_NE(bandSel, nullptr);
    const double first = 1.0;
    bandSel->sendChange(0, 0, 1, &first, false);
    idle(5);

    // The key of a keyboard by name, in whichever row it sits; null when it has none.
    auto key = [](qel::CObject* keyboard, const std::string& name) -> qel::CView* {
        for (int row = 1; row <= 6; ++row) {
            const std::string path = ".main.row-" + std::to_string(row) + "." + name;
            if (auto* view = dynamic_cast<qel::CView*>(keyboard->findObject(qel::CString(path.c_str())))) return view;
        }
        return nullptr;
    };
    const struct {
        const char* readout;
        bool hasKiloKey;
    } cases[] = {{"ui.main-window.band-strip.bands.object0.knobs.freq.readout", true},
                 {"ui.main-window.band-strip.bands.object0.knobs.gain.readout", false},
                 {"ui.main-window.right-column.gains.out.out-gain.readout", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.readout);
        auto* readout = dynamic_cast<qel::CReadOut*>(at(c.readout));
        ASSERT_NE(readout, nullptr);
        qel::CTextView* box = openEditBox(readout);
        ASSERT_NE(box, nullptr) << "the edit box opened";
        idleWhile([&] { return box->popupWindowName.isEmpty(); });
        ASSERT_FALSE(box->popupWindowName.isEmpty()) << "the keyboard opened";
        qel::CObject* keyboard = at(text(box->popupWindowName))->parent;
        ASSERT_NE(key(keyboard, "key-ok"), nullptr);
        EXPECT_EQ(key(keyboard, "key-k") != nullptr, c.hasKiloKey);
        EXPECT_EQ(key(keyboard, "key-q"), nullptr) << "not the full keyboard";
        // A click on each key in turn (Cancel closes the box of a level unchanged).
        const std::vector<const char*> typed = c.hasKiloKey ? std::vector<const char*>{"key-backspace", "key-2", "key-k", "key-ok"}
                                                            : std::vector<const char*>{"key-cancel"};
        qel::CAttributeMap press;
        press.getOrInsertCStr("x").setReal(5.0);
        press.getOrInsertCStr("y").setReal(5.0);
        for (const char* name : typed) {
            qel::CView* view = key(keyboard, name);
            ASSERT_NE(view, nullptr) << name;
            for (const char* event : {"mouse-press", "mouse-release"}) {
                ASSERT_EQ(view->runEventParams(qel::CString(event), &press), nullptr) << name;
            }
            idle(1);
        }
        idle(10);
        EXPECT_TRUE(readout->editboxName.isEmpty());
        if (!c.hasKiloKey) continue;
        auto* freq = dynamic_cast<qel::CParamBridge*>(at("ui.eq-freq-bridge"));
        ASSERT_NE(freq, nullptr);
        qel::CUIParamValues values;
        freq->getValues(0, 0, values);
        EXPECT_NEAR(values.values[0], 2000.0, 1e-6) << text(readout->valueText);
    }
}

}  // namespace
}  // namespace editortextpopupstest
