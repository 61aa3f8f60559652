// Parameter filters: the locking protocol of attaching and of reacting to an input change.
#include "Sources/Audio/Params/CAudioParamFilter.h"

#include "Sources/Audio/Params/CAudioParam.h"

namespace qel {

// Gathers input and output parameters into fixed lists and uses them in two ways: attach
// subscribes the filter to the inputs, and onParamChange turns one input's change into a single
// apply call over locked slots. The lists must be complete before attach, because it subscribes
// just the inputs present at that moment.
bool CAudioParamFilter::addInput(CAudioParam* param) {
    if (inputCount >= kMaxParams) return false;
    inputs[inputCount++] = param;
    return true;
}

bool CAudioParamFilter::addOutput(CAudioParam* param) {
    if (outputCount >= kMaxParams) return false;
    outputs[outputCount++] = param;
    return true;
}

void CAudioParamFilter::attach(double timeStamp) {
    for (int32_t i = 0; i < inputCount; ++i) inputs[i]->lock.lock();
    for (int32_t i = 0; i < outputCount; ++i) outputs[i]->lock.lock();
    for (int32_t i = 0; i < inputCount; ++i) inputs[i]->addFilter(this, timeStamp);
    isAttached = true;
    for (int32_t i = outputCount - 1; i >= 0; --i) outputs[i]->lock.unlock();
    for (int32_t i = inputCount - 1; i >= 0; --i) inputs[i]->lock.unlock();
}

void CAudioParamFilter::onParamChange(CAudioParam* param, const CAudioParamChange& change,
                                      CAudioParamLock* lock,
                                      const CAudioParamApplyContext& context) {
    // Lock states of the other parameters; the changed one is covered by the caller's lock.
    CAudioParamLock states[2 * kMaxParams];
    CAudioParamFilterSlot inputSlots[kMaxParams];
    CAudioParamFilterSlot outputSlots[kMaxParams];
    int32_t taken = 0;
    bool complete = true;

    auto fill = [&](CAudioParam* p, CAudioParamFilterSlot& slot) {
        // taken counts this state before the set-up test below, so a parameter that fails the test
        // is still released by the last loop. With two inputs, the second not set up, taken ends
        // at 2 and no output is entered.
        CAudioParamLock& state = states[taken++];
        state.enter(p->lock, p == param ? lock : nullptr);
        slot = CAudioParamFilterSlot{p, &p->currentValues, &state};
        return p->currentValues.isSetUp();
    };
    for (int32_t i = 0; i < inputCount && complete; ++i) complete = fill(inputs[i], inputSlots[i]);
    for (int32_t i = 0; i < outputCount && complete; ++i) {
        complete = fill(outputs[i], outputSlots[i]);
    }
    if (complete) {
        // The null drops the caller's undo step; pending list, immediacy and time stamp pass on
        // unchanged.
        const CAudioParamApplyContext noUndo{nullptr, context.pendingList, context.isImmediate,
                                             context.timeStamp};
        apply(inputSlots, inputCount, outputSlots, outputCount, change, noUndo);
    }
    for (int32_t i = taken - 1; i >= 0; --i) states[i].leave();
}

}  // namespace qel
