// The open editor with no audio and no input: once its first frames are drawn, the host's idle
// calls invalidate nothing and paint nothing: every tick of the meters', spectrum's and
// surface's timers finds nothing new to draw.
#include <gtest/gtest.h>

#include "Platform/Headless/HeadlessScreen.h"
#include "tests/Plugin/Wrapper/ModuleEditorFixture.h"

namespace qel::test {
namespace editoridlerepainttest {
namespace {

class EditorIdleRepaintTest : public ModuleEditorTest {
protected:
    // Idle frames after settling: the screen's invalidations, paints and blits over them.
    void expectQuietFrames(int settle, int quiet) {
        frames(settle);
        platform::headless::clearCallLog();
        frames(quiet);
        EXPECT_EQ(platform::headless::countLogLines("invalidateRect "), 0u);
        EXPECT_EQ(platform::headless::countLogLines("beginPaint "), 0u);
        EXPECT_EQ(platform::headless::countLogLines("blit "), 0u);
    }
};

TEST_F(EditorIdleRepaintTest, IdleFramesRepaintNothingOnceSettled) {
    // Two seconds of frames: every timer of the main window ticks many times.
    expectQuietFrames(30, 60);
}

TEST_F(EditorIdleRepaintTest, IdleFramesRepaintNothingAfterTheEditorReopens) {
    reopenEditor();
    expectQuietFrames(30, 60);
}

TEST_F(EditorIdleRepaintTest, AChangedParameterRepaintsThenTheEditorFallsQuietAgain) {
    expectQuietFrames(30, 10);
    // The host moves the output gain: the frames after it redraw, and then stop.
    platform::headless::clearCallLog();
    instance->setParameter(0, instance->getParameter(0) < 0.5f ? 0.9f : 0.1f);
    frames(5);
    EXPECT_GT(platform::headless::countLogLines("blit "), 0u);
    expectQuietFrames(30, 60);
}

}  // namespace
}  // namespace editoridlerepainttest
}  // namespace qel::test
