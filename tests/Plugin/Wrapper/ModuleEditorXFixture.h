// Test support: Corvantis.so loaded by tools/vsthost's host classes, its editor open in a
// window on the test command's X server with its first frame drawn. Tests skip without a
// display.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/Support/TempAppDataFolders.h"
#include "tools/vsthost/EditorHost.h"
#include "tools/vsthost/HostedPlugin.h"

namespace qel::test {

class ModuleEditorXTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!vsthost::displayAvailable()) GTEST_SKIP() << "no X display";
        std::string error;
        plugin = vsthost::HostedPlugin::load(QEL_MODULE_PATH, vsthost::HostConfig(), error);
        ASSERT_NE(plugin, nullptr) << error;
        ASSERT_TRUE(plugin->configure(44100.0, 512, false, error)) << error;
        beforeEditorOpens();
        if (HasFatalFailure()) return;
        openEditor();
    }
    // The host's calls on the configured instance before its first editor opens.
    virtual void beforeEditorOpens() {}
    void TearDown() override {
        editor.reset();
        plugin.reset();
    }
    // A new editor of the same instance, given time to settle after its first frame.
    void openEditor() {
        std::string error;
        editor = vsthost::EditorHost::open(*plugin, error);
        ASSERT_NE(editor, nullptr) << error;
        ASSERT_GE(editor->waitForFirstFrame(10.0), 0.0) << "no frame drawn";
        editor->pumpFor(0.3);
    }
    vsthost::RgbImage capture() {
        vsthost::RgbImage image;
        std::string error;
        EXPECT_TRUE(editor->capture(image, error)) << error;
        return image;
    }
    // The colour at window pixel (x, y) as three bytes; empty outside the image.
    static std::string pixel(const vsthost::RgbImage& image, int32_t x, int32_t y) {
        const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)) * 3;
        if (x < 0 || y < 0 || x >= image.width || at + 2 >= image.rgb.size()) return {};
        return std::string(reinterpret_cast<const char*>(&image.rgb[at]), 3);
    }

    TempAppDataFolders appData;
    std::unique_ptr<vsthost::HostedPlugin> plugin;
    std::unique_ptr<vsthost::EditorHost> editor;
};

}  // namespace qel::test
