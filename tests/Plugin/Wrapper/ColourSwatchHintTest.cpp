// The colour chips of the spectrum colours, through the module on the headless screen: the chip
// list opens as the popup list, and with the pointer over a chip the status line of the window
// that opened the list shows the colour's name; between the chips, off them and once the
// pointer has left, the status line shows no chip's name; when the list closes under the
// pointer (a chip chosen), the status line shows what the pointer is over in the opener's window
// (its hint, or nothing), not the chip's name.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Sources/Core/CAttributeMap.h"
#include "Sources/UI/Text/CTextView.h"
#include "Sources/UI/Text/CTextWrapper.h"
#include "Sources/UI/Windows/CWindowSharedData.h"
#include "tests/Plugin/Wrapper/HeadlessEditorFixture.h"
#include "tests/Plugin/Wrapper/ModuleEditorFixture.h"

namespace qel::test {
namespace colourswatchhinttest {
namespace {

// The names of the sixteen spectrum colours, in index order.
const char* const kNames[] = {"Red",    "Green", "Purple",  "Yellow",       "Cyan",     "Pink", "Lime",    "Periwinkle",
                              "Orange", "Mint",  "Magenta", "Yellow-green", "Sky blue", "Rose", "Emerald", "Violet"};

class ColourSwatchHint : public ModuleEditorTest {
protected:
    // The chip list opened from the main window's status bar, as the spectrum editor's colour
    // button opens it; the list's text view once its window is shown.
    CTextView* openChips() {
        opener = at<CView>("ui.main-window.status-bar");
        if (opener == nullptr) return nullptr;
        CAttributeMap p;
        p.getOrInsertCStr("popup-tag").setFromText("ui:window-app-popup-list");
        p.getOrInsertCStr("popup-text-source").setFromText("ui.dynlist-color-swatch-spectrum");
        p.getOrInsertCStr("popup-max-item-count").setFromText("-1");
        EXPECT_EQ(opener->runEventParams(CString("popup-toggle"), &p), nullptr);
        for (int i = 0; i < 40; ++i) {
            frames(1);
            if (opener->popupWindowName.isEmpty()) continue;
            popup = dynamic_cast<CWindowRenderer*>(editor->uiRoot()->findObject(opener->popupWindowName));
            if (popup != nullptr && popup->isContentShown) {
                frames(3);
                return dynamic_cast<CTextView*>(popup->parent->findObject(CString(".list")));
            }
        }
        return nullptr;
    }
    // Two pointer moves to the point of the list's view, the screen's pointer there too (the
    // first brings the pointer onto the chip, the second moves on over it as a user's pointer
    // does), then a frame.
    void moveTo(CTextView* list, double x, double y) {
        const CLayoutRect r = list->area->totalRect;
        const int32_t px = static_cast<int32_t>(r.x + x), py = static_cast<int32_t>(r.y + y);
        for (int32_t dy : {0, 1}) {
            platform::headless::setPointerPosition(static_cast<int32_t>(popup->actualX) + px, static_cast<int32_t>(popup->actualY) + py + dy);
            platform::headless::inject(popup->window, platform::kMsgMouseMove, 0, platform::packPoint(px, py + dy));
            platform::pump();
        }
        frames(1);
    }
    std::string status() {
        CObject* line = at<CObject>("ui.main-window.status-bar.window-status");
        return line != nullptr ? narrowText(line->getAttrString("title")) : std::string("<no status line>");
    }

    CView* opener = nullptr;
    CWindowRenderer* popup = nullptr;
};

TEST_F(ColourSwatchHint, EachChipShowsItsColoursNameInTheOpenersStatusLine) {
    CTextView* list = openChips();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->wrapper->paragraphCount(), 16);
    for (int32_t i = 0; i < 16; ++i) {
        const CTextParagraph& p = list->wrapper->getParagraph(i);
        moveTo(list, 8.0, p.y + p.height / 2.0 - 1.0);
        EXPECT_EQ(status(), kNames[i]) << "chip " << i;
    }
    // From the last chip back to the first: the name follows at once.
    const CTextParagraph& first = list->wrapper->getParagraph(0);
    moveTo(list, 8.0, first.y + first.height / 2.0 - 1.0);
    EXPECT_EQ(status(), "Red");
    // The pointer leaves the list's window: no chip's name stays.
    pointer(popup->window, platform::kMsgMouseLeave, 0, -1, -1);
    frames(1);
    EXPECT_NE(status(), "Red");
}

// A chip chosen by a click: the list closes with the pointer still on the chip, and no leave
// comes from a window that is gone.
TEST_F(ColourSwatchHint, AChipsNameGoesWithTheListThatClosesUnderThePointer) {
    CTextView* list = openChips();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->wrapper->paragraphCount(), 16);
    const CTextParagraph& chip = list->wrapper->getParagraph(5);
    moveTo(list, 8.0, chip.y + chip.height / 2.0 - 1.0);
    ASSERT_EQ(status(), "Pink");
    const CLayoutRect r = list->area->totalRect;
    const int32_t x = static_cast<int32_t>(r.x + 8.0), y = static_cast<int32_t>(r.y + chip.y + chip.height / 2.0);
    const platform::WindowHandle listWindow = popup->window;
    // The screen's pointer stays on the chip (the popup's origin plus the list's point).
    platform::headless::setPointerPosition(static_cast<int32_t>(popup->actualX) + x, static_cast<int32_t>(popup->actualY) + y);
    platform::headless::inject(listWindow, platform::kMsgLButtonDown, platform::kFlagButtonL, platform::packPoint(x, y));
    platform::pump();
    platform::headless::inject(listWindow, platform::kMsgLButtonUp, 0, platform::packPoint(x, y));
    platform::pump();
    frames(5);
    ASSERT_TRUE(opener->popupWindowName.isEmpty() || editor->uiRoot()->findObject(opener->popupWindowName) == nullptr)
        << "the list closed";
    EXPECT_NE(status(), "Pink");
    // What the status line shows is the hint of the view under the pointer in the main window.
    auto* shared = at<CWindowSharedData>("ui.window-shared-data");
    ASSERT_NE(shared, nullptr);
    std::string expected;
    for (CView* v = shared->findViewAt(shared->hidInfo.x, shared->hidInfo.y, true); v != nullptr; v = v->parentCView) {
        if (!v->hint.isEmpty()) {
            expected = narrowText(v->hint);
            break;
        }
    }
    EXPECT_EQ(status(), expected);
}

}  // namespace
}  // namespace colourswatchhinttest
}  // namespace qel::test
