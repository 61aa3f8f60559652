// Every text of every window stands out from what is behind it: the editor rendered through the
// module at the three UI scales, in each palette and with each look switch turned from its
// default, and every text view of the main window and of each other window measured. A text's
// glyph pixels are those that change when the text views are made transparent; its background
// is the median (by luminance) of the pixels behind those glyphs, its colour the glyph pixel
// that contrasts most with that background. The contrast is WCAG's ratio of relative
// luminances and must reach 4.5 : 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <thread>
#include <vector>

#include "Platform/Headless/HeadlessScreen.h"
#include "Sources/Core/CAttributeMap.h"
#include "Sources/Core/CSharedAttribute.h"
#include "Sources/UI/Text/CTextView.h"
#include "Sources/UI/Text/CTextWrapper.h"
#include "Sources/UI/Views/CViewArea.h"
#include "tests/Plugin/Wrapper/HeadlessEditorFixture.h"
#include "tests/Plugin/Wrapper/ScaledEditorFixture.h"

namespace qel::test {
namespace textcontrasttest {
namespace {

// WCAG relative luminance of a 0xRRGGBB pixel.
double luminance(uint32_t rgb) {
    auto channel = [](uint32_t c) {
        const double s = static_cast<double>(c & 0xFF) / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(rgb >> 16) + 0.7152 * channel(rgb >> 8) + 0.0722 * channel(rgb);
}
double contrast(uint32_t a, uint32_t b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The look switches as a user turns them: the defaults, then each switch away from its default.
struct Look {
    const char* name;
    const char* textures;
    const char* flat;
    const char* spotlight;
};
const Look kLooks[] = {{"defaults", "true", "false", "true"},
                       {"no textures", "false", "false", "true"},
                       {"flat panels", "true", "true", "true"},
                       {"no spotlight", "true", "false", "false"}};
const char* const kPalettes[] = {"Military", "Default", "Red", "Blue", "Green"};

class TextContrast : public ScaledEditorTest {
protected:
    void setShared(const char* path, const char* value) {
        auto* attribute = at<CSharedAttribute>(path);
        ASSERT_NE(attribute, nullptr) << path;
        ASSERT_EQ(attribute->setValue(CString(value)), nullptr) << path;
    }

    // A title made of inline pictures alone (a colour chip) holds no text to read.
    static bool isOnlyPictures(CTextView* text) {
        std::string title = narrowText(text->getAttrString("title"));
        if (title.find("[IMG=") == std::string::npos) return false;
        for (size_t at = title.find("[IMG="); at != std::string::npos; at = title.find("[IMG=")) {
            const size_t end = title.find(']', at);
            if (end == std::string::npos) return false;
            title.erase(at, end - at + 1);
        }
        return title.find_first_not_of(' ') == std::string::npos;
    }

    // Measures every shown text view below the renderer's root view; each one under 4.5 : 1 is
    // added to `failures` (keyed by window and view, the worst case kept).
    void measure(CWindowRenderer* renderer, const std::string& where, std::map<std::string, std::string>& failures) {
        std::vector<CTextView*> texts;
        std::vector<CObject*> pending{renderer->parent};
        while (!pending.empty()) {
            CObject* object = pending.back();
            pending.pop_back();
            if (auto* view = dynamic_cast<CView*>(object); view != nullptr && view->area != nullptr && !view->area->visible) {
                continue;
            }
            if (auto* text = dynamic_cast<CTextView*>(object); text != nullptr && !isOnlyPictures(text)) {
                texts.push_back(text);
            }
            for (int32_t i = 0; i < object->children.count(); ++i) pending.push_back(object->children[i]);
        }
        std::vector<uint32_t> shown, bare;
        int32_t width = 0, height = 0;
        frames(2);
        ASSERT_TRUE(platform::headless::windowPixels(renderer->window, shown, width, height));
        std::vector<CString> opacities;
        for (CTextView* text : texts) {
            opacities.push_back(text->getAttrString("opacity"));
            ASSERT_EQ(text->setAttribute(CString("opacity"), CString("0"), true), nullptr);
            text->invalidate();
        }
        frames(2);
        ASSERT_TRUE(platform::headless::windowPixels(renderer->window, bare, width, height));
        for (size_t i = 0; i < texts.size(); ++i) {
            const CString restored = opacities[i].isEmpty() ? CString("1") : opacities[i];
            ASSERT_EQ(texts[i]->setAttribute(CString("opacity"), restored, true), nullptr);
            texts[i]->invalidate();
        }
        frames(2);

        for (CTextView* text : texts) {
            const CLayoutRect r = text->area->totalRect;
            const int32_t x0 = std::max(0, static_cast<int32_t>(std::floor(r.x)));
            const int32_t y0 = std::max(0, static_cast<int32_t>(std::floor(r.y)));
            const int32_t x1 = std::min(width, static_cast<int32_t>(std::ceil(r.x + r.width)));
            const int32_t y1 = std::min(height, static_cast<int32_t>(std::ceil(r.y + r.height)));
            std::vector<size_t> glyph;
            for (int32_t y = y0; y < y1; ++y) {
                for (int32_t x = x0; x < x1; ++x) {
                    const size_t i = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
                    if ((shown[i] & 0xFFFFFF) != (bare[i] & 0xFFFFFF)) glyph.push_back(i);
                }
            }
            if (glyph.size() < 4) continue;  // no text drawn here
            std::vector<uint32_t> behind;
            for (size_t i : glyph) behind.push_back(bare[i] & 0xFFFFFF);
            std::nth_element(behind.begin(), behind.begin() + static_cast<std::ptrdiff_t>(behind.size() / 2), behind.end(),
                             [](uint32_t a, uint32_t b) { return luminance(a) < luminance(b); });
            const uint32_t background = behind[behind.size() / 2];
            uint32_t best = 0;
            double ratio = 0.0;
            for (size_t i : glyph) {
                const double c = contrast(shown[i] & 0xFFFFFF, background);
                if (c > ratio) {
                    ratio = c;
                    best = shown[i] & 0xFFFFFF;
                }
            }
            if (ratio >= 4.5) continue;
            const std::string key = narrowText(text->fullName);
            char line[256];
            std::snprintf(line, sizeof line, "%.2f : 1 (text #%06x on #%06x) %s", ratio, best, background, where.c_str());
            auto found = failures.find(key);
            if (found == failures.end() || std::atof(found->second.c_str()) > ratio) failures[key] = line;
        }
    }

};

TEST_P(TextContrast, EveryTextOfEveryWindowReachesFourAndAHalfToOneInEveryPaletteAndLook) {
    std::map<std::string, std::string> failures;
    for (const char* palette : kPalettes) {
        setShared("ui.local-data.ui-color-scheme", palette);
        for (const Look& look : kLooks) {
            setShared("ui.global-data.ui-textures", look.textures);
            setShared("ui.global-data.ui-flat-panels", look.flat);
            setShared("ui.global-data.ui-spotlight", look.spotlight);
            frames(3);
            const std::string where = std::string(palette) + ", " + look.name;
            measure(at<CWindowRenderer>("ui.main-window.window-renderer"), where, failures);
            for (const char* tag : kWindowTags) {
                SCOPED_TRACE(tag);
                CWindowRenderer* renderer = openWindow(tag);
                ASSERT_NE(renderer, nullptr) << tag;
                measure(renderer, where, failures);
                ASSERT_EQ(renderer->parent->runEvent(CString("close-window")), nullptr);
                frames(3);
            }
        }
    }
    std::string report;
    for (const auto& [view, line] : failures) report += view + ": " + line + "\n";
    EXPECT_TRUE(failures.empty()) << failures.size() << " texts under 4.5 : 1\n" << report;
}

// The selected text of edit boxes in every palette: the instance name's (a double click on the
// name in the status line selects the whole name) and a preset's in the preset manager (a second
// click on the selected row). Inside the selection, the background is the median pixel by
// luminance (the glyphs cover less than half of it) and the text the pixel that contrasts most
// with it; the inverted glyphs over a selected row were blue on a dark purple, about 1.7 : 1.
TEST_P(TextContrast, SelectedTextInEditBoxesReachesFourAndAHalfToOneInEveryPalette) {
    // The contrast of the selected text of the box, shown in the renderer's window.
    const auto selectionContrast = [](CWindowRenderer* renderer, CTextView* box, std::string& colours) {
        std::vector<uint32_t> shown;
        int32_t width = 0, height = 0;
        EXPECT_TRUE(platform::headless::windowPixels(renderer->window, shown, width, height));
        std::vector<uint32_t> selected;
        for (const CTextRect& part : box->wrapper->selectionRects) {
            const CLayoutRect& r = box->area->totalRect;
            const int32_t x0 = std::max(0, static_cast<int32_t>(std::ceil(r.x + part.x)));
            const int32_t y0 = std::max(0, static_cast<int32_t>(std::ceil(r.y + part.y)));
            // The caret stands at the selection's end, inverted on its own: left out.
            const int32_t x1 = std::min(width, static_cast<int32_t>(std::floor(r.x + part.x + part.width)) - 3);
            const int32_t y1 = std::min(height, static_cast<int32_t>(std::floor(r.y + part.y + part.height)));
            for (int32_t y = y0; y < y1; ++y) {
                for (int32_t x = x0; x < x1; ++x) {
                    selected.push_back(shown[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] & 0xFFFFFF);
                }
            }
        }
        EXPECT_GT(selected.size(), 100u) << "the whole text is selected";
        if (selected.empty()) return 0.0;
        std::vector<uint32_t> sorted = selected;
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end(),
                         [](uint32_t a, uint32_t b) { return luminance(a) < luminance(b); });
        const uint32_t background = sorted[sorted.size() / 2];
        uint32_t text = background;
        for (uint32_t pixel : selected) {
            if (contrast(pixel, background) > contrast(text, background)) text = pixel;
        }
        char line[64];
        std::snprintf(line, sizeof line, "text #%06x on #%06x", text, background);
        colours = line;
        return contrast(text, background);
    };
    const auto boxOf = [this](CTextView* owner) {
        return dynamic_cast<CTextView*>(editor->uiRoot()->findObject(CString((narrowText(owner->editboxName) + ".readout").c_str())));
    };
    const auto escape = [this](CTextView* box) {
        CAttributeMap key;
        key.getOrInsertCStr("keycode").setInt(CTextWrapper::kKeyEscape);
        EXPECT_EQ(box->runEventParams(CString("key-press"), &key), nullptr);
        frames(3);
    };
    auto* name = at<CTextView>("ui.main-window.status-bar.instance-name");
    auto* main = at<CWindowRenderer>("ui.main-window.window-renderer");
    ASSERT_NE(name, nullptr);
    ASSERT_NE(main, nullptr);
    std::string report, colours;
    for (const char* palette : kPalettes) {
        SCOPED_TRACE(palette);
        setShared("ui.local-data.ui-color-scheme", palette);
        frames(3);
        const CLayoutRect r = name->area->clipRect;
        const double x = r.x + r.width - 20.0 * GetParam(), y = r.y + r.height / 2;
        pointerAt(main, platform::kMsgMouseMove, 0, x, y);
        pointerAt(main, platform::kMsgLButtonDown, platform::kFlagButtonL, x, y);
        pointerAt(main, platform::kMsgLButtonUp, 0, x, y);
        pointerAt(main, platform::kMsgLButtonDoubleClick, platform::kFlagButtonL, x, y);
        pointerAt(main, platform::kMsgLButtonUp, 0, x, y);
        frames(5);
        ASSERT_FALSE(name->editboxName.isEmpty()) << "the instance name's box opened";
        CTextView* box = boxOf(name);
        ASSERT_NE(box, nullptr);
        frames(3);
        double ratio = selectionContrast(main, box, colours);
        if (ratio < 4.5) report += std::string(palette) + ", instance name: " + std::to_string(ratio) + " : 1 (" + colours + ")\n";
        escape(box);
        ASSERT_TRUE(name->editboxName.isEmpty()) << "Escape closed the box";

        CWindowRenderer* manager = openWindow("ui:win-preset-manager");
        ASSERT_NE(manager, nullptr);
        auto* list = dynamic_cast<CTextView*>(manager->parent->findObject(CString(".c.presets.frame.list")));
        ASSERT_NE(list, nullptr);
        ASSERT_GT(list->wrapper->paragraphCount(), 0);
        const CTextParagraph& row = list->wrapper->getParagraph(0);
        const double rx = list->area->totalRect.x + 40.0 * GetParam(), ry = list->area->totalRect.y + row.y + row.height / 2;
        for (int click = 0; click < 2; ++click) {
            pointerAt(manager, platform::kMsgMouseMove, 0, rx, ry);
            pointerAt(manager, platform::kMsgLButtonDown, platform::kFlagButtonL, rx, ry);
            pointerAt(manager, platform::kMsgLButtonUp, 0, rx, ry);
            frames(3);
        }
        for (int i = 0; i < 300 && list->editboxTimer != nullptr; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            frames(1);
        }
        frames(5);
        ASSERT_FALSE(list->editboxName.isEmpty()) << "the preset's box opened";
        box = boxOf(list);
        ASSERT_NE(box, nullptr);
        frames(3);
        ratio = selectionContrast(manager, box, colours);
        if (ratio < 4.5) report += std::string(palette) + ", preset row: " + std::to_string(ratio) + " : 1 (" + colours + ")\n";
        escape(box);
        ASSERT_EQ(manager->parent->runEvent(CString("close-window")), nullptr);
        frames(3);
    }
    EXPECT_TRUE(report.empty()) << report;
}

INSTANTIATE_TEST_SUITE_P(Scales, TextContrast, ::testing::Values(0.8, 1.0, 1.25), scaleName);

}  // namespace
}  // namespace textcontrasttest
}  // namespace qel::test
