// CViewBaseState: the state layer of the view class chain as far as the views and the layout
// engine use it (active states, the recorded colour state and range, running commands). The
// state subsystem replaces the bodies with state morphing, commands and styles.
#pragma once

#include <vector>

#include "Sources/Core/CString.h"
#include "Sources/UI/Views/CViewBasePlacement.h"

namespace qel {

// The appearance of a view as the state machinery sees it.
struct CStateVisual {
    CString names;          // active state names, ascending, joined by blanks
    CString colorState;
    CString imageSetRange;
};

class CViewBaseState : public CViewBasePlacement {
public:
    // Placement init first; then records "color-state" and "image-set-range".
    CError* init() override;
    CError* initChilds() override;

    // Behind "set-state" / "timer" / "unset-state".
    virtual CError* onSetState(CAttributeMap* parameters);
    virtual CError* onTimer();
    virtual CError* onUnsetState(CAttributeMap* parameters);

    // Runs the view commands bound to the event; null when none is bound.
    CError* runCommand(const CString& eventName, CAttributeMap* parameters);
    // Adds / removes the space-separated states.
    CError* setState(const CString& names, bool flag);
    CError* unsetState(const CString& names, bool flag);
    bool hasState(const char* name) const;

    CString initialColorState;
    CString initialImageSetRange;
    std::vector<CString> activeStates;
    // Cross-fade between two appearances (run by the state machinery; read by rendering).
    bool crossFadeRunning = false;
    double crossFadeProgress = 0.0;  // 0 to 1: the target's share
    CStateVisual currentVisual;
    CStateVisual targetVisual;
};

}  // namespace qel
