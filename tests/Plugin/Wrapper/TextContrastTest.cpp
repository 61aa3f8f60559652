// Every text of every window stands out from what is behind it: the editor rendered through the
// module at the three UI scales, in each palette and with each look switch turned from its
// default, and every text view of the main window and of each other window measured. A text's
// glyph pixels are those that change when the text views are made transparent; its background
// is the median (by luminance) of the pixels behind those glyphs, its colour the glyph pixel
// that contrasts most with that background. The contrast is WCAG's ratio of relative
// luminances and must reach 4.5 : 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Headless/HeadlessScreen.h"
#include "Sources/Core/CSharedAttribute.h"
#include "Sources/UI/Text/CTextView.h"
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

INSTANTIATE_TEST_SUITE_P(Scales, TextContrast, ::testing::Values(0.8, 1.0, 1.25), scaleName);

}  // namespace
}  // namespace textcontrasttest
}  // namespace qel::test
