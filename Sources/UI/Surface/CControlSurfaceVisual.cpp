// CControlSurfaceVisual: render update, painting, plot area, rulers, hairlines and the drawn
// records; the creator and class table of CControlSurface.
#include "Sources/UI/Surface/CControlSurfaceVisual.h"

#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CError.h"
#include "Sources/UI/Views/ViewHandlerThunks.h"

namespace qel {

namespace {

// Location of the class-table entries: they forward to the handler slots.
constexpr char kEventsHeader[] = "Sources/UI/Surface/CControlSurfaceEvents";

}  // namespace

CControlSurfaceVisual::CControlSurfaceVisual() = default;
CControlSurfaceVisual::~CControlSurfaceVisual() = default;

void CControlSurfaceVisual::paint() {}

bool CControlSurfaceVisual::updateRender(int32_t /*frame*/) { return false; }

CError* CControlSurfaceVisual::handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip) {
    return CView::handleViewAreaUpdate(total, clip);
}

CError* CControlSurfaceVisual::updateRulers() { return nullptr; }

void CControlSurfaceVisual::resizeHairlineViews(int32_t count) {
    if (count < 0) count = 0;
    while (static_cast<int32_t>(hairlineViews.size()) > count) hairlineViews.pop_back();
    while (static_cast<int32_t>(hairlineViews.size()) < count) {
        hairlineViews.push_back(std::make_unique<CTarget<CView*>>());
    }
}

void CControlSurfaceVisual::applyPlotSpanToRulers() {}

CError* CControlSurfaceVisual::updateSliders() { return nullptr; }

CControlSurfacePoint* CControlSurfaceVisual::appendPointRecord() {
    points.push_back(std::make_unique<CControlSurfacePoint>());
    return points.back().get();
}

CTarget<CView*>* CControlSurfaceVisual::appendPointNumView() {
    pointNumViews.push_back(std::make_unique<CTarget<CView*>>());
    return pointNumViews.back().get();
}

// ---- CControlSurface ------------------------------------------------------------------------

CObject* CControlSurface::create(CClassTable* table) { return createObject<CControlSurface>(table); }

void CControlSurface::buildClassTable(CClassTable* table) {
    // Each thunk names the level that declares the handler.
    using B = CControlSurfaceBase;
    using E = CControlSurfaceEvents;
    CView::buildClassTable(table);
    table->setAttrHandler("is-crosshair-shown", &attrThunk<B, &B::attrIsCrosshairShown, kEventsHeader, 64>);
    table->setAttrHandler("is-slider-mode", &attrThunk<B, &B::attrIsSliderMode, kEventsHeader, 65>);
    table->setAttrHandler("ui-style-shadow-hidden", &attrThunk<B, &B::attrUiStyleShadowHidden, kEventsHeader, 66>);
    table->setAttrHandler("update-fps", &attrThunk<E, &E::attrUpdateFps, kEventsHeader, 67>);
    table->setEvent("auto-scroll-timer", &eventThunk<E, &E::onAutoScrollTimer, kEventsHeader, 75>);
    table->setEventParams("copy-group", &eventParamsThunk<B, &B::onCopyGroup, kEventsHeader, 85>);
    table->setEventParams("min-max-update", &eventParamsThunk<B, &B::onMinMaxUpdate, kEventsHeader, 94>);
    table->setEventParams("reset", &eventParamsThunk<B, &B::onReset, kEventsHeader, 103>);
    table->setEvent("sel-next", &eventThunk<B, &B::onSelNext, kEventsHeader, 112>);
    table->setEvent("sel-prev", &eventThunk<B, &B::onSelPrev, kEventsHeader, 121>);
    table->setEventParams("toggle-freeform-drawing",
                          &eventParamsThunk<E, &E::onToggleFreeformDrawing, kEventsHeader, 129>);
    table->setEvent("unhold-timer", &eventThunk<B, &B::onUnholdTimer, kEventsHeader, 138>);
    table->setEvent("update-timer", &eventThunk<B, &B::onUpdateTimer, kEventsHeader, 148>);
}

}  // namespace qel
