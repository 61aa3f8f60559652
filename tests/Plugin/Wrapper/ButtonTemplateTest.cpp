// The button templates of the interface description, created at run time in the editor's main
// window: the classes of the button and its children, the image set through the style object,
// the label's title and the hard shadow following the press.
#include <gtest/gtest.h>

#include <string>

#include "Platform/Headless/HeadlessScreen.h"
#include "Plugin/Wrapper/CAudioWrapperVST.h"
#include "Plugin/Wrapper/CAudioWrapperVSTEditor.h"
#include "Sources/Core/CError.h"
#include "Sources/UI/Controls/CButton.h"
#include "Sources/UI/Controls/CFrame.h"
#include "kWrapperTrees.h"
#include "tests/Plugin/Wrapper/ModuleStartup.h"
#include "tests/Support/TempAppDataFolders.h"

namespace {

using qel::CString;

intptr_t hostCallback(vst::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == static_cast<int32_t>(vst::HostOpcode::Version) ? 2400 : 0;
}

std::string text(const CString& s) {
    std::string out;
    for (int32_t i = 0; i < s.length(); ++i) out.push_back(static_cast<char>(s.charAt(i)));
    return out;
}

class ButtonTemplateTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { qel::test::startModule(qel::kWrapperTrees); }
    static void TearDownTestSuite() { qel::test::stopModule(); }

    void SetUp() override {
        instance = CAudioWrapperVST::create(&hostCallback);
        ASSERT_NE(instance, nullptr);
        editor = static_cast<CAudioWrapperVSTEditor*>(instance->getEditor());
        CAudioWrapperVSTEditor::allowHeadlessWindows(true);
        const uint64_t host = qel::platform::headless::createHostWindow(qel::platform::Rect{0, 0, 844, 610});
        ASSERT_TRUE(editor->open(reinterpret_cast<void*>(host)));
        window = editor->uiRoot()->findObject(CString("ui.main-window"));
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        if (editor != nullptr) editor->close();
        CAudioWrapperVSTEditor::allowHeadlessWindows(false);
        if (instance != nullptr) instance->dispatcher(static_cast<int32_t>(vst::Opcode::Close), 0, 0, nullptr, 0.0f);
    }

    qel::CButton* create(const char* templateName, const char* name) {
        qel::CAttributeMap map;
        map.getOrInsertCStr("title").setFromText(CString("OK"));
        map.getOrInsertCStr("placement").setFromText(CString("overlay"));
        qel::CObject* made = nullptr;
        qel::CError* err = window->createChild(made, CString(templateName), CString(name), true, &map, nullptr);
        EXPECT_EQ(err, nullptr) << (err != nullptr ? text(err->entry(0)) : std::string());
        qel::CError::destroy(err);
        return dynamic_cast<qel::CButton*>(made);
    }

    qel::test::TempAppDataFolders appData;
    CAudioWrapperVST* instance = nullptr;
    CAudioWrapperVSTEditor* editor = nullptr;
    qel::CObject* window = nullptr;
};

TEST_F(ButtonTemplateTest, ButtonsFromBothTemplatesAreFramedButtonsWithShadowsAndALabel) {
    for (const char* name : {"ui:button", "ui:button-groupsel"}) {
        SCOPED_TRACE(name);
        qel::CButton* button = create(name, "b");
        ASSERT_NE(button, nullptr);
        EXPECT_NE(button->imageSet, nullptr) << "the style names the button image set";
        EXPECT_TRUE(button->hasBorders);
        for (const char* shadow : {".shadow-light", ".shadow-hard"}) {
            EXPECT_NE(dynamic_cast<qel::CFrame*>(button->findObject(CString(shadow))), nullptr) << shadow;
        }
        qel::CObject* label = button->findObject(CString(".label"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(text(label->getAttrString("title")), "OK");
        qel::CObject* hard = button->findObject(CString(".shadow-hard"));
        ASSERT_EQ(button->runEvent(CString("mouse-press")), nullptr);
        EXPECT_TRUE(button->hasState("pushed"));
        EXPECT_TRUE(hard->getAttrBool("is-hidden")) << "the hard shadow hides while pressed";
        ASSERT_EQ(button->runEvent(CString("mouse-release")), nullptr);
        EXPECT_FALSE(hard->getAttrBool("is-hidden"));
        ASSERT_EQ(button->setAttribute("is-active", "true", true), nullptr);
        EXPECT_TRUE(button->hasState("active"));
        EXPECT_TRUE(hard->getAttrBool("is-hidden")) << "an active plain button has no hard shadow";
        qel::CObject::destroyTree(button);
    }
}

}  // namespace
