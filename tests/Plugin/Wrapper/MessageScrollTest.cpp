// A message longer than its window, through the module at the UI scales: the message and the
// error window stop growing and show a scroll bar beside the text, clear of it; the wheel over
// the text, the bar dragged to its end and the End key each bring the last line into sight;
// the text stays read-only. Golden images show both windows scrolled to their last line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Headless/HeadlessScreen.h"
#include "Platform/NativeWindow.h"
#include "Platform/Platform.h"
#include "Sources/Graphics/CLinearBitmap.h"
#include "Sources/UI/Text/CTextView.h"
#include "Sources/UI/Text/CTextWrapper.h"
#include "Sources/UI/Views/CViewArea.h"
#include "tests/Plugin/Wrapper/HeadlessEditorFixture.h"
#include "tests/Plugin/Wrapper/ScaledEditorFixture.h"
#include "tests/Skin/GoldenImage.h"

namespace qel::test {
namespace messagescrolltest {
namespace {

class MessageScroll : public ScaledEditorTest {
protected:
    // The text's last line lies whole inside the part of the view that shows text.
    static bool lastLineShown(CTextView* message) {
        const CTextLine& last = *message->wrapper->paragraphs.back()->lines.back();
        const double top = message->area->totalRect.y + last.y;
        const CLayoutRect clip = message->area->clipRect;
        return top >= clip.y - 0.5 && top + last.height <= clip.y + clip.height + 0.5;
    }
    void windowImage(CWindowRenderer* renderer, CLinearBitmap& image) {
        std::vector<uint32_t> pixels;
        int32_t width = 0, height = 0;
        ASSERT_TRUE(platform::headless::windowPixels(renderer->window, pixels, width, height));
        ASSERT_EQ(image.resize(width, height), nullptr);
        copyBgrx(pixels, width, height, 0, 0, image);
    }
};

// A report of 60 sentences, wrapped into well over 60 lines; the last one ends it.
std::string longReport() {
    std::string text;
    for (int i = 1; i <= 60; ++i) text += "Line " + std::to_string(i) + " of a long report that needs many lines. ";
    return text + "The end.";
}

TEST_P(MessageScroll, ALongMessageScrollsToItsLastLineWithTheWheelAndTheBar) {
    const double scale = GetParam();
    const std::string text = longReport();
    for (const char* tag : {"ui:win-message", "ui:win-error-message"}) {
        SCOPED_TRACE(tag);
        for (const char* way : {"wheel", "bar", "keys"}) {
            SCOPED_TRACE(way);
            const bool byWheel = std::strcmp(way, "wheel") == 0;
            // As the preset manager asks for its messages (no wrap asked for).
            CWindowRenderer* renderer = openWindow(tag, {{tag, "title-message", text.c_str()}, {tag, "is-text-wrapped", "false"}});
            ASSERT_NE(renderer, nullptr);
            auto* message = dynamic_cast<CTextView*>(renderer->parent->findObject(CString(".message")));
            ASSERT_NE(message, nullptr);
            auto* holder = dynamic_cast<CView*>(message->findObject(CString(".scroller-v")));
            auto* bar = dynamic_cast<CView*>(message->findObject(CString(".scroller-v.bar")));
            ASSERT_NE(holder, nullptr);
            ASSERT_NE(bar, nullptr);
            EXPECT_NEAR(message->area->clipRect.height, 300.0 * scale, 1.0) << "the window stops growing";
            const double ratio = message->getAttrDouble("ratio-y");
            ASSERT_LT(ratio, 0.5);
            EXPECT_FALSE(holder->getAttrBool("is-hidden")) << "no scroll bar";
            EXPECT_EQ(message->getAttrDouble("offset-y"), 0.0);
            EXPECT_FALSE(lastLineShown(message));

            // The bar stands inside the text view's right edge, and no line reaches it.
            const CLayoutRect b = bar->area->clipRect;
            const CLayoutRect m = message->area->clipRect;
            ASSERT_GT(b.width, 4.0);
            EXPECT_GE(b.x, m.x + m.width - 0.5) << "the bar covers the text's column";
            EXPECT_LE(b.x + b.width, m.x + m.width + message->area->value(kVarScrollerWidth) + 0.5);
            EXPECT_GE(b.height, m.height - 1.0);
            for (const auto& paragraph : message->wrapper->paragraphs) {
                for (const auto& line : paragraph->lines) {
                    EXPECT_LE(message->area->totalRect.x + line->x + line->width, b.x) << "a line runs under the bar";
                }
            }

            if (byWheel) {
                // Wheel steps down over the text until it moves no further.
                const double x = m.x + m.width / 3, y = m.y + m.height / 2;
                pointerAt(renderer, platform::kMsgMouseMove, 0, x, y);
                double before = -1.0;
                for (int i = 0; i < 200 && message->getAttrDouble("offset-y") > before; ++i) {
                    before = message->getAttrDouble("offset-y");
                    pointerAt(renderer, platform::kMsgMouseWheel, static_cast<uint64_t>(static_cast<uint16_t>(-120)) << 16, x, y);
                    frames(1);
                }
            } else if (std::strcmp(way, "keys") == 0) {
                // A click on the text gives it the keys; End goes to the last line, and typing
                // changes nothing.
                const double x = m.x + m.width / 3, y = m.y + m.height / 2;
                pointerAt(renderer, platform::kMsgMouseMove, 0, x, y);
                pointerAt(renderer, platform::kMsgLButtonDown, platform::kFlagButtonL, x, y);
                pointerAt(renderer, platform::kMsgLButtonUp, 0, x, y);
                frames(2);
                for (const uint64_t key : {uint64_t{'X'}, uint64_t{platform::kVkEnd}}) {
                    platform::headless::inject(renderer->window, platform::kMsgKeyDown, key, 1);
                    platform::headless::inject(renderer->window, platform::kMsgKeyUp, key,
                                               1 | platform::kKeyFlagWasDown | platform::kKeyFlagReleased);
                    platform::pump();
                    frames(1);
                }
            } else {
                // The thumb (the bar's top part, ratio of its length) dragged to the bar's bottom.
                const double x = b.x + b.width / 2, y = b.y + b.height * ratio / 2;
                pointerAt(renderer, platform::kMsgMouseMove, 0, x, y);
                pointerAt(renderer, platform::kMsgLButtonDown, platform::kFlagButtonL, x, y);
                for (double dy = 0; dy <= b.height; dy += 8.0) {
                    pointerAt(renderer, platform::kMsgMouseMove, platform::kFlagButtonL, x, y + dy);
                    frames(1);
                }
                pointerAt(renderer, platform::kMsgLButtonUp, 0, x, y + b.height);
            }
            frames(4);
            EXPECT_NEAR(message->getAttrDouble("offset-y"), 1.0 - ratio, 1e-3);
            EXPECT_TRUE(lastLineShown(message)) << "the last line is out of sight";
            EXPECT_EQ(narrowText(message->getAttrString("title")), text) << "the text changed";

            if (byWheel && scale >= 1.0) {
                CLinearBitmap image;
                windowImage(renderer, image);
                const std::string name = std::string("window-") + (std::strcmp(tag, "ui:win-message") == 0 ? "message" : "error-message") +
                                         "-long-end-" + (scale == 1.0 ? "1.0" : "1.25");
                expectGolden(image, name, 3);
            }
            ASSERT_EQ(renderer->parent->runEvent(CString("close-window")), nullptr);
            frames(3);
        }
    }
}

// A message holding a path longer than a line: the path breaks where the line ends, so that every
// line lies inside the text column and the lines together show the whole text, in the order of
// the text (the path ran past the window's edge and lost its middle).
TEST_P(MessageScroll, APathLongerThanALineBreaksAndShowsWhole) {
    const std::string path = "/home/someone/.local/share/Tavrelo/Audio Plug-Ins/Corvantis/Presets/"
                             "Mixing/Drum-and-percussion-bus-settings-for-a-live-recording.qlp";
    const std::string text = "The file " + path + " could not be read.";
    for (const char* tag : {"ui:win-message", "ui:win-error-message"}) {
        SCOPED_TRACE(tag);
        CWindowRenderer* renderer = openWindow(tag, {{tag, "title-message", text.c_str()}, {tag, "is-text-wrapped", "false"}});
        ASSERT_NE(renderer, nullptr);
        auto* message = dynamic_cast<CTextView*>(renderer->parent->findObject(CString(".message")));
        ASSERT_NE(message, nullptr);
        CTextWrapper& w = *message->wrapper;
        ASSERT_EQ(w.paragraphCount(), 1);
        const double column = message->area->totalRect.width - w.borderLeft - w.borderRight;
        const CTextParagraph& p = w.getParagraph(0);
        ASSERT_GE(p.lines.size(), 3u) << "the path takes more than one line";
        std::string shown;
        for (const auto& line : p.lines) {
            EXPECT_LE(line->x + line->width, w.borderLeft + column + 1.0) << "a line runs past the text column";
            EXPECT_GE(line->x, w.borderLeft - 0.5);
            for (const CTextRun& run : line->runs) {
                if (run.isChar) shown += static_cast<char>(narrowText(p.text).at(static_cast<size_t>(run.charIndex)));
            }
        }
        std::string compact = text;
        std::erase(compact, ' ');
        std::erase(shown, ' ');
        EXPECT_EQ(shown, compact) << "the lines show the whole text";
        ASSERT_EQ(renderer->parent->runEvent(CString("close-window")), nullptr);
        frames(3);
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, MessageScroll, ::testing::Values(0.8, 1.0, 1.25), scaleName);

}  // namespace
}  // namespace messagescrolltest
}  // namespace qel::test
