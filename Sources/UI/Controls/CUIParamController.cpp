// CUIParamController: links, edit groups, drags, absolute positions, wheel steps, resets, the
// update timer and the scale events.
#include "Sources/UI/Controls/CUIParamController.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Sources/Audio/Converters/CAudioParamConverter.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CStringOps.h"
#include "Sources/UI/Params/CParamBridge.h"
#include "Sources/UI/Params/CUIParam.h"
#include "Sources/UI/Params/CValueList.h"
#include "Sources/UI/States/CGlobalSettings.h"
#include "Sources/UI/Views/ViewHandlerThunks.h"
#include "Sources/UI/Windows/RoundHalfAway.h"

namespace qel {

namespace {

// Turns gestures on one UI param into normalised writes. beginEdit takes a snapshot of the run,
// dragEdit or setEditPosition derives new values, and endEdit closes the gesture. Each value
// reaches the param through applyValue, either at once or by way of pendingValues and
// onUpdateTimer while an update timer exists. wheelEdit, resetElements and onScale write directly
// and need no beginEdit. The links are looked up lazily by resolveLinks, so each operation calls
// it, or relies on an earlier call, before it uses uiParam.
constexpr char kHeader[] = "Sources/UI/Controls/CUIParamController";

// The preferences' defaults, used when the tree has no "ui.global-settings".
constexpr double kDefaultDragPrecision = 0.8;
constexpr double kDefaultWheelPrecision = 0.5;
constexpr double kDefaultShiftPrecision = 0.5;
// The timer template when "timer-tag" is empty.
constexpr char kDefaultTimerTag[] = "core:timer";

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// An integer event parameter that counts: it parses by the attribute rules and is not -1.
bool countingInt(CAttributeMap* parameters, const char* name, int32_t& out) {
    // On failure out keeps its old value. -1 is refused because selectRun reads it as the mark for
    // the whole run.
    CAttributeMap::Node* node = parameters->find(name);
    if (node == nullptr) return false;
    bool ok = false;
    const int32_t value = toInt(node->value.toString(), -1, &ok);
    if (!ok || value == -1) return false;
    out = value;
    return true;
}

// The run an event names: "element" and "element-count" when both count, else the whole run.
void eventRun(CAttributeMap* parameters, int32_t& first, int32_t& count) {
    int32_t f = 0;
    int32_t c = 0;
    // Both numbers or neither: an event with "element" 3 and no "element-count" acts on the whole
    // run, not on element 3.
    if (countingInt(parameters, "element", f) && countingInt(parameters, "element-count", c)) {
        first = f;
        count = c;
    } else {
        first = -1;
        count = -1;
    }
}

}  // namespace

CObject* CUIParamController::create(CClassTable* table) { return createObject<CUIParamController>(table); }

void CUIParamController::buildClassTable(CClassTable* table) {
    using C = CUIParamController;
    // The base entries go in first, and this class then adds its own to the same table.
    CView::buildClassTable(table);
    table->setAttrHandler("update-fps", &attrThunk<C, &C::attrUpdateFps, kHeader, 1>);
    table->setEventParams("advance-scale", &eventParamsThunk<C, &C::onAdvanceScale, kHeader, 2>);
    table->setEvent("finish-scale", &eventThunk<C, &C::onFinishScale, kHeader, 3>);
    table->setEventParams("scale", &eventParamsThunk<C, &C::onScale, kHeader, 4>);
    table->setEventParams("start-scale", &eventParamsThunk<C, &C::onStartScale, kHeader, 5>);
    table->setEvent("update-timer", &eventThunk<C, &C::onUpdateTimer, kHeader, 6>);
}

CUIParamController::~CUIParamController() = default;

CError* CUIParamController::init() {
    if (CError* err = CView::init()) return QEL_PASS_NAMED(err, fullName);
    // The template's defaults hold also for a node written without them: clicks pass through.
    if (attributes.find(CString("is-click-through")) == nullptr) isClickThrough = true;
    isAxisZero = getAttrBool("is-axis-zero");
    useFirstElementReset = getAttrBool("use-first-element-reset");
    // A node without the attribute keeps the neutral multiplier.
    if (attributes.find(CString("sensitivity")) != nullptr) sensitivity = getAttrDouble("sensitivity");
    globalSettings.init(this, CString("ui.global-settings"), CString(), nullptr, CString());
    return nullptr;
}

void CUIParamController::release() {
    // The window goes away mid-gesture: what the gesture changed stays as one undo step, and
    // the host's edit gesture ends. The UI param is a sibling that may already be gone; only
    // the object that the path still finds is used.
    if (isDragActive || isEditOpen) {
        // The stored pointer is only compared, never followed, until the lookup has returned the
        // same object. If it differs, isEditOpen is cleared as well, and the endEdit below then
        // drops the waiting values and only finishes the drag.
        if (uiParam != nullptr && findObject(getAttrString("ui-param")) != uiParam) {
            uiParam = nullptr;
            isEditOpen = false;
        }
        // Must run before updateTimer is cleared: endEdit sends the waiting values only while that
        // pointer is set.
        endEdit();
    }
    pendingValues.clear();
    updateTimer = nullptr;
    CView::release();
}

// Takes ownership of the error: it is reported and then destroyed, so callers must not use it
// afterwards. Null is accepted, which lets the void operations wrap a call directly.
void CUIParamController::logError(CError* err) {
    if (err == nullptr) return;
    reportError(err);
    CError::destroy(err);
}

// ---- Links and edit groups -------------------------------------------------------------------

void CUIParamController::resolveLinks() {
    // Each link is looked up only while it is still null, so one missing object does not stop the
    // others from resolving and a later operation tries it again.
    if (controlSurface == nullptr) {
        CPointSelection* found = nullptr;
        logError(findObjectByAttr(found, CString("control-surface"), false));
        controlSurface = found;
    }
    if (uiParam == nullptr) {
        CUIParam* found = nullptr;
        logError(findObjectByAttr(found, CString("ui-param"), false));
        if (found != nullptr) {
            uiParam = found;
            // Decides which value of each record is edited, and is set only when the link is first
            // found. Code that uses editedIndex must therefore run after resolveLinks.
            isSecondValue = uiParam->getElementSize() == 2;
        }
    }
    if (countParam == nullptr) {
        CUIParam* found = nullptr;
        logError(findObjectByAttr(found, CString("ui-param-count"), false));
        countParam = found;
    }
}

void CUIParamController::collectEditGroups() {
    // The list is rebuilt from nothing, so with multi-change off or the value list missing it ends
    // up empty and a change goes to the param's own group alone.
    editGroups.setCount(0);
    if (!isMultiChange) return;
    const CString& path = getAttrString("active-audio-groups");
    if (path.isEmpty()) return;
    auto* list = dynamic_cast<CValueList*>(findObject(path));
    if (list == nullptr) return;
    for (int32_t i = 0; i < list->count(); ++i) {
        // Items "label;N": exactly two non-empty pieces, N counted from 1.
        const CString& text = list->valueAt(i);
        CString pieces[2];
        int32_t pieceCount = 0;
        int32_t start = 0;
        const int32_t n = text.length();
        // The loop runs to at == n so that the end of the text closes the last piece. Empty pieces
        // are not counted: "Low;3" and "Low;;3" both give group 2, while "a;b;3" has three pieces
        // and is skipped.
        for (int32_t at = 0; at <= n && pieceCount <= 2; ++at) {
            if (at < n && text.charAt(at) != ';') continue;
            if (at > start) {
                if (pieceCount < 2) pieces[pieceCount] = mid(text, start, at - start);
                ++pieceCount;
            }
            start = at + 1;
        }
        if (pieceCount != 2) continue;
        bool ok = false;
        const int32_t number = toInt(pieces[1], 0, &ok);
        // An item that names no group (no number, or one below 1) takes no part: a change
        // goes to real groups only.
        if (ok && number >= 1) editGroups.add(number - 1);
    }
}

// ---- The run ---------------------------------------------------------------------------------

int32_t CUIParamController::wholeRunCount() {
    if (countParam != nullptr) return roundToInt32(countParam->getValues(0, -1).values[0]);
    if (uiParam != nullptr) return uiParam->getElementCount(-1);
    return 0;
}

void CUIParamController::selectRun(int32_t first, int32_t count, int32_t& outFirst, int32_t& outCount) {
    // A -1 in either place selects the whole run, and the other number is then ignored.
    if (first == -1 || count == -1) {
        outFirst = 0;
        outCount = wholeRunCount();
    } else {
        outFirst = first;
        outCount = count;
    }
    // Keeps a negative count away from startValues.setCount and makes the loops over the run do
    // nothing.
    if (outCount < 0) outCount = 0;
}

double CUIParamController::editedValue(int32_t element, int32_t group) {
    return uiParam->getElementData(element, group).values[editedIndex()];
}

double CUIParamController::runCenter() {
    if (isAxisZero) return 0.5;
    // The bounds start crossed over, so any value in 0..1 replaces them. An empty run leaves 1 and
    // 0, which still gives the centre 0.5; values 0.2 and 0.6 give 0.4.
    double lo = 1.0;
    double hi = 0.0;
    // The centre comes from the whole run even when a gesture edits only some elements, so a
    // partial run is scaled about the middle of all of them.
    const int32_t n = wholeRunCount();
    for (int32_t e = 0; e < n; ++e) {
        const double v = editedValue(e, -1);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    return 0.5 * (lo + hi);
}

// ---- Writing values ----------------------------------------------------------------------------

void CUIParamController::beginPendingChange(int8_t kind, int32_t element) {
    if (editGroups.isEmpty()) {
        // Opens a level that the caller must close with uiParam->endEdit. wheelEdit and onScale do
        // so before they return; openEditIfNeeded leaves it to endEdit through isEditOpen.
        uiParam->setPendingChange(kind, element, nullptr);
        return;
    }
    const std::vector<int32_t> groups(editGroups.begin(), editGroups.end());
    uiParam->setPendingChange(kind, element, &groups);
}

void CUIParamController::openEditIfNeeded() {
    if (isEditOpen) return;
    collectEditGroups();
    // A follower whose leader edits through the same bridge sends under the leader's level.
    const bool sharesLeadersLevel = linkedController != nullptr && linkedController->uiParam != nullptr &&
                                    linkedController->uiParam->bridge == uiParam->bridge;
    // A follower with no extra groups on the leader's bridge opens nothing and leaves isEditOpen
    // false, so its endEdit does not close the leader's level. With extra groups it needs a level
    // of its own, because the group list is handed over when the level opens.
    if (!editGroups.isEmpty() || !sharesLeadersLevel) {
        beginPendingChange(0, -1);
        isEditOpen = true;
    }
}

void CUIParamController::applyValue(int32_t element, double value) {
    const int32_t k = editedIndex();
    // The whole record is read and written back, so the values beside the edited one keep their
    // content.
    CUIParamValues record = uiParam->getElementData(element, -1);
    const double old = record.values[k];
    record.values[k] = value;
    uiParam->setNormalizedValues(element, record, -1);
    for (const int32_t g : editGroups) {
        // The param's own group was written just above; applying the difference to it again would
        // move it twice.
        if (g == uiParam->group || g < 0) continue;
        CUIParamValues other = uiParam->getElementData(element, g);
        // Other groups receive the change, not the value: a move from 0.4 to 0.5 takes a group at
        // 0.7 to 0.8, and one at 0.95 stops at 1.0.
        other.values[k] = clamp01(other.values[k] + (value - old));
        uiParam->setNormalizedValues(element, other, g);
    }
}

bool CUIParamController::isDiscrete() {
    if (uiParam == nullptr || uiParam->bridge == nullptr || !uiParam->updateActive()) return false;
    const CAudioParamInfo& info = uiParam->bridge->paramInfo;
    return info.isDefined && info.converters.count() > 0 && info.converters[0] != nullptr &&
           info.converters[0]->isDiscrete;
}

double CUIParamController::snapped(double value) {
    if (!isDiscrete()) return value;
    const int32_t k = editedIndex();
    CParamBridge* bridge = uiParam->bridge;
    // Rounding happens in real units. On a linear range of 0 to 4, 0.6 is 2.4 in real terms,
    // rounds to 2 and comes back as 0.5.
    return bridge->toNormalized(roundHalfAway(bridge->fromNormalized(value, k)), k);
}

// ---- Gestures ----------------------------------------------------------------------------------

void CUIParamController::beginEdit(uint32_t mode, int32_t first, int32_t count, CUIParamController* leader) {
    resolveLinks();
    if (uiParam == nullptr) return;
    // A press that arrives while a gesture is still open (a release that never came) closes
    // that one first, so that edit levels never pile up.
    if (isDragActive || isEditOpen) endEdit();
    CGlobalSettings* settings = globalSettings.get();
    const double factor = settings != nullptr ? settings->dragFactor : CGlobalSettings::dragFactorOf(kDefaultDragPrecision);
    // A linked follower uses the leader's sensitivity, so both controls answer the same pointer
    // movement at the same rate.
    dragFactor = factor * (leader != nullptr ? leader->sensitivity : sensitivity);
    editMode = mode;
    int32_t runFirst = 0;
    int32_t runCount = 0;
    selectRun(first, count, runFirst, runCount);
    firstElement = runFirst;
    startValues.setCount(runCount);
    // dragEdit computes from these values rather than from the current ones. Rounding and clamping
    // therefore do not build up over many moves, and dragging back restores the original spacing
    // of the elements.
    for (int32_t i = 0; i < runCount; ++i) startValues[i] = editedValue(firstElement + i, -1);
    scaleCenter = runCenter();
    // Set only after the endEdit above, which clears this pointer.
    linkedController = leader;
    isPointerKept = mode != kModeAbsolute;
    auto* view = dynamic_cast<CView*>(parent);
    logError(dragInfo.beginDrag(view, leader != nullptr ? &leader->dragInfo : nullptr, true, isPointerKept,
                                isPointerKept));
    // The edit level stays closed until the first value is applied, so a press without movement
    // changes nothing.
    isEditOpen = false;
    isDragActive = true;
}

void CUIParamController::dragEdit(bool fine, bool inverted, bool endLimited) {
    if (!isDragActive || editMode == kModeAbsolute) return;
    resolveLinks();
    if (uiParam == nullptr) return;
    dragInfo.update(fine);
    // Only the leading controller puts the cursor back; a follower leaves this to its leader.
    if (isPointerKept && linkedController == nullptr) dragInfo.restoreCursor(false);
    const double offset = inverted ? -dragInfo.offsetY : dragInfo.offsetY;
    for (int32_t i = 0; i < startValues.count(); ++i) {
        const int32_t e = firstElement + i;
        const double s = startValues[i];
        double v = 0.0;
        if (editMode == kModeDrag) {
            // A negative offset raises the value: start 0.4, dragFactor 0.01 and offset -20 give
            // 0.6.
            v = s - dragFactor * offset;
        } else {
            if (controlSurface != nullptr && !controlSurface->isPointInSelection(uiParam, e)) continue;
            // Stretches the distance from the centre: with centre 0.5, start 0.7 and dragFactor *
            // offset = -0.5 the factor is 1.5 and the result 0.8. An element exactly at the centre
            // does not move.
            v = (s - scaleCenter) * (1.0 - dragFactor * offset) + scaleCenter;
        }
        // Tested before the clamp, since afterwards no value could lie outside. The small
        // tolerance keeps rounding error at 0 or 1 from counting as a step past the end.
        if (endLimited && (v < -0.0001 || v > 1.0001)) dragInfo.limitToCurrent();
        v = clamp01(v);
        if (updateTimer != nullptr) {
            // Keyed by element, so a later move replaces a value that has not been sent yet.
            pendingValues[e] = v;
            continue;
        }
        openEditIfNeeded();
        applyValue(e, snapped(v));
    }
}

void CUIParamController::setEditPosition(double position) {
    resolveLinks();
    if (uiParam == nullptr || !isDragActive || editMode != kModeAbsolute) return;
    const double p = clamp01(position);
    for (int32_t i = 0; i < startValues.count(); ++i) {
        const int32_t e = firstElement + i;
        if (updateTimer != nullptr) {
            pendingValues[e] = p;
            continue;
        }
        // Repeated for each element, but once a level is open the call returns at once, so the
        // whole run shares one level.
        openEditIfNeeded();
        applyValue(e, p);
    }
}

void CUIParamController::endEdit() {
    // Comes first because sending the waiting values may itself open the edit level, which the
    // next step then has to close. linkedController must also still be set here, as
    // openEditIfNeeded reads it.
    if (updateTimer != nullptr) logError(onUpdateTimer());
    if (isEditOpen) {
        if (uiParam != nullptr) uiParam->endEdit();
        isEditOpen = false;
    }
    if (isDragActive) dragInfo.endDrag();
    startValues.setCount(0);
    isDragActive = false;
    linkedController = nullptr;
}

void CUIParamController::wheelEdit(double delta, int32_t first, int32_t count, bool fine) {
    // An open level means a drag is already writing values. After a press without movement the
    // level is still closed, so the wheel works then.
    if (isEditOpen) return;
    resolveLinks();
    if (uiParam == nullptr) return;
    int32_t runFirst = 0;
    int32_t runCount = 0;
    selectRun(first, count, runFirst, runCount);
    const bool discrete = isDiscrete();
    double continuousStep = 0.0;
    if (!discrete) {
        CGlobalSettings* settings = globalSettings.get();
        const double wheel =
            settings != nullptr ? settings->wheelFactor : CGlobalSettings::wheelFactorOf(kDefaultWheelPrecision);
        const double shift = settings != nullptr ? settings->shiftKeyFactor
                                                 : CGlobalSettings::shiftKeyFactorOf(kDefaultShiftPrecision);
        continuousStep = delta * wheel * (fine ? shift : 1.0);
    }
    collectEditGroups();
    // A single element is named in the pending change; a longer run, or an empty one, is given as
    // -1.
    beginPendingChange(1, runCount == 1 ? runFirst : -1);
    const int32_t k = editedIndex();
    for (int32_t e = runFirst; e < runFirst + runCount; ++e) {
        const double current = editedValue(e, -1);
        double step = continuousStep;
        if (discrete) {
            // One whole step of the real value v, wherever the range starts:
            // toNormalized(v +- 1) - toNormalized(v).
            CParamBridge* bridge = uiParam->bridge;
            const double real = bridge->fromNormalized(current, k);
            // The difference is needed because a range may not start at 0. On a linear range of 1
            // to 5, toNormalized(1) alone is 0, while going up from 3 gives 0.75 - 0.5 = 0.25.
            step = bridge->toNormalized(real + (delta > 0.01 ? 1.0 : -1.0), k) - bridge->toNormalized(real, k);
        }
        applyValue(e, clamp01(current + step));
        // A drag that goes on after the wheel starts from the wheel's result.
        const int32_t i = e - firstElement;
        if (isDragActive && i >= 0 && i < startValues.count()) startValues[i] += step;
    }
    uiParam->endEdit();
}

void CUIParamController::resetElements(int32_t first, int32_t count) {
    resolveLinks();
    if (uiParam == nullptr) return;
    int32_t runFirst = 0;
    int32_t runCount = 0;
    selectRun(first, count, runFirst, runCount);
    // The groups are those that multi-change names now, not those of an earlier gesture.
    collectEditGroups();
    for (int32_t e = runFirst; e < runFirst + runCount; ++e) {
        // Without listed groups one reset per element goes out with group -1; otherwise there is
        // one reset for each listed group.
        if (editGroups.isEmpty()) {
            uiParam->reset(e, true, useFirstElementReset, -1, -1);
            continue;
        }
        for (const int32_t g : editGroups) uiParam->reset(e, true, useFirstElementReset, g, -1);
    }
}

// ---- Update timer --------------------------------------------------------------------------

CError* CUIParamController::attrUpdateFps(CAttributeValue* value) {
    const int32_t fps = value->getInt(0);  // 0 when it does not convert
    if (fps < 1) {
        if (updateTimer != nullptr) {
            // Values still waiting go out now rather than never.
            logError(onUpdateTimer());
            // The listener is removed while the timer's name can still be read through the
            // pointer, which is cleared last. From then on drags write their values directly.
            unlistenObject(updateTimer->fullName, CString("tick"));
            updateTimer->postSelfRelease();
            updateTimer = nullptr;
        }
        return nullptr;
    }
    if (updateTimer != nullptr) {
        // An existing timer is only retuned, so its tick listener stays in place and waiting
        // values keep waiting for the next tick.
        CError* err = updateTimer->setAttrInt(CString("fps"), fps, true);
        if (err != nullptr) return QEL_PASS_NAMED(err, fullName);
        return nullptr;
    }
    CAttributeMap parameters;
    parameters.getOrInsertCStr("fps").setInt(fps);
    const CString& tag = getAttrString("timer-tag");
    CObject* made = nullptr;
    CError* err = createChild(made, tag.isEmpty() ? CString(kDefaultTimerTag) : CString::copy(tag),
                              CString("update-timer"), true, &parameters);
    // The parameters map is local to this call, so the child must not keep a pointer to it. This
    // comes before the error check because an object may have been made even when an error is
    // returned.
    if (made != nullptr) made->pendingAttributes = nullptr;
    if (err != nullptr) return QEL_PASS_NAMED(err, fullName);
    updateTimer = made;
    // The tick arrives as this view's own "update-timer" event, which the class table routes to
    // onUpdateTimer. If creation failed, updateTimer stays null and values are written directly.
    listenObject(updateTimer->fullName, CString("tick"), CString("update-timer"));
    return nullptr;
}

CError* CUIParamController::onUpdateTimer() {
    // The values waiting now are taken before any is applied: applying one may run this
    // timer's tick again (a host that calls back in) or queue further values for the next.
    std::map<int32_t, double> due;
    // After the swap pendingValues is empty, so a nested call finds nothing to send twice and new
    // entries cannot disturb the loop below. Without a UI param the values taken are dropped.
    due.swap(pendingValues);
    if (uiParam != nullptr) {
        for (const auto& [element, value] : due) {
            openEditIfNeeded();
            applyValue(element, value);
        }
    }
    return nullptr;
}

// ---- Scale events ------------------------------------------------------------------------------

CError* CUIParamController::onStartScale(CAttributeMap* parameters) {
    int32_t first = -1;
    int32_t count = -1;
    eventRun(parameters, first, count);
    beginEdit(kModeScale, first, count, nullptr);
    return nullptr;
}

CError* CUIParamController::onAdvanceScale(CAttributeMap* parameters) {
    CAttributeMap::Node* shift = parameters->find("is-shift");
    // A missing "is-shift" counts as not pressed, so the drag runs at normal speed.
    dragEdit(shift != nullptr && shift->value.getBool(false), false, false);
    return nullptr;
}

CError* CUIParamController::onFinishScale() {
    endEdit();
    return nullptr;
}

CError* CUIParamController::onScale(CAttributeMap* parameters) {
    CAttributeMap::Node* scaleNode = parameters->find("scale");
    double factor = scaleNode != nullptr ? scaleNode->value.getReal(0.0) : 0.0;
    // Infinity and NaN would pass through the arithmetic into the written values. With 0 the
    // elements move to the centre instead, just as when "scale" is missing.
    if (!std::isfinite(factor)) factor = 0.0;
    int32_t first = -1;
    int32_t count = -1;
    eventRun(parameters, first, count);
    resolveLinks();
    if (uiParam == nullptr) return nullptr;
    // Measured once before any write; taken inside the loop, the centre would shift as elements
    // change.
    const double center = runCenter();
    int32_t runFirst = 0;
    int32_t runCount = 0;
    selectRun(first, count, runFirst, runCount);
    collectEditGroups();
    beginPendingChange(0, -1);
    for (int32_t e = runFirst; e < runFirst + runCount; ++e) {
        // With values 0.2 and 0.6 the centre is 0.4, and a factor of 0.5 gives 0.3 and 0.5. A
        // factor above 1 spreads the values, and the clamp holds them at 0 or 1.
        applyValue(e, clamp01((editedValue(e, -1) - center) * factor + center));
    }
    uiParam->endEdit();
    return nullptr;
}

}  // namespace qel
