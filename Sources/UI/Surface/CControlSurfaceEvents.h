// CControlSurfaceEvents: the control surface's input: pointer events and drags, the update,
// auto-scroll and unhold timers, the point popup, the sweep with a temporary point and
// free-form drawing. The sweep's members are defined in CControlSurfaceSweep.cpp.
//
// Threads: GUI thread only, one event at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "Sources/UI/Surface/CControlSurfaceBase.h"

namespace qel {

class CControlSurfaceEvents : public CControlSurfaceBase {
public:
    CControlSurfaceEvents();
    ~CControlSurfaceEvents() override;

    // ---- Pointer events (view operations) ----------------------------------------------------
    CError* onMouseMove(CAttributeMap* parameters) override;
    CError* onMousePress(CAttributeMap* parameters) override;
    CError* onMouseRelease(CAttributeMap* parameters) override;
    CError* onMousePressR(CAttributeMap* parameters) override;
    CError* onMouseReleaseR(CAttributeMap* parameters) override;
    CError* onMouseWheel(CAttributeMap* parameters) override;
    CError* onMouseXButtonRelease(CAttributeMap* parameters) override;
    CError* onMouseExit() override;
    CError* onPopupResult(CAttributeMap* parameters) override;

    // ---- Class-table handlers of this level --------------------------------------------------
    virtual CError* attrUpdateFps(CAttributeValue* value);
    virtual CError* onAutoScrollTimer();
    virtual CError* onToggleFreeformDrawing(CAttributeMap* parameters);

    // ---- Drags -------------------------------------------------------------------------------
    CError* beginBandwidthDrag();
    // dx, dy: fractions of the plot's width and height.
    CError* panBaseViews(double dx, double dy);
    void dragPointsStep(bool mirrorLinked, bool fine, bool pointerOutside);
    // x, y: pointer in view pixels; resetToDefault: Ctrl held.
    void strokeFreeform(double x, double y, bool resetToDefault);
    CError* toggleFreeformDrawing(int32_t layerIndex, bool on);

    // ---- Timers, auto-scroll, area rectangle -------------------------------------------------
    CError* applyAutoScroll();
    CError* updateAreaRect(double x, double y);
    void startFollowingPoints() override;
    CError* startUnholdTimer();

    // ---- Press and release helpers -----------------------------------------------------------
    CError* resetZoom();
    // position: the release position as plot fractions, each clamped to 0..1.
    CError* zoomToArea(const CViewPoint& position);
    // x, y: view-local press position.
    CError* openPointPopup(double x, double y);

    // ---- Sweep with a temporary point (CControlSurfaceSweep.cpp) -----------------------------
    CError* beginSweep(double x, double y);
    void collectSweepGroups();
    CError* endSweep();

    // ---- Members added by this level ---------------------------------------------------------
    CDragInfo bandwidthDrag;
    std::vector<double> bandwidthDragStart;
    std::vector<CUIParam*> strokeParams;  // not owned
    bool isPointDragArmed = false;
    bool wasShiftAtPress = false;
    CViewPoint popupPosition;  // view-local position of the press that opened the popup
};

}  // namespace qel
