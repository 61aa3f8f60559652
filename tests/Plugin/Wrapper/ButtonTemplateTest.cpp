// The button templates of the interface description, created at run time in the editor's main
// window: the classes of the button and its children, the image set through the style object,
// the label's title and the hard shadow following the press.
#include <gtest/gtest.h>

#include <string>

#include "Sources/Core/CError.h"
#include "Sources/UI/Controls/CButton.h"
#include "Sources/UI/Controls/CFrame.h"
#include "tests/Plugin/Wrapper/HeadlessEditorFixture.h"

namespace buttontemplatetest {
namespace {

using qel::CString;

using qel::test::narrowText;

class ButtonTemplateTest : public qel::test::HeadlessEditorTest {
protected:
    // Gives null both when creation fails and when the object made is not a CButton, so the
    // caller's one null check covers the two cases. The button becomes a child of the main window
    // and stays there until the test destroys it.
    qel::CButton* create(const char* templateName, const char* name) {
        qel::CAttributeMap map;
        map.getOrInsertCStr("title").setFromText(CString("OK"));
        map.getOrInsertCStr("placement").setFromText(CString("overlay"));
        // Starts null so that the cast at the end has a defined input if createChild reports an
        // error and makes nothing.
        qel::CObject* made = nullptr;
        qel::CError* err = window->createChild(made, CString(templateName), CString(name), true, &map, nullptr);
        EXPECT_EQ(err, nullptr) << (err != nullptr ? narrowText(err->entry(0)) : std::string());
        // Runs on both paths, with null after a success; the message has been copied into the
        // failure text by then.
        qel::CError::destroy(err);
        return dynamic_cast<qel::CButton*>(made);
    }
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
        EXPECT_EQ(narrowText(label->getAttrString("title")), "OK");
        qel::CObject* hard = button->findObject(CString(".shadow-hard"));
        ASSERT_EQ(button->runEvent(CString("mouse-press")), nullptr);
        EXPECT_TRUE(button->hasState("pushed"));
        EXPECT_TRUE(hard->getAttrBool("is-hidden")) << "the hard shadow hides while pressed";
        // The release has to come before the button is made active: with the shadow seen to be
        // back, its hiding further down can only come from is-active and not from the press.
        ASSERT_EQ(button->runEvent(CString("mouse-release")), nullptr);
        EXPECT_FALSE(hard->getAttrBool("is-hidden"));
        ASSERT_EQ(button->setAttribute("is-active", "true", true), nullptr);
        EXPECT_TRUE(button->hasState("active"));
        EXPECT_TRUE(hard->getAttrBool("is-hidden")) << "an active plain button has no hard shadow";
        // Both rounds create their child under the name "b", so the first button leaves the window
        // before the second is made.
        qel::CObject::destroyTree(button);
    }
}

}  // namespace
}  // namespace buttontemplatetest
