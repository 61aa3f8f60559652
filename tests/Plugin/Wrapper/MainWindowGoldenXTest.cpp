// The main window as a user first sees it, end to end on an X server (the test command starts
// Xvfb): each case stores a UI scale and a colour scheme in fresh application-data folders, as
// the settings window would, then runs the command-line host (a process of its own, so that the
// module starts and reads both) to open Corvantis.so's editor in its window and capture it
// (XGetImage). The capture is compared with the case's golden image; no audio is processed and
// the pointer rests outside the window. Regenerate every image of this suite with
//   QEL_UPDATE_GOLDEN=1 build/dev/tests/test_wrapper --gtest_filter='MainWindowGoldenX*'
// Tests skip without a display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Sources/Core/CApplicationData.h"
#include "Sources/Core/CCompressedChunk.h"
#include "Sources/Core/CMemoryWriteBuffer.h"
#include "tests/Skin/GoldenImage.h"
#include "tests/Support/TempAppDataFolders.h"
#include "tests/Support/TestPaths.h"
#include "tools/vsthost/EditorHost.h"
// Last: it brings Xlib, whose macros (None, Status, ...) would rename the names above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

struct MainWindowCase {
    const char* scale;   // the stored "ui-scale" text
    const char* scheme;  // the stored "ui-color-scheme" name
    const char* golden;
};

constexpr MainWindowCase kCases[] = {
    {"0.8000", "Military", "main-window-military-0.8"},
    {"1.0000", "Military", "main-window-military-1.0"},
    {"1.2500", "Military", "main-window-military-1.25"},
    {"1.0000", "Default", "main-window-default-1.0"},
    {"1.0000", "Red", "main-window-red-1.0"},
    {"1.0000", "Blue", "main-window-blue-1.0"},
    {"1.0000", "Green", "main-window-green-1.0"},
};

void storeText(const char* item, const char* text) {
    qel::CMemoryWriteBuffer writer;
    ASSERT_EQ(writer.writeString(qel::CString(text)), nullptr);
    qel::CByteBuffer bytes;
    writer.getData(bytes, true);
    ASSERT_TRUE(qel::g_localData.writeValue(qel::CString(item), bytes, nullptr, qel::chunkId("dstr")));
}

// Puts the pointer in the screen's bottom-right corner, away from where the host's window opens
// (the top-left corner), so that no view shows a hover state.
void parkPointer() {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const int screen = DefaultScreen(display);
    XTestFakeMotionEvent(display, screen, DisplayWidth(display, screen) - 1, DisplayHeight(display, screen) - 1,
                         CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
}

class MainWindowGoldenXTest : public ::testing::TestWithParam<MainWindowCase> {};

TEST_P(MainWindowGoldenXTest, MatchesItsGoldenImage) {
#ifndef QEL_HAS_VSTHOST
    GTEST_SKIP() << "the command-line host is not built";
#else
    if (!vsthost::displayAvailable()) GTEST_SKIP() << "no X display";
    const MainWindowCase& c = GetParam();
    qel::test::TempAppDataFolders appData;
    storeText("ui-scale", c.scale);
    storeText("ui-color-scheme", c.scheme);
    parkPointer();
    const std::string png = appData.path() + "/main-window.png";
    const std::string command = std::string("'") + ::qel::test::vsthostPath() + "' editor '" +
                                ::qel::test::modulePath() +
                                "' --screenshot '" + png + "' --after 1.5 > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    ASSERT_TRUE(qel::test::readPng(png, pixels, width, height));
    qel::CLinearBitmap bmp;
    ASSERT_EQ(bmp.resize(width, height), nullptr);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int k = 0; k < 3; ++k) bmp.pixel(x, y)[k] = pixels[(static_cast<size_t>(y) * width + x) * 4 + k];
    qel::test::expectGolden(bmp, c.golden, 3);
#endif
}

INSTANTIATE_TEST_SUITE_P(MainWindowGoldenX, MainWindowGoldenXTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<MainWindowCase>& info) {
                             std::string name = info.param.golden + sizeof "main-window-" - 1;
                             for (char& ch : name)
                                 if (ch == '-' || ch == '.') ch = '_';
                             return name;
                         });

}  // namespace
