// The Nyquist lines: half the processing and half the host rate on the frequency range.
#include "Sources/UI/Graphs/CGraphSampleRate.h"

#include <cmath>

#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CError.h"
#include "Sources/UI/Meters/CSampleRateMonitor.h"
#include "Sources/UI/Params/CMinMax.h"
#include "Sources/UI/Views/CViewArea.h"
#include "Sources/UI/Views/ViewHandlerThunks.h"

namespace qel {

namespace {

// Two slots made in init hold the lines, the first for the processing rate and the second for the
// host rate. A change of range, sample rate or view area only marks the lines dirty; the next
// updateRender halves each rate, asks linePosition where that frequency lies in the range and sets
// the slot's rectangle, and paint fills both slots.
constexpr char kHeader[] = "Sources/UI/Graphs/CGraphSampleRate";
constexpr double kEpsilon = 2.220446049250313e-16;

}  // namespace

CGraphSampleRate::CGraphSampleRate() = default;
CGraphSampleRate::~CGraphSampleRate() = default;

void CGraphSampleRate::buildClassTable(CClassTable* table) {
    CGraphRangeView::buildClassTable(table);
    table->setEvent("min-max-freq-update",
                    &eventThunk<CGraphSampleRate, &CGraphSampleRate::onMinMaxFreqUpdate, kHeader, 1>);
    table->setEvent("sample-rate-update",
                    &eventThunk<CGraphSampleRate, &CGraphSampleRate::onSampleRateUpdate, kHeader, 2>);
}

CError* CGraphSampleRate::init() {
    if (CError* err = CGraphRangeView::init()) return QEL_PASS_NAMED(err, fullName);
    isLineDirty = true;
    sampleRateMonitor.init(this, CString(), CString(), nullptr, CString("sample-rate-monitor"));
    sampleRateMonitor.isRequired = true;
    sampleRateMonitor.listenEvent(CString("update"), CString("sample-rate-update"));
    setColorSlot(0, getAttrString("sample-rate-color"));
    // The order of the two slots matters: updateRender picks the rate by index.
    lineSlots.clear();
    lineSlots.push_back(addSlot());
    lineSlots.push_back(addSlot());
    return nullptr;
}

CError* CGraphSampleRate::initChilds() {
    if (CError* err = CGraphRangeView::initChilds()) return QEL_PASS_NAMED(err, fullName);
    // The empty gain handler leaves that range unbound, as vertical lines depend on frequency
    // alone.
    linkRanges("min-max-freq-update", "", true);
    return nullptr;
}

CError* CGraphSampleRate::handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip) {
    if (CError* err = CGraphRangeView::handleViewAreaUpdate(total, clip)) return QEL_PASS_NAMED(err, fullName);
    isLineDirty = true;
    return nullptr;
}

CError* CGraphSampleRate::onMinMaxFreqUpdate() {
    isLineDirty = true;
    invalidate();
    return nullptr;
}

CError* CGraphSampleRate::onSampleRateUpdate() { return onMinMaxFreqUpdate(); }

bool CGraphSampleRate::linePosition(double f, double min, double max, bool isLog, double power, double& t) {
    t = 0.0;
    // Written as negated comparisons so that a NaN frequency or range end fails as well.
    if (!(f > 0.0) || !(std::fabs(max - min) > kEpsilon)) return false;
    if (!isLog) {
        // From 0 to 24000, a rate of 44100 gives f = 22050 and t = 0.91875, which is x = 735 in a
        // view 800 wide. t is not limited to 0..1.
        t = (f - min) / (max - min);
    } else if (std::fabs(min) <= kEpsilon) {
        // The logarithm of a zero lower end does not exist, so the line goes to the start of the
        // range instead.
        t = 0.0;
    } else {
        // A logarithmic range whose ends are not positive has no position for any frequency.
        if (!(min > 0.0) || !(max > 0.0)) return false;
        t = (std::log(f) - std::log(min)) / std::log(max / min);
    }
    // The same skew as the grid's frequency positions, so that lines and grid agree; negative t
    // becomes 0 because pow would give NaN for a fractional power.
    if (std::fabs(power - 1.0) > kEpsilon) t = t < 0.0 ? 0.0 : std::pow(t, power);
    return std::isfinite(t);
}

bool CGraphSampleRate::updateRender(int32_t) {
    if (!isLineDirty) return true;
    isLineDirty = false;
    CSampleRateMonitor* monitor = sampleRateMonitor.resolve();
    CMinMax* range = minMaxFreq.resolve();
    const double width = area != nullptr ? area->totalRect.width : 0.0;
    const double height = area != nullptr ? area->totalRect.height : 0.0;
    for (size_t line = 0; line < lineSlots.size() && line < 2; ++line) {
        double x = 0.0, w = 0.0, h = 0.0;
        if (monitor != nullptr && range != nullptr) {
            const double rate = line == 0 ? monitor->processingSampleRate : monitor->hostSampleRate;
            // A negative rate becomes -1 and a rate of 0 stays 0; linePosition rejects both.
            const double f = rate < 0.0 ? -1.0 : 0.5 * rate;
            double t = 0.0;
            if (linePosition(f, range->min, range->max, range->isLog, range->scalePower, t)) {
                x = t * width;
                w = 1.0;
                h = height;
            }
        }
        // Set even when no position was found, so that an empty rectangle replaces the one from an
        // earlier rate or range.
        setSlotRect(lineSlots[line], x, 0.0, w, h);
    }
    return true;
}

void CGraphSampleRate::paint() {
    const CColor* color = getSlotColor(0);
    for (int32_t slot : lineSlots) fillSlot(slot, color, 255);
}

}  // namespace qel
