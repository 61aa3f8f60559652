// The spectrum view: slots of received items, inactivity, hold, and the curve it strokes.
#include "Sources/UI/Graphs/CSpectrum.h"

#include <cmath>

#include "Sources/Audio/Interface/CAudioVizData.h"
#include "Sources/Core/CAttributeMap.h"
#include "Sources/Core/CByteBuffer.h"
#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CStringOps.h"
#include "Sources/Core/CTimer.h"
#include "Sources/UI/Controls/CButton.h"
#include "Sources/UI/Graphs/CSpectrumData.h"
#include "Sources/UI/Lists/CColorSwatch.h"
#include "Sources/UI/Meters/CVizExchange.h"
#include "Sources/UI/Params/CMinMax.h"
#include "Sources/UI/Params/CParamGroupSelector.h"
#include "Sources/UI/Params/CUIParam.h"
#include "Sources/UI/Params/CValueList.h"
#include "Sources/UI/Params/CValueListAudio.h"
#include "Sources/UI/Views/CViewArea.h"
#include "Sources/UI/Views/ViewHandlerThunks.h"
#include "Sources/UI/Windows/RoundHalfAway.h"
#include "Sources/UI/Windows/CWindowRenderer.h"

namespace qel {

namespace {

constexpr char kHeader[] = "Sources/UI/Graphs/CSpectrum";
constexpr double kEpsilon = 2.220446049250313e-16;
constexpr double kFillOpacity = 0.45;
// Slots of an export-slot view grow with the channel numbers they receive, up to this many.
constexpr int32_t kMaxSlots = 64;
// Internal channels are numbered 0 to 31.
constexpr int32_t kMaxChannels = 32;

double clamp01(double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }

// Copies the item's fields and values into the slot's item, keeping its value block when the
// count is unchanged (the steady state of a running display allocates nothing).
bool copySpectrum(CAudioVizDataSpectrum& to, const CAudioVizDataSpectrum& from) {
    to.channel = from.channel;
    to.group = from.group;
    to.element = from.element;
    to.time = from.time;
    to.exportSlot = from.exportSlot;
    to.sampleRate = from.sampleRate;
    to.fftSize = from.fftSize;
    to.spectrumType = from.spectrumType;
    to.duration = from.duration;
    // Values are copied only once the block holds from.count() of them. On false, onVizData leaves
    // the slot's active flag and time untouched.
    if (to.count() != from.count() && !to.setCount(from.count())) return false;
    for (int32_t i = 0; i < from.count(); ++i) to.values()[i] = from.values()[i];
    return true;
}

}  // namespace

CSpectrum::CSpectrum() = default;
CSpectrum::~CSpectrum() = default;

// Binds attribute and event names to methods. The event names that the listenEvent and
// listenObject calls in init and initChilds ask for must match the ones registered here, or the
// event finds no handler.
void CSpectrum::buildClassTable(CClassTable* table) {
    CView::buildClassTable(table);
    table->setAttrHandler("color-index", &attrThunk<CSpectrum, &CSpectrum::attrColorIndex, kHeader, 120>);
    table->setAttrHandler("gain-shift", &attrThunk<CSpectrum, &CSpectrum::attrGainShift, kHeader, 121>);
    table->setEvent("audio-channel-list-update",
                    &eventThunk<CSpectrum, &CSpectrum::onAudioChannelListUpdate, kHeader, 130>);
    table->setEvent("audio-channel-names-update",
                    &eventThunk<CSpectrum, &CSpectrum::onAudioChannelNamesUpdate, kHeader, 139>);
    table->setEvent("audio-group-name-update",
                    &eventThunk<CSpectrum, &CSpectrum::onAudioGroupNameUpdate, kHeader, 147>);
    table->setEventParams("freeze", &eventParamsThunk<CSpectrum, &CSpectrum::onFreeze, kHeader, 158>);
    table->setEvent("group-change", &eventThunk<CSpectrum, &CSpectrum::onGroupChange, kHeader, 166>);
    table->setEvent("min-max-update", &eventThunk<CSpectrum, &CSpectrum::onMinMaxUpdate, kHeader, 174>);
    table->setEvent("min-max-freq-update", &eventThunk<CSpectrum, &CSpectrum::onMinMaxFreqUpdate, kHeader, 182>);
    table->setEvent("update-timer", &eventThunk<CSpectrum, &CSpectrum::onUpdateTimer, kHeader, 192>);
}

// Reads the configuration, then registers with the exchange and creates the helper children.
// isStatic comes first because it decides whether a name is legal and whether exchange and timer
// are set up; vizName, exportSlot and exportGroup must be read before addListener passes them on.
CError* CSpectrum::init() {
    if (CError* err = CView::init()) return QEL_PASS_NAMED(err, fullName);
    isResetPending = isFilled = isFrozen = false;
    isStatic = getAttrBool("is-static");
    isAreaCheck = isRecompute = true;
    colorSwatch.init(this, CString(), CString(), nullptr, CString("color-swatch"));
    colorSwatch.isRequired = true;
    groupSelector.init(this, CString(), CString(), nullptr, CString("group-selector"));
    groupSelector.listenEvent(CString("group-change"), CString("group-change"));
    vizName = CString::copy(getAttrString("viz-name"));
    // Two combinations are valid: a static view without a name and a live view with one.
    // CSpectrumContainer::createSpectrum sets an empty name on its static views to pass this
    // check.
    if (isStatic && !vizName.isEmpty()) {
        return QEL_ERROR_NAMED(fullName, "@qelstr_CSpectrum_init_StaticVizName Visual object name is defined for static spectrum.");
    }
    if (!isStatic && vizName.isEmpty()) {
        return QEL_ERROR_NAMED(fullName, "@qelstr_CSpectrum_init_NoVizName Visual object name is not defined.");
    }
    exportSlot = getAttrInt("export-slot");
    exportGroup = getAttrInt("export-group");
    if (!isStatic) {
        vizExchange.init(this, CString("ui.viz-exchange"), CString(), nullptr, CString());
        vizExchange.isRequired = true;
        if (CVizExchange* exchange = vizExchange.resolve()) {
            exchange->addListener(this, vizName, exportSlot, exportGroup, -1);
            isRegistered = true;
        }
        inactiveTimeout = getAttrDouble("inactive-timeout");
        // A timeout of 0.01 or less leaves the view without a timer, so its slots stay active
        // until a reset. The timer's interval equals the timeout, and its tick arrives as this
        // view's own update-timer event.
        if (inactiveTimeout > 0.01) {
            CAttributeMap map;
            map.getOrInsertCStr("interval").setReal(inactiveTimeout);
            if (CError* err = createChild(updateTimer, CString::copy(getAttrString("timer-tag")), CString("update-timer"),
                                          false, &map)) {
                return QEL_PASS_NAMED(err, fullName);
            }
            listenObject(updateTimer->fullName, CString("tick"), CString("update-timer"));
        }
    }
    const CString& groupPath = getAttrString("group-selector");
    const CString& slopeBridge = getAttrString("slope-bridge");
    if (!slopeBridge.isEmpty()) {
        CAttributeMap map;
        map.getOrInsertCStr("bridge").setText(slopeBridge);
        map.getOrInsertCStr("group-selector").setText(groupPath);
        // The pointer is dropped after creation: slopeParam is filled in by
        // performRegisterUIParam, which goes by the name attribute.
        CUIParam* param = nullptr;
        if (CError* err = createChild(param, CString::copy(getAttrString("ui-param-tag")), CString("ui-param-slope"), false,
                                      &map)) {
            return QEL_PASS_NAMED(err, fullName);
        }
    }
    const CString& smoothingBridge = getAttrString("smoothing-bridge");
    if (!smoothingBridge.isEmpty()) {
        CAttributeMap map;
        map.getOrInsertCStr("bridge").setText(smoothingBridge);
        map.getOrInsertCStr("group-selector").setText(groupPath);
        CUIParam* param = nullptr;
        if (CError* err = createChild(param, CString("ui:ui-param"), CString("ui-param-smoothing"), false, &map)) {
            return QEL_PASS_NAMED(err, fullName);
        }
    }
    return nullptr;
}

// Binds the child lists and the two ranges to events, then calls the three list handlers by hand,
// so that values already in the lists count without waiting for a change event.
CError* CSpectrum::initChilds() {
    if (CError* err = CView::initChilds()) return QEL_PASS_NAMED(err, fullName);
    resolveDrawingColor();
    channelList.init(this, CString(".audio-channel-list"), CString(), nullptr, CString());
    channelList.listenEvent(CString("values-changed"), CString("audio-channel-list-update"));
    channelNamesList.init(this, CString(".audio-channel-names"), CString(), nullptr, CString());
    channelNamesList.listenEvent(CString("values-changed"), CString("audio-channel-names-update"));
    groupNameList.init(this, CString(".audio-group-name"), CString(), nullptr, CString());
    groupNameList.listenEvent(CString("values-changed"), CString("audio-group-name-update"));
    levelRange.init(this, CString(), CString(), nullptr, CString("min-max"));
    levelRange.listenEvent(CString("min-max-update"), CString("min-max-update"));
    freqRange.init(this, CString(), CString(), nullptr, CString("min-max-freq"));
    freqRange.listenEvent(CString("min-max-update"), CString("min-max-freq-update"));
    if (CError* err = onAudioChannelListUpdate()) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = onAudioChannelNamesUpdate()) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = onAudioGroupNameUpdate()) return QEL_PASS_NAMED(err, fullName);
    onVizReset();
    isRecompute = true;
    // Prepares the points before the first paint. Without an area updateRender returns early and
    // isRecompute stays set for a later call.
    updateRender(-1);
    return nullptr;
}

// Switches the hold button off and takes this view's pointer back from the exchange, both while
// the parent link still stands. isRegistered is cleared even if the exchange no longer resolves,
// so a second detach does not repeat the removal.
void CSpectrum::detachFromParent() {
    releaseHoldButton();
    if (isRegistered) {
        if (CVizExchange* exchange = vizExchange.resolve()) exchange->removeListener(this, vizName);
        isRegistered = false;
    }
    CView::detachFromParent();
}

// Switches the button off and forgets it, but leaves isFrozen alone; onGroupChange calls unfreeze
// afterwards. The void return leaves no way to pass an error on, so it is reported and destroyed
// here, and the link is cleared in either case.
void CSpectrum::releaseHoldButton() {
    if (holdButton == nullptr) return;
    if (CError* err = holdButton->setAttrInt(CString("is-active"), 0, true)) {
        reportError(err);
        CError::destroy(err);
    }
    holdButton = nullptr;
}

// Puts the palette name for color-index into colour slot 0, which paint reads. An entry named Red
// becomes /Red; without a swatch, or with an empty entry, the slot is set to an empty name.
void CSpectrum::resolveDrawingColor() {
    CColorSwatch* swatch = colorSwatch.resolve();
    const int32_t index = getAttrInt("color-index");
    // A swatch holds palette names: "/" looks the name up as it is, not under the view's own
    // colour (whose name a plain slot name would extend).
    CString name;
    if (swatch != nullptr && !swatch->colorAt(index).isEmpty()) {
        name = CString("/");
        append(name, swatch->colorAt(index));
    }
    setColorSlot(0, name);
    drawingColor = nullptr;  // looked up at the next paint, against the view's palette
}

// Just marks the area as changed; updateRender does the size check and the recalculation, so
// several area updates before a frame cost one pass.
CError* CSpectrum::handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip) {
    if (CError* err = CView::handleViewAreaUpdate(total, clip)) return QEL_PASS_NAMED(err, fullName);
    isAreaCheck = true;
    return nullptr;
}

// ---- Attributes, lists and events -------------------------------------------------------------

CError* CSpectrum::attrColorIndex(CAttributeValue*) {
    resolveDrawingColor();
    invalidate();
    return nullptr;
}

// A missing or non-finite value counts as a shift of 0, which keeps NaN and infinity out of the
// curve.
CError* CSpectrum::attrGainShift(CAttributeValue* value) {
    const double shift = value != nullptr ? value->getReal(0.0) : 0.0;
    curve.gainShift = std::isfinite(shift) ? shift : 0.0;
    isRecompute = true;
    invalidate();
    return nullptr;
}

// A reset rather than a plain resize: slots are tied to positions in the list, so after a change
// of order the old spectra would belong to the wrong channels.
CError* CSpectrum::onAudioChannelListUpdate() {
    onVizReset();
    return nullptr;
}

// Rebuilds the joined text from scratch: entries L and R give L,R, and a missing list gives empty
// text. Static views are skipped because loadStaticSpectrum passes channelNames to
// decodeMagnitudes together with the stored data.
CError* CSpectrum::onAudioChannelNamesUpdate() {
    if (isStatic) return nullptr;
    channelNames = CString();
    if (CValueList* list = channelNamesList.resolve()) {
        for (int32_t i = 0; i < list->count(); ++i) {
            if (i > 0) append(channelNames, ",");
            append(channelNames, list->valueAt(i));
        }
    }
    return nullptr;
}

// Unlike the channel names, the previous group name is kept when the list is missing or empty.
CError* CSpectrum::onAudioGroupNameUpdate() {
    if (isStatic) return nullptr;
    CValueList* list = groupNameList.resolve();
    if (list != nullptr && list->count() > 0) groupName = CString::copy(list->valueAt(0));
    return nullptr;
}

// Starts or ends the hold. A true state means release; a missing or false one means hold. The
// button is remembered so that onGroupChange and detachFromParent can switch it off. A release
// without a pending reset keeps the held spectra until new items replace them or they time out.
CError* CSpectrum::onFreeze(CAttributeMap* parameters) {
    CAttributeMap::Node* source = parameters->find("source");
    const CString path = source != nullptr ? CString::copy(source->value.toString()) : CString();
    CButton* button = nullptr;
    if (CError* err = findObjectChecked(button, path)) return QEL_PASS_NAMED(err, fullName);
    if (button == nullptr) return nullptr;
    holdButton = button;
    CAttributeMap::Node* state = parameters->find("state");
    const bool release = state != nullptr && state->value.getBool(false);
    isFrozen = !release;
    // A reset that came in during the hold is carried out now. isFrozen is already false at this
    // point; otherwise onVizReset would just mark the reset as pending again.
    if (release && isResetPending) {
        isResetPending = false;
        onVizReset();
    }
    return nullptr;
}

CError* CSpectrum::onGroupChange() {
    // One hold button freezes the views of the current group and of the underlay together, and
    // a group change may reach only some of them (the underlay's selector need not move): the
    // release lets go of every view the button holds, so that none stays frozen under a lit-off
    // button.
    CButton* button = holdButton;
    // releaseHoldButton clears holdButton, so the copy taken above is what the siblings are
    // compared with.
    releaseHoldButton();
    unfreeze();
    if (button == nullptr || parent == nullptr) return nullptr;
    for (int32_t i = 0; i < parent->children.count(); ++i) {
        auto* view = dynamic_cast<CSpectrum*>(parent->children[i]);
        if (view == nullptr || view == this || view->holdButton != button) continue;
        view->holdButton = nullptr;
        view->unfreeze();
    }
    return nullptr;
}

// Both flags are cleared before onVizReset, which would otherwise postpone the reset instead of
// emptying the slots.
void CSpectrum::unfreeze() {
    isFrozen = false;
    isResetPending = false;
    onVizReset();
}

CError* CSpectrum::onMinMaxUpdate() {
    isRecompute = true;
    invalidate();
    return nullptr;
}

CError* CSpectrum::onMinMaxFreqUpdate() { return onMinMaxUpdate(); }

// Ages the slots. While the view is frozen or the exchange reports no activity, nothing expires. A
// hold does not refresh lastDataTimes, so a slot may expire on the first tick after a long hold if
// no new item has arrived.
CError* CSpectrum::onUpdateTimer() {
    if (isStatic || isFrozen || inactiveTimeout < 0.01) return nullptr;
    CVizExchange* exchange = vizExchange.resolve();
    if (exchange == nullptr || !exchange->isVizActive()) return nullptr;
    bool changed = false;
    bool anyActive = false;
    for (int32_t i = 0; i < curve.slotCount(); ++i) {
        if (curve.slotActive[i] == 0) continue;
        // With a timeout of 2, data last seen at 0.5 and ticks at 2 and 4, the first tick finds an
        // age of 1.5 and keeps the slot; the second finds 3.5 and drops it.
        if (uiClock - lastDataTimes[i] > inactiveTimeout) {
            curve.slotActive[i] = 0;
            changed = true;
        } else {
            anyActive = true;
        }
    }
    if (!changed) return nullptr;
    // If other slots remain active, the curve is recombined from them. Once the last one has
    // expired, a full reset follows.
    if (anyActive) {
        isRecompute = true;
        invalidate();
    } else {
        onVizReset();
    }
    return nullptr;
}

void CSpectrum::performRegisterUIParam(CUIParamSource* param) {
    auto* object = dynamic_cast<CObject*>(param);
    if (object == nullptr) return;
    const CString& name = object->getAttrString("name");
    if (name == "ui-param-filled-display") filledParam = param;
    if (name == "ui-param-slope") slopeParam = param;
    if (name == "ui-param-smoothing") smoothingParam = param;
}

CError* CSpectrum::performHandleUIParam(CUIParamSource* param, int32_t, int32_t) {
    if (param == nullptr) return nullptr;
    const double value = param->getValues(0, -1).values[0];
    if (param == filledParam) {
        // The fill uses the same points as the line, so a switch needs a repaint but no
        // recalculation.
        const bool filled = value > 0.5;
        if (filled != isFilled) {
            isFilled = filled;
            invalidate();
        }
    } else if (param == slopeParam) {
        if (std::isfinite(value) && std::fabs(value - curve.slope) > kEpsilon) {
            curve.slope = value;
            curve.cachedMinFreq = -1.0;
            isRecompute = true;
            invalidate();
        }
    } else if (param == smoothingParam) {
        // Clamped before the cast because converting a double outside the int32_t range is
        // undefined: 1e12 ends up as 1000000. NaN and infinity become 0.
        const double r = std::isfinite(value) ? roundHalfAway(value) : 0.0;
        const int32_t index = static_cast<int32_t>(std::fmax(-1e6, std::fmin(1e6, r)));
        if (index != curve.smoothing) {
            curve.smoothing = index;
            isRecompute = true;
            invalidate();
        }
    }
    return nullptr;
}

// ---- Slots --------------------------------------------------------------------------------------

void CSpectrum::resizeSlots(int32_t count) {
    // lastDataTimes must keep the same length as the curve's slots, since both are indexed by
    // slot. An unchanged count returns early and leaves the contents alone.
    if (count < 0) count = 0;
    if (count == curve.slotCount()) return;
    curve.setSlotCount(count);
    lastDataTimes.resize(count, 0.0);
}

// Empties the display by clearing the active flags; the slot items are not touched. Static views
// ignore it, as their data comes from loadStaticSpectrum and not from the exchange. In a hold the
// reset is noted and done at release, so the frozen curve stays visible.
void CSpectrum::onVizReset() {
    if (isStatic) return;
    if (isFrozen) {
        isResetPending = true;
        return;
    }
    // Views bound to the channel list take its current length, 0 if it is missing. Export-slot
    // views keep their slot count, which onVizData grows.
    if (exportSlot == -1) {
        CValueList* list = channelList.resolve();
        resizeSlots(list != nullptr ? list->count() : 0);
    }
    for (int32_t i = 0; i < curve.slotCount(); ++i) curve.slotActive[i] = 0;
    isRecompute = true;
    invalidate();
}

// Finds the slot for an item, copies the item into it and asks for a new curve. What does not
// match by name, type, group or export slot, and channel is dropped silently; items that arrive in
// a hold are dropped too, not queued. Without a group selector the group is not checked.
void CSpectrum::onVizData(const CString& name, CAudioVizData* item) {
    if (isStatic || isFrozen || item == nullptr || !(name == vizName)) return;
    auto* spectrum = dynamic_cast<CAudioVizDataSpectrum*>(item);
    if (spectrum == nullptr) return;
    int32_t slot = -1;
    if (exportSlot == -1) {
        CParamGroupSelector* selector = groupSelector.resolve();
        if (selector != nullptr && item->group != selector->groupIndex) return;
        CValueList* list = channelList.resolve();
        const int32_t count = list != nullptr ? list->count() : 0;
        // The count is compared for each item that passes the group check, because the slot comes
        // from the list and must stay below the slot count even if the list has changed since the
        // last reset.
        if (count != curve.slotCount()) resizeSlots(count);
        if (item->channel < 0 || item->channel >= kMaxChannels) return;
        // The slot is the channel's position in the list, not its number; a negative result means
        // the item has no slot here and is dropped.
        if (list != nullptr) slot = CValueListAudio::channelPosition(*list, item->channel, 0);
        if (slot < 0) return;
    } else if (exportSlot >= 0) {
        if (item->exportSlot != exportSlot) return;
        // Here the channel number is the slot. With 2 slots, an item for channel 5 grows them to
        // 6, and slots 2 to 4 stay inactive until their own items come.
        if (item->channel < 0 || item->channel >= kMaxSlots) return;
        slot = item->channel;
        if (slot >= curve.slotCount()) resizeSlots(slot + 1);
    } else {
        return;
    }
    CAudioVizDataSpectrum*& target = curve.slotItems[slot];
    if (target == nullptr) target = new CAudioVizDataSpectrum();
    if (!copySpectrum(*target, *spectrum)) return;
    lastDataTimes[slot] = uiClock;
    curve.slotActive[slot] = 1;
    isRecompute = true;
    invalidate();
}

bool CSpectrum::isAnySlotActive() const {
    bool any = false;
    for (int32_t i = 0; i < curve.slotCount() && !any; ++i) any = curve.slotActive[i] != 0;
    return any && curve.combined != nullptr && curve.combined->fftSize > 0;
}

CError* CSpectrum::loadStaticSpectrum(CUIParam* param, int32_t element) {
    resizeSlots(1);
    const CByteBuffer* data = param != nullptr ? param->getDataItem(element, 0) : nullptr;
    if (data != nullptr && data->getLength() > 0) {
        CSpectrumData stored;
        if (CError* err = stored.loadFromMemory(data->getData(), data->getLength())) return QEL_PASS_NAMED(err, fullName);
        CAudioVizDataSpectrum*& target = curve.slotItems[0];
        if (target == nullptr) target = new CAudioVizDataSpectrum();
        // Data that loads but cannot be decoded switches the slot off instead of showing stale
        // values.
        const bool decoded = stored.decodeMagnitudes(*target, groupName, channelNames);
        curve.slotActive[0] = decoded ? 1 : 0;
        lastDataTimes[0] = uiClock;
    } else {
        curve.slotActive[0] = 0;
    }
    isRecompute = true;
    invalidate();
    return nullptr;
}

// ---- Rendering --------------------------------------------------------------------------------

bool CSpectrum::updateRender(int32_t) {
    // With no area there is nothing to measure against, so the earlier points stay and both flags
    // wait for a later call.
    if (area == nullptr) return !curve.points.isEmpty();
    const CLayoutRect& t = area->totalRect;
    const CLayoutRect& c = area->clipRect;
    if (isAreaCheck) {
        isAreaCheck = false;
        if (t.width >= 1e-5 && t.height >= 1e-5) {
            isRecompute = true;
            invalidate();
        }
    }
    if (isRecompute) {
        isRecompute = false;
        // Widths below 1 yield no points, and this branch also keeps the divisions below away from
        // zero.
        if (t.width < 1.0) {
            curve.minFreq = curve.maxFreq = 0.0;
            curve.pointCount = 0;
        } else {
            // The visible part as fractions of the total width: a total from 0 to 1000 with a clip
            // from 250 to 750 gives 0.25 and 0.75.
            const double left = clamp01((c.x - t.x) / t.width);
            const double right = clamp01((c.x + c.width - t.x) / t.width);
            CMinMax* range = freqRange.resolve();
            auto toFrequency = [range](double d) {
                if (range == nullptr) return 0.0;
                // Undoes the range's scale power, then maps to frequency. With power 2, 0.25
                // becomes 0.5; in a range from 20 to 20000 that is 20 * 1000^0.5, about 632, on a
                // log scale and 10010 on a linear one.
                if (std::fabs(range->scalePower - 1.0) > kEpsilon && range->scalePower > 0.0) d = std::pow(d, 1.0 / range->scalePower);
                return range->isLog ? range->min * std::pow(range->max / range->min, d) : range->min + (range->max - range->min) * d;
            };
            curve.minFreq = toFrequency(left);
            curve.maxFreq = toFrequency(right);
            curve.pointCount = static_cast<int32_t>(roundHalfAway(c.width));
        }
        if (CMinMax* levels = levelRange.resolve()) {
            curve.levelMin = levels->min;
            curve.levelMax = levels->max;
        }
        // Horizontally the curve starts at the clip; vertically it spans the total area, so levels
        // do not shift when part of the view is clipped away.
        curve.firstX = c.x;
        curve.topY = t.y;
        curve.bottomY = t.y + t.height;
        curve.update();
        // paint works from this copy, so it draws the last calculated curve even while a new one
        // is due.
        drawPoints.resize(curve.points.count());
        for (int32_t i = 0; i < curve.points.count(); ++i) drawPoints[i] = CViewPoint{curve.points[i].x, curve.points[i].y};
    }
    return !curve.points.isEmpty();
}

void CSpectrum::paint() {
    if (drawPoints.empty()) return;
    const CColor* color = getSlotColor(0);
    const int32_t count = static_cast<int32_t>(drawPoints.size());
    // The translucent fill goes first so that the line lies on top of it.
    if (isFilled) drawPolylineInSlot(drawPoints.data(), count, kFillOpacity, color, 255, true, true);
    drawPolylineInSlot(drawPoints.data(), count, 1.0, color, 255, true, false);
}

}  // namespace qel
