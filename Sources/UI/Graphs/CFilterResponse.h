// CFilterResponse ("ui:filter-response"): the equaliser's band and summary response curves,
// computed on the editor side from the generators the audio path uses.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Sources/Audio/Filters/CAudioFilterGen.h"
#include "Sources/Core/CObject.h"
#include "Sources/Core/CSmallArray.h"
#include "Sources/Core/CTarget.h"
#include "Sources/UI/Graphs/CResponseGrid.h"
#include "Sources/UI/Meters/CLevelMeterListenerOwner.h"
#include "Sources/UI/States/CUIParamUpdateHandler.h"

namespace qel {

class CAudioFilterGenArray;
class CClassTable;
class CSampleRateMonitor;
class CUIParam;

// One band's curves. The graph writes stamp and weight directly.
struct CFilterResponseRecord {
    bool isCurveDirty = true;
    bool isWeightedDirty = false;
    // The band's generator array could not be resolved at its last computation: the curves
    // are those of an earlier computation (or empty) and are drawn as stale.
    bool isStale = false;
    double stamp = 0.0;   // item time of the last meter value taken
    double weight = 1.0;  // linear level; 0.99 and above shows the plain curve
    CDoubleArray power;
    CDoubleArray dB;
    CDoubleArray weightedDB;
};

// Attributes (read once by init): "filter-count" (regular bands without a usable band-count
// parameter, at least 1), "gen-array" and "gen-array-points" (CAudioFilterGenArray links),
// "inactive-timeout" (seconds, kept for the graph), "sample-rate-monitor"
// (CSampleRateMonitor link; its "update" arrives as "sample-rate-change"), "spline-filters"
// (names separated by blanks: one spline band each, ahead of the regular bands).
//
// UI param children: "filter-count-param" (band count), "filter-type-param" (generator index
// per band) and generator inputs (any other with a "genname", optional "is-spline").
//
// Filter types are clamped to the generators the array holds: a type that names none (a host
// or a preset may set 12-15 where 12 generators exist, or a value below 0) is drawn as the
// audio path plays it, a band that passes its input unchanged (0 dB), so every band keeps a
// curve and the summary never loses one. Curves are computed lazily when fetched; "update"
// (no parameters) goes out whenever a curve may have changed.
//
// GUI thread only; no locks.
class CFilterResponse : public CObject, public CUIParamUpdateHandler, public CLevelMeterListenerOwner {
public:
    CFilterResponse();
    ~CFilterResponse() override;

    static CObject* create(CClassTable* table) { return createObject<CFilterResponse>(table); }
    static void buildClassTable(CClassTable* table);

    CError* init() override;
    CError* initChilds() override;
    virtual CError* onSampleRateChange();

    // ---- CUIParamUpdateHandler --------------------------------------------------------------
    void performRegisterUIParam(CUIParamSource* param) override;
    void onUIParamActivated(CUIParamSource* param) override;
    void onUIParamDeactivated(CUIParamSource* param) override;
    CError* performHandleUIParam(CUIParamSource* param, int32_t first, int32_t count) override;

    // ---- CLevelMeterListenerOwner -----------------------------------------------------------
    void putValue(int32_t listenerIndex, int32_t band, double time) override;
    bool isRawData() override { return true; }

    // ---- For the graph ----------------------------------------------------------------------
    // Stores the range; any change marks every curve dirty and sends "update".
    void setDisplayRange(double lowHz, double highHz, int32_t pointCount);
    int32_t getBandCount() const { return static_cast<int32_t>(bands.size()); }
    // The band's dB curve (recomputed when dirty), or null outside the bands or when empty.
    const CDoubleArray* getBandCurve(int32_t band);
    // The weighted curve when non-empty, else the plain one, else null.
    const CDoubleArray* getWeightedBandCurve(int32_t band);
    // The dB sum of every band's curve; null without bands.
    const CDoubleArray* getSummaryCurve();
    // The band record (null outside the bands); the graph writes stamp and weight.
    CFilterResponseRecord* getBand(int32_t band);
    // True when the band's curve was not brought up to date (no generator array).
    bool isBandStale(int32_t band);

    void rebuildBands();
    void computeBand(int32_t band);
    // The generator index of a filter-type value, rounded half away from zero; -1 when it names
    // no item of an array of count items (or is not finite): the band passes unchanged.
    static int32_t clampFilterType(double value, int32_t count);

    CTarget<CSampleRateMonitor*> sampleRateMonitor;
    CTarget<CAudioFilterGenArray*> genArray;
    CTarget<CAudioFilterGenArray*> genArrayPoints;
    std::vector<CString> splineNames;
    int32_t filterCount = 1;
    CUIParamSource* filterCountParam = nullptr;  // children; not owned
    CUIParamSource* filterTypeParam = nullptr;
    std::vector<CUIParamSource*> inputs;
    std::vector<bool> inputIsSpline;
    CFilterValueNames valueNames;
    double inactiveTimeout = 0.0;
    double lowFreq = 0.1;
    double highFreq = 1.0;
    int32_t pointCount = 0;
    std::vector<std::unique_ptr<CFilterResponseRecord>> bands;
    bool isSummaryDirty = true;
    CDoubleArray summary;
    CResponseGrid grid;
    int32_t computeCount = 0;  // band computations so far (tests and benches)

private:
    void markAllDirty();
    void sendUpdate();
    void emptyBand(CFilterResponseRecord& record);
    void logMissing(const char* message) const;
    std::vector<double> valueScratch;
    std::vector<const CDoubleArray*> curveScratch;
    CGenArrayOutput stageScratch;
};

}  // namespace qel
