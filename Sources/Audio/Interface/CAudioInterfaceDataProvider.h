// What the audio interface base asks of the plug-in wrapper: channel counts, sample rate, host edits.
#pragma once

#include <cstdint>

namespace qel {

class CAudioParam;

// Implemented by the plug-in wrapper and handed to the base with
// CAudioInterfaceBase::setDataProvider. Called on the threads of the base's commands (the
// editor's) and of the wrapper's own sends; the wrapper answers from its current state.
class CAudioInterfaceDataProvider {
public:
    virtual ~CAudioInterfaceDataProvider() = default;

    virtual int32_t getInternalChannelCount() = 0;
    virtual int32_t getGroupCount() = 0;
    virtual int32_t getInputCount() = 0;
    virtual int32_t getOutputCount() = 0;
    virtual int32_t getSidechainCount() = 0;
    virtual double getSampleRate() = 0;
    // The host edit gesture of the host-visible parameter mapped to (param, group, element),
    // if there is one.
    virtual void beginEdit(CAudioParam* param, int32_t group, int32_t element) = 0;
    virtual void endEdit(CAudioParam* param, int32_t group, int32_t element) = 0;
    // Copies the host's channel labels into the input channel name parameter.
    virtual void importChannelLabels() = 0;
    // Host writes that have not reached the current values yet (those made on the audio
    // thread, delivered by a block or not) reach them now, before a program change or another
    // preset operation stores or replaces those values.
    virtual void settleHostWrites() = 0;
};

}  // namespace qel
