// CScrollerBar ("ui:scroller-bar"): the scroll bar of one axis of a scrollable view. Its model
// (CScrollerModel) is the visible part of the content as `offset` and `ratio`; the bar writes
// them to the scrolled view as "offset-x"/"ratio-x" (or "-y" on vertical bars), and reads them
// back from the view's layout area when the view sends "update-scroller" after a layout pass.
// The layout engine stays the one owner of the content position. The zoom bars also keep both
// values in two UI parameters (".ui-param-offset", ".ui-param-ratio"), through which the audio
// side holds them for a newly opened editor.
#pragma once

#include <cstdint>

#include "Sources/Core/CTarget.h"
#include "Sources/UI/Controls/CScrollerModel.h"
#include "Sources/UI/States/CUIParamUpdateHandler.h"
#include "Sources/UI/Windows/CDragInfo.h"
#include "Sources/UI/Views/CView.h"

namespace qel {

// Attributes read once in init: "is-vertical", "is-resizeable", "is-show-real-range",
// "is-snapshots-enabled", "scroll-fps", "timer-tag"; on the parent "scrolled-view" (a path
// relative to the parent). Events: "change-ratio-by", "scroll", "scroll-by" and "scroll-start"
// (each reading "delta" or "offset"), "scroll-stop", "scroll-timer", "scrolled-view-changed",
// "switch-snapshot", "update-scroller".
//
// An unresolved scrolled view is no error: the model operations then do nothing.
// GUI thread only; nothing is locked.
class CScrollerBar : public CView, public CUIParamUpdateHandler {
public:
    CScrollerBar();
    ~CScrollerBar() override;

    static CObject* create(CClassTable* table);
    static void buildClassTable(CClassTable* table);

    CError* init() override;
    CError* onMouseExit() override;
    // Pointer handling: each first runs the base handler (the view commands bound to the event).
    // Presses in a zone drag it, a left press on the track pages towards the pointer until the
    // next left release; events from a pan scroller carry "is-pan" and drag the body anywhere.
    CError* onMouseMove(CAttributeMap* parameters) override;
    CError* onMousePress(CAttributeMap* parameters) override;
    CError* onMousePressR(CAttributeMap* parameters) override;
    CError* onMouseRelease(CAttributeMap* parameters) override;
    CError* onMouseReleaseR(CAttributeMap* parameters) override;
    CError* onMouseWheel(CAttributeMap* parameters) override;
    void paint() override;
    CError* handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip) override;

    // ---- UI parameters (registered paths) --------------------------------------------------------
    void performRegisterUIParam(CUIParamSource*) override {}
    CError* performHandleUIParam(CUIParamSource*, int32_t, int32_t) override { return nullptr; }
    // A whole-parameter change moves the scrolled view to the stored ratio and offset; a change
    // of a run of elements, and one that arrives while the bar writes or drags (its own values
    // coming back), change nothing.
    CError* onUIParamUpdate(const UIParamUpdate& update) override;

    virtual CError* onChangeRatioBy(CAttributeMap* parameters);
    virtual CError* onScroll(CAttributeMap* parameters);
    virtual CError* onScrollBy(CAttributeMap* parameters);
    virtual CError* onScrollStart(CAttributeMap* parameters);
    virtual CError* onScrollStop();
    virtual CError* onScrollTimer();
    virtual CError* onScrolledViewChanged();
    virtual CError* onSwitchSnapshot();
    virtual CError* onUpdateScroller();

    // ---- Model operations, each passing the result on to the scrolled view when toView ----------
    CError* setOffset(double value, bool toView, bool moveThumb);
    CError* setRatio(double value, CScrollerModel::RatioMode mode, bool toView);
    void layoutThumb();
    CError* syncFromView();
    CError* swapSnapshot();
    CError* beginScrollDrag(double x, double y, bool forceHide, bool isPan, bool allowPaging);

    // The bar's length along its axis in pixels (0 before the first layout).
    double barLength() const;

    struct Snapshot {
        double offset = 0.0;
        double ratio = 1.0;
    };

    int32_t thumbSlots[5] = {};
    int32_t thumbImageCoords[5][2] = {};
    int32_t snapshotIndex = 0;
    int32_t panMoveCount = 0;
    int32_t hoverZone = CScrollerModel::NoZone;
    CDragInfo dragInfo;
    bool isPointerHiddenDrag = false;
    bool isDragWithoutPress = false;
    bool isPressed = false;
    bool isResizeable = false;
    bool isShowRealRange = false;
    bool isSnapshotsEnabled = false;
    bool isVertical = false;
    int32_t dragZone = CScrollerModel::NoZone;
    CScrollerModel::Layout thumbLayout;
    int32_t realRangeSlot = 0;
    CTarget<CView*> scrolledView;
    CScrollerModel model;
    CObject* scrollTimer = nullptr;  // the child "scroll-timer", owned by the tree
    Snapshot snapshots[2];
    double initTime = 0.0;
    int32_t offsetParamId = -1;
    int32_t ratioParamId = -1;
    bool isWritingParams = false;  // the bar passes its own values to its UI parameters

private:
    // The UI parameter declared under id while every declared one is present and active.
    CUIParamSource* activeParam(int32_t id);
    // Passes a normalised value to the UI parameter declared under id, when it is there.
    void writeParam(int32_t id, double value);
    // Writes "offset-x"/"offset-y" or "ratio-x"/"ratio-y" on the view with its handler run.
    CError* writeViewAttr(CView* view, const char* horizontal, const char* vertical, double value);
    // The view's offset and ratio along the bar's axis: 0 and 1 when its area does not scroll.
    void readView(CView* view, double& offset, double& ratio) const;
    double minRatioOf(CView* view) const;
    // After the model's offset moved: writes it to the view when toView, places the thumb and
    // redraws the bar and the view.
    CError* offsetChanged(CView* view, bool toView);
    // After the model's ratio moved (and maybe its offset): writes both when toView, shows or
    // hides a text view's picture, places the thumb and redraws.
    CError* ratioChanged(CView* view, double offsetBefore, bool toView);
    double thickness() const;
    bool zoneContains(int32_t zone, double x, double y) const;
    void invalidateBoth(CView* view);
    // The zone under a point in bar coordinates.
    int32_t zoneAt(double x, double y) const;
    CDragRect zoneRect(int32_t zone) const;
    // Begins the drag of zone z (step 3 of a drag start).
    CError* startDrag(int32_t zone, bool hide);
    void setHover(int32_t zone);
};

}  // namespace qel
