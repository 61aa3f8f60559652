// CGraph ("ui:graph"): the overlay view that strokes the equaliser's response curves.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Sources/Core/CTarget.h"
#include "Sources/UI/Graphs/CGraphRangeView.h"

namespace qel {

class CFilterResponse;
class CParamGroupSelector;
class CTimer;

// One stroked curve. kind is the colour slot: 0 plain band of the main response, 1 band of
// another response, 2 main summary, 3 another response's summary, 4 weighted band.
struct CGraphRecord {
    int32_t kind = 0;
    int32_t band = -1;
    bool isMainBand = false;
    bool isCurrent = false;
    bool isFlat = true;
    bool isColumnwise = false;
    bool isStale = false;  // the band's curve is not up to date: drawn at half strength
    std::vector<CViewPoint> points;
};

// Asks up to three CFilterResponse objects ("filter-response", "filter-response-alt-current",
// "filter-response-alt-summary") for curves at the frequencies of its visible pixel columns,
// maps their dB values linearly through "min-max-gain" (largest gain at the top) and strokes
// them with the view's brush. The current band ("current-graph") cross-fades over "fade-time"
// seconds, driven by a child timer ("fade-fps" ticks a second, template "timer-tag");
// "is-show-all-graphs" draws every band. "band-colors" (colour names separated by blanks) gives
// band b of the main response the (b modulo their count)-th of them instead of "current-color",
// so that each band's curve has its own colour. "group-selector" (required) names the
// CParamGroupSelector whose "group-change" resets the current band and the band stamps.
//
// Handlers only set flags; updateRender hands the range to the responses and rebuilds the
// records; paint only strokes them. GUI thread only; no locks.
class CGraph : public CGraphRangeView {
public:
    // The first colour slot of "band-colors"; 0 to 5 hold the kinds' and the grid's colours.
    static constexpr int32_t kBandColorSlot = 6;

    CGraph();
    ~CGraph() override;

    static CObject* create(CClassTable* table) { return createObject<CGraph>(table); }
    static void buildClassTable(CClassTable* table);

    CError* init() override;
    CError* initChilds() override;
    void paint() override;
    bool updateRender(int32_t frame) override;
    CError* handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip) override;

    virtual CError* attrCurrentAltFilter(CAttributeValue* value);
    virtual CError* attrCurrentAltGroup(CAttributeValue* value);
    virtual CError* attrCurrentGraph(CAttributeValue* value);
    virtual CError* attrIsShowAllGraphs(CAttributeValue* value);
    virtual CError* attrSummaryAltGroup(CAttributeValue* value);
    virtual CError* onBandModeChanged(CAttributeMap* parameters);
    virtual CError* onFadeTimer();
    virtual CError* onFilterResponseChange();
    virtual CError* onGroupChange();
    virtual CError* onMinMaxFreqUpdate();
    virtual CError* onMinMaxGainUpdate();

    // Applies a new current band as "current-graph" does.
    void setCurrentBand(int32_t band);
    // The opacity paint gives the record.
    double recordOpacity(const CGraphRecord& record) const;
    // The colour slot paint fills the record with: its band's colour, else its kind's.
    int32_t recordColorSlot(const CGraphRecord& record) const;

    CTarget<CObject*> controlSurface;
    CTarget<CFilterResponse*> filterResponse;
    CTarget<CFilterResponse*> filterResponseAltCurrent;
    CTarget<CFilterResponse*> filterResponseAltSummary;
    CParamGroupSelector* groupSelector = nullptr;  // not owned
    CTimer* fadeTimer = nullptr;                   // a child; owned by the tree

    int32_t currentBand = -1;
    int32_t previousBand = -1;
    int32_t currentAltFilter = -1;
    int32_t currentAltGroup = -1;
    int32_t summaryAltGroup = -1;
    int32_t bandColorCount = 0;  // colour slots kBandColorSlot on hold "band-colors"
    bool isShowAllGraphs = false;
    bool isUseWeights = false;
    bool isEmptyShown = false;
    double fadeTime = 0.0;
    double fadePosition = 0.0;
    double fadeStart = 0.0;
    double lastGroupChange = 0.0;
    bool isFading = false;
    bool isRangeDirty = true;
    bool isCurvesDirty = true;
    double visibleLeft = 0.0;
    std::vector<CGraphRecord> records;

private:
    void updateRange();
    void rebuildRecords();
    void buildCurve(CFilterResponse* response, int32_t curve, bool weighted);
    size_t usedRecords = 0;  // records[0 .. usedRecords) are current; the rest keep storage
};

}  // namespace qel
