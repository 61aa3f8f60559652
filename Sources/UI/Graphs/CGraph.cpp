// The frequency graph: display range to the responses, records of the curves to stroke,
// cross-fade of the current band.
#include "Sources/UI/Graphs/CGraph.h"

#include <cmath>

#include "Sources/Core/CAttributeMap.h"
#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CStringArray.h"
#include "Sources/Core/CStringOps.h"
#include "Sources/Core/CTimer.h"
#include "Sources/UI/Graphs/CFilterResponse.h"
#include "Sources/UI/Params/CMinMax.h"
#include "Sources/UI/Params/CParamGroupSelector.h"
#include "Sources/UI/Views/CViewArea.h"
#include "Sources/UI/Views/ViewHandlerThunks.h"
#include "Sources/UI/Windows/RoundHalfAway.h"
#include "Sources/UI/Windows/CWindowRenderer.h"

namespace qel {

namespace {

// Turns the curves of up to three filter responses into point lists and draws them with a colour
// and an opacity. Events and attributes update state, set isRangeDirty or isCurvesDirty and ask
// for a redraw; updateRender then does the work, and paint draws what the records hold. The range
// step has to come before the records, because it sends the visible frequencies and the point
// count to the responses and marks the curves dirty. A fade changes only fadePosition, which is
// read at paint time, so a timer tick needs no new records.
constexpr char kHeader[] = "Sources/UI/Graphs/CGraph";
constexpr double kEpsilon = 2.220446049250313e-16;
// No fade for a band chosen this soon after a group change.
constexpr double kGroupChangeWindow = 0.1;
// A stale curve (its band could not be brought up to date) is drawn at this share of its
// opacity, so that it does not pass for the current response.
constexpr double kStaleOpacity = 0.35;

double clamp01(double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }

// Maps t, 0 at the left edge and 1 at the right, to a frequency. With min 20, max 20000 and isLog,
// t = 0.5 gives about 632; on a linear range it gives 10010. The log form needs both limits above
// 0.
double rangeFrequency(const CMinMax& range, double t) {
    if (std::fabs(range.scalePower - 1.0) > kEpsilon && range.scalePower != 0.0) t = std::pow(t, 1.0 / range.scalePower);
    if (range.isLog) return std::exp(std::log(range.min) + t * std::log(range.max / range.min));
    return range.min + (range.max - range.min) * t;
}

}  // namespace

CGraph::CGraph() = default;
CGraph::~CGraph() = default;

void CGraph::buildClassTable(CClassTable* table) {
    CGraphRangeView::buildClassTable(table);
    table->setAttrHandler("current-alt-filter", &attrThunk<CGraph, &CGraph::attrCurrentAltFilter, kHeader, 1>);
    table->setAttrHandler("current-alt-group", &attrThunk<CGraph, &CGraph::attrCurrentAltGroup, kHeader, 2>);
    table->setAttrHandler("current-graph", &attrThunk<CGraph, &CGraph::attrCurrentGraph, kHeader, 3>);
    table->setAttrHandler("is-show-all-graphs", &attrThunk<CGraph, &CGraph::attrIsShowAllGraphs, kHeader, 4>);
    table->setAttrHandler("summary-alt-group", &attrThunk<CGraph, &CGraph::attrSummaryAltGroup, kHeader, 5>);
    table->setEventParams("band-mode-changed", &eventParamsThunk<CGraph, &CGraph::onBandModeChanged, kHeader, 6>);
    table->setEvent("fade-timer", &eventThunk<CGraph, &CGraph::onFadeTimer, kHeader, 7>);
    table->setEvent("filter-response-change", &eventThunk<CGraph, &CGraph::onFilterResponseChange, kHeader, 8>);
    table->setEvent("group-change", &eventThunk<CGraph, &CGraph::onGroupChange, kHeader, 9>);
    table->setEvent("min-max-freq-update", &eventThunk<CGraph, &CGraph::onMinMaxFreqUpdate, kHeader, 10>);
    table->setEvent("min-max-gain-update", &eventThunk<CGraph, &CGraph::onMinMaxGainUpdate, kHeader, 11>);
}

CError* CGraph::init() {
    if (CError* err = CGraphRangeView::init()) return QEL_PASS_NAMED(err, fullName);
    controlSurface.init(this, CString(), CString(), nullptr, CString("control-surface"));
    controlSurface.listenEvent(CString("band-mode-changed"), CString("band-mode-changed"));
    currentAltFilter = currentAltGroup = currentBand = previousBand = summaryAltGroup = -1;
    fadePosition = 0.0;
    isFading = false;
    isShowAllGraphs = false;
    // Starting lastGroupChange at the current clock means that a band chosen within the first 0.1
    // seconds shows without a fade.
    fadeStart = lastGroupChange = uiClock;
    fadeTime = getAttrDouble("fade-time");
    isUseWeights = getAttrBool("is-use-weights");
    isRangeDirty = isCurvesDirty = true;
    if (CError* err = findObjectByAttr(groupSelector, CString("group-selector"), true)) {
        return QEL_PASS_NAMED(err, fullName);
    }
    listenObject(groupSelector->fullName, CString("group-change"), CString("group-change"));
    filterResponse.init(this, CString(), CString(), nullptr, CString("filter-response"));
    filterResponse.isRequired = true;
    filterResponseAltCurrent.init(this, CString(), CString(), nullptr, CString("filter-response-alt-current"));
    filterResponseAltSummary.init(this, CString(), CString(), nullptr, CString("filter-response-alt-summary"));
    isEmptyShown = getAttrBool("is-empty-filter-response-shown");
    CAttributeMap map;
    map.getOrInsertCStr("fps").setInt(getAttrInt("fade-fps"));
    if (CError* err = createChild(fadeTimer, CString::copy(getAttrString("timer-tag")), CString("fade-timer"), false, &map)) {
        return QEL_PASS_NAMED(err, fullName);
    }
    listenObject(fadeTimer->fullName, CString("tick"), CString("fade-timer"));
    // The order matters: slots 0 to 4 match the kind values set in buildCurve, and recordColorSlot
    // returns the kind as the slot. Swapping two names would swap the colours of two sorts of
    // curve.
    static const char* const kColorAttributes[] = {"current-color", "current-alt-color", "summary-color",
                                                   "summary-alt-color", "weighted-color", "line-color"};
    for (int32_t i = 0; i < 6; ++i) setColorSlot(i, getAttrString(kColorAttributes[i]));
    CStringArray bandColors;
    split(getAttrString("band-colors"), bandColors, ' ', true);
    bandColorCount = bandColors.count();
    for (int32_t i = 0; i < bandColorCount; ++i) setColorSlot(kBandColorSlot + i, bandColors[i]);
    return nullptr;
}

CError* CGraph::initChilds() {
    if (CError* err = CGraphRangeView::initChilds()) return QEL_PASS_NAMED(err, fullName);
    linkRanges("min-max-freq-update", "min-max-gain-update", true);
    const CString update("update");
    const CString handler("filter-response-change");
    // One handler serves all three responses, so an update from any of them rebuilds every record.
    filterResponse.listenEvent(update, handler);
    filterResponseAltCurrent.listenEvent(update, handler);
    filterResponseAltSummary.listenEvent(update, handler);
    return nullptr;
}

CError* CGraph::handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip) {
    if (CError* err = CGraphRangeView::handleViewAreaUpdate(total, clip)) return QEL_PASS_NAMED(err, fullName);
    isRangeDirty = true;
    return nullptr;
}

// ---- Attributes and events ------------------------------------------------------------------

namespace {

// Stores value in field; true when it changed.
bool storeInt(CAttributeValue* value, int32_t& field) {
    // A missing value is stored as -1, which rebuildRecords takes as no alternative curve. Setting
    // the same index again returns false and costs no redraw.
    const int32_t v = value != nullptr ? value->getInt(-1) : -1;
    if (v == field) return false;
    field = v;
    return true;
}

}  // namespace

CError* CGraph::attrCurrentAltFilter(CAttributeValue* value) {
    if (storeInt(value, currentAltFilter)) onFilterResponseChange();
    return nullptr;
}

CError* CGraph::attrCurrentAltGroup(CAttributeValue* value) {
    if (storeInt(value, currentAltGroup)) onFilterResponseChange();
    return nullptr;
}

CError* CGraph::attrSummaryAltGroup(CAttributeValue* value) {
    if (storeInt(value, summaryAltGroup)) onFilterResponseChange();
    return nullptr;
}

CError* CGraph::attrCurrentGraph(CAttributeValue* value) {
    // Unlike the alternative indices, a missing value selects band 0 here.
    setCurrentBand(value != nullptr ? value->getInt(0) : 0);
    return nullptr;
}

void CGraph::setCurrentBand(int32_t band) {
    if (band == currentBand) return;
    previousBand = currentBand;
    currentBand = band;
    isCurvesDirty = true;
    invalidate();
    // Opacity does not depend on the fade while all graphs show, so the fade state is left as it
    // was; attrIsShowAllGraphs settles it when that mode ends.
    if (isShowAllGraphs) return;
    fadeStart = uiClock;
    if (uiClock - lastGroupChange < kGroupChangeWindow || !(fadeTime > 0.0)) {
        // Just after a group change, or without a fade time: the new band shows at once.
        fadePosition = 1.0;
        isFading = false;
    } else {
        fadePosition = 0.0;
        isFading = true;
    }
}

CError* CGraph::attrIsShowAllGraphs(CAttributeValue* value) {
    const bool v = value != nullptr && value->getBool(false);
    if (v == isShowAllGraphs) return nullptr;
    isShowAllGraphs = v;
    isCurvesDirty = true;
    invalidate();
    // fadePosition may be out of date after the show-all mode, so the fade is run on from the old
    // fadeStart. With a fade time of 0.2 and a start 4 seconds ago, the next tick gives
    // clamp01(20) = 1 and then ends the fade.
    if (!v) isFading = true;
    return nullptr;
}

CError* CGraph::onFadeTimer() {
    if (isShowAllGraphs) return nullptr;
    const double elapsed = uiClock - fadeStart;
    if (isFading) {
        // The position is set before isFading is cleared, so the tick that ends the fade still
        // brings it to 1. With a fade time of 0.2 and 0.05 elapsed it is 0.25: the new band is
        // drawn at 0.25 and the old one at 0.75.
        fadePosition = fadeTime > 0.0 ? clamp01(elapsed / fadeTime) : 1.0;
        invalidate();
    }
    if (!(elapsed <= fadeTime)) isFading = false;
    return nullptr;
}

CError* CGraph::onFilterResponseChange() {
    isCurvesDirty = true;
    invalidate();
    return nullptr;
}

// The gain range affects only how decibels map to y, so the responses keep their curves. A
// frequency change goes through updateRange instead, as the responses then need new points.
CError* CGraph::onMinMaxGainUpdate() { return onFilterResponseChange(); }

CError* CGraph::onMinMaxFreqUpdate() {
    isRangeDirty = true;
    invalidate();
    return nullptr;
}

CError* CGraph::onGroupChange() {
    if (CFilterResponse* response = filterResponse.resolve()) {
        // With an inactiveTimeout of 2 the stamp becomes -2.2, so putValue accepts any reading
        // from time 0 on.
        for (int32_t b = 0; b < response->getBandCount(); ++b) response->getBand(b)->stamp = -1.1 * response->inactiveTimeout;
    }
    lastGroupChange = uiClock;
    // Clearing both bands makes setCurrentBand see a change even when the attribute names the same
    // band again, and leaves no old band to fade out. lastGroupChange is set first, so the band
    // shows at once.
    currentBand = -1;
    previousBand = -1;
    setCurrentBand(getAttrInt("current-graph"));
    return nullptr;
}

CError* CGraph::onBandModeChanged(CAttributeMap* parameters) {
    int32_t index = 0;
    if (parameters != nullptr) {
        if (CAttributeMap::Node* node = parameters->find("index")) index = node->value.getInt(0);
    }
    CFilterResponse* response = filterResponse.resolve();
    if (response == nullptr) return nullptr;
    if (CFilterResponseRecord* record = response->getBand(index)) {
        // Moving the stamp ahead makes putValue drop readings for this band until their time
        // reaches it: 10 with a timeout of 2 becomes 12.2. After onGroupChange the same step
        // brings -2.2 back to 0.
        record->stamp += 1.1 * response->inactiveTimeout;
        record->weight = 1.0;
    }
    return nullptr;
}

// ---- Rendering --------------------------------------------------------------------------------

void CGraph::updateRange() {
    // Cleared before the early returns, so without an area, a usable size or a range the work
    // waits for the next layout or frequency event.
    isRangeDirty = false;
    if (area == nullptr) return;
    const CLayoutRect& t = area->totalRect;
    const CLayoutRect& c = area->clipRect;
    if (t.width < 1e-5 || t.height < 1e-5) return;
    CMinMax* range = minMaxFreq.resolve();
    if (range == nullptr) return;
    visibleLeft = c.x;
    // With a total width of 800 at x 0 and a clip of 400 at x 200, a is 0.25, b is 0.75 and n is
    // 400, one point per unit of width.
    const double a = clamp01((c.x - t.x) / t.width);
    const double b = clamp01(c.width / t.width + (c.x - t.x) / t.width);
    const int32_t n = static_cast<int32_t>(roundHalfAway(c.width));
    const double low = rangeFrequency(*range, a);
    const double high = rangeFrequency(*range, b);
    if (CFilterResponse* r = filterResponse.resolve()) r->setDisplayRange(low, high, n);
    if (CFilterResponse* r = filterResponseAltCurrent.resolve()) r->setDisplayRange(low, high, n);
    if (CFilterResponse* r = filterResponseAltSummary.resolve()) r->setDisplayRange(low, high, n);
    // Set even if the responses find their range unchanged, because the rectangle, and with it the
    // y positions, may differ.
    isCurvesDirty = true;
}

void CGraph::rebuildRecords() {
    isCurvesDirty = false;
    controlSurface.resolve();
    // Records are reused from the front, which keeps their point buffers, and the resize at the
    // end drops the rest. paint follows the same order, so the main curves are drawn over the
    // alternative ones.
    usedRecords = 0;
    CFilterResponse* main = filterResponse.resolve();
    if (CFilterResponse* alt = filterResponseAltCurrent.resolve(); alt != nullptr && currentAltGroup >= 0 && currentAltFilter >= 0) {
        // Curve 0 is the summary, so filter f is curve f + 1.
        buildCurve(alt, currentAltFilter + 1, false);
    }
    if (CFilterResponse* alt = filterResponseAltSummary.resolve(); alt != nullptr && summaryAltGroup >= 0) {
        buildCurve(alt, 0, false);
    }
    if (main != nullptr) {
        const int32_t count = main->getBandCount();
        for (int32_t j = 0; j <= count; ++j) {
            buildCurve(main, j, false);
            if (isUseWeights && j > 0) buildCurve(main, j, true);
        }
    }
    records.resize(usedRecords);
}

void CGraph::buildCurve(CFilterResponse* response, int32_t curve, bool weighted) {
    CMinMax* gain = minMaxGain.resolve();
    if (gain == nullptr || area == nullptr) return;
    const double min = gain->min;
    const double max = gain->max;
    // Equal limits would divide by zero in the y mapping, so no record is made for them.
    if (!(std::fabs(max - min) > kEpsilon)) return;
    const bool isMain = response == filterResponse.resolve();
    const int32_t band = curve - 1;
    const CDoubleArray* values = nullptr;
    bool stale = false;
    if (curve == 0) {
        values = response->getSummaryCurve();
        // The summary adds the curves of all bands, so a single stale band marks it and ends the
        // loop.
        for (int32_t b = 0; b < response->getBandCount() && !stale; ++b) stale = response->isBandStale(b);
    } else {
        if (!isShowAllGraphs && isMain) {
            // Outside the show-all mode only the current and the previous band can be visible. The
            // previous band's weighted curve is added just while the fade runs.
            if (band != currentBand && band != previousBand) return;
            if (weighted && band != currentBand && !(band == previousBand && isFading)) return;
        }
        values = weighted ? response->getWeightedBandCurve(band) : response->getBandCurve(band);
        stale = response->isBandStale(band);
    }
    // The reference below must be taken after emplace_back, which may move the records.
    if (usedRecords >= records.size()) records.emplace_back();
    CGraphRecord& record = records[usedRecords++];
    // Kinds are 0 for a main band, 1 for an alternative band, 2 for the main summary, 3 for an
    // alternative summary and 4 for a weighted curve.
    record.kind = weighted ? 4 : (curve == 0 ? (isMain ? 2 : 3) : (isMain ? 0 : 1));
    record.band = curve == 0 ? -1 : band;
    record.isMainBand = isMain && curve > 0;
    // Only the numbers are compared, so a summary (-1) or an alternative band can match too;
    // recordOpacity reads this flag for main bands only.
    record.isCurrent = record.band == currentBand;
    record.isStale = stale;
    record.points.clear();
    const CLayoutRect& t = area->totalRect;
    if (values != nullptr && values->count() >= 2) {
        record.isFlat = true;
        record.isColumnwise = true;
        const int32_t m = values->count();
        record.points.reserve(m);
        for (int32_t j = 0; j < m; ++j) {
            const double v = (*values)[j];
            if (std::fabs(v) > kEpsilon) record.isFlat = false;
            // With min -12, max 12, t.y 0 and a height of 240, a value of 6 gives y = 60. x
            // advances by 1 per point, in step with the point count from updateRange.
            record.points.push_back(CViewPoint{visibleLeft + j, t.y + (1.0 - (v - min) / (max - min)) * t.height});
        }
    } else if (!isEmptyShown) {
        // A record without points stays in the list, and paint skips it.
        record.isFlat = true;
        record.isColumnwise = false;
    } else {
        const double y0 = t.y + 0.5 * t.height;
        // Not flat, so the show-all mode draws this placeholder line at half opacity instead of
        // hiding it.
        record.isFlat = false;
        record.isColumnwise = false;
        record.points.push_back(CViewPoint{visibleLeft, y0});
        record.points.push_back(CViewPoint{visibleLeft + t.width, y0});
    }
}

bool CGraph::updateRender(int32_t) {
    if (isRangeDirty) updateRange();
    if (isCurvesDirty) rebuildRecords();
    return !records.empty();
}

double CGraph::recordOpacity(const CGraphRecord& record) const {
    double opacity = 1.0;
    if (isShowAllGraphs) {
        if (record.isMainBand && !record.isCurrent) opacity = record.isFlat ? 0.0 : 0.5;
    } else if (record.isMainBand) {
        opacity = record.isCurrent ? fadePosition : 1.0 - fadePosition;
    }
    // The factors multiply: a stale band at 0.5 in the show-all mode is drawn at 0.175.
    return record.isStale ? opacity * kStaleOpacity : opacity;
}

int32_t CGraph::recordColorSlot(const CGraphRecord& record) const {
    // Colours repeat: with 3 band colours, band 7 takes slot kBandColorSlot + 1. The count test
    // prevents a modulo by zero, and without band colours the slot of "current-color" is used.
    if (record.kind == 0 && record.band >= 0 && bandColorCount > 0) return kBandColorSlot + record.band % bandColorCount;
    return record.kind;
}

void CGraph::paint() {
    for (const CGraphRecord& record : records) {
        if (record.points.empty()) continue;
        const double opacity = recordOpacity(record);
        // The previous band drops out here once fadePosition reaches 1, since its opacity is then
        // 0.
        if (!(opacity > 0.0)) continue;
        fillPolygonInSlot(record.points.data(), static_cast<int32_t>(record.points.size()), opacity,
                          getSlotColor(recordColorSlot(record)), 255, record.isColumnwise);
    }
}

}  // namespace qel
