// CControlSurfaceEvents: pointer events, drags, timers, the point popup and free-form drawing.
#include "Sources/UI/Surface/CControlSurfaceEvents.h"

#include "Sources/Core/CAttributeMap.h"
#include "Sources/Core/CError.h"

namespace qel {

CControlSurfaceEvents::CControlSurfaceEvents() = default;
CControlSurfaceEvents::~CControlSurfaceEvents() = default;

CError* CControlSurfaceEvents::onMouseMove(CAttributeMap* /*parameters*/) { return nullptr; }
CError* CControlSurfaceEvents::onMousePress(CAttributeMap* /*parameters*/) { return nullptr; }
CError* CControlSurfaceEvents::onMouseRelease(CAttributeMap* /*parameters*/) { return nullptr; }
CError* CControlSurfaceEvents::onMousePressR(CAttributeMap* /*parameters*/) { return nullptr; }
CError* CControlSurfaceEvents::onMouseReleaseR(CAttributeMap* /*parameters*/) { return nullptr; }
CError* CControlSurfaceEvents::onMouseWheel(CAttributeMap* /*parameters*/) { return nullptr; }
CError* CControlSurfaceEvents::onMouseXButtonRelease(CAttributeMap* /*parameters*/) { return nullptr; }
CError* CControlSurfaceEvents::onMouseExit() { return nullptr; }
CError* CControlSurfaceEvents::onPopupResult(CAttributeMap* parameters) {
    return CControlSurfaceBase::onPopupResult(parameters);
}

CError* CControlSurfaceEvents::attrUpdateFps(CAttributeValue* /*value*/) { return nullptr; }
CError* CControlSurfaceEvents::onAutoScrollTimer() { return nullptr; }
CError* CControlSurfaceEvents::onToggleFreeformDrawing(CAttributeMap* /*parameters*/) { return nullptr; }

CError* CControlSurfaceEvents::beginBandwidthDrag() { return nullptr; }
CError* CControlSurfaceEvents::panBaseViews(double /*dx*/, double /*dy*/) { return nullptr; }
void CControlSurfaceEvents::dragPointsStep(bool /*mirrorLinked*/, bool /*fine*/, bool /*pointerOutside*/) {}
void CControlSurfaceEvents::strokeFreeform(double /*x*/, double /*y*/, bool /*resetToDefault*/) {}
CError* CControlSurfaceEvents::toggleFreeformDrawing(int32_t /*layerIndex*/, bool /*on*/) { return nullptr; }

CError* CControlSurfaceEvents::applyAutoScroll() { return nullptr; }
CError* CControlSurfaceEvents::updateAreaRect(double /*x*/, double /*y*/) { return nullptr; }
void CControlSurfaceEvents::startFollowingPoints() {}
CError* CControlSurfaceEvents::startUnholdTimer() { return nullptr; }

CError* CControlSurfaceEvents::resetZoom() { return nullptr; }
CError* CControlSurfaceEvents::zoomToArea(const CViewPoint& /*position*/) { return nullptr; }
CError* CControlSurfaceEvents::openPointPopup(double /*x*/, double /*y*/) { return nullptr; }

}  // namespace qel
