// Parameter filters: runtime objects that rewrite output parameters whenever an input parameter changes.
#pragma once

#include <cstdint>

#include "Sources/Audio/Params/CAudioParamLock.h"
#include "Sources/Core/CPoolAllocator.h"

namespace qel {

class CAudioParam;
class CAudioParamStorage;
struct CAudioParamChange;

// One parameter handed to a filter's apply: the parameter, its current values and the lock
// state under which the filter may change it (pass it as the outer state).
struct CAudioParamFilterSlot {
    CAudioParam* param = nullptr;
    CAudioParamStorage* values = nullptr;
    CAudioParamLock* lockState = nullptr;
};

// Reads its input parameters and writes its output parameters (at most nine of each) whenever
// an input changes. The product defines no filter; this base holds the locking protocol:
//   attach:         input locks in list order, then output locks; addFilter on every input;
//                   released outputs first, each list in reverse order.
//   onParamChange:  under the changed input's lock; the other inputs' and the outputs' locks
//                   are taken in list order, then apply() runs, then they are released, last
//                   first. A parameter whose current values are not set up ends it early.
class CAudioParamFilter {
public:
    static constexpr int32_t kMaxParams = 9;

    CAudioParamFilter() = default;
    CAudioParamFilter(const CAudioParamFilter&) = delete;
    CAudioParamFilter& operator=(const CAudioParamFilter&) = delete;
    virtual ~CAudioParamFilter() = default;

    // Appends a parameter; false when the list already holds kMaxParams.
    bool addInput(CAudioParam* param);
    bool addOutput(CAudioParam* param);

    // Takes every lock, subscribes to every input (each feeds its current state at once) and
    // marks the filter attached.
    void attach(double timeStamp);
    // Called by an input under its lock (lock: the state of that operation, or null).
    void onParamChange(CAudioParam* param, const CAudioParamChange& change, CAudioParamLock* lock,
                       const CAudioParamApplyContext& context);

    // The filter's computation: inputs and outputs locked; context carries no undo step.
    virtual void apply(CAudioParamFilterSlot* inputs, int32_t inputCount,
                       CAudioParamFilterSlot* outputs, int32_t outputCount,
                       const CAudioParamChange& change, const CAudioParamApplyContext& context) = 0;

    bool isAttached = false;
    CAudioParam* inputs[kMaxParams] = {};
    int32_t inputCount = 0;
    CAudioParam* outputs[kMaxParams] = {};
    int32_t outputCount = 0;

    static void* operator new(std::size_t size) { return allocBlock(size); }
    static void operator delete(void* block) noexcept { freeBlock(block); }
};

}  // namespace qel
