// The popup list template of the editor's description ("ui:window-app-popup-list") in the
// plug-in's editor, opened headless in-process: a view asks for it with the usual popup
// parameters; the window shows the entries of the value list it names, cut at the separator,
// and a click on an entry reports it to the opener and closes the popup.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Headless/HeadlessScreen.h"
#include "Platform/NativeWindow.h"
#include "Platform/Platform.h"
#include "Plugin/VST/AudioEffectX.h"
#include "Plugin/Wrapper/CAudioWrapperVST.h"
#include "Plugin/Wrapper/CAudioWrapperVSTEditor.h"
#include "Sources/Core/CObject.h"
#include "Sources/Core/CStringArray.h"
#include "Sources/UI/Params/CValueList.h"
#include "Sources/UI/Text/CTextView.h"
#include "kWrapperTrees.h"
#include "tests/Plugin/Wrapper/ModuleStartup.h"
#include "tests/Support/TempAppDataFolders.h"

namespace {

// Only the opcode matters: 2400 for the version, 0 for anything else the wrapper asks.
intptr_t hostCallback(vst::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == static_cast<int32_t>(vst::HostOpcode::Version) ? 2400 : 0;
}

std::string text(const qel::CString& s) {
    std::string out;
    for (int32_t i = 0; i < s.length(); ++i) out.push_back(static_cast<char>(s.charAt(i)));
    return out;
}

// Unlike a fixture that opens on demand, this one has an open editor, already run through a few
// idle passes, before each test body starts.
class EditorPopupList : public ::testing::Test {
protected:
    static void SetUpTestSuite() { qel::test::startModule(qel::kWrapperTrees); }
    static void TearDownTestSuite() { qel::test::stopModule(); }

    void SetUp() override {
        // The headless screen is shared by the process, so windows left by an earlier test are
        // cleared before the host window is made.
        qel::platform::headless::resetScreen();
        CAudioWrapperVSTEditor::allowHeadlessWindows(true);
        m_instance = CAudioWrapperVST::create(&hostCallback);
        ASSERT_NE(m_instance, nullptr);
        m_editor = static_cast<CAudioWrapperVSTEditor*>(m_instance->getEditor());
        const uint64_t host = qel::platform::headless::createHostWindow(qel::platform::Rect{0, 0, 844, 610});
        ASSERT_TRUE(m_editor->open(reinterpret_cast<void*>(host)));
        idle(5);
    }
    // Runs even when SetUp() stopped at a failed assertion, so either pointer may still be null.
    // The editor closes before the instance that owns it gets the Close opcode.
    void TearDown() override {
        if (m_editor != nullptr) m_editor->close();
        if (m_instance != nullptr) m_instance->dispatcher(static_cast<int32_t>(vst::Opcode::Close), 0, 0, nullptr, 0.0f);
    }
    // Stands in for a host's message loop: each pass gives the editor its idle call and then
    // delivers the platform's pending events. Work the editor defers moves on only while a test
    // calls this.
    void idle(int n) {
        for (int i = 0; i < n; ++i) {
            m_editor->idle();
            qel::platform::pump();
        }
    }
    // Looks the path up afresh on each call and gives null for an object that does not exist,
    // which the test uses to see the popup disappear.
    qel::CObject* at(const std::string& path) { return m_editor->uiRoot()->findObject(qel::CString(path.c_str())); }

    qel::test::TempAppDataFolders appData;
    CAudioWrapperVST* m_instance = nullptr;
    CAudioWrapperVSTEditor* m_editor = nullptr;
};

TEST_F(EditorPopupList, ShowsTheEntriesAndReportsAChoiceToItsOpener) {
    qel::CValueList* values = nullptr;
    // The list lives in the editor's own tree because the popup is given only its full name and
    // has to find it from there.
    ASSERT_EQ(at("ui")->createChild(values, qel::CString("ui:value-list-manual"), qel::CString("test-values"), false),
              nullptr);
    qel::CStringArray entries;
    // The part after the separator must not be displayed: "Alpha;1" is shown as "Alpha".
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
    ASSERT_EQ(opener->runEventParams(qel::CString("popup-toggle"), &p), nullptr);
    // The popup need not exist when the toggle returns. Up to 50 idle passes are allowed, and the
    // loop ends as soon as the opener has a name.
    for (int i = 0; i < 50 && opener->popupWindowName.isEmpty(); ++i) idle(1);
    ASSERT_FALSE(opener->popupWindowName.isEmpty()) << "the popup was created";
    // The opener keeps the name of the popup's window object, its renderer; the window's root
    // view is its parent.
    const qel::CObject* renderer = at(text(opener->popupWindowName));
    ASSERT_NE(renderer, nullptr);
    // Copied into a string, as the path is still needed for lookups after the popup's objects are
    // gone.
    const std::string popup = text(renderer->parent->fullName);

    auto* list = dynamic_cast<qel::CTextView*>(at(popup + ".list"));
    ASSERT_NE(list, nullptr);
    std::vector<std::string> shown;
    for (int32_t i = 0; i < list->wrapper->paragraphCount(); ++i) shown.push_back(text(list->wrapper->getParagraph(i).text));
    EXPECT_EQ(shown, (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
    EXPECT_EQ(text(at(popup)->getAttrString("opener")), text(opener->fullName));

    // A click on "Beta": the list selects it and the popup goes.
    const double y = list->wrapper->getParagraph(1).y + 2.0;
    qel::CAttributeMap move;
    move.getOrInsertCStr("x").setReal(10.0);
    move.getOrInsertCStr("y").setReal(y);
    // The move comes first so that the list has the pointer over the entry when the release
    // arrives at the same point.
    ASSERT_EQ(list->runEventParams(qel::CString("mouse-move"), &move), nullptr);
    ASSERT_EQ(list->runEventParams(qel::CString("mouse-release"), &move), nullptr);
    // Read before any further idle pass, since `list` belongs to the popup and must not be used
    // once that has closed.
    EXPECT_EQ(list->wrapper->selectedParagraph, 1);
    // Polls by path and not through `renderer` or `list`, which would dangle after the close.
    for (int i = 0; i < 50 && at(popup) != nullptr; ++i) idle(1);
    EXPECT_EQ(at(popup), nullptr) << "the popup closes once the opener has the result";
}

}  // namespace
