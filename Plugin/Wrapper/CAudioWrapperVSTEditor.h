// The VST editor of one instance: its rectangle, and the user-interface tree while it is open.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "Platform/LifeLock.h"
#include "Plugin/VST/AEffEditor.h"
#include "Plugin/VST/VstAbi.h"

namespace qel {
class CError;
class CObject;
class CWindowRenderer;
}  // namespace qel

// Made by CAudioWrapperVST::init with the core's editor size and instance root, owned by the
// effect (setEditor) and opened and closed any number of times. open builds the interface tree
// from "UserInterface.xml" under a new root that carries "BaseConnectorRootPtr",
// "ParentWindow" and "plugin-tech". The host may make any call on any thread, also at the same
// time (close, or the effect's destruction, often comes from another thread than open, while
// the thread that opened it goes on idling): the windows stay with the thread that opened the
// editor, whose idle calls deliver their events. Open, close and the pump and render of idle
// run inside the instance's life (its lock, platform/LifeLock.h, which every delivery to the
// tree's windows and targets takes too), so the tree never goes while another thread delivers
// its messages or renders it; an idle call that finds the life held by another thread skips
// its turn instead of waiting. Other instances' editors never wait for it.
class CAudioWrapperVSTEditor : public vst::AEffEditor {
public:
    CAudioWrapperVSTEditor(vst::AudioEffectX* effect, int32_t width, int32_t height,
                           qel::CObject* audioRoot, qel::platform::LifeLock life);
    ~CAudioWrapperVSTEditor() override;

    bool getRect(vst::ERect** rect) override;
    bool open(void* parentWindow) override;
    void close() override;
    void idle() override;
    bool onWheel(float distance) override;

    // In-process tests: open builds its windows on the headless backend when that is the one
    // selected, instead of asking for an X display. Off in the module.
    static void allowHeadlessWindows(bool allowed);

    // The core's resize request: right = width, bottom = height (top and left stay 0).
    void setSize(int32_t width, int32_t height);
    // Any thread: the answer may be stale by the time the caller acts on it.
    bool isOpen() const { return m_uiRoot.load() != nullptr; }
    qel::CObject* uiRoot() const { return m_uiRoot.load(); }
    // True while open, on the thread that opened it (its windows' thread).
    bool isOwnThread() const { return isOpen() && m_thread.load() == std::this_thread::get_id(); }

private:
    // open's work inside the life; a failure to show is handed back in `failure`.
    bool openTree(void* parentWindow, qel::CError*& failure);

    vst::ERect m_rect = {};
    qel::CObject* m_audioRoot;
    const qel::platform::LifeLock m_life;
    // Owned while open; written inside the life.
    std::atomic<qel::CObject*> m_uiRoot{nullptr};
    qel::CWindowRenderer* m_renderer = nullptr;  // inside the life
    std::atomic<std::thread::id> m_thread{};      // the thread of the last open
};
