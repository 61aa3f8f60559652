// Test support: Corvantis.so loaded by tools/vsthost's host classes, its editor open in a
// window on the test command's X server with its first frame drawn. Tests skip without a
// display.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "tests/Support/TempAppDataFolders.h"
#include "tests/Support/TestPaths.h"
#include "tools/vsthost/EditorHost.h"
#include "tools/vsthost/HostedPlugin.h"

namespace qel::test {

// Pumps the editor frame by frame until `shown()` holds or `cap` seconds pass, and says whether
// it holds. Input through the X server reaches the editor after a delay that a loaded machine
// stretches without bound (a sanitizer build on two processors beside other tests takes tens of
// seconds), so a test waits for the effect it checks rather than a fixed time; the cap only ends
// a wait for an effect that never comes.
template <typename Shown>
bool pumpUntil(vsthost::EditorHost& editor, Shown shown, double cap = 60.0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(cap);
    while (!shown()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        editor.pumpFor(0.02);
    }
    return true;
}

// Pumps the editor until `picture()` has come out the same `frames` times in a row (an
// animation or a redraw after input has ended) and returns it; the last one after pumpUntil's
// cap, with a failure recorded.
template <typename Picture>
auto pumpUntilSteady(vsthost::EditorHost& editor, Picture picture, int32_t frames = 5) {
    auto last = picture();
    int32_t same = 0;
    EXPECT_TRUE(pumpUntil(editor, [&] {
        auto now = picture();
        same = now == last ? same + 1 : 0;
        last = std::move(now);
        return same >= frames;
    })) << "the picture did not come to rest";
    return last;
}

// Pumps the editor until `picture()` differs from `before` and has come out the same `frames`
// times in a row (the effect of input drawn, not a look on the pointer's way to it); whether it
// did, with the last picture in `after`.
template <typename Picture, typename Value>
bool pumpUntilChanged(vsthost::EditorHost& editor, Picture picture, const Value& before, Value& after,
                      int32_t frames = 3) {
    after = picture();
    int32_t same = 0;
    return pumpUntil(editor, [&] {
        Value now = picture();
        same = now == after ? same + 1 : 0;
        after = std::move(now);
        return after != before && same >= frames;
    });
}

// Whether the host has seen an edit gesture end after its first `before` edit calls and no
// gesture is open: the editor has taken a drag's release.
inline bool gestureEnded(const vsthost::HostedPlugin& plugin, size_t before) {
    const auto calls = plugin.editCalls();
    int32_t open = 0;
    bool ended = false;
    for (size_t k = 0; k < calls.size(); ++k) {
        if (calls[k].opcode == vst::HostOpcode::BeginEdit) ++open;
        if (calls[k].opcode == vst::HostOpcode::EndEdit) {
            --open;
            ended = ended || k >= before;
        }
    }
    return ended && open == 0;
}

class ModuleEditorXTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!vsthost::displayAvailable()) GTEST_SKIP() << "no X display";
        std::string error;
        plugin = vsthost::HostedPlugin::load(::qel::test::modulePath(), vsthost::HostConfig(), error);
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
    template <typename Shown>
    bool pumpUntil(Shown shown, double cap = 60.0) {
        return qel::test::pumpUntil(*editor, shown, cap);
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
