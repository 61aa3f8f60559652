/*
 * Turns pointer, wheel, event and parameter input into changes of the model's offset and ratio,
 * then carries them to the scrolled view, the two UI parameters and the thumb's slots. Outward
 * changes end in offsetChanged or ratioChanged, which write the values, lay the thumb out and
 * redraw. The way back is syncFromView, which reads the view's layout area and passes toView as
 * false, so a position just read is not written out again. dragZone ties the two directions
 * together: while a zone is dragged, updates from the view and from the parameters are ignored.
 * thumbLayout is shared by painting, hit testing and paging, so layoutThumb has to run after a
 * change of model or size.
 */
#include "Sources/UI/Controls/CScrollerBar.h"

#include <cmath>

#include "Sources/Core/CAttributeMap.h"
#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CError.h"
#include "Sources/UI/Params/CUIParam.h"
#include "Sources/UI/Views/CViewArea.h"
#include "Sources/UI/Views/ViewHandlerThunks.h"
#include "Sources/UI/Windows/CHIDInfo.h"
#include "Sources/UI/Windows/CWindowRenderer.h"
#include "Sources/UI/Windows/InputParams.h"

namespace qel {

namespace {

constexpr char kHeader[] = "Sources/UI/Controls/CScrollerBar";
// The part numbers also index thumbSlots, thumbImageCoords and the spans array in layoutThumb, so
// a new part needs an entry in each of them and a larger count here.
constexpr int32_t kPartCount = 5;

// Image indexes of the thumb parts inside the bar's range, in part order.
enum Part : int32_t { kBody = 0, kEndCap = 1, kStartCap = 2, kEndHandle = 3, kStartHandle = 4 };

// The chosen variant stays current until the next call, so paint selects a state before the parts
// it applies to. A view without a colour table is left as it is.
void selectColorState(CView* view, const char* state) {
    if (view->colorTable == nullptr) return;
    view->colorTable->currentVariant = view->colorTable->selectVariant(CString(state));
}

}  // namespace

CScrollerBar::CScrollerBar() = default;
CScrollerBar::~CScrollerBar() = default;

CObject* CScrollerBar::create(CClassTable* table) { return createObject<CScrollerBar>(table); }

// Handlers added with setEventParams receive an attribute map, those added with setEvent receive
// nothing. The names must match the ones used elsewhere in the class: init binds
// "scrolled-view-changed", "update-scroller" and the timer, and the pointer handlers run
// "scroll-start" and "scroll-stop" by name.
void CScrollerBar::buildClassTable(CClassTable* table) {
    using T = CScrollerBar;
    CView::buildClassTable(table);
    table->setEventParams("change-ratio-by", &eventParamsThunk<T, &T::onChangeRatioBy, kHeader, __LINE__>);
    table->setEventParams("scroll", &eventParamsThunk<T, &T::onScroll, kHeader, __LINE__>);
    table->setEventParams("scroll-by", &eventParamsThunk<T, &T::onScrollBy, kHeader, __LINE__>);
    table->setEventParams("scroll-start", &eventParamsThunk<T, &T::onScrollStart, kHeader, __LINE__>);
    table->setEvent("scroll-stop", &eventThunk<T, &T::onScrollStop, kHeader, __LINE__>);
    table->setEvent("scroll-timer", &eventThunk<T, &T::onScrollTimer, kHeader, __LINE__>);
    table->setEvent("scrolled-view-changed", &eventThunk<T, &T::onScrolledViewChanged, kHeader, __LINE__>);
    table->setEvent("switch-snapshot", &eventThunk<T, &T::onSwitchSnapshot, kHeader, __LINE__>);
    table->setEvent("update-scroller", &eventThunk<T, &T::onUpdateScroller, kHeader, __LINE__>);
}

// The order matters: the flags are read first because isVertical picks the axis for each later
// read and write, and the slots must exist before any layout places them.
CError* CScrollerBar::init() {
    if (CError* err = CView::init()) return QEL_PASS_NAMED(err, fullName);
    // A bar without UI-parameter children (every text view's bar) stays enabled.
    isDisableWhenMissing = false;
    offsetParamId = declareUIParam(CString(".ui-param-offset"), true);
    ratioParamId = declareUIParam(CString(".ui-param-ratio"), true);
    snapshotIndex = 0;
    isResizeable = getAttrBool("is-resizeable");
    isShowRealRange = getAttrBool("is-show-real-range");
    isSnapshotsEnabled = getAttrBool("is-snapshots-enabled");
    isVertical = getAttrBool("is-vertical");
    // Starts the one-second period in which ratioChanged shows or hides the picture at once.
    initTime = uiClock;
    // Slots are added in part order, so thumbSlots[kBody] is the first one and part numbers can be
    // used as indexes.
    for (int32_t& slot : thumbSlots) slot = addSlot();
    if (isShowRealRange) realRangeSlot = addSlot();

    CAttributeMap params;
    params.getOrInsertCStr("fps").setReal(getAttrDouble("scroll-fps"));
    CObject* timer = nullptr;
    CError* err = createChild(timer, getAttrString("timer-tag"), CString("scroll-timer"), true, &params);
    scrollTimer = timer;
    if (err != nullptr) return QEL_PASS_NAMED(err, fullName);

    setLayerColor(0, CString());
    setLayerColor(1, CString("Edge"));
    if (CError* syncErr = syncFromView()) return QEL_PASS_NAMED(syncErr, fullName);
    auto* parentView = dynamic_cast<CView*>(parent);
    // Only a resizeable bar is shown here for good. For the others ratioChanged sets or unsets
    // "shown" as the ratio changes.
    if (isResizeable && parentView != nullptr) {
        if (CError* stateErr = parentView->setState(CString("shown"), true)) return QEL_PASS_NAMED(stateErr, fullName);
    }
    // The path is an attribute of the parent and is resolved relative to the parent, not to the
    // bar. The listener is bound to the resolved full name, so it needs no view object at this
    // point.
    if (parent != nullptr) {
        scrolledView.init(parent, CString(), CString("scrolled-view-changed"), this, CString("scrolled-view"));
        listenObject(parent->resolveFullName(parent->getAttrString("scrolled-view")), CString("update-scroller"),
                     CString("update-scroller"));
    }
    return nullptr;
}

// Callers take a length below 0.1 as a bar that is not laid out yet and do no geometry with it.
double CScrollerBar::barLength() const {
    if (area == nullptr) return 0.0;
    return isVertical ? area->totalRect.height : area->totalRect.width;
}

// Lower limit handed to the model for ratio changes. A view without a layout area gets 1e-4, which
// keeps the limit above zero.
double CScrollerBar::minRatioOf(CView* view) const {
    if (view->area == nullptr) return 1e-4;
    return isVertical ? view->area->minRatioY : view->area->minRatioX;
}

void CScrollerBar::readView(CView* view, double& offset, double& ratio) const {
    // These defaults describe content that fits completely: it starts at 0 and all of it is
    // visible.
    offset = 0.0;
    ratio = 1.0;
    if (view->area == nullptr || !view->area->scrollable) return;
    offset = static_cast<double>(view->area->value(isVertical ? kVarOffsetY : kVarOffsetX));
    ratio = static_cast<double>(view->area->value(isVertical ? kVarRatioY : kVarRatioX));
}

CError* CScrollerBar::writeViewAttr(CView* view, const char* horizontal, const char* vertical, double value) {
    return view->setAttrReal(CString(isVertical ? vertical : horizontal), value, true);
}

void CScrollerBar::invalidateBoth(CView* view) {
    invalidate();
    view->invalidate();
}

// When the model answers false, nothing is written or redrawn, so setting the same position again
// costs no view update. Limits on the value are left to the model.
CError* CScrollerBar::setOffset(double value, bool toView, bool moveThumb) {
    CView* view = scrolledView.tryGet();
    if (view == nullptr) return nullptr;
    if (!model.setOffset(value, moveThumb)) return nullptr;
    return offsetChanged(view, toView);
}

// Returns null unless registered paths are in use and all declared parameters are active. Callers
// treat null as "no parameter" and carry on without an error.
CUIParamSource* CScrollerBar::activeParam(int32_t id) {
    if (!usesRegisteredPaths || !isAllActive) return nullptr;
    const auto found = declaredParams.find(id);
    return found != declaredParams.end() ? found->second.param : nullptr;
}

void CScrollerBar::writeParam(int32_t id, double value) {
    auto* param = dynamic_cast<CUIParam*>(activeParam(id));
    if (param == nullptr) return;
    CUIParamValues values;
    values.values[0] = value;
    // The parameter may report the change back at once: that echo is the bar's own value.
    isWritingParams = true;
    param->setNormalizedValues(0, values, -1);
    isWritingParams = false;
}

// Expects a model that has already moved. Drag steps and timer ticks change the model themselves
// and call this directly, because going through setOffset would ask the model to make the change a
// second time.
CError* CScrollerBar::offsetChanged(CView* view, bool toView) {
    if (toView) {
        if (CError* err = writeViewAttr(view, "offset-x", "offset-y", model.offset)) return QEL_PASS_NAMED(err, fullName);
        writeParam(offsetParamId, model.offset);
    }
    layoutThumb();
    invalidateBoth(view);
    return nullptr;
}

// The offset is remembered first because a new ratio can move it too, for instance when the centre
// is kept. ratioChanged needs the old value to tell whether the offset has to be written as well.
CError* CScrollerBar::setRatio(double value, CScrollerModel::RatioMode mode, bool toView) {
    CView* view = scrolledView.tryGet();
    if (view == nullptr) return nullptr;
    const double offsetBefore = model.offset;
    if (!model.setRatio(value, mode, barLength(), minRatioOf(view))) return nullptr;
    return ratioChanged(view, offsetBefore, toView);
}

CError* CScrollerBar::ratioChanged(CView* view, double offsetBefore, bool toView) {
    if (toView) {
        // The offset is written only if it really moved, which spares the view and the parameter a
        // needless update on a pure ratio change.
        if (std::fabs(model.offset - offsetBefore) > CScrollerModel::kEpsilon) {
            if (CError* err = writeViewAttr(view, "offset-x", "offset-y", model.offset)) return QEL_PASS_NAMED(err, fullName);
            writeParam(offsetParamId, model.offset);
        }
        if (CError* err = writeViewAttr(view, "ratio-x", "ratio-y", model.ratio)) return QEL_PASS_NAMED(err, fullName);
        writeParam(ratioParamId, model.ratio);
    }
    auto* parentView = dynamic_cast<CView*>(parent);
    if (!isResizeable && parentView != nullptr) {
        // A text view's bar shows its picture only while the content does not fit.
        const bool immediate = uiClock < initTime + 1.0;
        // A ratio within kEpsilon of 1 means the whole content is visible, so there is nothing to
        // scroll and the picture goes.
        CError* err = std::fabs(model.ratio - 1.0) <= CScrollerModel::kEpsilon
                          ? parentView->unsetState(CString("shown"), immediate)
                          : parentView->setState(CString("shown"), immediate);
        if (err != nullptr) return QEL_PASS_NAMED(err, fullName);
    }
    layoutThumb();
    invalidateBoth(view);
    return nullptr;
}

// Measures the part images, lets the model divide the bar's length among them, then turns the
// resulting spans into slot rectangles for the bar's direction. A bar that is too short returns
// early and keeps its previous layout.
void CScrollerBar::layoutThumb() {
    const double length = barLength();
    if (length < 0.1 || area == nullptr) return;
    double w = 0.0, h = 0.0;
    // Both w and h are overwritten by each call; the lambda returns the one that lies along the
    // bar.
    auto along = [&](int32_t part) {
        getSlotImageRect(part, true, w, h);
        return isVertical ? h : w;
    };
    CScrollerModel::PartLengths parts;
    parts.startCap = along(kStartCap);
    parts.endCap = along(kEndCap);
    // Without resizing, the handle lengths keep the defaults of PartLengths.
    if (isResizeable) {
        parts.startHandle = along(kStartHandle);
        parts.endHandle = along(kEndHandle);
    }
    // The result is kept as a member because the zones in it also serve zoneAt, zoneRect and
    // pagingDelta.
    thumbLayout = model.layoutThumb(length, parts);
    const double thickness = isVertical ? area->totalRect.width : area->totalRect.height;
    auto place = [&](int32_t slot, const CScrollerModel::Span& span, double acrossStart, double acrossSize) {
        if (isVertical)
            setSlotRect(slot, acrossStart, span.start, acrossSize, span.length);
        else
            setSlotRect(slot, span.start, acrossStart, span.length, acrossSize);
    };
    // The real range is a thin strip in the middle: on a bar 20 pixels thick it starts at 8 and is
    // 4 thick, leaving 8 on the other side.
    if (isShowRealRange) place(realRangeSlot, thumbLayout.realRange, 0.4 * thickness, 0.2 * thickness);
    // The order must follow the Part enum, since the loop below pairs spans[i] with thumbSlots[i].
    const CScrollerModel::Span* spans[kPartCount] = {&thumbLayout.body, &thumbLayout.endCap, &thumbLayout.startCap,
                                                     &thumbLayout.endHandle, &thumbLayout.startHandle};
    for (int32_t i = 0; i < kPartCount; ++i) place(thumbSlots[i], *spans[i], 0.0, thickness);
    for (int32_t i = 0; i < kPartCount; ++i) {
        // Near along the axis (2 = left or top), centred across it (0).
        getAlignedImageCoords(this, i, true, isVertical ? 0 : 2, isVertical ? 2 : 0, thumbSlots[i],
                              thumbImageCoords[i][0], thumbImageCoords[i][1]);
    }
}

// Takes the view's position into the model without sending anything back to the view or the
// parameters.
CError* CScrollerBar::syncFromView() {
    CView* view = scrolledView.tryGet();
    if (view == nullptr) return nullptr;
    double offset = 0.0, ratio = 1.0;
    readView(view, offset, ratio);
    if (CError* err = setOffset(offset, false, true)) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = setRatio(ratio, CScrollerModel::KeepCentre, false)) return QEL_PASS_NAMED(err, fullName);
    // Setting the ratio with the centre kept can shift the offset just taken, so the view's offset
    // is set once more under the new ratio.
    if (CError* err = setOffset(offset, false, true)) return QEL_PASS_NAMED(err, fullName);
    // The setters do nothing when the model already holds the values, yet the bar's size may have
    // changed, so the thumb is laid out in any case.
    layoutThumb();
    return nullptr;
}

// Stores the current position in one snapshot and applies the other. With snapshotIndex 0, the
// view's position goes into snapshot 0, the index becomes 1 and snapshot 1 is applied; the next
// swap stores into 1 and brings 0 back. Before anything is stored, a snapshot holds offset 0 and
// ratio 1, the whole content.
CError* CScrollerBar::swapSnapshot() {
    if (!isSnapshotsEnabled) return nullptr;
    CView* view = scrolledView.tryGet();
    if (view == nullptr) return nullptr;
    const int32_t i = snapshotIndex;
    snapshotIndex = 1 - i;
    readView(view, snapshots[i].offset, snapshots[i].ratio);
    const Snapshot& other = snapshots[1 - i];
    if (CError* err = writeViewAttr(view, "offset-x", "offset-y", other.offset)) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = writeViewAttr(view, "ratio-x", "ratio-y", other.ratio)) return QEL_PASS_NAMED(err, fullName);
    // The model is not set here. It follows when the view's "update-scroller" makes the bar read
    // the view again.
    if (CError* err = view->sendUpdateScroller()) return QEL_PASS_NAMED(err, fullName);
    writeParam(offsetParamId, other.offset);
    writeParam(ratioParamId, other.ratio);
    // The thumb moves away under a resting pointer, so the old hover zone no longer holds.
    hoverZone = CScrollerModel::NoZone;
    invalidate();
    return nullptr;
}

// A bar that had no length (hidden, or not placed yet) when its view last sent its position
// could not take it then: once placed it reads the position again, unless a drag holds it.
CError* CScrollerBar::handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip) {
    if (CError* err = CView::handleViewAreaUpdate(total, clip)) return QEL_PASS_NAMED(err, fullName);
    if (dragZone == CScrollerModel::NoZone && barLength() >= 0.1) {
        if (CError* err = syncFromView()) return QEL_PASS_NAMED(err, fullName);
    }
    // Needed for a bar that is being dragged while its size changes, since the sync above is
    // skipped then.
    layoutThumb();
    return nullptr;
}

// Changing the ratio is reserved for resizeable bars; on others the event does nothing.
CError* CScrollerBar::onChangeRatioBy(CAttributeMap* parameters) {
    if (!isResizeable) return nullptr;
    const double delta = inputparams::readReal(parameters, "delta");
    if (CError* err = setRatio(model.ratio + delta, CScrollerModel::KeepCentre, true)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CScrollerBar::onScroll(CAttributeMap* parameters) {
    if (CError* err = setOffset(inputparams::readReal(parameters, "offset"), true, true)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CScrollerBar::onScrollBy(CAttributeMap* parameters) {
    const double delta = inputparams::readReal(parameters, "delta");
    if (CError* err = setOffset(model.offset + delta, true, true)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

// Starts scrolling that repeats until "scroll-stop". startRepeat may already move the offset, and
// that first step is passed on at once; later steps come from the timer's "tick". The model takes
// the delta even when no view is bound.
CError* CScrollerBar::onScrollStart(CAttributeMap* parameters) {
    CView* view = scrolledView.tryGet();
    if (model.startRepeat(inputparams::readReal(parameters, "delta")) && view != nullptr) {
        if (CError* err = offsetChanged(view, true)) return QEL_PASS_NAMED(err, fullName);
    }
    if (scrollTimer != nullptr) listenObject(scrollTimer->fullName, CString("tick"), CString("scroll-timer"));
    return nullptr;
}

// Without a view the model's repeat is not advanced, because the null test comes first.
CError* CScrollerBar::onScrollTimer() {
    CView* view = scrolledView.tryGet();
    if (view == nullptr || !model.repeatTick()) return nullptr;
    if (CError* err = offsetChanged(view, true)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

// Also runs on left releases that ended a drag or a plain click, so it has to cope with no repeat
// being active.
CError* CScrollerBar::onScrollStop() {
    if (scrollTimer != nullptr) unlistenObject(scrollTimer->fullName, CString("tick"));
    model.stopRepeat();
    return nullptr;
}

CError* CScrollerBar::onUIParamUpdate(const UIParamUpdate& update) {
    // The bar's own values coming back (at once while it writes them, or later while it drags)
    // would move the view back to an older position.
    if (update.elementCount != 0 || isWritingParams || dragZone != CScrollerModel::NoZone) return nullptr;
    CView* view = scrolledView.tryGet();
    if (view == nullptr) return nullptr;
    // Both parameters must be there, as a position made of one stored value and one old value
    // would show the wrong part of the content.
    CUIParamSource* offsetParam = activeParam(offsetParamId);
    CUIParamSource* ratioParam = activeParam(ratioParamId);
    if (offsetParam == nullptr || ratioParam == nullptr) return nullptr;
    // Both values are read before the view is written, so handlers run by the first write cannot
    // alter the second value.
    const double offsetValue = offsetParam->getElementData(0, -1).values[0];
    const double ratioValue = ratioParam->getElementData(0, -1).values[0];
    if (CError* err = writeViewAttr(view, "ratio-x", "ratio-y", ratioValue)) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = writeViewAttr(view, "offset-x", "offset-y", offsetValue)) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = syncFromView()) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CScrollerBar::onScrolledViewChanged() {
    if (scrolledView.tryGet() == nullptr) return nullptr;
    if (activeParam(offsetParamId) != nullptr && activeParam(ratioParamId) != nullptr) {
        // A newly bound view takes the position the parameters hold.
        if (CError* err = onUIParamUpdate(UIParamUpdate{})) return QEL_PASS_NAMED(err, fullName);
    }
    // Asks for a new placement of the bar, after which handleViewAreaUpdate reads the position of
    // the new view.
    if (area != nullptr && area->store != nullptr) {
        area->placementPending = true;
        queueAreaPlacementUpdate(area->store, area);
    }
    return nullptr;
}

CError* CScrollerBar::onSwitchSnapshot() {
    if (CError* err = swapSnapshot()) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CScrollerBar::onUpdateScroller() {
    // During a drag the model leads and the view follows; taking the view's position now could
    // pull the thumb back.
    if (dragZone != CScrollerModel::NoZone) return nullptr;
    if (CError* err = syncFromView()) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CScrollerBar::onMouseExit() {
    if (hoverZone >= 0) {
        hoverZone = CScrollerModel::NoZone;
        invalidate();
    }
    // Only a drag that began without a press on the bar ends here. One begun by a press continues
    // outside the bar until its release.
    if (isDragWithoutPress) {
        dragInfo.endDrag();
        dragZone = CScrollerModel::NoZone;
        if (CView* view = scrolledView.tryGet()) view->invalidate();
        isDragWithoutPress = false;
    }
    return nullptr;
}

double CScrollerBar::thickness() const {
    if (area == nullptr) return 0.0;
    return isVertical ? area->totalRect.width : area->totalRect.height;
}

// hitZone expects the coordinate along the bar first and the one across it second, so x and y
// change places on a vertical bar.
int32_t CScrollerBar::zoneAt(double x, double y) const {
    return isVertical ? CScrollerModel::hitZone(thumbLayout, y, x, thickness())
                      : CScrollerModel::hitZone(thumbLayout, x, y, thickness());
}

// The far edges are excluded: a zone from 10 with length 5 holds 10 and 14.9 but not 15, so
// touching zones do not share a point.
bool CScrollerBar::zoneContains(int32_t zone, double x, double y) const {
    const CDragRect r = zoneRect(zone);
    return x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height;
}

// The zone number indexes the array directly, so the order body, end, start must match the model's
// zone constants. NoZone must not be passed; callers test dragZone >= 0 first.
CDragRect CScrollerBar::zoneRect(int32_t zone) const {
    const CScrollerModel::Span spans[] = {thumbLayout.zoneBody, thumbLayout.zoneEnd, thumbLayout.zoneStart};
    const CScrollerModel::Span& s = spans[zone];
    CDragRect r;
    if (isVertical) {
        r.y = s.start;
        r.width = thickness();
        r.height = s.length;
    } else {
        r.x = s.start;
        r.width = s.length;
        r.height = thickness();
    }
    return r;
}

void CScrollerBar::setHover(int32_t zone) {
    hoverZone = zone;
    invalidate();
}

CError* CScrollerBar::startDrag(int32_t zone, bool hide) {
    dragZone = zone;
    // A drag that began without a press keeps the pointer visible, whatever the caller asked for.
    if (isDragWithoutPress) hide = false;
    isPointerHiddenDrag = hide;
    if (CError* err = dragInfo.beginDrag(this, nullptr, isVertical, hide, false)) return QEL_PASS_NAMED(err, fullName);
    // Only a bar of fixed ratio limits the drag to a range; a resizeable one gets no range here.
    if (!isResizeable) {
        double lo = 0.0, hi = 0.0;
        model.dragRange(barLength(), lo, hi);
        dragInfo.setRange(lo, hi);
    }
    return nullptr;
}

// Chooses what a press does. A pan takes the body wherever the pointer is, a point inside zones
// drags a zone, and a point on the bare track pages if allowed. While a popup drag is held this
// runs on every move, so a zone already being dragged is not begun again.
CError* CScrollerBar::beginScrollDrag(double x, double y, bool forceHide, bool isPan, bool allowPaging) {
    if (isPan) {
        if (dragZone != CScrollerModel::BodyZone) {
            if (CError* err = startDrag(CScrollerModel::BodyZone, true)) return QEL_PASS_NAMED(err, fullName);
        }
    } else {
        // Every zone holding the point begins the drag in turn, so a handle wins over the body.
        for (int32_t z = 0; z < 3; ++z) {
            if (!zoneContains(z, x, y) || z == dragZone) continue;
            // The pointer stays visible only for a body drag whose thumb has its true size. A
            // thumb enlarged to 0.1 for a ratio of 0.02 hides it, while 0.3 for 0.3 does not.
            const bool hide = forceHide || z != CScrollerModel::BodyZone || model.thumbSize > model.ratio;
            if (CError* err = startDrag(z, hide)) return QEL_PASS_NAMED(err, fullName);
        }
    }
    // Paging needs a press that started no drag. A right press passes forceHide and therefore does
    // not page, even though it allows paging.
    if (allowPaging && !forceHide && dragZone == CScrollerModel::NoZone) {
        CAttributeMap params;
        params.getOrInsertCStr("delta").setReal(model.pagingDelta(thumbLayout, isVertical ? y : x));
        if (CError* err = runEventParams(CString("scroll-start"), &params)) return QEL_PASS_NAMED(err, fullName);
    }
    return nullptr;
}

CError* CScrollerBar::onMouseMove(CAttributeMap* parameters) {
    if (CError* err = CView::onMouseMove(parameters)) return QEL_PASS_NAMED(err, fullName);
    const double length = barLength();
    if (length < 0.1) return nullptr;
    const double x = inputparams::readReal(parameters, "x");
    const double y = inputparams::readReal(parameters, "y");
    const bool isPan = inputparams::readBool(parameters, "is-pan");
    const int64_t button = inputparams::readInt(parameters, "button");
    // The left button is down but was not pressed on this bar, as when a popup opens under a held
    // button. In a popup window the bar then drags without a press of its own.
    if (button == 'L' && !isPressed) {
        CView* root = this;
        // Climbs to the view marked "is-root-view", or to the topmost view if none is marked,
        // because "is-popup-window" is read from that root.
        while (root->parent != nullptr && dynamic_cast<CView*>(root->parent) != nullptr && !root->getAttrBool("is-root-view"))
            root = static_cast<CView*>(root->parent);
        if (root->getAttrBool("is-popup-window")) {
            isDragWithoutPress = true;
            if (CError* err = beginScrollDrag(x, y, false, isPan, false)) return QEL_PASS_NAMED(err, fullName);
        }
    }
    // With no drag running, a move only updates the hover zone; pan events have none.
    if (dragZone == CScrollerModel::NoZone) {
        const int32_t zone = isPan ? CScrollerModel::NoZone : zoneAt(x, y);
        if (zone != hoverZone || zone == CScrollerModel::NoZone) setHover(zone);
        return nullptr;
    }
    // Must come before stepX and stepY are read, which hold the movement of this event.
    dragInfo.update(inputparams::readBool(parameters, "is-shift"));
    if (isPointerHiddenDrag) {
        if (isPan) {
            // A pan restores the hidden cursor on every tenth move. The count runs on from one
            // drag to the next.
            if (++panMoveCount % 10 == 0) dragInfo.restoreCursor(true);
        } else {
            const double along = isVertical ? y : x;
            // Otherwise the cursor is restored once it leaves the bar along its axis; leaving it
            // sideways does not matter.
            if (along < 0.0 || along > length) dragInfo.restoreCursor(true);
        }
    }
    const double step = isVertical ? dragInfo.stepY : dragInfo.stepX;
    CView* view = scrolledView.tryGet();
    if (view == nullptr) return nullptr;
    const double offsetBefore = model.offset;
    const double ratioBefore = model.ratio;
    if (!model.dragStep(dragZone, step, length, minRatioOf(view), isVertical, isResizeable, button == 'R'))
        return nullptr;
    // One call is enough, because ratioChanged also writes an offset that moved. A ratio going
    // from 0.30 to 0.25 takes the first branch, a plain move of the body the second.
    CError* err = std::fabs(model.ratio - ratioBefore) > CScrollerModel::kEpsilon
                      ? ratioChanged(view, offsetBefore, true)
                      : offsetChanged(view, true);
    if (err != nullptr) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CScrollerBar::onMousePress(CAttributeMap* parameters) {
    if (CError* err = CView::onMousePress(parameters)) return QEL_PASS_NAMED(err, fullName);
    // A real press replaces the drag that had none. It must be ended and its flag cleared first,
    // or startDrag would still keep the pointer visible.
    if (isDragWithoutPress) {
        dragInfo.endDrag();
        dragZone = CScrollerModel::NoZone;
        if (CView* view = scrolledView.tryGet()) view->invalidate();
        isDragWithoutPress = false;
    }
    isPressed = true;
    if (scrolledView.tryGet() == nullptr) return nullptr;
    const bool isPan = inputparams::readBool(parameters, "is-pan");
    // A double click swaps the snapshots instead of beginning a drag or paging.
    if (inputparams::readBool(parameters, "is-double-click") && !isPan && isSnapshotsEnabled) {
        if (CError* err = swapSnapshot()) return QEL_PASS_NAMED(err, fullName);
        return nullptr;
    }
    if (CError* err = beginScrollDrag(inputparams::readReal(parameters, "x"), inputparams::readReal(parameters, "y"),
                                      false, isPan, true)) {
        return QEL_PASS_NAMED(err, fullName);
    }
    if (isPan) setHover(CScrollerModel::BodyZone);
    return nullptr;
}

// Differs from the left press by forcing the pointer to be hidden, and it leaves isPressed alone.
CError* CScrollerBar::onMousePressR(CAttributeMap* parameters) {
    if (CError* err = CView::onMousePressR(parameters)) return QEL_PASS_NAMED(err, fullName);
    const bool isPan = inputparams::readBool(parameters, "is-pan");
    if (CError* err = beginScrollDrag(inputparams::readReal(parameters, "x"), inputparams::readReal(parameters, "y"),
                                      true, isPan, true)) {
        return QEL_PASS_NAMED(err, fullName);
    }
    if (isPan) setHover(CScrollerModel::BodyZone);
    return nullptr;
}

CError* CScrollerBar::onMouseRelease(CAttributeMap* parameters) {
    if (CError* err = CView::onMouseRelease(parameters)) return QEL_PASS_NAMED(err, fullName);
    isPressed = false;
    CHIDInfo* hid = getMouseState();
    // Puts a hidden pointer back on the part that was dragged. This needs the zone and the running
    // drag, so it comes before dragZone is reset and endDrag is called.
    if (hid != nullptr && !hid->isPointerShown && dragZone >= 0) dragInfo.centerCursor(zoneRect(dragZone));
    dragZone = CScrollerModel::NoZone;
    if (inputparams::readBool(parameters, "is-pan")) setHover(CScrollerModel::NoZone);
    dragInfo.endDrag();
    // Ends the paging a press on the track may have started; it runs after drags as well.
    if (CError* err = runEvent(CString("scroll-stop"))) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CScrollerBar::onMouseReleaseR(CAttributeMap* parameters) {
    if (CError* err = CView::onMouseReleaseR(parameters)) return QEL_PASS_NAMED(err, fullName);
    // No "scroll-stop" is needed here, since a right press starts no paging.
    if (dragZone >= 0) {
        if (inputparams::readBool(parameters, "is-pan"))
            setHover(CScrollerModel::NoZone);
        else
            dragInfo.centerCursor(zoneRect(dragZone));
        dragZone = CScrollerModel::NoZone;
    }
    dragInfo.endDrag();
    return nullptr;
}

CError* CScrollerBar::onMouseWheel(CAttributeMap* parameters) {
    // The wheel is ignored during a drag, so the two do not move the model against each other.
    if (dragZone >= 0) return nullptr;
    if (hoverZone >= 0) {
        hoverZone = CScrollerModel::NoZone;
        invalidate();
    }
    const double delta = inputparams::readReal(parameters, "delta");
    // A delta of 1 raises the ratio by 0.1 on a resizeable bar; on others it moves the offset
    // back, for example from 0.4 to 0.3.
    CError* err = isResizeable ? setRatio(model.ratio + 0.1 * delta, CScrollerModel::KeepCentre, true)
                               : setOffset(model.offset - 0.1 * delta, true, true);
    if (err != nullptr) return QEL_PASS_NAMED(err, fullName);
    // The bar's own move handler: the view commands of "mouse-move", and the hover zone under
    // the pointer found again over the moved thumb.
    if (CError* moveErr = onMouseMove(parameters)) return QEL_PASS_NAMED(moveErr, fullName);
    return nullptr;
}

// Draws the body, then the caps in the same colour state, then the handles, each with its own
// hover state. The real range comes last because it is combined with what is already drawn.
void CScrollerBar::paint() {
    selectColorState(this, hoverZone == CScrollerModel::BodyZone ? "Hilite" : "");
    drawSlot(kBody, true, thumbImageCoords[kBody][0], thumbImageCoords[kBody][1], thumbSlots[kBody], 1.0,
             !isVertical, isVertical, false);
    for (int32_t part : {kEndCap, kStartCap})
        drawSlot(part, true, thumbImageCoords[part][0], thumbImageCoords[part][1], thumbSlots[part], 1.0, false,
                 false, false);
    if (isResizeable) {
        for (int32_t part : {kEndHandle, kStartHandle}) {
            const int32_t zone = part == kEndHandle ? CScrollerModel::EndZone : CScrollerModel::StartZone;
            selectColorState(this, hoverZone == zone ? "Hover" : "");
            drawSlot(part, true, thumbImageCoords[part][0], thumbImageCoords[part][1], thumbSlots[part], 1.0, false,
                     false, false);
        }
    }
    if (isShowRealRange) xorSlot(realRangeSlot);
}

}  // namespace qel
