// The grid of the frequency display: ruler hairlines or range-based lines as filled slots.
#include "Sources/UI/Graphs/CGraphLogLines.h"

#include <cmath>

#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CError.h"
#include "Sources/UI/Controls/CRuler.h"
#include "Sources/UI/Params/CMinMax.h"
#include "Sources/UI/Views/CViewArea.h"
#include "Sources/UI/Views/ViewHandlerThunks.h"

namespace qel {

namespace {

// The grid is made in two steps, each behind its own dirty flag: updateRender first turns rulers
// or ranges into positions relative to the view's size, then turns those into one-pixel slot
// rectangles. An event from a linked ruler or range sets the first flag, a new view area only the
// second, and the first step always triggers the second. paint fills the slots listed by the
// latest updateRender, so a change shows only after that has run.
constexpr char kHeader[] = "Sources/UI/Graphs/CGraphLogLines";
constexpr double kEpsilon = 2.220446049250313e-16;
// More lines than pixels in any window would be a range gone wrong; the grid stops there.
constexpr double kMaxGainLines = 4096.0;

}  // namespace

CGraphLogLines::CGraphLogLines() = default;
CGraphLogLines::~CGraphLogLines() = default;

void CGraphLogLines::buildClassTable(CClassTable* table) {
    CGraphRangeView::buildClassTable(table);
    table->setEvent("lines-update", &eventThunk<CGraphLogLines, &CGraphLogLines::onLinesUpdate, kHeader, 1>);
}

CError* CGraphLogLines::init() {
    if (CError* err = CGraphRangeView::init()) return QEL_PASS_NAMED(err, fullName);
    gainStep = getAttrDouble("gain-step");
    isRectsDirty = true;
    isLinesDirty = true;
    setColorSlot(0, getAttrString("line-color"));
    return nullptr;
}

CError* CGraphLogLines::initChilds() {
    if (CError* err = CGraphRangeView::initChilds()) return QEL_PASS_NAMED(err, fullName);
    // All four links send the same event because updateRender rebuilds both position lists
    // together. None is required: a missing ruler falls back to its range, and a missing range
    // leaves its list empty.
    linkRanges("lines-update", "lines-update", false);
    linkRulers("lines-update");
    return nullptr;
}

CError* CGraphLogLines::handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip) {
    if (CError* err = CGraphRangeView::handleViewAreaUpdate(total, clip)) return QEL_PASS_NAMED(err, fullName);
    // Positions are relative to the size, so a resize needs new rectangles but no new positions.
    isRectsDirty = true;
    return nullptr;
}

CError* CGraphLogLines::onLinesUpdate() {
    isLinesDirty = true;
    invalidate();
    return nullptr;
}

void CGraphLogLines::frequencyPositions(double min, double max, bool isLog, double power,
                                        std::vector<double>& out) {
    // Degenerate ranges would divide by zero: they give no lines at all.
    if (isLog ? !(min > 0.0 && max > 0.0 && std::fabs(std::log(max / min)) > kEpsilon)
              : !(std::fabs(max - min) > kEpsilon)) {
        return;
    }
    // The edges are added once here, and the loop skips a decade line that falls on them. On a
    // logarithmic range from 20 to 20000, 20 gives t = 0 and is skipped, while 200 gives log(10) /
    // log(1000) = 1/3.
    out.push_back(0.0);
    out.push_back(1.0);
    const bool skew = std::fabs(power - 1.0) > kEpsilon;
    for (double decade = 1.0; decade <= 10000.0; decade *= 10.0) {
        for (int32_t j = 1; j <= 9; ++j) {
            const double v = j * decade;
            double t = isLog ? (std::log(v) - std::log(min)) / std::log(max / min) : (v - min) / (max - min);
            // pow of a negative base with a fractional exponent is NaN, so with a skew, positions
            // below the range become 0 and are then dropped as duplicates of the edge.
            if (skew) t = t < 0.0 ? 0.0 : std::pow(t, power);
            if (std::fabs(t) <= kEpsilon || std::fabs(t - 1.0) <= kEpsilon || !std::isfinite(t)) continue;
            out.push_back(t);
        }
    }
}

void CGraphLogLines::gainPositions(double min, double max, double step, std::vector<double>& out) {
    if (!(std::fabs(step) > kEpsilon)) return;
    const double q = (max - min) / step;
    if (!std::isfinite(q)) return;
    // Rounds to the nearest whole number, halves away from zero. From -12 to 12 with step 5, q =
    // 4.8 and n = 5: six lines at 0, 0.2 up to 1, so the spacing is 4.8 and not 5.
    const double n = q >= 0 ? std::floor(q + 0.5) : -std::floor(0.5 - q);
    // n = 0 would put one line at 0/0; a negative count draws nothing.
    if (!(n >= 1.0) || n > kMaxGainLines) return;
    for (int32_t i = 0; i <= static_cast<int32_t>(n); ++i) out.push_back(i / n);
}

bool CGraphLogLines::updateRender(int32_t) {
    if (isLinesDirty) {
        isLinesDirty = false;
        freqPositions.clear();
        gainPositionList.clear();
        if (CRuler* ruler = rulerFreq.resolve()) {
            ruler->getHairlinePositions(freqPositions);
        } else if (CMinMax* range = minMaxFreq.resolve()) {
            frequencyPositions(range->min, range->max, range->isLog, range->scalePower, freqPositions);
        }
        if (CRuler* ruler = rulerGain.resolve()) {
            ruler->getHairlinePositions(gainPositionList);
        } else if (CMinMax* range = minMaxGain.resolve()) {
            gainPositions(range->min, range->max, gainStep, gainPositionList);
        }
        isRectsDirty = true;
    }
    if (isRectsDirty) {
        isRectsDirty = false;
        drawnSlots.clear();
        // The pool only grows. Slots left over from a larger grid stay in it but not in
        // drawnSlots, so paint passes them by.
        const size_t needed = freqPositions.size() + gainPositionList.size();
        while (slotPool.size() < needed) slotPool.push_back(addSlot());
        const double w = area != nullptr ? area->totalRect.width : 0.0;
        const double h = area != nullptr ? area->totalRect.height : 0.0;
        size_t next = 0;
        for (double p : freqPositions) {
            // w - 1 leaves room for the line's own pixel: at width 800, p = 1 gives x = 799.
            setSlotRect(slotPool[next], (w - 1.0) * p, 0.0, 1.0, h);
            drawnSlots.push_back(slotPool[next++]);
        }
        for (double p : gainPositionList) {
            setSlotRect(slotPool[next], 0.0, (h - 1.0) * p, w, 1.0);
            drawnSlots.push_back(slotPool[next++]);
        }
    }
    return !drawnSlots.empty();
}

void CGraphLogLines::paint() {
    const CColor* color = getSlotColor(0);
    for (int32_t slot : drawnSlots) fillSlot(slot, color, 255);
}

}  // namespace qel
