// Corvantis's editor driven the way real hosts drive it, through the built module: the instance
// created on one thread (one that ends, one that stays idle, or the editor's own) and the
// editor opened and idled on another, while an audio thread plays; a host that calls back into
// the plug-in from inside the plug-in's own callbacks; a host that holds a lock of its own
// around its calls into the plug-in and takes the same lock in the plug-in's callbacks. The
// editor must show the audio, follow host automation, and neither crash nor hang.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "Plugin/VST/VstAbi.h"
#include "tests/Plugin/VST/CorvantisModuleTest.h"
#include "tools/vsthost/EditorHost.h"
#include "tools/vsthost/HostedPlugin.h"
#include "tools/vsthost/PngFile.h"
// Last: it brings the window system's macros.
#include "tests/Support/HostWindow.h"

namespace {

using vsthost::EditorHost;
using vsthost::HostedPlugin;
using vsthost::RgbImage;
using Clock = std::chrono::steady_clock;

constexpr double kRate = 44100.0;
constexpr int32_t kFrames = 512;
// Host parameters: the output gain (its knob in the right column) and the input gain.
constexpr int32_t kOutGain = 3;
// Regions of the editor window at UI scale 1 and its default size (844 x 610): the display's
// plot, where the spectrum shows, and the right column, where the meters and the gain knobs
// stand; the output gain knob's face centre.
struct Region {
    int32_t x, y, width, height;
};
constexpr Region kPlot{51, 66, 592, 398};
constexpr Region kRightColumn{650, 60, 190, 480};
constexpr int32_t kKnobX = 804;
constexpr int32_t kKnobY = 236;
constexpr Region kKnob{kKnobX - 25, kKnobY - 25, 50, 50};

// Pixels inside `r` whose colour differs between the two captures.
int32_t changedPixels(const RgbImage& a, const RgbImage& b, const Region& r) {
    int32_t count = 0;
    for (int32_t y = r.y; y < r.y + r.height && y < a.height && y < b.height; ++y) {
        for (int32_t x = r.x; x < r.x + r.width && x < a.width && x < b.width; ++x) {
            const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(a.width) + static_cast<size_t>(x)) * 3;
            const size_t bt = (static_cast<size_t>(y) * static_cast<size_t>(b.width) + static_cast<size_t>(x)) * 3;
            if (a.rgb[at] != b.rgb[bt] || a.rgb[at + 1] != b.rgb[bt + 1] || a.rgb[at + 2] != b.rgb[bt + 2]) ++count;
        }
    }
    return count;
}

// A sine at -6 dBFS on every input, processed in real time on an audio thread of its own.
class AudioThread {
public:
    // `gateSeconds` above 0: the sine sounds and pauses in turn for that long each.
    explicit AudioThread(HostedPlugin& plugin, double gateSeconds = 0.0)
        : m_plugin(plugin), m_gate(static_cast<int64_t>(gateSeconds * kRate)), m_thread([this] { run(); }) {}
    ~AudioThread() {
        m_stop.store(true);
        m_thread.join();
    }
    AudioThread(const AudioThread&) = delete;
    AudioThread& operator=(const AudioThread&) = delete;
    int64_t blocks() const { return m_blocks.load(); }
    // Sets a parameter on the audio thread before its next block, as hosts play automation.
    void automate(int32_t index, float value) {
        m_value.store(value);
        m_index.store(index);
    }

private:
    void run() {
        const double amplitude = std::pow(10.0, -6.0 / 20.0);
        std::vector<std::vector<float>> in(static_cast<size_t>(m_plugin.inputs()), std::vector<float>(kFrames));
        std::vector<std::vector<float>> out(static_cast<size_t>(m_plugin.outputs()), std::vector<float>(kFrames));
        std::vector<float*> inP, outP;
        for (auto& c : in) inP.push_back(c.data());
        for (auto& c : out) outP.push_back(c.data());
        int64_t n = 0;
        const auto start = Clock::now();
        while (!m_stop.load()) {
            for (int32_t i = 0; i < kFrames; ++i, ++n) {
                const bool paused = m_gate > 0 && (n / m_gate) % 2 == 1;
                const auto v = paused ? 0.0f : static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * 1000.0 *
                                                                       static_cast<double>(n) / kRate));
                for (auto& c : in) c[static_cast<size_t>(i)] = v;
            }
            const int32_t index = m_index.exchange(-1);
            if (index >= 0) m_plugin.effect()->setParameter(m_plugin.effect(), index, m_value.load());
            m_plugin.process(inP.data(), outP.data(), kFrames);
            m_blocks.fetch_add(1);
            std::this_thread::sleep_until(start + std::chrono::microseconds(n * 1000000 / static_cast<int64_t>(kRate)));
        }
    }
    HostedPlugin& m_plugin;
    const int64_t m_gate;
    std::atomic<bool> m_stop{false};
    std::atomic<int64_t> m_blocks{0};
    std::atomic<int32_t> m_index{-1};
    std::atomic<float> m_value{0.0f};
    std::thread m_thread;
};

// Fails the whole run (with a line saying what hung) when `seconds` pass before disarm():
// a deadlock between the plug-in and the host would otherwise hold the suite until its limit.
class Watchdog {
public:
    Watchdog(const char* what, double seconds)
        : m_thread([this, what, seconds] {
              std::unique_lock<std::mutex> hold(m_mutex);
              if (!m_done.wait_for(hold, std::chrono::duration<double>(seconds), [this] { return m_disarmed; })) {
                  std::fprintf(stderr, "deadlock: %s did not finish within %g s\n", what, seconds);
                  std::fflush(stderr);
                  std::_Exit(3);
              }
          }) {}
    ~Watchdog() { disarm(); }
    void disarm() {
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            m_disarmed = true;
        }
        m_done.notify_all();
        if (m_thread.joinable()) m_thread.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_disarmed = false;
    std::thread m_thread;
};

class CorvantisHostThreadsTest : public qel::test::CorvantisModuleTest {
protected:
    void SetUp() override {
#if !defined(_WIN32)
        if (!vsthost::displayAvailable()) GTEST_SKIP() << "no X display";
#endif
    }
    // A configured, resumed instance, as a host's loader makes it.
    std::unique_ptr<HostedPlugin> make() {
        auto plugin = load();
        if (plugin == nullptr) return nullptr;
        std::string error;
        EXPECT_TRUE(plugin->configure(kRate, kFrames, false, error)) << error;
        plugin->resume();
        plugin->startProcess();
        return plugin;
    }
    std::unique_ptr<EditorHost> openEditor(HostedPlugin& plugin) {
        std::string error;
        auto editor = EditorHost::open(plugin, error);
        EXPECT_NE(editor, nullptr) << error;
        if (editor != nullptr) {
            EXPECT_GE(editor->waitForFirstFrame(10.0), 0.0) << "no frame drawn";
        }
        return editor;
    }
    static RgbImage capture(EditorHost& editor) {
        RgbImage image;
        std::string error;
        EXPECT_TRUE(editor.capture(image, error)) << error;
        return image;
    }
    // Pumps the editor until `done` holds or `cap` seconds pass; the seconds it took, or -1.
    template <typename Done>
    static double pumpUntil(EditorHost& editor, Done done, double cap) {
        const auto start = Clock::now();
        while (!done()) {
            if (Clock::now() - start > std::chrono::duration<double>(cap)) return -1.0;
            editor.pumpFor(0.02);
        }
        return std::chrono::duration<double>(Clock::now() - start).count();
    }
    // Pumps until two captures `apart` seconds apart are the same in `r`, and returns the last.
    static RgbImage steady(EditorHost& editor, const Region& r, double apart = 0.3) {
        RgbImage last = capture(editor);
        for (int i = 0; i < 100; ++i) {
            editor.pumpFor(apart);
            RgbImage now = capture(editor);
            if (changedPixels(last, now, r) == 0) return now;
            last = std::move(now);
        }
        ADD_FAILURE() << "the editor did not come to rest";
        return last;
    }
};

// Ardour creates the instance on its main thread and shows the editor from its GUI thread; other
// hosts load a session on a worker thread that then ends. Whichever thread made the instance,
// the editor opened on the test's thread shows the audio in its meters and spectrum, and its
// output knob follows the host's automation made on yet another thread.
TEST_F(CorvantisHostThreadsTest, EditorShowsTheAudioAndFollowsAutomationWhateverThreadCreatedTheInstance) {
    enum class Creator { EndedThread, IdleThread, EditorThread };
    const struct {
        const char* name;
        Creator creator;
    } cases[] = {
        {"created on a loader thread that ended", Creator::EndedThread},
        {"created on a thread that stays and never calls again", Creator::IdleThread},
        {"created on the editor's own thread", Creator::EditorThread},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<HostedPlugin> plugin;
        std::mutex idleMutex;
        std::condition_variable idleWake;
        bool idleEnd = false;
        std::thread idle;
        if (c.creator == Creator::EditorThread) {
            plugin = make();
        } else if (c.creator == Creator::EndedThread) {
            std::thread([&] { plugin = make(); }).join();
        } else {
            std::atomic<bool> made{false};
            idle = std::thread([&] {
                plugin = make();
                made.store(true);
                std::unique_lock<std::mutex> hold(idleMutex);
                idleWake.wait(hold, [&] { return idleEnd; });
            });
            while (!made.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_NE(plugin, nullptr);
        {
            auto editor = openEditor(*plugin);
            ASSERT_NE(editor, nullptr);
            const RgbImage silent = steady(*editor, kRightColumn);
            AudioThread audio(*plugin);
            int32_t plot = 0, meters = 0;
            const double shown = pumpUntil(*editor, [&] {
                const RgbImage now = capture(*editor);
                plot = changedPixels(silent, now, kPlot);
                meters = changedPixels(silent, now, kRightColumn);
                return plot > 200 && meters > 50;
            }, 10.0);
            EXPECT_GE(shown, 0.0) << "after 10 s of audio the spectrum changed " << plot
                                  << " pixels, the meters' column " << meters;
            // While the audio plays, the host automates the output gain: on a thread of its own,
            // then on the audio thread before a block.
            for (const bool onAudioThread : {false, true}) {
                SCOPED_TRACE(onAudioThread ? "automation on the audio thread" : "automation on a host thread");
                const RgbImage before = steady(*editor, kKnob);
                const float value = onAudioThread ? 0.2f : 0.9f;
                if (onAudioThread) {
                    audio.automate(kOutGain, value);
                } else {
                    std::thread automation([&] {
                        std::string error;
                        EXPECT_TRUE(plugin->setParameter(kOutGain, value, error)) << error;
                    });
                    automation.join();
                }
                const double followed = pumpUntil(*editor, [&] {
                    return changedPixels(before, capture(*editor), kKnob) > 20;
                }, 5.0);
                EXPECT_GE(followed, 0.0) << "the output knob did not follow the host's automation";
            }
            editor->close();
        }
        plugin.reset();
        if (idle.joinable()) {
            {
                std::lock_guard<std::mutex> hold(idleMutex);
                idleEnd = true;
            }
            idleWake.notify_all();
            idle.join();
        }
    }
}

// A host that answers the plug-in's callbacks by calling into it again, on the same thread, as
// generic host displays do (the parameter's text in the automate callback) and hosts that idle
// their editors from wherever they are: a drag of the output knob makes the automate and edit
// callbacks, a drag of the resize grip the size-window callback; each calls back in with one of
// the re-entries. Nothing crashes, nothing hangs, and the drag's edit reaches the host whole.
TEST_F(CorvantisHostThreadsTest, HostCallbacksMayCallBackIntoThePlugin) {
    auto plugin = make();
    ASSERT_NE(plugin, nullptr);
    HostedPlugin* raw = plugin.get();
    const struct {
        const char* name;
        std::function<void()> call;
    } reentries[] = {
        {"effGetParamDisplay",
         [raw] {
             char text[64] = {};
             raw->dispatch(vst::Opcode::GetParamDisplay, kOutGain, 0, text);
         }},
        {"effGetParamName",
         [raw] {
             char text[64] = {};
             raw->dispatch(vst::Opcode::GetParamName, kOutGain, 0, text);
         }},
        {"effEditIdle", [raw] { raw->dispatch(vst::Opcode::EditIdle); }},
        {"getParameter", [raw] { (void)raw->effect()->getParameter(raw->effect(), kOutGain); }},
        {"setParameter of another parameter",
         [raw] { raw->effect()->setParameter(raw->effect(), 0, raw->effect()->getParameter(raw->effect(), 0)); }},
        {"effGetProgram", [raw] { raw->dispatch(vst::Opcode::GetProgram); }},
        {"effEditGetRect",
         [raw] {
             vst::ERect* rect = nullptr;
             raw->dispatch(vst::Opcode::EditGetRect, 0, 0, &rect);
         }},
    };
    auto editor = openEditor(*plugin);
    ASSERT_NE(editor, nullptr);
    Watchdog watchdog("a drag whose callbacks call back in", 240.0);
    for (const auto& r : reentries) {
        SCOPED_TRACE(r.name);
        std::atomic<int32_t> calledBack{0};
        plugin->setCallbackHook([&](vst::HostOpcode opcode, int32_t, intptr_t, float) {
            if (opcode == vst::HostOpcode::Automate || opcode == vst::HostOpcode::BeginEdit ||
                opcode == vst::HostOpcode::EndEdit || opcode == vst::HostOpcode::SizeWindow ||
                opcode == vst::HostOpcode::UpdateDisplay) {
                calledBack.fetch_add(1);
                r.call();
            }
        });
        const size_t before = plugin->editCalls().size();
        const float value = plugin->parameter(kOutGain).value;
        ASSERT_TRUE(editor->drag(kKnobX, kKnobY, 0, -30, 6, 0.03));
        EXPECT_GE(pumpUntil(*editor, [&] {
            const auto calls = plugin->editCalls();
            return calls.size() > before && calls.back().opcode == vst::HostOpcode::EndEdit;
        }, 30.0), 0.0) << "the drag's gesture did not end";
        EXPECT_GT(calledBack.load(), 0);
        const auto calls = plugin->editCalls();
        ASSERT_GT(calls.size(), before + 2);
        EXPECT_EQ(calls[before].opcode, vst::HostOpcode::BeginEdit);
        EXPECT_EQ(calls.back().opcode, vst::HostOpcode::EndEdit);
        EXPECT_NE(plugin->parameter(kOutGain).value, value) << "the drag's edit was lost";
        // The resize grip, 3 pixels from the right edge and 2 from the bottom, dragged out and back.
        calledBack.store(0);
        int32_t width = 0, height = 0;
        ASSERT_TRUE(editor->childWindowSize(width, height));
        ASSERT_TRUE(editor->drag(width - 9, height - 8, 20, 10, 3, 0.03));
        EXPECT_GE(pumpUntil(*editor, [&] { return calledBack.load() > 0; }, 10.0), 0.0)
            << "the grip's drag made no size-window call";
        plugin->setCallbackHook({});
        editor->pumpFor(0.2);
        // Undone by the parameter: back to the default size for the next round.
        ASSERT_TRUE(editor->childWindowSize(width, height));
        ASSERT_TRUE(editor->drag(width - 9, height - 8, 844 - width, 610 - height, 3, 0.03));
        editor->pumpFor(0.3);
    }
    editor->close();
}

// A host's own lock, held around its calls into the plug-in on one thread and taken in the
// plug-in's edit callbacks on another, as hosts guard their automation and session state: while
// the user drags the output knob on the editor's thread, a host thread holding that lock opens
// and closes another instance's editor, closes a third instance, or automates the very parameter
// the user drags. None of it deadlocks, and the drag's gesture reaches the host.
TEST_F(CorvantisHostThreadsTest, AHostLockHeldAroundCallsInAndTakenInCallbacksNeverDeadlocks) {
    auto plugin = make();
    ASSERT_NE(plugin, nullptr);
    auto other = make();
    ASSERT_NE(other, nullptr);
    std::mutex hostLock;
    // Set by the host thread while it holds its lock around a call into the plug-in.
    std::atomic<bool> hostInside{false};
    const std::thread::id editorThread = std::this_thread::get_id();
    plugin->setCallbackHook([&](vst::HostOpcode opcode, int32_t, intptr_t, float) {
        if (std::this_thread::get_id() != editorThread) return;
        if (opcode == vst::HostOpcode::Automate || opcode == vst::HostOpcode::BeginEdit ||
            opcode == vst::HostOpcode::EndEdit) {
            // The callback meets the host thread inside its call (the window a real host's
            // timing leaves open, held open here): it waits for the host's lock meanwhile.
            const auto until = Clock::now() + std::chrono::milliseconds(300);
            while (!hostInside.load() && Clock::now() < until) std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::lock_guard<std::mutex> hold(hostLock);
        }
    });
    auto editor = openEditor(*plugin);
    ASSERT_NE(editor, nullptr);

    enum class HostCall { OtherEditorOpenClose, CloseAnInstance, AutomateTheDraggedParameter };
    const struct {
        const char* name;
        HostCall call;
    } cases[] = {
        {"another instance's editor opened and closed under the host's lock", HostCall::OtherEditorOpenClose},
        {"an instance closed under the host's lock", HostCall::CloseAnInstance},
        {"the dragged parameter automated under the host's lock", HostCall::AutomateTheDraggedParameter},
    };
    Watchdog watchdog("a drag beside a host thread that holds its own lock", 120.0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> stop{false};
        std::atomic<int32_t> rounds{0};
        std::vector<std::unique_ptr<HostedPlugin>> doomed;
        if (c.call == HostCall::CloseAnInstance) {
            for (int i = 0; i < 3; ++i) doomed.push_back(make());
        }
        std::thread host([&] {
            // A host window of its own right of the editor's on the screen, so that the other
            // editor it holds covers nothing the test's pointer reaches.
            qel::test::HostWindow side(1000, 0, 860, 640);
            size_t next = 0;
            while (!stop.load()) {
                // The host's own work between its calls; the lock is held only around them.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                std::lock_guard<std::mutex> hold(hostLock);
                hostInside.store(true);
                switch (c.call) {
                case HostCall::OtherEditorOpenClose:
                    if (other->dispatch(vst::Opcode::EditOpen, 0, 0, side.handle()) == 1) {
                        for (int i = 0; i < 3; ++i) {
                            other->dispatch(vst::Opcode::EditIdle);
                            side.drain();
                        }
                        other->dispatch(vst::Opcode::EditClose);
                    }
                    break;
                case HostCall::CloseAnInstance:
                    if (next < doomed.size()) doomed[next++].reset();
                    break;
                case HostCall::AutomateTheDraggedParameter:
                    other->effect()->getParameter(other->effect(), kOutGain);
                    plugin->effect()->setParameter(plugin->effect(), kOutGain, 0.3f + 0.001f * static_cast<float>(rounds.load() % 10));
                    break;
                }
                hostInside.store(false);
                rounds.fetch_add(1);
            }
        });
        while (rounds.load() < 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const size_t before = plugin->editCalls().size();
        for (int drag = 0; drag < 3; ++drag) {
            ASSERT_TRUE(editor->drag(kKnobX, kKnobY, 0, drag % 2 == 0 ? -30 : 30, 6, 0.02));
            editor->pumpFor(0.1);
        }
        const double ended = pumpUntil(*editor, [&] {
            const auto calls = plugin->editCalls();
            size_t ends = 0;
            for (size_t k = before; k < calls.size(); ++k) ends += calls[k].opcode == vst::HostOpcode::EndEdit;
            return ends >= 3;
        }, 30.0);
        stop.store(true);
        host.join();
        EXPECT_GE(ended, 0.0) << "the drags' gestures did not reach the host";
        EXPECT_GT(rounds.load(), 1);
    }
    plugin->setCallbackHook({});
    editor->close();
}

// Editors of different instances share no work but what instances really share: while a host
// thread opens and closes one instance's editor over and over (each open builds a whole
// interface), the editor of another instance on the test's thread keeps drawing its meters, which
// follow a tone that sounds and pauses in turn, and a third thread opening and closing a third
// editor is not held up by the first.
TEST_F(CorvantisHostThreadsTest, AnEditorKeepsDrawingWhileOtherThreadsOpenAndCloseOtherEditors) {
    auto shown = make();
    ASSERT_NE(shown, nullptr);
    std::vector<std::unique_ptr<HostedPlugin>> others;
    for (int i = 0; i < 2; ++i) {
        others.push_back(make());
        ASSERT_NE(others.back(), nullptr);
    }
    auto editor = openEditor(*shown);
    ASSERT_NE(editor, nullptr);
    AudioThread audio(*shown, 0.25);
    editor->pumpFor(1.0);

    Watchdog watchdog("editors opened and closed beside a drawing editor", 120.0);
    std::atomic<bool> stop{false};
    std::vector<std::thread> hosts;
    std::vector<double> slowestOpen(others.size(), 0.0);
    std::vector<int32_t> opens(others.size(), 0);
    for (size_t k = 0; k < others.size(); ++k) {
        hosts.emplace_back([&, k] {
            qel::test::HostWindow window(1000, static_cast<int32_t>(k) * 40, 860, 640);
            while (!stop.load()) {
                const auto start = Clock::now();
                const intptr_t opened = others[k]->dispatch(vst::Opcode::EditOpen, 0, 0, window.handle());
                slowestOpen[k] = std::max(slowestOpen[k], std::chrono::duration<double>(Clock::now() - start).count());
                if (opened != 1) continue;
                ++opens[k];
                for (int i = 0; i < 3; ++i) {
                    others[k]->dispatch(vst::Opcode::EditIdle);
                    window.drain();
                }
                others[k]->dispatch(vst::Opcode::EditClose);
                window.drain();
            }
        });
    }
    // Captures of the meters' column 100 ms apart: each that differs from the one before shows
    // that the editor drew meanwhile.
    constexpr int kCaptures = 40;
    int32_t drawn = 0;
    RgbImage last = capture(*editor);
    for (int i = 0; i < kCaptures; ++i) {
        editor->pumpFor(0.1);
        RgbImage now = capture(*editor);
        drawn += changedPixels(last, now, kRightColumn) > 0 ? 1 : 0;
        last = std::move(now);
    }
    stop.store(true);
    for (auto& host : hosts) host.join();
    for (size_t k = 0; k < others.size(); ++k) {
        EXPECT_GT(opens[k], 3) << "host thread " << k << " opened its editor " << opens[k] << " times";
        std::printf("host thread %zu: %d opens, the slowest %.0f ms\n", k, opens[k], slowestOpen[k] * 1000.0);
    }
    std::printf("the drawing editor's meters changed in %d of %d steps\n", drawn, kCaptures);
    // The tone changes every 250 ms: a drawing editor shows a change in most 100 ms steps.
    EXPECT_GE(drawn, kCaptures / 2) << "the meters changed in " << drawn << " of " << kCaptures << " steps";
    editor->close();
}

}  // namespace
