// Corvantis.so's editor driven from two threads, as Linux hosts drive it: the host's GUI thread
// opens and idles the editor in a window of its own, while the thread that manages the
// instances closes the editor, or suspends and destroys the instance. Afterwards the host's
// window holds none of the plug-in's windows, and hiding and showing it, opening an editor
// again and idling it on the GUI thread is safe. Needs an X display.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "Plugin/VST/VstAbi.h"
#include "tests/Plugin/VST/CorvantisModuleTest.h"
#include "tools/vsthost/EditorHost.h"
#include "tools/vsthost/HostedPlugin.h"
// Last: it brings Xlib's macros.
#include "tests/Support/HostWindow.h"

namespace {

using vsthost::HostedPlugin;

// The host's GUI thread: one thread that runs the tasks it is given in order, with the host's
// own X connection and a top-level window that the editors open in.
class HostGuiThread {
public:
    HostGuiThread() : m_thread([this] { loop(); }) {
        run([this] { m_window = std::make_unique<qel::test::HostWindow>(0, 0, 900, 700); });
    }
    ~HostGuiThread() {
        run([this] { m_window.reset(); });
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    HostGuiThread(const HostGuiThread&) = delete;
    HostGuiThread& operator=(const HostGuiThread&) = delete;

    bool ready() const { return m_window->ready(); }
    // The host window, as the editor open call takes it (any thread may pass it).
    void* window() const { return m_window->handle(); }

    // Runs `task` on the GUI thread and returns when it has finished.
    void run(std::function<void()> task) {
        bool done = false;
        std::unique_lock<std::mutex> hold(m_mutex);
        m_tasks.emplace_back([&] {
            task();
            std::lock_guard<std::mutex> finished(m_mutex);
            done = true;
            m_done.notify_all();
        });
        m_wake.notify_all();
        m_done.wait(hold, [&] { return done; });
    }

    // On the GUI thread: opens the editor of `plugin` in the host window; the opcode's answer.
    intptr_t openEditor(HostedPlugin& plugin) {
        return plugin.dispatch(vst::Opcode::EditOpen, 0, 0, window());
    }
    // On the GUI thread: `count` idle calls of the editors of `plugins`, 20 ms apart, with the
    // host's own events taken in between.
    void idle(std::initializer_list<HostedPlugin*> plugins, int count) {
        for (int i = 0; i < count; ++i) {
            for (HostedPlugin* plugin : plugins) plugin->dispatch(vst::Opcode::EditIdle);
            m_window->drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    // On the GUI thread: the host hides its window and shows it again (its children, if any,
    // are exposed again).
    void hideAndShow() { m_window->hideAndShow(); }
    // On the GUI thread: the windows inside the host window, as the server has them.
    int childWindows() { return m_window->childWindows(); }

private:
    void loop() {
        std::unique_lock<std::mutex> hold(m_mutex);
        for (;;) {
            m_wake.wait(hold, [this] { return m_stop || !m_tasks.empty(); });
            if (m_tasks.empty()) return;
            std::function<void()> task = std::move(m_tasks.front());
            m_tasks.pop_front();
            hold.unlock();
            task();
            hold.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<std::function<void()>> m_tasks;
    bool m_stop = false;
    std::unique_ptr<qel::test::HostWindow> m_window;
    std::thread m_thread;
};

class CorvantisEditorThreadsTest : public qel::test::CorvantisModuleTest {
protected:
    void SetUp() override {
        if (!vsthost::displayAvailable()) GTEST_SKIP() << "no X display";
    }
    void TearDown() override {
        gui.reset();
        first.reset();
        second.reset();
    }
    // Two running instances and a new GUI thread with its window (what was there before goes).
    void start() {
        gui.reset();
        first = running();
        second = running();
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        gui = std::make_unique<HostGuiThread>();
        ASSERT_TRUE(gui->ready());
    }

    std::unique_ptr<HostedPlugin> first;
    std::unique_ptr<HostedPlugin> second;
    std::unique_ptr<HostGuiThread> gui;
};

// The sequences: the editor opened and idled on the GUI thread, closed (or its instance
// suspended and destroyed) on the test's main thread; then the host hides and shows its window
// and opens an editor again on the GUI thread, of the same instance or another one.
TEST_F(CorvantisEditorThreadsTest, EditorClosedOrDestroyedFromAnotherThreadLeavesNoWindowBehind) {
    enum class End { CloseEditor, DestroyInstance };
    struct Case {
        const char* name;
        End end;
        bool reopenSame;
    };
    const Case cases[] = {
        {"editor closed from the main thread, the same instance opened again", End::CloseEditor, true},
        {"editor closed from the main thread, another instance opened", End::CloseEditor, false},
        {"instance suspended and closed from the main thread, another instance opened", End::DestroyInstance, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(start());
        intptr_t opened = 0;
        int children = -1;
        gui->run([&] {
            opened = gui->openEditor(*first);
            gui->idle({first.get()}, 15);
            children = gui->childWindows();
        });
        ASSERT_EQ(opened, 1);
        EXPECT_EQ(children, 1);

        if (c.end == End::CloseEditor) {
            EXPECT_EQ(first->dispatch(vst::Opcode::EditClose), 1);
        } else {
            first.reset();  // mains off, then close
        }

        HostedPlugin& next = c.reopenSame ? *first : *second;
        int left = -1;
        gui->run([&] {
            left = gui->childWindows();
            gui->hideAndShow();
            gui->idle({&next}, 5);
            opened = gui->openEditor(next);
            gui->idle({&next}, 15);
            children = gui->childWindows();
            next.dispatch(vst::Opcode::EditClose);
            gui->idle({&next}, 2);
        });
        EXPECT_EQ(left, 0) << "the closed editor's window is still in the host's window";
        EXPECT_EQ(opened, 1);
        EXPECT_EQ(children, 1);
        int atEnd = -1;
        gui->run([&] { atEnd = gui->childWindows(); });
        EXPECT_EQ(atEnd, 0);
    }
}

// Two editors open on the GUI thread; one instance is destroyed from the main thread, and the
// other editor goes on drawing on the GUI thread, through a hide and show of the host window.
TEST_F(CorvantisEditorThreadsTest, OtherEditorOnTheGuiThreadSurvivesAnInstanceDestroyedElsewhere) {
    ASSERT_NO_FATAL_FAILURE(start());
    intptr_t openedFirst = 0, openedSecond = 0;
    int children = -1;
    gui->run([&] {
        openedSecond = gui->openEditor(*second);
        openedFirst = gui->openEditor(*first);
        gui->idle({first.get(), second.get()}, 15);
        children = gui->childWindows();
    });
    ASSERT_EQ(openedFirst, 1);
    ASSERT_EQ(openedSecond, 1);
    EXPECT_EQ(children, 2);

    first.reset();

    gui->run([&] {
        children = gui->childWindows();
        gui->hideAndShow();
        gui->idle({second.get()}, 15);
    });
    EXPECT_EQ(children, 1);
    // The remaining editor still closes and opens on its thread.
    intptr_t reopened = 0;
    gui->run([&] {
        second->dispatch(vst::Opcode::EditClose);
        children = gui->childWindows();
        reopened = gui->openEditor(*second);
        gui->idle({second.get()}, 10);
    });
    EXPECT_EQ(children, 0);
    EXPECT_EQ(reopened, 1);
    second.reset();
    gui->run([&] { children = gui->childWindows(); });
    EXPECT_EQ(children, 0);
}

// Editor calls on the main thread while the editor lives on the GUI thread: its rectangle,
// idle and key calls, a second open (refused: it is open), then the close; the GUI thread goes
// on with its window afterwards.
TEST_F(CorvantisEditorThreadsTest, EditorCallsFromAnotherThreadThanTheOneThatOpenedIt) {
    ASSERT_NO_FATAL_FAILURE(start());
    HostedPlugin* plugin = first.get();
    intptr_t opened = 0;
    gui->run([&] {
        opened = gui->openEditor(*plugin);
        gui->idle({plugin}, 10);
    });
    ASSERT_EQ(opened, 1);

    vst::ERect* rect = nullptr;
    EXPECT_EQ(plugin->dispatch(vst::Opcode::EditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_GT(rect->right - rect->left, 0);
    for (int i = 0; i < 5; ++i) plugin->dispatch(vst::Opcode::EditIdle);
    plugin->dispatch(vst::Opcode::EditKeyDown, 'a', 0, nullptr, 0.0f);
    plugin->dispatch(vst::Opcode::EditKeyUp, 'a', 0, nullptr, 0.0f);
    EXPECT_EQ(plugin->dispatch(vst::Opcode::EditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t{0x2a00001})), 0);

    int children = -1;
    gui->run([&] {
        gui->idle({plugin}, 5);
        children = gui->childWindows();
    });
    EXPECT_EQ(children, 1);

    EXPECT_EQ(plugin->dispatch(vst::Opcode::EditClose), 1);
    for (int i = 0; i < 3; ++i) plugin->dispatch(vst::Opcode::EditIdle);
    gui->run([&] {
        children = gui->childWindows();
        gui->hideAndShow();
        gui->idle({plugin}, 5);
    });
    EXPECT_EQ(children, 0);
}

// Idle calls, `pause` apart (as fast as they come by default), until the object goes: on a
// thread of their own, or with `gui` as one task that a thread of their own hands to that GUI
// thread.
class IdleLoop {
public:
    explicit IdleLoop(std::function<void()> idle, HostGuiThread* gui = nullptr,
                      std::chrono::milliseconds pause = {})
        : m_thread([this, idle = std::move(idle), gui, pause] {
              const auto loop = [&] {
                  while (!m_stop.load()) {
                      idle();
                      m_rounds.fetch_add(1);
                      if (pause.count() > 0) std::this_thread::sleep_for(pause);
                  }
              };
              if (gui != nullptr) {
                  gui->run(loop);
              } else {
                  loop();
              }
          }) {}
    ~IdleLoop() {
        m_stop.store(true);
        m_thread.join();
    }
    IdleLoop(const IdleLoop&) = delete;
    IdleLoop& operator=(const IdleLoop&) = delete;

    int rounds() const { return m_rounds.load(); }
    // Returns once the loop has made `count` more idle calls.
    void waitRounds(int count) const {
        const int target = m_rounds.load() + count;
        while (m_rounds.load() < target) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_rounds{0};
    std::thread m_thread;
};

// A thread idles the editor without a pause while the main thread closes and opens it again,
// many times over: every idle call meets an editor that is whole or closed, never one half
// gone (the sanitizer builds catch a renderer used after its tree went, or read while another
// thread clears it). Afterwards the editor still opens, idles and closes on the GUI thread.
TEST_F(CorvantisEditorThreadsTest, IdleOnOneThreadWhileAnotherClosesAndReopens) {
    ASSERT_NO_FATAL_FAILURE(start());
    HostedPlugin* plugin = first.get();
    intptr_t opened = 0;
    gui->run([&] {
        opened = gui->openEditor(*plugin);
        gui->idle({plugin}, 3);
    });
    ASSERT_EQ(opened, 1);
    {
        IdleLoop idler([plugin] { plugin->dispatch(vst::Opcode::EditIdle); });
        for (int round = 0; round < 8; ++round) {
            SCOPED_TRACE(round);
            idler.waitRounds(2);
            EXPECT_EQ(plugin->dispatch(vst::Opcode::EditClose), 1);
            idler.waitRounds(2);
            EXPECT_EQ(plugin->dispatch(vst::Opcode::EditOpen, 0, 0, gui->window()), 1);
        }
        idler.waitRounds(2);
        EXPECT_EQ(plugin->dispatch(vst::Opcode::EditClose), 1);
    }
    int children = -1;
    gui->run([&] {
        children = gui->childWindows();
        opened = gui->openEditor(*plugin);
        gui->idle({plugin}, 5);
        plugin->dispatch(vst::Opcode::EditClose);
    });
    EXPECT_EQ(children, 0) << "a closed editor's window is still in the host's window";
    EXPECT_EQ(opened, 1);
}

// Two editors live on the GUI thread, which idles one of them without a pause (and so pumps the
// other's windows and timers too) while the main thread destroys the other's instance, round
// after round: the destruction never meets a delivery to the tree it takes down.
TEST_F(CorvantisEditorThreadsTest, IdleOfOneEditorWhileAnotherThreadDestroysTheOthersInstance) {
    ASSERT_NO_FATAL_FAILURE(start());
    HostedPlugin* survivor = second.get();
    intptr_t opened = 0;
    gui->run([&] { opened = gui->openEditor(*survivor); });
    ASSERT_EQ(opened, 1);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        if (!first) first = running();
        ASSERT_NE(first, nullptr);
        HostedPlugin* doomed = first.get();
        gui->run([&] {
            opened = gui->openEditor(*doomed);
            gui->idle({doomed, survivor}, 2);
        });
        ASSERT_EQ(opened, 1);
        // The GUI thread's task: idle the survivor until told to stop.
        IdleLoop idling([survivor] { survivor->dispatch(vst::Opcode::EditIdle); }, gui.get());
        idling.waitRounds(3);
        first.reset();  // mains off, then close, while the GUI thread idles
        idling.waitRounds(3);
    }
    int children = -1;
    gui->run([&] {
        gui->idle({survivor}, 3);
        children = gui->childWindows();
        survivor->dispatch(vst::Opcode::EditClose);
    });
    EXPECT_EQ(children, 1) << "only the surviving editor's window stays";
}

// Two editors of two instances, each with a host thread of its own (two host windows, as in a
// host that runs a GUI thread per plug-in window): one thread idles the first editor every 2 ms,
// which draws it, while the other goes through the second instance's programs between
// idles of its editor, which follows each program at once with its controls' state fades. What
// the editors share in the process (their clock, above all) is written by one thread's drawing
// and read by the other's program change; the ThreadSanitizer build reports any such access
// that is not made safe. Both editors draw on afterwards.
TEST_F(CorvantisEditorThreadsTest, ProgramChangesOfOneInstanceWhileAnotherInstancesEditorDrawsOnItsOwnThread) {
    ASSERT_NO_FATAL_FAILURE(start());
    HostGuiThread otherGui;
    ASSERT_TRUE(otherGui.ready());
    ASSERT_GT(second->programCount(), 1);
    intptr_t openedFirst = 0, openedSecond = 0;
    gui->run([&] {
        openedFirst = gui->openEditor(*first);
        gui->idle({first.get()}, 3);
    });
    otherGui.run([&] {
        openedSecond = otherGui.openEditor(*second);
        otherGui.idle({second.get()}, 3);
    });
    ASSERT_EQ(openedFirst, 1);
    ASSERT_EQ(openedSecond, 1);

    int changed = 0;
    int idles = 0;
    {
        HostedPlugin* drawn = first.get();
        IdleLoop drawing([drawn] { drawn->dispatch(vst::Opcode::EditIdle); }, gui.get(), std::chrono::milliseconds(2));
        drawing.waitRounds(3);
        otherGui.run([&] {
            std::string error;
            for (int round = 0; round < 3 * second->programCount(); ++round) {
                if (second->setProgram(round % second->programCount(), error)) ++changed;
                otherGui.idle({second.get()}, 1);
            }
        });
        idles = drawing.rounds();
    }
    EXPECT_EQ(changed, 3 * second->programCount());
    EXPECT_GT(idles, 3);

    int firstChildren = -1, secondChildren = -1;
    gui->run([&] {
        gui->idle({first.get()}, 3);
        firstChildren = gui->childWindows();
        first->dispatch(vst::Opcode::EditClose);
    });
    otherGui.run([&] {
        otherGui.idle({second.get()}, 3);
        secondChildren = otherGui.childWindows();
        second->dispatch(vst::Opcode::EditClose);
    });
    EXPECT_EQ(firstChildren, 1);
    EXPECT_EQ(secondChildren, 1);
}

}  // namespace
