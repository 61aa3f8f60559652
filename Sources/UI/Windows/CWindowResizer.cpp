// CWindowResizer: pending sizes, the clamp, and the size applied to layout, window and parameter.
#include "Sources/UI/Windows/CWindowResizer.h"

#include <algorithm>

#include "Platform/NativeWindow.h"
#include "Sources/Core/CError.h"
#include "Sources/UI/Views/CView.h"
#include "Sources/UI/Views/CViewArea.h"
#include "Sources/UI/Views/LayoutScale.h"
#include "Sources/UI/Views/ViewHandlerThunks.h"
#include "Sources/UI/Windows/CWindowRenderer.h"
#include "Sources/UI/Windows/RoundHalfAway.h"

namespace qel {

namespace {

// Turns size requests into one checked change of the root view's area, the native window and the
// UI parameter. requestWindowSize and performHandleUIParam only fill the pending pair and raise
// sizePending; onUpdateTimer lowers it and hands the pair to setWindowSize, which initChilds calls
// directly for a stored size. init has to find the root view and the limits first. The parameter
// holds sizes divided by the UI scale, while the pending pair and the limits are multiplied by it.
constexpr char kResizerHeader[] = "Sources/UI/CWindowResizer";

// Clears the flag on every way out of the scope.
struct BusyScope {
    // The flag is set whatever its old value, so the caller tests it first: a nested scope would
    // clear it while the outer one still runs.
    explicit BusyScope(bool& flag) : flag(flag) { flag = true; }
    ~BusyScope() { flag = false; }
    bool& flag;
};

}  // namespace

CObject* CWindowResizer::create(CClassTable* table) { return createObject<CWindowResizer>(table); }

void CWindowResizer::buildClassTable(CClassTable* table) {
    using C = CWindowResizer;
    CObject::buildClassTable(table);
    table->setEvent("update-timer", &eventThunk<C, &C::onUpdateTimer, kResizerHeader, 57>);
}

CError* CWindowResizer::init() {
    if (CError* err = CObject::init()) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = findObjectByAttr(rootView, CString("root-view"), true)) return QEL_PASS_NAMED(err, fullName);
    const double s = layoutUiScale();
    minWidth = rootView->getAttrDouble("min-window-width") * s;
    minHeight = rootView->getAttrDouble("min-window-height") * s;
    maxWidth = rootView->getAttrDouble("max-window-width") * s;
    maxHeight = rootView->getAttrDouble("max-window-height") * s;
    CAttributeMap attributes;
    attributes.getOrInsertCStr("fps").setInt(getAttrInt("update-fps"));
    CObject* timer = nullptr;
    CError* err = createChild(timer, getAttrString("timer-tag"), CString("update-timer"), true, &attributes);
    // Done before the error check, so that a timer handed back together with an error does not
    // keep a pointer to the local map either.
    if (timer != nullptr) timer->pendingAttributes = nullptr;  // the map dies with this call
    if (err != nullptr) return QEL_PASS_NAMED(err, fullName);
    updateTimer = timer;
    listenObject(timer->fullName, CString("tick"), CString("update-timer"));
    return nullptr;
}

void CWindowResizer::workAreaLimit(double currentWidth, double currentHeight, double& width, double& height) {
    auto* renderer = dynamic_cast<CWindowRenderer*>(parent);
    platform::Rect window;
    platform::MonitorInfo monitor;
    if (renderer == nullptr || renderer->window == 0 || platform::getWindowRect(renderer->window, window) != 0 ||
        !platform::monitorFromRect(window, monitor) || monitor.workArea.empty()) {
        return;
    }
    // With the work area ending at 1920 and the window's left edge at 1500, 420 pixels remain; a
    // window already 600 wide keeps 600 as its limit, one 300 wide gets 420. A smaller configured
    // maximum still wins.
    width = std::min(width, std::max(currentWidth, static_cast<double>(monitor.workArea.right - window.left)));
    height = std::min(height, std::max(currentHeight, static_cast<double>(monitor.workArea.bottom - window.top)));
}

bool CWindowResizer::storedSize(double& width, double& height) {
    if (uiParam == nullptr || !isUIParamActive) return false;
    const double s = layoutUiScale();
    const double w0 = uiParam->getValues(0, -1).values[0];
    const double h0 = uiParam->getValues(1, -1).values[0];
    width = roundHalfAway(roundHalfAway(w0 * s / s) * s);
    height = roundHalfAway(roundHalfAway(h0 * s / s) * s);
    return true;
}

CError* CWindowResizer::initChilds() {
    if (CError* err = CObject::initChilds()) return QEL_PASS_NAMED(err, fullName);
    if (!storedSize(pendingWidth, pendingHeight)) return nullptr;
    // The stored size has just replaced the pending pair and is applied right here, so the first
    // tick need not repeat it.
    sizePending = false;
    if (CError* err = setWindowSize(pendingWidth, pendingHeight)) {
        return QEL_PASS_NAMED(QEL_PASS_NAMED(err, fullName), fullName);
    }
    return nullptr;
}

CError* CWindowResizer::onUpdateTimer() {
    if (!sizePending) return nullptr;
    // Lowered before the size is applied: a request that arrives during setWindowSize raises it
    // again and is served by the next tick instead of being lost.
    sizePending = false;
    if (CError* err = setWindowSize(pendingWidth, pendingHeight)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

void CWindowResizer::requestWindowSize(double width, double height) {
    const double s = layoutUiScale();
    // At scale 1.5 a width of 502 is 334.67 unscaled, rounds to 335, and comes back as 502.5,
    // rounded to 503.
    pendingWidth = roundHalfAway(roundHalfAway(width / s) * s);
    pendingHeight = roundHalfAway(roundHalfAway(height / s) * s);
    sizePending = true;
}

CError* CWindowResizer::setWindowSize(double width, double height) {
    if (busy || rootView == nullptr || rootView->area == nullptr) return nullptr;
    BusyScope scope(busy);
    CViewArea* area = rootView->area;
    // Copies, because workAreaLimit lowers them in place and the configured maximum must survive
    // for the next call.
    double limitWidth = maxWidth;
    double limitHeight = maxHeight;
    workAreaLimit(area->totalRect.width, area->totalRect.height, limitWidth, limitHeight);
    const double w = std::max(minWidth, std::min(limitWidth, width));
    const double h = std::max(minHeight, std::min(limitHeight, height));
    // Comparing whole pixels absorbs the rounding of the round trip. At scale 1.5 a width of 500
    // is written as 333.33; storedSize reads that as 333, then 499.5, then 500, so neither layout
    // nor parameter is touched again.
    if (roundToInt32(area->totalRect.width) == roundToInt32(w) &&
        roundToInt32(area->totalRect.height) == roundToInt32(h)) {
        return nullptr;
    }
    area->setWidth(w);
    area->setHeight(h);
    if (CError* err = area->update()) return QEL_PASS_NAMED(err, fullName);
    const CString& windowName = rootView->getAttrString("window");
    if (CObject* renderer = windowName.isEmpty() ? nullptr : rootView->findObject(windowName)) {
        CAttributeMap parameters;
        parameters.getOrInsertCStr("is-winsize").setInt(1);
        if (CError* err = renderer->runEventParams(CString("update-window-bounds"), &parameters)) {
            return QEL_PASS_NAMED(err, fullName);
        }
    }
    if (uiParam != nullptr && isUIParamActive) {
        const double s = layoutUiScale();
        CUIParamValues value;
        value.values[0] = w / s;
        // The elements are written one by one. A change reported between the writes may pair the
        // new width with the old height, but it only becomes pending, and a report after the
        // second write replaces it.
        if (CError* err = uiParam->setValues(0, value, -1)) return QEL_PASS_NAMED(err, fullName);
        value.values[0] = h / s;
        if (CError* err = uiParam->setValues(1, value, -1)) return QEL_PASS_NAMED(err, fullName);
    }
    return nullptr;
}

// ---- UI parameter ------------------------------------------------------------------------------

void CWindowResizer::performRegisterUIParam(CUIParamSource* param) {
    auto* object = dynamic_cast<CObject*>(param);
    if (object != nullptr && object == findObject(CString(".ui-param-winsize"))) uiParam = param;
}

void CWindowResizer::onUIParamActivated(CUIParamSource* param) {
    // uiParam is null until the parameter registers, so without the null test a null source would
    // count as a match.
    if (param == uiParam && param != nullptr) isUIParamActive = true;
}

void CWindowResizer::onUIParamDeactivated(CUIParamSource* param) {
    if (param == uiParam && param != nullptr) isUIParamActive = false;
}

CError* CWindowResizer::performHandleUIParam(CUIParamSource* param, int32_t, int32_t) {
    if (param != uiParam) return nullptr;
    // Both elements are read again, whichever changed. storedSize also covers a null source
    // matching a null uiParam: it returns false and nothing becomes pending.
    if (storedSize(pendingWidth, pendingHeight)) sizePending = true;
    return nullptr;
}

}  // namespace qel
