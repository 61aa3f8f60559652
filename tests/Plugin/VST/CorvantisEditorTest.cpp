// Corvantis.so's editor through the command-line host, as a Linux host opens it: its
// rectangle, a host without a display or with a window id that names no window, where the
// editor stays closed with one line of explanation while the audio goes on, and the UI scale
// the host starts the module with.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "Plugin/VST/VstAbi.h"
#include "tests/Plugin/VST/CorvantisModuleTest.h"
#include "tests/Support/CommandLines.h"
#include "tests/Support/ScopedEnv.h"
#include "tests/Support/StderrCapture.h"
#include "tests/Support/TestPaths.h"
#include "tools/vsthost/EditorHost.h"
#include "tools/vsthost/HostedPlugin.h"
#include "tools/vsthost/PngFile.h"

// Last: Xlib defines macros (None, Bool, Status) that other headers may use as names.
#include <X11/Xlib.h>

namespace {

using qel::test::Buffers;
using qel::test::fillSignal;
using qel::test::StderrCapture;
using vsthost::HostedPlugin;

class CorvantisEditorTest : public qel::test::CorvantisModuleTest {
protected:
    // Processes `blocks` blocks of the test signal; true when every output sample is finite
    // and the last block is not silent.
    static bool processes(HostedPlugin& plugin, int blocks) {
        Buffers<float> in(plugin.inputs(), 512);
        Buffers<float> out(plugin.outputs(), 512);
        double energy = 0.0;
        for (int b = 0; b < blocks; ++b) {
            fillSignal(in, int64_t{b} * 512, 44100.0);
            plugin.process(in.pointers.data(), out.pointers.data(), 512);
            energy = 0.0;
            for (const auto& channel : out.data) {
                for (float v : channel) {
                    if (!std::isfinite(v)) return false;
                    energy += double{v} * v;
                }
            }
        }
        return energy > 0.0;
    }
};

// The first test of the suite: the module has chosen no window backend yet.
TEST_F(CorvantisEditorTest, WithoutADisplayTheEditorStaysClosedAndTheAudioGoesOn) {
    auto plugin = running();
    ASSERT_NE(plugin, nullptr);
    ASSERT_TRUE(processes(*plugin, 20));

    // The rectangle needs no display: the stored main-window size at the UI scale (1.0 here).
    vst::ERect* rect = nullptr;
    ASSERT_EQ(plugin->dispatch(vst::Opcode::EditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->top, 0);
    EXPECT_EQ(rect->left, 0);
    EXPECT_EQ(rect->right, 844);
    EXPECT_EQ(rect->bottom, 610);

    struct Case {
        const char* display;
        const char* line;
    };
    const Case cases[] = {
        {nullptr, "Corvantis: the editor cannot open: no X display is set (DISPLAY); the audio "
                  "goes on without it."},
        {":1999", "Corvantis: the editor cannot open: the X display ':1999' does not answer; the "
                  "audio goes on without it."},
    };
    for (const Case& c : cases) {
        qel::test::ScopedEnv display("DISPLAY", c.display);
        StderrCapture capture(m_root / "stderr.txt");
        EXPECT_EQ(plugin->dispatch(vst::Opcode::EditOpen, 0, 0, reinterpret_cast<void*>(0x2a00001)), 0);
        plugin->dispatch(vst::Opcode::EditIdle);
        plugin->dispatch(vst::Opcode::EditClose);
        const std::string text = capture.text();
        EXPECT_NE(text.find(c.line), std::string::npos) << text;
        ASSERT_TRUE(processes(*plugin, 20));
    }
}

// A host window id that names no window: the editor stays closed, one line says why, and the
// audio goes on. The id is one the test's own connection has reserved and never used, so no
// client owns a window of that id. Needs an X display.
TEST_F(CorvantisEditorTest, AHostWindowIdThatNamesNoWindowGetsOneLine) {
    if (!vsthost::displayAvailable()) GTEST_SKIP() << "no X display";
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const XID unused = XAllocID(display);
    auto plugin = running();
    ASSERT_NE(plugin, nullptr);
    StderrCapture capture(m_root / "stderr.txt");
    EXPECT_EQ(plugin->dispatch(vst::Opcode::EditOpen, 0, 0, reinterpret_cast<void*>(unused)), 0);
    plugin->dispatch(vst::Opcode::EditIdle);
    plugin->dispatch(vst::Opcode::EditClose);
    char line[160];
    std::snprintf(line, sizeof line,
                  "Corvantis: the editor cannot open: the host's window 0x%lx is no window; the audio "
                  "goes on without it.\n",
                  static_cast<unsigned long>(unused));
    EXPECT_EQ(capture.text(), line);
    EXPECT_TRUE(processes(*plugin, 20));
    XCloseDisplay(display);
}

// `vsthost editor --scale` starts the module with that UI scale: the editor's rectangle and
// window are the stored size times the scale (844 x 610 at 1.25 gives 1055 x 763, 762.5
// rounded up). Needs an X display.
TEST_F(CorvantisEditorTest, HostScaleSetsTheEditorSize) {
    if (!vsthost::displayAvailable()) GTEST_SKIP() << "no X display";
    const std::string png = (m_root / "scaled.png").string();
    std::filesystem::create_directories(m_root);
    const std::vector<std::string> lines = qel::test::commandLines(
        std::string(::qel::test::vsthostPath()) + " editor '" + ::qel::test::modulePath() +
        "' --scale 1.25 --screenshot '" +
        png + "' --after 0.3 2>&1; echo exit=$?");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "exit=0");
    EXPECT_EQ(lines.front(), "editor of 'Corvantis': 1055 x 763");
    vsthost::RgbImage image;
    std::string error;
    ASSERT_TRUE(vsthost::readPng(png, image, error)) << error;
    EXPECT_EQ(image.width, 1055);
    EXPECT_EQ(image.height, 763);
}

}  // namespace
