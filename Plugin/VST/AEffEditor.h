// Base of a plug-in's editor as the VST dispatcher reaches it: rectangle, open, close, idle, wheel.
#pragma once

#include "Plugin/VST/VstAbi.h"

namespace vst {

class AudioEffectX;

// One per effect, owned by it (AudioEffectX::setEditor); opened and closed any number of
// times. Every call comes on the host's GUI thread.
class AEffEditor {
public:
    explicit AEffEditor(AudioEffectX* effect) : m_effect(effect) {}
    virtual ~AEffEditor() = default;
    AEffEditor(const AEffEditor&) = delete;
    AEffEditor& operator=(const AEffEditor&) = delete;

    // Opcode::EditGetRect: points *rect at the editor's rectangle and answers true. The base
    // has no rectangle: *rect becomes null and the answer is false. `rect` is never null.
    virtual bool getRect(ERect** rect) {
        *rect = nullptr;
        return false;
    }
    // Opcode::EditOpen with the host's parent window. The base keeps the window and answers
    // false (nothing was opened).
    virtual bool open(void* parentWindow) {
        m_systemWindow = parentWindow;
        return false;
    }
    virtual void close() {}
    virtual void idle() {}
    // The host's mouse-wheel extension (a vendor-specific call); true when the wheel was used.
    virtual bool onWheel(float /*distance*/) { return false; }

    AudioEffectX* effect() const { return m_effect; }
    void* systemWindow() const { return m_systemWindow; }

protected:
    AudioEffectX* m_effect;
    void* m_systemWindow = nullptr;
};

}  // namespace vst
