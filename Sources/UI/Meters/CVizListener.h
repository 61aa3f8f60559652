// The receiver interface of visualisation items (level meter listeners, spectrum views).
#pragma once

#include "Sources/Core/CString.h"

namespace qel {

class CAudioVizData;

// Registered with the visualisation exchange under a viz name; called on the GUI thread.
class CVizListener {
public:
    virtual ~CVizListener() = default;
    // Drop whatever is shown.
    virtual void onVizReset() = 0;
    // One item of vizName; the item belongs to the exchange and dies when the call returns,
    // so a receiver copies what it keeps.
    virtual void onVizData(const CString& vizName, CAudioVizData* item) = 0;
};

}  // namespace qel
