// A band point dragged on the equaliser surface end to end on an X server (the test command
// starts Xvfb): Corvantis.so in tools/vsthost's editor window, the left button pressed, moved
// and held with XTest. While the button is still down the point is drawn under the pointer,
// where the release leaves it, and no longer where the drag began. Tests skip without a display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/Plugin/Wrapper/SurfacePixels.h"
#include "tools/vsthost/PngFile.h"

// Last: it brings Xlib, whose macros (None, Status, ...) would rename the names above.
#include "tests/Plugin/Wrapper/TopLevelWindowsX.h"

namespace bandpointdragxtest {
namespace {

using qel::test::pixelOfDb;
using qel::test::pixelOfHz;

class BandPointDragXTest : public qel::test::ModuleEditorWindowsXTest {
protected:
    void moveTo(int32_t x, int32_t y) {
        movePointer(x, y);
        editor->pumpFor(0.03);
    }
    void button(bool down) {
        XTestFakeButtonEvent(display, 1, down ? True : False, 0);
        XSync(display, False);
        editor->pumpFor(0.05);
    }
    // The pixels of the 11 x 11 square around the window point, from an image.
    static std::vector<uint8_t> square(const vsthost::RgbImage& image, int32_t cx, int32_t cy) {
        std::vector<uint8_t> pixels;
        for (int32_t y = cy - 5; y <= cy + 5; ++y) {
            for (int32_t x = cx - 5; x <= cx + 5; ++x) {
                const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)) * 3;
                if (at + 2 < image.rgb.size()) pixels.insert(pixels.end(), &image.rgb[at], &image.rgb[at] + 3);
            }
        }
        return pixels;
    }
    // The picture once it has come to rest.
    vsthost::RgbImage steadyPicture() {
        qel::test::pumpUntilSteady(*editor, [&] { return capture().rgb; });
        return capture();
    }
    void save(const vsthost::RgbImage& image, const char* name) {
        const char* folder = std::getenv("QEL_SAVE_PICTURES");
        if (folder == nullptr) return;
        std::string error;
        EXPECT_TRUE(vsthost::writePng(std::string(folder) + "/" + name + ".png", image, error)) << error;
    }
};

// Band 5 lies at 1 kHz and 0 dB, switched off. Pressed there and moved to 2 kHz and +6 dB, the
// button still down: once the picture rests the point is drawn there, as after the release,
// and the spot where the drag began shows what it shows after the release.
TEST_F(BandPointDragXTest, TheDraggedPointFollowsThePointerBeforeTheRelease) {
    const int32_t startX = pixelOfHz(1000.0);
    const int32_t startY = pixelOfDb(0.0);
    const int32_t endX = pixelOfHz(2000.0);
    const int32_t endY = pixelOfDb(6.0);

    moveTo(startX, startY);
    button(true);
    for (int32_t k = 1; k <= 12; ++k) moveTo(startX + (endX - startX) * k / 12, startY + (endY - startY) * k / 12);
    editor->pumpFor(0.5);
    const vsthost::RgbImage held = steadyPicture();
    save(held, "band-point-drag-held");

    button(false);
    editor->pumpFor(0.5);
    const vsthost::RgbImage released = steadyPicture();
    save(released, "band-point-drag-released");

    EXPECT_EQ(square(held, startX, startY), square(released, startX, startY))
        << "while the button is down the point is still drawn where the drag began";
    EXPECT_EQ(square(held, endX, endY), square(released, endX, endY))
        << "while the button is down the point is not drawn under the pointer";
}

}  // namespace
}  // namespace bandpointdragxtest
