// The VST editor of one instance: its rectangle, and the user-interface tree while it is open.
#pragma once

#include <cstdint>

#include "Plugin/VST/AEffEditor.h"
#include "Plugin/VST/VstAbi.h"

namespace qel {
class CObject;
class CWindowRenderer;
}  // namespace qel

// Made by CAudioWrapperVST::init with the core's editor size and instance root, owned by the
// effect (setEditor) and opened and closed any number of times. open builds the interface tree
// from "UserInterface.xml" under a new root that carries "BaseConnectorRootPtr",
// "ParentWindow" and "plugin-tech". The host may make any call on any thread, one at a time
// (close, or the effect's destruction, often comes from another thread than open): the windows
// stay with the thread that opened the editor, whose idle calls deliver their events.
class CAudioWrapperVSTEditor : public vst::AEffEditor {
public:
    CAudioWrapperVSTEditor(vst::AudioEffectX* effect, int32_t width, int32_t height,
                           qel::CObject* audioRoot);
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
    bool isOpen() const { return m_uiRoot != nullptr; }
    qel::CObject* uiRoot() const { return m_uiRoot; }

private:
    vst::ERect m_rect = {};
    qel::CObject* m_audioRoot;
    qel::CObject* m_uiRoot = nullptr;  // owned while open
    qel::CWindowRenderer* m_renderer = nullptr;
};
