// Test support for the native window backends (X11, Win32): windows of our layer whose procedure
// records every message it gets, a pump that waits frame by frame for a condition, and a test
// pattern to blit. A suite derives from the fixture and adds its "host", the window that an
// editor is made inside.
#pragma once

#include <gtest/gtest.h>

#include "Platform/NativeWindow.h"
#include "Platform/Platform.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qel::test {

// One message as the procedure got it; key messages also carry the characters they make.
struct Got {
    platform::WindowHandle window;
    uint32_t msg;
    uint64_t wparam;
    int64_t lparam;
    int characters = 0;
    std::u16string text;
};

class NativeWindowFixture : public ::testing::Test {
protected:
    // The native backend, or the test skipped when there is no display to make windows on.
    void SetUp() override
    {
        if (!platform::displayAvailable())
            GTEST_SKIP() << "No display: DISPLAY is unset or its X server does not answer";
        ASSERT_EQ(platform::selectWindowBackend(platform::WindowBackend::Native), 0);
        m_errorsBefore = platform::windowServerCounters().errors;
    }

    // Every window made here goes, then the host's own; the server reported no error meanwhile,
    // and with no window left the backend can be switched again.
    void TearDown() override
    {
        for (platform::WindowHandle w : m_windows)
            platform::destroyWindow(w);
        platform::pumpWindows();
        closeHost();
        if (platform::windowBackend() == platform::WindowBackend::Native) {
            EXPECT_EQ(platform::windowServerCounters().errors, m_errorsBefore);
            EXPECT_EQ(platform::selectWindowBackend(platform::WindowBackend::Headless), 0);
        }
        platform::selectWindowBackend(platform::WindowBackend::Headless);
    }

    // Destroys what the suite made outside our layer for its host.
    virtual void closeHost() {}
    // Brings the suite's own view of the server up to date before each pump.
    virtual void syncHost() {}

    platform::WindowHandle make(platform::WindowKind kind, const platform::Rect& bounds, uint64_t parent)
    {
        platform::WindowCreate create;
        create.kind = kind;
        create.parent = parent;
        create.bounds = bounds;
        create.proc = [this](platform::WindowHandle w, uint32_t msg, uint64_t wp, int64_t lp) -> intptr_t {
            Got got{w, msg, wp, lp, 0, {}};
            if (msg == platform::kMsgPaint)
                m_paint(w);
            if (msg == platform::kMsgKeyDown || msg == platform::kMsgKeyUp) {
                char16_t buffer[8];
                got.characters = platform::keyCharacters(buffer, 8);
                if (got.characters > 0)
                    got.text.assign(buffer, static_cast<size_t>(got.characters));
            }
            m_got.push_back(got);
            return m_answer;
        };
        platform::WindowHandle window = 0;
        EXPECT_EQ(platform::createWindow(create, window), 0);
        m_windows.push_back(window);
        return window;
    }

    // Pumps until `done` holds, frame by frame, for at most five seconds.
    bool pumpUntil(const std::function<bool()>& done)
    {
        const uint64_t start = platform::monotonicMs();
        while (!done()) {
            if (platform::monotonicMs() - start > 5000)
                return false;
            syncHost();
            platform::pumpWindows();
            platform::sleepMs(2);
        }
        return true;
    }

    // The first, the last and the number of messages `msg` (to `window`) got so far.
    const Got* find(uint32_t msg) const
    {
        for (const Got& g : m_got)
            if (g.msg == msg)
                return &g;
        return nullptr;
    }
    const Got* last(uint32_t msg, platform::WindowHandle window) const
    {
        for (auto it = m_got.rbegin(); it != m_got.rend(); ++it)
            if (it->msg == msg && it->window == window)
                return &*it;
        return nullptr;
    }
    int count(uint32_t msg, platform::WindowHandle window) const
    {
        int n = 0;
        for (const Got& g : m_got)
            n += g.msg == msg && g.window == window ? 1 : 0;
        return n;
    }

    std::vector<platform::WindowHandle> m_windows;
    std::vector<Got> m_got;
    intptr_t m_answer = 0;  // what the procedure answers (key messages: 1 taken, 0 not)
    uint64_t m_errorsBefore = 0;
    // Paints nothing, but validates (a region left pending is painted again at every pump).
    std::function<void(platform::WindowHandle)> m_paint = [](platform::WindowHandle w) {
        platform::PaintContext paint = platform::beginPaint(w);
        platform::endPaint(paint);
    };
};

// A BGRX pattern whose every pixel differs from its neighbours.
inline std::vector<uint32_t> testPattern(int width, int height)
{
    std::vector<uint32_t> image(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                (static_cast<uint32_t>(x * 7 + y) & 0xFF) << 16 | (static_cast<uint32_t>(y * 3) & 0xFF) << 8 |
                (static_cast<uint32_t>(x ^ y) & 0xFF);
    return image;
}

}  // namespace qel::test
