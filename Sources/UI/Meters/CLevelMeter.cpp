// The level meter control: attributes, range tracking, density accumulation and mouse forwarding.
#include "Sources/UI/Meters/CLevelMeter.h"

#include <algorithm>
#include <cmath>

#include "Sources/Audio/Converters/CAudioParamConverterTime.h"
#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CStringOps.h"
#include "Sources/UI/Controls/CKnob.h"
#include "Sources/UI/Controls/CRuler.h"
#include "Sources/UI/Meters/CLevelMeterListener.h"
#include "Sources/UI/Params/CMinMax.h"
#include "Sources/UI/Params/CParamBridge.h"
#include "Sources/UI/Params/CUIParam.h"
#include "Sources/UI/Views/CViewArea.h"
#include "Sources/UI/Views/ViewHandlerThunks.h"
#include "Sources/UI/Windows/CHIDInfo.h"
#include "Sources/UI/Windows/CWindowRenderer.h"

namespace qel {

namespace {

// Runs the level meter control: it tracks the value range, collects a fading density of levels
// over the lamps and forwards mouse events to a knob. putValue feeds the density in multiband
// display and putRawValue in the other display; a negative band or channel makes them empty it.
// Both call updateDensity before updateChannelTiming, so each update works with the interval
// measured by the previous one. Range changes arrive through onMinMaxUpdate, parameter changes
// through performHandleUIParam.
constexpr char kHeader[] = "Sources/UI/Meters/CLevelMeter";
// Spans, lamp distances and time steps no larger than this count as zero.
constexpr double kEpsilon = 2.220446049250313e-16;

// The sign is dropped, and the small addend keeps the logarithm finite: 1.0 gives about 0 dB, and
// 0.0 gives -400 dB instead of minus infinity.
double toDb(double v) { return 20.0 * std::log10(std::fabs(v) + 1e-20); }

// The peak time in seconds: the parameter's value through its time converter (whose scale is
// the length of one unit of the value in seconds); a value without one is taken as seconds.
double peakTimeSeconds(CUIParam* param) {
    const double value = param->getValues(0, -1).values[0];
    double seconds = value;
    if (param->bridge != nullptr && param->bridge->paramInfo.converters.count() > 0) {
        if (auto* time = dynamic_cast<const CAudioParamConverterTime*>(param->bridge->paramInfo.converters[0])) {
            seconds = value * time->scale;
        }
    }
    // The result becomes a divisor in updateDensity, so zero, negative and non-finite times fall
    // back to one second. A value of 500 with a scale of 0.001 gives 0.5.
    return std::isfinite(seconds) && seconds > 0.0 ? seconds : 1.0;
}

}  // namespace

CLevelMeter::CLevelMeter() = default;
CLevelMeter::~CLevelMeter() = default;

void CLevelMeter::buildClassTable(CClassTable* table) {
    CLevelMeterBase::buildClassTable(table);
    table->setAttrHandler("is-density-mode", &attrThunk<CLevelMeter, &CLevelMeter::attrIsDensityMode, kHeader, 1>);
    table->setAttrHandler("is-flat", &attrThunk<CLevelMeter, &CLevelMeter::attrIsFlat, kHeader, 2>);
    table->setEvent("min-max-update", &eventThunk<CLevelMeter, &CLevelMeter::onMinMaxUpdate, kHeader, 3>);
}

CError* CLevelMeter::init() {
    if (CError* err = CLevelMeterBase::init()) return QEL_PASS_NAMED(err, fullName);
    rulerChannels.init(this, CString(), CString(), nullptr, CString("ruler-channels"));
    rulerCorrFreqs.init(this, CString(), CString(), nullptr, CString("ruler-corr-freqs"));
    rulerScale.init(this, CString(), CString(), nullptr, CString("ruler-scale"));
    rulerScale.isRequired = true;
    lastColourTime = 0.0;
    isHalfLampMargin = getAttrBool("is-half-lamp-margin");
    isMinimal = getAttrBool("is-minimal");
    isMirroredZones = getAttrBool("is-mirrored-zones");
    isPeakShown = getAttrBool("is-peak-shown");
    isUpdateRulerScale = getAttrBool("is-update-ruler-scale");
    isVertical = getAttrBool("is-vertical");
    lampCount = 1;
    // Gives updateDensity a usable divisor before the peak time parameter has been handled.
    peakTime = 1.0;
    zoneRed = getAttrDouble("zone-red");
    zoneYellow = getAttrDouble("zone-yellow");
    // A vertical meter takes inverted as it is, a horizontal one its opposite: a horizontal meter
    // that is not inverted gets true.
    flipped = isVertical ? inverted : !inverted;
    // There is no usable range until initChilds has bound the min-max link and called updateRange;
    // a span of -1 goes with the invalid state.
    rangeValid = false;
    rangeMin = 0.0;
    rangeSpan = -1.0;
    zeroPos = 0.0;
    redPos = yellowPos = 0.0;
    // Has to be set before the putRawValue call below, which returns at once outside density mode.
    isDensityMode = getAttrBool("is-density-mode");
    for (CLevelMeterListener* listener : listeners) listener->clearValues();
    // Channel -1 is the request to empty the density data, not a level.
    putRawValue(0, -1, 0.0);
    lampImage.clear();
    thickLampImage.clear();
    stripImage.clear();
    thickStripImage.clear();
    runSlot = addSlot();
    setColorSlot(0, CString("Peak"));
    setColorSlot(1, CString("PeakRed"));
    setColorSlot(2, CString("Threshold"));
    setColorSlot(3, CString("ZoneGradient"));
    return nullptr;
}

CError* CLevelMeter::initChilds() {
    if (CError* err = CLevelMeterBase::initChilds()) return QEL_PASS_NAMED(err, fullName);
    minMax.init(this, CString(), CString(), nullptr, CString("min-max"));
    minMax.isRequired = true;
    minMax.listenEvent(CString("min-max-update"), CString("min-max-update"));
    // The listener only brings later changes, so the first range is fetched directly.
    updateRange();
    // From here on attrIsFlat rebuilds the layout; before this it only stores the flag and clears
    // values.
    initChildsDone = true;
    return nullptr;
}

// Derives the span and the relative position of zero from the min-max object; while the link finds
// none, the previous range stays in force.
void CLevelMeter::updateRange() {
    CMinMax* range = minMax.resolve();
    if (range == nullptr) return;
    rangeMin = range->min;
    const double span = range->max - range->min;
    // Written as a negated comparison so that a NaN span is rejected too. A maximum below the
    // minimum passes, with a negative span.
    if (!(std::fabs(span) > kEpsilon) || !std::isfinite(span)) {
        rangeSpan = -1.0;
        rangeValid = false;
        // Just outside the 0 to 1 scale, and left that way for an inverted meter because the
        // return skips the reversal below.
        zeroPos = -0.0001;
        return;
    }
    rangeSpan = span;
    rangeValid = true;
    // For a range of -60 to 20 this is 60 / 80 = 0.75, and 0.25 after the reversal for an inverted
    // meter.
    zeroPos = (0.0 - rangeMin) / span;
    if (inverted) zeroPos = 1.0 - zeroPos;
}

CError* CLevelMeter::onMinMaxUpdate() {
    updateRange();
    // The values are brought up to date with the new range before the placement update is queued.
    if (CError* err = updateValues()) return QEL_PASS_NAMED(err, fullName);
    if (area != nullptr) queueAreaPlacementUpdate(area->store, area);
    return nullptr;
}

CError* CLevelMeter::attrIsDensityMode(CAttributeValue* value) {
    // Stored first because putRawValue tests it: on switching to density mode, the call below
    // empties the density data of a meter that is not in multiband display.
    isDensityMode = value->getBool(false);
    for (CLevelMeterListener* listener : listeners) listener->clearValues();
    putRawValue(0, -1, 0.0);
    return nullptr;
}

CError* CLevelMeter::attrIsFlat(CAttributeValue* value) {
    const bool flat = value->getBool(false);
    // Setting the same value again must not throw away the collected values or rebuild the layout.
    if (flat == isFlat) return nullptr;
    isFlat = flat;
    for (CLevelMeterListener* listener : listeners) listener->clearValues();
    putRawValue(0, -1, 0.0);
    if (!initChildsDone) return nullptr;
    if (CError* err = rebuildLayout()) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CLevelMeter::updateValues() {
    if (CError* err = CLevelMeterBase::updateValues()) return QEL_PASS_NAMED(err, fullName);
    invalidate();
    return nullptr;
}

// The four arrays share the channel or band as index and are emptied together; they grow again on
// demand. The first update after a reset finds no elapsed time, so it adds no density.
void CLevelMeter::resetDensity() {
    elapsed.clear();
    lastTime.clear();
    prevValue.clear();
    densityBins.clear();
    invalidate();
}

// Takes one band of one listener into the density. The band counts as active when at least one of
// its channels is active in the listener and all such channels have an active pair.
void CLevelMeter::putValue(int32_t listenerIndex, int32_t band, double time) {
    if (!isDensityMode || !multibandDisplay) return;
    if (band < 0) {
        resetDensity();
        return;
    }
    if (listenerIndex < 0 || listenerIndex >= static_cast<int32_t>(listeners.size())) return;
    CLevelMeterListener* listener = listeners[listenerIndex];
    // The difference is zero, so this is the -400 dB floor. It stands for a band the listener does
    // not have, which stays inactive and merely lets its bins fade.
    double value = toDb(1e-20 - 1e-20);
    bool active = false;
    if (band < listener->bandCount()) {
        const double level = listener->bandLevels[band];
        value = rawData ? level : toDb(level);
        int32_t considered = 0;
        active = true;
        for (const auto& [slot, pair] : listener->bandMap.findOrInsert(band)) {
            // Channels switched off in the listener are passed over, so they cannot hold a band
            // inactive.
            if (!listener->isChannelActive(slot)) continue;
            ++considered;
            active = active && pair.isActive;
        }
        // Without this, a band with no channel to look at would keep the initial true.
        active = active && considered > 0;
    }
    updateDensity(band, value, active);
    updateChannelTiming(band, time);
}

// The counterpart of putValue for a meter that is not in multiband display: the listener supplies
// both level and activity of the channel.
void CLevelMeter::putRawValue(int32_t listenerIndex, int32_t channel, double time) {
    if (!isDensityMode || multibandDisplay) return;
    if (channel < 0) {
        resetDensity();
        return;
    }
    if (listenerIndex < 0 || listenerIndex >= static_cast<int32_t>(listeners.size())) return;
    CLevelValue level;
    const bool active = listeners[listenerIndex]->getChannelLevel(channel, false, level);
    updateDensity(channel, level.value, active);
    updateChannelTiming(channel, time);
}

void CLevelMeter::updateDensity(int32_t c, double value, bool active) {
    if (!isDensityMode || c < 0 || c >= CLevelMeterListener::kMaxBands) return;
    if (static_cast<int32_t>(densityBins.size()) <= c) densityBins.resize(c + 1);
    std::vector<double>& bins = densityBins[c];
    // A changed lamp count makes the old bins meaningless, so they are replaced by zeros rather
    // than resized.
    if (static_cast<int32_t>(bins.size()) != lampCount) bins.assign(std::max(lampCount, 0), 0.0);
    const double dt = c < static_cast<int32_t>(elapsed.size()) ? elapsed[c] : 0.0;
    // Bins fall to a tenth within one peak time: with dt 0.5 and a peak time of 1.0 the factor is
    // about 0.316.
    const double decay = std::pow(0.1, dt / peakTime);
    for (double& bin : bins) bin *= decay;
    // Leaving only after the decay lets the density of an inactive channel fade out.
    if (!active) return;
    // A new entry starts at the current value, so the first update marks a single point instead of
    // a sweep from some arbitrary level.
    if (static_cast<int32_t>(prevValue.size()) <= c) prevValue.resize(c + 1, value);
    const double prev = prevValue[c];
    prevValue[c] = value;
    // The previous value is already stored, so the next sweep starts from the right level even
    // when there are no lamps to fill now.
    if (lampPitch <= 0) return;
    const double a = lampCoordinate(value);
    const double b = lampCoordinate(prev);
    double lo = std::min(a, b);
    double hi = std::max(a, b);
    if (std::fabs(a - b) <= kEpsilon) lo = hi = a;
    const int32_t start = static_cast<int32_t>(std::floor(lo)) + (isFlat ? 1 : 0);
    // Covers the path between the previous and current level. Without isFlat, a steady level at
    // 2.25 gives lamp 2 the weight 0.75 and lamp 3 the weight 0.25; a move from 2.25 to 4.5 gives
    // lamps 2 to 5 the weights 0.75, 1, 1 and 0.5.
    const int32_t end = static_cast<int32_t>(std::floor(hi)) + 1;
    if (start > end || !std::isfinite(lo) || !std::isfinite(hi)) return;
    // Levels may lie far outside the lamps, so the loop goes at most one position beyond either
    // end; those two positions are skipped before the bins are touched.
    for (int32_t l = std::max(start, -1); l <= end && l < lampCount + 1; ++l) {
        double weight = 1.0;
        if (l == start) weight = 1.0 - (lo - std::floor(lo));
        else if (l == end) weight = hi - std::floor(hi);
        if (l < 0 || l >= lampCount) continue;
        // Scaling by the elapsed time makes the density depend on how long a level lasted, not on
        // how often updates come: weight 0.75 and dt 0.02 add 0.15.
        bins[l] += weight * dt * 10.0;
    }
}

void CLevelMeter::updateChannelTiming(int32_t c, double time) {
    if (c < 0 || c >= CLevelMeterListener::kMaxBands) return;
    // A negative time asks for the current UI clock.
    const double t = time >= 0 ? time : uiClock.load();
    if (static_cast<int32_t>(lastTime.size()) <= c) lastTime.resize(c + 1, time);
    if (static_cast<int32_t>(elapsed.size()) <= c) elapsed.resize(c + 1, 0.0);
    const double d = t - lastTime[c];
    // A second update at the same time keeps the last measured interval; otherwise elapsed would
    // drop to zero and the next update would neither fade nor add anything.
    if (std::fabs(d) > kEpsilon) {
        elapsed[c] = d;
        lastTime[c] = t;
    }
}

// Remembers the three parameters this class handles itself, told apart by their "name" attribute;
// others go to the base class.
void CLevelMeter::performRegisterUIParam(CUIParamSource* param) {
    auto* uiParam = dynamic_cast<CUIParam*>(param);
    if (uiParam == nullptr) return;
    const CString& name = uiParam->getAttrString("name");
    if (name == "ui-param-zone-red") {
        zoneRedParam = uiParam;
    } else if (name == "ui-param-zone-yellow") {
        zoneYellowParam = uiParam;
    } else if (name == "ui-param-peaktime") {
        peakTimeParam = uiParam;
    } else {
        CLevelMeterBase::performRegisterUIParam(param);
    }
}

CError* CLevelMeter::performHandleUIParam(CUIParamSource* param, int32_t first, int32_t count) {
    if (CError* err = CLevelMeterBase::performHandleUIParam(param, first, count)) return QEL_PASS_NAMED(err, fullName);
    // A null param could otherwise compare equal to a parameter pointer that was never registered.
    if (param == nullptr) return nullptr;
    if (param == peakTimeParam) {
        peakTime = peakTimeSeconds(peakTimeParam);
    } else if (param == zoneRedParam || param == zoneYellowParam) {
        (param == zoneRedParam ? zoneRed : zoneYellow) = static_cast<CUIParam*>(param)->getValues(0, -1).values[0];
        // The lamp colours follow the zone limits, so they are renewed before the redraw is
        // requested.
        if (CError* err = updateLampColours()) return QEL_PASS_NAMED(err, fullName);
        invalidate();
    }
    return nullptr;
}

// ---- Mouse: forwarded to the target knob while a threshold is shown --------------------------

CKnob* CLevelMeter::getTargetKnob() {
    // Without a threshold there is nothing to drag, and every forwarded mouse event ends here
    // without effect.
    if (thresholds.empty()) return nullptr;
    const CString& path = getAttrString("target-knob");
    if (path.isEmpty()) return nullptr;
    CString full(path);
    append(full, ".knob-base");
    return dynamic_cast<CKnob*>(findObject(full));
}

// Common path of the mouse handlers. The knob is looked up anew for each event, and finding none
// counts as success. The cursor is moved only after the knob's handler succeeded.
template <class Call>
CError* CLevelMeter::forwardToKnob(Call call, bool thenMoveCursor) {
    CKnob* knob = getTargetKnob();
    if (knob == nullptr) return nullptr;
    if (CError* err = call(knob)) return QEL_PASS_NAMED(err, fullName);
    if (thenMoveCursor) moveCursorToThreshold();
    return nullptr;
}

CError* CLevelMeter::onMouseEnter() {
    return forwardToKnob([](CKnob* knob) { return knob->onMouseEnter(); }, false);
}

CError* CLevelMeter::onMouseExit() {
    return forwardToKnob([](CKnob* knob) { return knob->onMouseExit(); }, false);
}

CError* CLevelMeter::onMouseMove(CAttributeMap* parameters) {
    return forwardToKnob(
        [&](CKnob* knob) {
            // Written into the caller's own parameter map, which then goes on to the knob.
            parameters->getOrInsertCStr("is-from-level-meter-and-inverse").setBool(thresholdInverse);
            return knob->onMouseMove(parameters);
        },
        false);
}

CError* CLevelMeter::onMousePress(CAttributeMap* parameters) {
    return forwardToKnob(
        [&](CKnob* knob) {
            parameters->getOrInsertCStr("is-from-level-meter").setBool(true);
            return knob->onMousePress(parameters);
        },
        false);
}

CError* CLevelMeter::onMousePressR(CAttributeMap* parameters) {
    return forwardToKnob(
        [&](CKnob* knob) {
            parameters->getOrInsertCStr("is-from-level-meter").setBool(true);
            return knob->onMousePressR(parameters);
        },
        false);
}

CError* CLevelMeter::onMouseRelease(CAttributeMap* parameters) {
    // After the release the cursor is placed on the selected threshold, which may have moved away
    // from the pointer during the drag.
    return forwardToKnob([&](CKnob* knob) { return knob->onMouseRelease(parameters); }, true);
}

CError* CLevelMeter::onMouseReleaseR(CAttributeMap* parameters) {
    return forwardToKnob([&](CKnob* knob) { return knob->onMouseReleaseR(parameters); }, true);
}

CError* CLevelMeter::onMouseWheel(CAttributeMap* parameters) {
    return forwardToKnob([&](CKnob* knob) { return knob->onMouseWheel(parameters); }, false);
}

CError* CLevelMeter::onMouseXButtonRelease(CAttributeMap* parameters) {
    return forwardToKnob([&](CKnob* knob) { return knob->onMouseXButtonRelease(parameters); }, false);
}

// Puts the mouse cursor on the selected threshold along the meter's axis. If the threshold, ruler,
// area, shown window or mouse state is missing, the cursor stays where it is.
void CLevelMeter::moveCursorToThreshold() {
    auto found = thresholds.find(selectedThresholdIndex);
    if (found == thresholds.end()) return;
    CRuler* ruler = rulerScale.resolve();
    if (ruler == nullptr || area == nullptr) return;
    const double pos = ruler->valueToPos(found->second, false);
    CWindowRenderer* renderer = getWindowRenderer();
    if (renderer == nullptr || !renderer->isContentShown) return;
    // Called before actualX and actualY are read below. A failure is reported and released here,
    // and the move goes on with the origin at hand.
    if (CError* err = renderer->updateWindowOrigin()) {
        reportError(err);
        CError::destroy(err);
    }
    CHIDInfo* mouse = getMouseState();
    if (mouse == nullptr) return;
    // Starting from the present mouse position leaves the coordinate across the meter unchanged.
    // On a horizontal meter with area x 100, pos 40 and actualX 300, the new x is 440.
    CViewPoint point{mouse->x, mouse->y};
    if (isVertical) {
        point.y = area->totalRect.y + pos + renderer->actualY;
    } else {
        point.x = area->totalRect.x + pos + renderer->actualX;
    }
    setCursorPos(point, true);
}

}  // namespace qel
