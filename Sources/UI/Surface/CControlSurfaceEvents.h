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
    CError* onMouseCancel() override;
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
    // Ends a left-button gesture at the view-local position: the release's work without its
    // commands. cancelled: no release came (the button went up elsewhere), so nothing counts as
    // a click. ended false: the release only closed a Ctrl double-click reset.
    CError* endLeftGesture(double x, double y, bool alt, bool cancelled, bool& ended);

    // ---- Sweep with a temporary point (CControlSurfaceSweep.cpp) -----------------------------
    CError* beginSweep(double x, double y);
    void collectSweepGroups();
    CError* endSweep();

    // ---- Steps shared by the handlers --------------------------------------------------------
    // Drops every point that lies closer than threshold to the line through its neighbours
    // (the first and last always stay; a straight run collapses to its ends).
    static void thinFreeformPoints(std::vector<double>& xs, std::vector<double>& ys, double threshold);
    bool isSweepActive() const;
    // The pointer lies inside the view's clip (useClip) or total rectangle.
    bool isPointerInside(bool useClip);
    bool isTabletMode();
    // The surface's "update-timer" handler follows the update timer's "tick" (or no longer).
    void subscribeUpdateTimer();
    void unsubscribeUpdateTimer();
    // Starts a free-form stroke at the press position and runs its first step.
    void beginStroke(double x, double y, bool resetToDefault);
    // The layer's filter-type value list, or null.
    CValueList* filterModeList(int32_t layerIndex);
    // A click on empty space: the current layer's reset parameter and the spectrum display.
    CError* resetSpectrumDisplay();

    // ---- Members added by this level ---------------------------------------------------------
    // A selected point's bandwidth when the bandwidth drag began.
    struct BandwidthStart {
        CControlSurfacePointRef ref;
        double bandwidth = 0.0;
    };
    CDragInfo bandwidthDrag;
    std::vector<BandwidthStart> bandwidthDragStart;
    std::vector<CUIParam*> strokeParams;  // not owned
    bool isPointDragArmed = false;
    bool wasShiftAtPress = false;
    // A Shift press landed on a selected point: a click (no movement) takes it out of the
    // selection at the release.
    bool shiftClickPending = false;
    CViewPoint popupPosition;  // view-local position of the press that opened the popup
};

}  // namespace qel
