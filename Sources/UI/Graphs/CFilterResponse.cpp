// The response calculator: band records, lazy band evaluation through the generators, the
// weighted and summary curves, and the dirtiness rules that drive the graph.
#include "Sources/UI/Graphs/CFilterResponse.h"

#include <cmath>

#include "Sources/Audio/Filters/CAudioFilterGenArray.h"
#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CDebugLog.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CStringArray.h"
#include "Sources/Core/CStringOps.h"
#include "Sources/UI/Meters/CLevelMeterListener.h"
#include "Sources/UI/Meters/CSampleRateMonitor.h"
#include "Sources/UI/Params/CParamBridge.h"
#include "Sources/UI/Params/CUIParam.h"
#include "Sources/UI/Views/ViewHandlerThunks.h"
#include "Sources/UI/Windows/RoundHalfAway.h"

namespace qel {

namespace {

// Computes decibel curves for a row of bands, the spline bands first and the regular bands after
// them. Events from parameters, meters, the sample rate and the display range change the bands or
// their dirty flags and send "update"; the getters then call computeBand for whatever is still
// dirty. computeBand reads the parameter values, picks a generator and evaluates its output over
// the display range. Code that sets isCurveDirty must set isSummaryDirty as well, because
// computeBand leaves that flag alone. Bands stay empty until setDisplayRange has given a non-zero
// point count.
constexpr char kHeader[] = "Sources/UI/Graphs/CFilterResponse";
// Bands beyond this count are never made, whatever a band-count value says.
constexpr double kMaxBands = 256.0;

// A source that is not a CObject yields an empty string, so performRegisterUIParam stores nothing
// for it.
CString objectName(CUIParamSource* param, const char* attribute) {
    auto* object = dynamic_cast<CObject*>(param);
    return object != nullptr ? object->getAttrString(attribute) : CString();
}

}  // namespace

CFilterResponse::CFilterResponse() = default;
CFilterResponse::~CFilterResponse() = default;

void CFilterResponse::buildClassTable(CClassTable* table) {
    CObject::buildClassTable(table);
    // init routes the monitor's "update" to this event name, so both strings must stay equal or
    // rate changes no longer arrive.
    table->setEvent("sample-rate-change",
                    &eventThunk<CFilterResponse, &CFilterResponse::onSampleRateChange, kHeader, 64>);
}

CError* CFilterResponse::init() {
    if (CError* err = CObject::init()) return QEL_PASS_NAMED(err, fullName);
    sampleRateMonitor.init(this, CString(), CString(), nullptr, CString("sample-rate-monitor"));
    sampleRateMonitor.isRequired = true;
    sampleRateMonitor.listenEvent(CString("update"), CString("sample-rate-change"));
    genArray.init(this, CString(), CString(), nullptr, CString("gen-array"));
    genArray.isRequired = true;
    genArrayPoints.init(this, CString(), CString(), nullptr, CString("gen-array-points"));
    inactiveTimeout = getAttrDouble("inactive-timeout");
    filterCount = getAttrInt("filter-count");
    if (filterCount < 1) filterCount = 1;
    filterCountParam = nullptr;
    filterTypeParam = nullptr;
    lowFreq = 0.1;
    highFreq = 1.0;
    pointCount = 0;
    isSummaryDirty = true;
    splineNames.clear();
    CStringArray names;
    split(getAttrString("spline-filters"), names, ' ', true);
    for (int32_t i = 0; i < names.count(); ++i) splineNames.push_back(names[i]);
    // No band-count parameter is set at this point, so three spline names and a filter-count of 8
    // give 11 bands.
    if (!splineNames.empty()) rebuildBands();
    return nullptr;
}

CError* CFilterResponse::initChilds() {
    if (CError* err = CObject::initChilds()) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = initFromAttributes(this)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

void CFilterResponse::sendUpdate() {
    // A listener's error ends here: it is reported and then destroyed, and the state change that
    // led to the event stands.
    if (CError* err = sendEvent(CString("update"))) {
        reportError(err);
        CError::destroy(err);
    }
}

// The weighted curves need no flag here, since computeBand sets isWeightedDirty on each band it
// recomputes.
void CFilterResponse::markAllDirty() {
    for (auto& band : bands) band->isCurveDirty = true;
    isSummaryDirty = true;
}

CError* CFilterResponse::onSampleRateChange() {
    markAllDirty();
    sendUpdate();
    return nullptr;
}

void CFilterResponse::performRegisterUIParam(CUIParamSource* param) {
    const CString name = objectName(param, "name");
    if (name == "filter-count-param") {
        filterCountParam = param;
    } else if (name == "filter-type-param") {
        filterTypeParam = param;
    } else {
        const CString genName = objectName(param, "genname");
        if (!genName.isEmpty()) {
            auto* object = dynamic_cast<CObject*>(param);
            // inputs and inputIsSpline share an index, and valueNames maps the genname to it. A
            // second input with the same genname takes over the name, while the first keeps its
            // slot in inputs.
            inputs.push_back(param);
            inputIsSpline.push_back(object != nullptr && object->getAttrBool("is-spline"));
            valueNames.findOrInsert(genName)->value = static_cast<int32_t>(inputs.size()) - 1;
        }
    }
    rebuildBands();
}

void CFilterResponse::onUIParamActivated(CUIParamSource*) { rebuildBands(); }

void CFilterResponse::onUIParamDeactivated(CUIParamSource*) { rebuildBands(); }

void CFilterResponse::rebuildBands() {
    double regular = filterCount;
    if (filterCountParam != nullptr && filterCountParam->updateActive()) {
        auto* counter = dynamic_cast<CUIParam*>(filterCountParam);
        // A CUIParam with a negative group is passed over and filterCount stays in force.
        if (counter == nullptr || counter->group >= 0) {
            const double v = filterCountParam->getValues(0, -1).values[0];
            // A value of 7.5 gives 8 regular bands; NaN or infinity gives none.
            regular = std::isfinite(v) ? roundHalfAway(v) : 0.0;
        }
    }
    // A negative count leaves only the spline bands; a huge one stops at the bound.
    regular = std::fmax(0.0, std::fmin(kMaxBands, regular));
    size_t total = splineNames.size() + static_cast<size_t>(regular);
    for (CUIParamSource* input : inputs) {
        // One inactive generator input removes all bands, the spline bands included, as
        // computeBand reads every input for whichever band it computes.
        if (!input->updateActive()) total = 0;
    }
    if (total == bands.size()) return;
    while (bands.size() < total) bands.push_back(std::make_unique<CFilterResponseRecord>());
    // Growth goes through push_back because resize would add null pointers, so here resize can
    // only shrink. Pointers from getBand to removed records dangle afterwards; those to kept
    // records stay valid, as each record has its own allocation. New records start dirty, which
    // leaves only the summary flag to set.
    bands.resize(total);
    isSummaryDirty = true;
    sendUpdate();
}

CError* CFilterResponse::performHandleUIParam(CUIParamSource* param, int32_t first, int32_t count) {
    if (param == filterCountParam) {
        rebuildBands();
        return nullptr;
    }
    if (count == 0) {
        markAllDirty();
        sendUpdate();
        return nullptr;
    }
    const int32_t splineCount = static_cast<int32_t>(splineNames.size());
    const int32_t bandCount = getBandCount();
    for (size_t i = 0; i < inputs.size(); ++i) {
        if (param != inputs[i] && param != filterTypeParam) continue;
        if (inputIsSpline[i]) {
            // The reported range is not used for a spline input: computeBand reads all its
            // elements into one curve, so any change affects the whole band.
            for (int32_t b = 0; b < splineCount && b < bandCount; ++b) bands[b]->isCurveDirty = true;
        } else if (first >= 0) {
            const int64_t end = static_cast<int64_t>(first) + count;
            // Parameter indices count from the first regular band: with 2 spline bands, first 3
            // and count 2 mark bands 5 and 6. The 64-bit sum keeps first + count from overflowing.
            for (int64_t k = first; k < end && splineCount + k < bandCount; ++k) bands[splineCount + k]->isCurveDirty = true;
        }
        isSummaryDirty = true;
        sendUpdate();
    }
    return nullptr;
}

void CFilterResponse::putValue(int32_t listenerIndex, int32_t band, double time) {
    const int32_t splineCount = static_cast<int32_t>(splineNames.size());
    const int32_t bandCount = getBandCount();
    if (band >= 0 && splineCount + static_cast<int64_t>(band) < bandCount) {
        CFilterResponseRecord& record = *bands[splineCount + band];
        // A reading older than the stored stamp is dropped before any weight changes; one with an
        // equal time is accepted.
        if (record.stamp > time) return;
        record.stamp = time;
    }
    CLevelMeterListener* listener = nullptr;
    if (listenerIndex >= 0 && listenerIndex < static_cast<int32_t>(listeners.size())) listener = listeners[listenerIndex];
    // An invalid listener index gives m = 0, so every regular band falls back to weight 1.0, as it
    // does for a negative band number or an inactive meter band.
    const int32_t m = listener != nullptr ? listener->bandCount() : 0;
    for (int32_t b = splineCount; b < bandCount; ++b) {
        const int32_t q = b - splineCount;
        double weight = 1.0;
        if (band >= 0 && q < m && listener->isBandActive(q)) weight = listener->bandLevels[q];
        bands[b]->weight = weight;
    }
    if (band < 0) {
        for (int32_t b = splineCount; b < bandCount; ++b) bands[b]->isWeightedDirty = true;
    } else if (splineCount + static_cast<int64_t>(band) < bandCount) {
        bands[splineCount + band]->isWeightedDirty = true;
    }
    // The summary flag is left alone because the summary adds the plain dB curves, which do not
    // depend on the weights.
    sendUpdate();
}

void CFilterResponse::setDisplayRange(double lowHz, double highHz, int32_t points) {
    if (lowHz == lowFreq && highHz == highFreq && points == pointCount) return;
    lowFreq = lowHz;
    highFreq = highHz;
    pointCount = points;
    markAllDirty();
    sendUpdate();
}

CFilterResponseRecord* CFilterResponse::getBand(int32_t band) {
    if (band < 0 || band >= getBandCount()) return nullptr;
    return bands[band].get();
}

bool CFilterResponse::isBandStale(int32_t band) {
    CFilterResponseRecord* record = getBand(band);
    if (record == nullptr) return false;
    // The computation sets isStale, so a dirty band is computed first; otherwise the answer would
    // describe its previous state.
    if (record->isCurveDirty) computeBand(band);
    return record->isStale;
}

const CDoubleArray* CFilterResponse::getBandCurve(int32_t band) {
    CFilterResponseRecord* record = getBand(band);
    if (record == nullptr) return nullptr;
    if (record->isCurveDirty) computeBand(band);
    // The pointer leads into the record itself, so it must not be kept past a drop in the band
    // count, and a later computation changes what it shows.
    return record->dB.count() > 0 ? &record->dB : nullptr;
}

const CDoubleArray* CFilterResponse::getWeightedBandCurve(int32_t band) {
    CFilterResponseRecord* record = getBand(band);
    if (record == nullptr) return nullptr;
    if (record->isCurveDirty) computeBand(band);
    // This test must follow computeBand, which sets the flag whenever it renews power.
    if (record->isWeightedDirty) {
        record->isWeightedDirty = false;
        CResponseEval::weightedCurve(record->weight, record->power, record->weightedDB);
    }
    if (record->weightedDB.count() > 0) return &record->weightedDB;
    return record->dB.count() > 0 ? &record->dB : nullptr;
}

const CDoubleArray* CFilterResponse::getSummaryCurve() {
    if (bands.empty()) return nullptr;
    // All dirty bands are computed first, so that the arrays collected below are current. The
    // pointers are gathered anew because records may have come or gone since the last summary.
    for (int32_t b = 0; b < getBandCount(); ++b) {
        if (bands[b]->isCurveDirty) computeBand(b);
    }
    if (isSummaryDirty) {
        isSummaryDirty = false;
        curveScratch.clear();
        for (auto& band : bands) curveScratch.push_back(&band->dB);
        CResponseEval::summaryCurve(curveScratch.data(), static_cast<int32_t>(curveScratch.size()), summary);
    }
    return &summary;
}

int32_t CFilterResponse::clampFilterType(double value, int32_t count) {
    if (!std::isfinite(value)) return -1;
    const double r = roundHalfAway(value);
    // The range is checked in double, as casting a value beyond int32_t is undefined. With count
    // 12, 11.4 gives 11, 11.5 rounds to 12 and gives -1, and -0.4 gives 0.
    if (r < 0.0 || r >= static_cast<double>(count)) return -1;
    return static_cast<int32_t>(r);
}

void CFilterResponse::logMissing(const char* message) const {
    CString line(message);
    if (!fullName.isEmpty()) {
        append(line, " // ");
        append(line, fullName);
    }
    writeLogLine(line);
}

// weightedDB keeps its content here, but computeBand has already set isWeightedDirty, so the next
// weighted fetch works from the empty power array.
void CFilterResponse::emptyBand(CFilterResponseRecord& record) {
    record.power.setCount(0);
    record.dB.setCount(0);
    record.isStale = false;
}

void CFilterResponse::computeBand(int32_t band) {
    CFilterResponseRecord* recordPtr = getBand(band);
    if (recordPtr == nullptr) return;
    CFilterResponseRecord& record = *recordPtr;
    // Cleared ahead of every exit, so a band that ends empty or stale is not tried again at each
    // fetch, only after something marks it dirty.
    record.isCurveDirty = false;
    record.isWeightedDirty = true;
    ++computeCount;
    // Spline bands need an active type parameter too, although only regular bands read its value.
    if (filterTypeParam == nullptr || !filterTypeParam->updateActive() || pointCount == 0) {
        emptyBand(record);
        return;
    }
    const int32_t splineCount = static_cast<int32_t>(splineNames.size());
    const int32_t n = static_cast<int32_t>(inputs.size());
    const CAudioFilterGen* generator = nullptr;
    const double* extra = nullptr;
    bool passes = false;  // a filter type that names no generator: the band passes unchanged
    std::vector<double> points;
    if (band < splineCount) {
        // A spline band finds its input by name: its entry in "spline-filters" must equal the
        // genname of a registered input, or the band stays empty.
        const CFilterValueNames::Node* node = valueNames.find(splineNames[band]);
        if (node == nullptr || node->value < 0 || node->value >= n) {
            emptyBand(record);
            return;
        }
        auto* param = dynamic_cast<CUIParam*>(inputs[node->value]);
        CParamBridge* bridge = param != nullptr ? param->bridge : nullptr;
        if (bridge == nullptr) {
            emptyBand(record);
            return;
        }
        const int32_t group = bridge->isSingleGroup() ? 0 : param->group;
        const int32_t size = bridge->elementSize();
        const int32_t elements = bridge->getElementCount(group);
        // Two slots after the n input values hold the element size and count. With 5 inputs they
        // are slots 5 and 6. Their names are mapped again at each computation because n grows as
        // inputs register.
        valueScratch.assign(n + 2, 0.0);
        for (int32_t i = 0; i < n; ++i) valueScratch[i] = inputs[i]->getValues(0, -1).values[0];
        valueScratch[n] = size;
        valueScratch[n + 1] = elements;
        valueNames.findOrInsert(CString("element-size"))->value = n;
        valueNames.findOrInsert(CString("element-count"))->value = n + 1;
        for (int32_t e = 0; e < elements; ++e) {
            CUIParamValues values;
            bridge->getValues(group, e, values);
            // Places beyond the fourth value are filled with 0.0, so element e still starts at e *
            // size.
            for (int32_t v = 0; v < size; ++v) points.push_back(v < 4 ? values.values[v] : 0.0);
        }
        // points must not change from here on, since extra leads into its buffer until generate
        // has run.
        extra = points.empty() ? nullptr : points.data();
        CAudioFilterGenArray* array = genArrayPoints.resolve();
        if (array == nullptr) {
            logMissing("CFilterResponse :: GenArrayPoints is NULL");
            // power and dB keep the earlier result, which the graph can go on drawing as stale.
            record.isStale = true;
            return;
        }
        generator = array->getGen(0);
    } else {
        const int32_t k = band - splineCount;
        valueScratch.assign(n, 0.0);
        for (int32_t i = 0; i < n; ++i) valueScratch[i] = inputs[i]->getValues(k, -1).values[0];
        CAudioFilterGenArray* array = genArray.resolve();
        if (array == nullptr) {
            logMissing("CFilterResponse :: GenArray is NULL");
            record.isStale = true;
            return;
        }
        const int32_t type = clampFilterType(filterTypeParam->getValues(k, -1).values[0], array->count());
        generator = type >= 0 ? array->getGen(type) : nullptr;
        // Without a generator a regular band passes its input unchanged, whereas a spline band,
        // for which passes stays false, is emptied below.
        passes = generator == nullptr;
    }
    CSampleRateMonitor* monitor = sampleRateMonitor.resolve();
    double rate = monitor != nullptr ? monitor->processingSampleRate : -1.0;
    if (rate < 0.0) rate = 44100.0;
    CResponsePlan plan;
    if (!plan.set(lowFreq, highFreq, pointCount, rate) || (generator == nullptr && !passes)) {
        emptyBand(record);
        return;
    }
    stageScratch.reset();
    // With no generator the stage output stays as reset left it, and evalBand yields the flat 0 dB
    // curve.
    if (generator != nullptr) {
        generator->generate(stageScratch, rate, valueScratch.data(), static_cast<int32_t>(valueScratch.size()),
                            valueNames, nullptr, extra);
    }
    CResponseEval::evalBand(stageScratch, plan, grid, record.power, record.dB);
    stageScratch.reset();
    record.isStale = false;
}

}  // namespace qel
