// The listener owner: owner attributes, attachment of the listener children, combination rules.
#include "Sources/UI/Meters/CLevelMeterListenerOwner.h"

#include <algorithm>
#include <cmath>

#include "Sources/Core/CError.h"
#include "Sources/Core/CObject.h"
#include "Sources/UI/Meters/CLevelMeterListener.h"
#include "Sources/UI/Params/CValueList.h"

namespace qel {

// Sets an owner up from the attributes of its tree object and supplies the arithmetic that folds
// several meter values into one. The setup stores the mode only once its text has matched, so a
// failed call leaves the earlier mode and listeners in place. The stored number selects the branch
// in the combining function, which uses no member state.
CError* CLevelMeterListenerOwner::initFromAttributes(CObject* object) {
    layoutChanged = true;
    // The position in this table becomes comboMode, so the order must match the ComboMode enum.
    static const char* const kModes[] = {"sum", "max", "min", "avg", "rms"};
    const CString& modeText = object->getAttrString("combo-mode");
    int32_t mode = -1;
    for (int32_t i = 0; i < 5; ++i) {
        if (modeText == kModes[i]) mode = i;
    }
    if (mode < 0) {
        return QEL_ERROR_NAMED(object->fullName, "@qelstr_CLevelMeterBase_init_InvalidComboMode Invalid combo mode.");
    }
    comboMode = mode;
    CValueList* channelList = nullptr;
    if (object->getAttrBool("use-channel-routing")) {
        if (CError* err = object->findObjectByAttr(channelList, CString("audio-channels-list"), false)) {
            return QEL_PASS_NAMED(err, object->fullName);
        }
    }
    // Emptied first so that a repeated call does not list a child twice.
    listeners.clear();
    for (int32_t i = 0; i < object->children.count(); ++i) {
        auto* listener = dynamic_cast<CLevelMeterListener*>(object->children[i]);
        if (listener == nullptr) continue;
        listeners.push_back(listener);
        // The index counts listener children only: with a view, a listener, a view and a listener
        // as children, the two listeners get 0 and 1.
        listener->attach(static_cast<int32_t>(listeners.size()) - 1, channelList);
    }
    return nullptr;
}

bool CLevelMeterListenerOwner::combine(int32_t mode, const double* values, int32_t n, double emptyValue,
                                       double& out) {
    if (n <= 0) {
        out = emptyValue;
        return false;
    }
    double r = 0.0;
    switch (mode) {
        case kMax:
            r = -1e8;
            for (int32_t i = 0; i < n; ++i) r = std::max(r, values[i]);
            break;
        case kMin:
            r = 1e8;
            for (int32_t i = 0; i < n; ++i) r = std::min(r, values[i]);
            break;
        case kAvg:
            for (int32_t i = 0; i < n; ++i) r += values[i];
            r /= n;
            break;
        case kRms:
            for (int32_t i = 0; i < n; ++i) r += values[i] * values[i];
            r = std::sqrt(r / n);
            break;
        // Sum is the fallback, so kSum and a number outside the enum both add up. For 3 and 4, sum
        // gives 7, avg 3.5 and rms sqrt(12.5), about 3.54.
        default:
            for (int32_t i = 0; i < n; ++i) r += values[i];
            break;
    }
    out = r;
    return true;
}

}  // namespace qel
