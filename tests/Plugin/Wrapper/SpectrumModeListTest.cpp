// The spectrum-mode selector of the top bar, through the module on the headless screen: its
// popup list opens with the current mode marked, as the other selectors' lists do; a mode chosen
// in the list becomes the current one, and the list opened again marks that one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sources/Core/CResourceReader.h"
#include "Sources/UI/Presets/CQuickPresetSelector.h"
#include "Sources/UI/Text/CTextView.h"
#include "Sources/UI/Text/CTextWrapper.h"
#include "kPresetResources.h"
#include "tests/Plugin/Wrapper/HeadlessEditorFixture.h"
#include "tests/Plugin/Wrapper/ModuleEditorFixture.h"

namespace qel::test {
namespace spectrummodelisttest {
namespace {

constexpr char kSelector[] = "ui.main-window.group-row.spectrum.spectrum-presets";

class SpectrumModeList : public ModuleEditorTest {
protected:
    // The module's trees with the shipped stored lists, so that the selector has its modes.
    void SetUp() override {
        static const std::vector<CResourceEntry> table = joinResourceTables({kWrapperTrees, kPresetResources});
        startModule(table.data());
        open();
    }
    // Clicks the selector and returns its list once the popup is shown.
    CTextView* openList() {
        auto* selector = at<CQuickPresetSelector>(kSelector);
        if (selector == nullptr) return nullptr;
        click(selector);
        for (int i = 0; i < 40; ++i) {
            if (!selector->popupWindowName.isEmpty()) {
                popup = dynamic_cast<CWindowRenderer*>(editor->uiRoot()->findObject(selector->popupWindowName));
                if (popup != nullptr && popup->isContentShown) {
                    frames(3);
                    return dynamic_cast<CTextView*>(popup->parent->findObject(CString(".list")));
                }
            }
            frames(1);
        }
        return nullptr;
    }
    // The row of the list whose text is the selector's title, -1 when none.
    int32_t rowOfTitle(CTextView* list) {
        const std::string title = narrowText(at<CQuickPresetSelector>(kSelector)->getAttrString("title"));
        for (int32_t i = 0; i < list->wrapper->paragraphCount(); ++i) {
            if (narrowText(list->wrapper->getParagraph(i).text) == title) return i;
        }
        return -1;
    }

    CWindowRenderer* popup = nullptr;
};

TEST_F(SpectrumModeList, TheListMarksTheCurrentModeAndFollowsAChoice) {
    auto* selector = at<CQuickPresetSelector>(kSelector);
    ASSERT_NE(selector, nullptr);
    ASSERT_GE(selector->sharedNames.count(), 3);
    CTextView* list = openList();
    ASSERT_NE(list, nullptr);
    const int32_t current = rowOfTitle(list);
    ASSERT_GE(current, 0) << "the title " << narrowText(selector->getAttrString("title")) << " is in the list";
    EXPECT_EQ(list->wrapper->selectedParagraph, current);

    // A click on another mode chooses it: the popup goes and the title follows.
    const int32_t other = current == 2 ? 1 : 2;
    const std::string wanted = narrowText(list->wrapper->getParagraph(other).text);
    const CTextParagraph& row = list->wrapper->getParagraph(other);
    const CLayoutRect r = list->area->totalRect;
    clickAt(popup->window, static_cast<int32_t>(r.x + r.width / 2), static_cast<int32_t>(r.y + row.y + row.height / 2));
    frames(10);
    ASSERT_EQ(narrowText(selector->getAttrString("title")), wanted);

    list = openList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(rowOfTitle(list), other);
    EXPECT_EQ(list->wrapper->selectedParagraph, other);
}

}  // namespace
}  // namespace spectrummodelisttest
}  // namespace qel::test
