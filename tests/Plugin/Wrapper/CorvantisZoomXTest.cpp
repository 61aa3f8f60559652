// The equaliser display's frequency zoom bar end to end on an X server: Corvantis.so in
// tools/vsthost's editor window, its end handle dragged with XTest. The zoom narrows the
// visible range at once, and a newly opened editor of the same instance shows the same zoom,
// which the instance keeps in its zoom parameters. Skips without a display.
#include <gtest/gtest.h>

#include "tests/Plugin/Wrapper/ModuleEditorXFixture.h"

namespace {

using vsthost::RgbImage;

// Window pixels at UI scale 1: the row through the middle of the frequency bar, a point near
// the start of its thumb (the thumb starts there at every zoom that keeps the start), the end
// handle of the full-length thumb, and a point that a thumb of half the length leaves free.
constexpr int32_t kBarY = 501;
constexpr int32_t kThumbStartX = 50;
constexpr int32_t kEndHandleX = 668;
constexpr int32_t kRightPartX = 528;

class CorvantisZoomXTest : public qel::test::ModuleEditorXTest {
protected:
    // The pixel at (x, kBarY) differs from the thumb's near its start: the track shows there.
    bool isTrack(int32_t x) {
        const RgbImage image = capture();
        return !image.rgb.empty() && pixel(image, x, kBarY) != pixel(image, kThumbStartX, kBarY);
    }
};

TEST_F(CorvantisZoomXTest, DraggedZoomNarrowsTheBarAndStaysForTheNextEditor) {
    ASSERT_FALSE(isTrack(kRightPartX)) << "the thumb starts at full length";
    ASSERT_TRUE(editor->drag(kEndHandleX, kBarY, -180, 0, 12, 0.02));
    editor->pumpFor(0.3);
    EXPECT_TRUE(isTrack(kRightPartX)) << "the end handle moved left";
    editor.reset();
    openEditor();
    EXPECT_TRUE(isTrack(kRightPartX)) << "the instance kept the zoom for the next editor";
}

}  // namespace
