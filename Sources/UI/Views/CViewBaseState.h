// CViewBaseState: the state layer of every view: named states and their declarations, the
// view-command registry, the attribute morphs and the cross-fade of the appearance.
#pragma once

#include <cstdint>

#include "Sources/Core/CAttributeMap.h"
#include "Sources/Core/CMaps.h"
#include "Sources/Core/CString.h"
#include "Sources/UI/Views/CViewBasePlacement.h"

namespace qel {

// The appearance of a view as the state machinery sees it.
struct CStateVisual {
    CString names;          // active state names, ascending, joined by blanks
    CString colorState;
    CString imageSetRange;
};

// One attribute morph ("opacity", "width" or "height") on the UI clock. Finished until started.
struct CAttributeMorph {
    CString attribute;
    double value = 0.0;       // written by the latest step
    bool finished = true;
    bool fromPercent = false;  // also the unit in which values are written
    bool toPercent = false;
    double from = 0.0;
    double to = 0.0;
    double startTime = 0.0;
    double endTime = 0.0;
};

// The eased share of a transition from start to end at the clock: 1 for an empty span, else
// 0.5 (sin(t pi - pi/2) + 1) with t the elapsed share clamped to 0 to 1.
double easedShare(double start, double end, double clock);
// A morph value: an optional trailing "%" (percent set), then an optional leading "-", decimal
// digits and optionally one "." or "," with decimal digits. Anything else is 0.
double parseMorphValue(const CString& text, bool& percent);

// Every view's state layer; GUI thread only, no locks. The declarations (CViewState) and the
// commands (CViewCommand) are children of the view, owned by the tree; the layer keeps plain
// pointers to them while they are registered.
//
// Transitions step on the "render" event of the view's window (the object that the root view's
// "window" names), which reaches the "timer" handler (onTimer). The state machinery and the
// animated gradient each keep their own record of wanting that event; the subscription ends
// only when neither wants it any more.
class CViewBaseState : public CViewBasePlacement {
public:
    // Placement init first; then records "color-state" and "image-set-range" and seeds the
    // three appearances from them.
    CError* init() override;
    // CObject::initChilds, then the first application of the states.
    CError* initChilds() override;

    // Behind "set-state" / "timer" / "unset-state".
    virtual CError* onSetState(CAttributeMap* parameters);
    virtual CError* onTimer();
    virtual CError* onUnsetState(CAttributeMap* parameters);

    // ---- States -------------------------------------------------------------------------------
    // Records the declaration (replacing one of the same name) and takes the view's present
    // values of the attributes it names as base values.
    CError* registerState(const CString& name, CObject* declaration);
    void unregisterState(const CString& name);
    // The declaration's "duration", "morph-duration" and the values of its "state-attrs".
    CError* addViewState(CObject* declaration, CAttributeMap& result);
    // Blank-separated names; immediate gives the resulting transitions duration 0.
    CError* setState(const CString& names, bool immediate);
    CError* unsetState(const CString& names, bool immediate);
    // The whole text as one name: unset when active, else set.
    CError* toggleState(const CString& name, bool immediate);
    // Re-derives the attributes and the appearance from the base values and the active states
    // (the state that sorts last wins an attribute; "color-state" values concatenate in name
    // order, one starting with "/" replaces what came before). Nothing before initChilds.
    CError* applyStates(bool immediate);
    bool hasState(const CString& name) const;
    bool hasState(const char* name) const { return hasState(CString(name)); }
    // A cross-fade or an attribute morph is under way.
    bool isTransitionRunning() const { return crossFadeRunning || morphRunning; }

    // ---- View commands ------------------------------------------------------------------------
    // A command stands at most once in the list of its event; an empty list has no entry.
    void addCommand(const CString& eventName, CObject* command);
    void removeCommand(const CString& eventName, CObject* command);
    // Runs the commands registered under the event in order (the list is read again before
    // each command, so commands may add or remove commands). parameters: the triggering
    // event's map, or null. The first error stops the run.
    CError* runCommand(const CString& eventName, CAttributeMap* parameters);

    // ---- Morphs and cross-fade ----------------------------------------------------------------
    CError* startMorph(CAttributeMorph& morph, const CString& attribute, const CString& target,
                       double duration);
    // Opacity, width, height in this order; recomputes morphRunning.
    CError* stepMorphs();
    CError* morphStep(CAttributeMorph& morph);
    // Hands the appearance to the cross-fade (queued while another one runs; the latest request
    // replaces earlier ones).
    CError* startCrossFade(const CStateVisual& visual, double duration);
    // One step of the cross-fade; completes it above a share of 0.95.
    void stepCrossFade();

    // ---- "render" listener records --------------------------------------------------------------
    enum : uint8_t { kRenderForStates = 1, kRenderForGradient = 2 };
    // Adds the record; the first one subscribes "timer" to the window's "render". Nothing when
    // the root view names no window (nothing would render it).
    void listenRender(uint8_t record);
    // Drops the record; the last one ends the subscription.
    void unlistenRender(uint8_t record);
    // The gradient animation's step on "render" (CView steps the gradient phase).
    virtual CError* stepGradient() { return nullptr; }

    // ---- The record ---------------------------------------------------------------------------
    CStringArrayMap commandRegistry;   // event name -> commands (not owned), registration order
    CStringPtrMap activeStates;        // name -> 1 while active
    CString initialColorState;
    CString initialImageSetRange;
    CAttributeMap baseValues;          // the view's own values of the declared attributes
    bool crossFadeRunning = false;
    bool morphRunning = false;
    CStateVisual currentVisual;        // drawn
    double crossFadeProgress = 0.0;    // 0 to 1: the target's share
    CStateVisual targetVisual;         // what the running cross-fade goes to
    CStateVisual nextVisual;           // requested last
    double crossFadeDuration = 0.0;
    double crossFadeStart = 0.0;
    double crossFadeEnd = 0.0;
    CAttributeMorph opacityMorph;
    CAttributeMorph widthMorph;
    CAttributeMorph heightMorph;
    CStringPtrMap stateObjects;        // state name -> declaring object (not owned)
    uint8_t renderListeners = 0;       // kRenderFor... records
    CString renderSender;              // full name subscribed to while renderListeners != 0

private:
    // The morph's value as a real, or with 4 decimals and "%" in percent units.
    CError* writeMorph(const CAttributeMorph& morph);
    CError* runOneCommand(CObject* command, const CString& eventName, CAttributeMap* parameters);
    CError* raiseStateReady();
};

}  // namespace qel
