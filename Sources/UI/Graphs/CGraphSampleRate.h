// CGraphSampleRate ("ui:graph-sample-rate"): the Nyquist lines of the frequency display.
#pragma once

#include <cstdint>
#include <vector>

#include "Sources/Core/CTarget.h"
#include "Sources/UI/Graphs/CGraphRangeView.h"

namespace qel {

class CSampleRateMonitor;

// Two one-pixel vertical lines, as tall as the view, at half the processing and half the host
// sample rate of "sample-rate-monitor", placed on "min-max-freq", in colour slot 0
// ("sample-rate-color"). A rate not yet known, a range with equal ends or a missing link gives
// an empty rectangle for that line. GUI thread only.
class CGraphSampleRate : public CGraphRangeView {
public:
    CGraphSampleRate();
    ~CGraphSampleRate() override;

    static CObject* create(CClassTable* table) { return createObject<CGraphSampleRate>(table); }
    static void buildClassTable(CClassTable* table);

    CError* init() override;
    CError* initChilds() override;
    void paint() override;
    bool updateRender(int32_t frame) override;
    CError* handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip) override;

    virtual CError* onMinMaxFreqUpdate();
    virtual CError* onSampleRateUpdate();

    // The normalised position of a Nyquist frequency f in the range; false when the line has
    // no rectangle (f not above 0, |max - min| not above 2^-52, a logarithmic range that is
    // not positive).
    static bool linePosition(double f, double min, double max, bool isLog, double power, double& t);

    CTarget<CSampleRateMonitor*> sampleRateMonitor;
    std::vector<int32_t> lineSlots;
    bool isLineDirty = true;
};

}  // namespace qel
