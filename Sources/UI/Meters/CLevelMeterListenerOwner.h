// CLevelMeterListenerOwner: the interface of every object that level meter listeners feed.
#pragma once

#include <cstdint>
#include <vector>

#include "Sources/Core/CCheckedObject.h"

namespace qel {

class CError;
class CLevelMeterListener;
class CObject;

// A second base of the owning tree object (level meter views, the filter response). Its
// listeners are children of that object; they call these operations on the GUI thread, only
// after attach, with their index in listeners as the first argument.
//
// Owner attributes read by initFromAttributes: "combo-mode" ("sum", "max", "min", "avg",
// "rms", exactly), "use-channel-routing" (bool), "audio-channels-list" (path of a CValueList
// whose values are the letters of the channels to show; read only with channel routing).
class CLevelMeterListenerOwner : public CCheckedObject {
public:
    enum ComboMode : int32_t { kSum = 0, kMax = 1, kMin = 2, kAvg = 3, kRms = 4 };

    ~CLevelMeterListenerOwner() override = default;

    // The listener's data changed: rebuild what is shown from its queries.
    virtual CError* updateValues() { return nullptr; }
    // A band's combined level changed; band -1 with time -1.0 drops everything from band values.
    virtual void putValue(int32_t /*listenerIndex*/, int32_t /*band*/, double /*time*/) {}
    // A channel's combined values changed; channel -1 with time 0.0 drops everything from them.
    virtual void putRawValue(int32_t /*listenerIndex*/, int32_t /*channel*/, double /*time*/) {}
    virtual bool isInverted() { return false; }
    virtual bool isMultibandDisplay() { return false; }
    // Channel records hold raw (linear) values instead of dB.
    virtual bool isRawData() { return false; }
    virtual bool isShowAllChannels() { return showAllChannels; }
    virtual bool isZeroBase() { return false; }
    virtual void channelCountChanged(int32_t /*listenerIndex*/) {}
    virtual void updateThresholds() {}

    // Called from the implementing object's initChilds: reads the owner attributes of object and
    // attaches every CLevelMeterListener child, in child order.
    CError* initFromAttributes(CObject* object);

    // Combines values[0..n) by mode (collection order); false with emptyValue for n = 0.
    static bool combine(int32_t mode, const double* values, int32_t n, double emptyValue, double& out);

    int32_t singleBand = -1;         // >= 0: only that band is accepted, stored as band 0
    bool showAllChannels = false;    // accept items of every group
    std::vector<CLevelMeterListener*> listeners;  // children of the owning object; not owned
    bool layoutChanged = false;
    int32_t comboMode = kSum;
};

}  // namespace qel
