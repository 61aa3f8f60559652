// CGraphLogLines ("ui:graph-log-lines"): the grid of the equaliser display.
#pragma once

#include <cstdint>
#include <vector>

#include "Sources/UI/Graphs/CGraphRangeView.h"

namespace qel {

// One-pixel vertical lines at frequency positions and horizontal lines at gain positions, in
// colour slot 0 ("line-color"), as filled image slots. Positions come from the rulers
// ("ruler-freq", "ruler-gain": their hairlines) or, without a ruler, from the ranges
// ("min-max-freq": 1 to 9 times each decade from 1 Hz to 10 kHz and both edges; "min-max-gain":
// the range divided into round((max - min) / "gain-step") equal parts). Degenerate ranges
// give no lines. GUI thread only.
class CGraphLogLines : public CGraphRangeView {
public:
    CGraphLogLines();
    ~CGraphLogLines() override;

    static CObject* create(CClassTable* table) { return createObject<CGraphLogLines>(table); }
    static void buildClassTable(CClassTable* table);

    CError* init() override;
    CError* initChilds() override;
    void paint() override;
    bool updateRender(int32_t frame) override;
    CError* handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip) override;

    virtual CError* onLinesUpdate();

    // Range-based positions (appended to out).
    static void frequencyPositions(double min, double max, bool isLog, double power,
                                   std::vector<double>& out);
    static void gainPositions(double min, double max, double step, std::vector<double>& out);

    double gainStep = 0.0;
    std::vector<double> freqPositions;
    std::vector<double> gainPositionList;
    std::vector<int32_t> slotPool;
    std::vector<int32_t> drawnSlots;
    bool isLinesDirty = true;
    bool isRectsDirty = true;
};

}  // namespace qel
