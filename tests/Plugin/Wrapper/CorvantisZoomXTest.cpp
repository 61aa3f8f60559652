// The equaliser display's frequency zoom bar end to end on an X server: Corvantis.so in
// tools/vsthost's editor window, its end handle dragged with XTest. The zoom narrows the
// visible range at once, and a newly opened editor of the same instance shows the same zoom,
// which the instance keeps in its zoom parameters. Skips without a display.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/Support/TempAppDataFolders.h"
#include "tools/vsthost/EditorHost.h"
#include "tools/vsthost/HostedPlugin.h"

namespace {

using vsthost::EditorHost;
using vsthost::HostedPlugin;
using vsthost::RgbImage;

// Window pixels at UI scale 1: the row through the middle of the frequency bar, a point near
// the start of its thumb (the thumb starts there at every zoom that keeps the start), the end
// handle of the full-length thumb, and a point that a thumb of half the length leaves free.
constexpr int32_t kBarY = 337;
constexpr int32_t kThumbStartX = 470;
constexpr int32_t kEndHandleX = 794;
constexpr int32_t kRightPartX = 720;

class CorvantisZoomXTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!vsthost::displayAvailable()) GTEST_SKIP() << "no X display";
        std::string error;
        plugin = HostedPlugin::load(QEL_MODULE_PATH, vsthost::HostConfig(), error);
        ASSERT_NE(plugin, nullptr) << error;
        ASSERT_TRUE(plugin->configure(44100.0, 512, false, error)) << error;
        openEditor();
    }
    void TearDown() override {
        editor.reset();
        plugin.reset();
    }
    void openEditor() {
        std::string error;
        editor = EditorHost::open(*plugin, error);
        ASSERT_NE(editor, nullptr) << error;
        ASSERT_GE(editor->waitForFirstFrame(10.0), 0.0) << "no frame drawn";
        editor->pumpFor(0.3);
    }
    // The pixel at (x, kBarY) differs from the thumb's near its start: the track shows there.
    bool isTrack(int32_t x) {
        RgbImage image;
        std::string error;
        EXPECT_TRUE(editor->capture(image, error)) << error;
        auto at = [&](int32_t px) {
            const size_t i = (static_cast<size_t>(kBarY) * static_cast<size_t>(image.width) + static_cast<size_t>(px)) * 3;
            return std::string(reinterpret_cast<const char*>(&image.rgb[i]), 3);
        };
        return !image.rgb.empty() && at(x) != at(kThumbStartX);
    }

    qel::test::TempAppDataFolders appData;
    std::unique_ptr<HostedPlugin> plugin;
    std::unique_ptr<EditorHost> editor;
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
