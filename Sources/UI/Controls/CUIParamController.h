// CUIParamController ("ui:ui-param-controller"): the invisible view that turns mouse gestures
// (relative drags, absolute positions, wheel steps, resets, scale drags) into edits of one UI
// param, shared by the knob, the read-out and the equaliser's scale buttons.
#pragma once

#include <cstdint>
#include <map>

#include "Sources/Core/CSmallArray.h"
#include "Sources/Core/CTarget.h"
#include "Sources/UI/Views/CView.h"
#include "Sources/UI/Windows/CDragInfo.h"

namespace qel {

class CGlobalSettings;
class CUIParam;

// What the controller asks of the object named by "control-surface": whether a point of a UI
// param takes part in a scale drag (true for every point while nothing is selected). The
// control surface implements it.
class CPointSelection {
public:
    virtual ~CPointSelection() = default;
    virtual bool isPointInSelection(CUIParam* param, int32_t pointIndex) const = 0;
};

// Values. Every value read, computed or written is normalised to 0..1 and clamped before it
// is written. An element is read as a record of four doubles (CUIParam::getElementData); one
// of them is edited (index 1 when the UI param's elements hold two values, else index 0) and
// the whole record written back (CUIParam::setNormalizedValues).
//
// The run: elements firstElement .. firstElement + startValues.count() - 1. A first element
// or count of -1 means the whole run: from 0, as many elements as the first real value of
// "ui-param-count" (rounded half away from zero) says, else the UI param's element count.
//
// Gesture:
//   idle --beginEdit--> dragging --first value--> editing --endEdit--> idle
// beginEdit stores the start values and sends nothing, so a click without movement leaves no
// undo step. The first value opens one edit level on the UI param (its bridge opens the undo
// step and the audio side the host's edit gesture); endEdit sends what the update timer still
// holds and closes the level. A controller that goes away mid-gesture (its window closes)
// ends the gesture the same way, so the host always sees a balanced begin and end.
//
// Update timer: with "update-fps" n >= 1 a child "update-timer" (template "timer-tag") ticks
// n times a second; drag and absolute values then wait in pendingValues (one per element, the
// latest wins) and go out on each tick, so a UI param receives at most n values a second per
// element however fast the pointer moves. Wheel steps, resets and "scale" never wait.
//
// Multi-change (isMultiChange, set by the owning knob): each change also goes to the groups
// listed by the value list "active-audio-groups" (items "label;N", N counted from 1), added to
// each group's own value and clamped per group. Only groups >= 0 take part: an item whose
// number does not parse, or that names no group, adds nothing.
//
// Discrete parameters (the first converter of the bridge is discrete): direct drag values
// snap to whole real values; a wheel message moves one whole step of the real value, for any
// range start. Values through the update timer and absolute positions are not snapped.
//
// GUI thread only; no locks. The edit operations return nothing and never fail: without a UI
// param they do nothing; link errors go to the debug log and the link is tried again at the
// next operation.
class CUIParamController : public CView {
public:
    static CObject* create(CClassTable* table);
    // CView's entries, then "update-fps", "advance-scale", "finish-scale", "scale",
    // "start-scale" and "update-timer".
    static void buildClassTable(CClassTable* table);

    ~CUIParamController() override;
    // CView::init, then "is-axis-zero", "use-first-element-reset", "sensitivity" and the link
    // to "ui.global-settings".
    CError* init() override;
    // Ends a gesture that is still open (see above), then CView::release.
    void release() override;

    // ---- Class-table operations ------------------------------------------------------------
    // Creates, retunes or releases the update timer.
    virtual CError* attrUpdateFps(CAttributeValue* value);
    // dragEdit (fine = "is-shift", not inverted, not end-limited).
    virtual CError* onAdvanceScale(CAttributeMap* parameters);
    // endEdit.
    virtual CError* onFinishScale();
    // Scales the run about its centre by "scale" (0 when missing) in one undo step; optional
    // "element" and "element-count" pick the run.
    virtual CError* onScale(CAttributeMap* parameters);
    // beginEdit in mode 0 with "element" and "element-count" when both parse, else the whole
    // run.
    virtual CError* onStartScale(CAttributeMap* parameters);
    // Sends the pending values in ascending element order.
    virtual CError* onUpdateTimer();

    // ---- Operations for the owning controls -------------------------------------------------
    // Modes: 0 scale, 1 relative drag, 2 absolute position.
    static constexpr uint32_t kModeScale = 0;
    static constexpr uint32_t kModeDrag = 1;
    static constexpr uint32_t kModeAbsolute = 2;

    // Mouse press: stores the start values of elements first .. first + count - 1 (-1: the
    // whole run) and begins the drag on the parent view; leader is the controller of a linked
    // drag (its drag state and sensitivity lead), or null.
    void beginEdit(uint32_t mode, int32_t first, int32_t count, CUIParamController* leader);
    // Mouse move in modes 0 and 1: moving up raises the value (inverted: down); end-limited
    // freezes the drag offset at the first step past either end.
    void dragEdit(bool fine, bool inverted, bool endLimited);
    // Mouse move in mode 2: position 0..1 for every element of the run.
    void setEditPosition(double position);
    // Mouse release: sends the pending values, closes the edit level, ends the drag.
    void endEdit();
    // One wheel message (delta +1 or -1) on elements first .. first + count - 1, as one undo
    // step of the mergeable kind; nothing while an edit level is open. Between press and first
    // movement it also shifts the start values.
    void wheelEdit(double delta, int32_t first, int32_t count, bool fine);
    // Double click: resets elements first .. first + count - 1 (-1: the whole run) to their
    // defaults, each with an undo step of the bridge.
    void resetElements(int32_t first, int32_t count);

    // ---- Internal steps ----------------------------------------------------------------------
    void resolveLinks();
    void collectEditGroups();

    // ---- The record, in declaration order ----------------------------------------------------
    double dragFactor = 0.0;
    double scaleCenter = 0.5;
    uint32_t editMode = kModeDrag;
    CPointSelection* controlSurface = nullptr;  // not owned
    std::map<int32_t, double> pendingValues;     // element -> value waiting for the timer
    CDragInfo dragInfo;
    CSmallArray<double> startValues;             // one per element of the run
    int32_t firstElement = 0;
    CTarget<CGlobalSettings*> globalSettings;
    bool isAxisZero = false;
    bool isEditOpen = false;
    bool isDragActive = false;
    bool isPointerKept = false;
    bool isMultiChange = false;  // set by the owning knob
    bool isSecondValue = false;
    bool useFirstElementReset = false;
    CUIParamController* linkedController = nullptr;  // not owned
    CSmallArray<int32_t> editGroups;                 // zero-based groups of the current change
    double sensitivity = 1.0;
    CUIParam* uiParam = nullptr;     // not owned
    CUIParam* countParam = nullptr;  // not owned
    CObject* updateTimer = nullptr;  // the child "update-timer", or null

private:
    // The run for first / count (-1: the whole run); count 0 or less edits nothing.
    void selectRun(int32_t first, int32_t count, int32_t& outFirst, int32_t& outCount);
    int32_t wholeRunCount();
    // 0.5 with "is-axis-zero", else the middle of the edited values of the whole run.
    double runCenter();
    // Index of the edited value in an element record.
    int32_t editedIndex() const { return isSecondValue ? 1 : 0; }
    double editedValue(int32_t element, int32_t group);
    void openEditIfNeeded();
    void applyValue(int32_t element, double value);
    // The value snapped to a whole real value when the parameter is discrete.
    double snapped(double value);
    bool isDiscrete();
    void beginPendingChange(int8_t kind, int32_t element);
    void logError(CError* err);
};

}  // namespace qel
