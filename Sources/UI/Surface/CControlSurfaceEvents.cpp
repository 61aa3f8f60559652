// CControlSurfaceEvents: pointer events, drags, timers, the point popup and free-form drawing.
#include "Sources/UI/Surface/CControlSurfaceEvents.h"

#include <algorithm>
#include <cmath>

#include "Sources/Core/CAttributeMap.h"
#include "Sources/Core/CError.h"
#include "Sources/UI/Graphs/CSpectrumContainer.h"
#include "Sources/UI/Params/CUIParam.h"
#include "Sources/UI/Params/CValueList.h"
#include "Sources/UI/States/CGlobalSettings.h"
#include "Sources/UI/Text/CTextView.h"
#include "Sources/UI/Surface/CSplineRasterizer.h"
#include "Sources/UI/Views/CViewArea.h"
#include "Sources/UI/Views/LayoutScale.h"
#include "Sources/UI/Windows/CWindowSharedData.h"
#include "Sources/UI/Windows/InputParams.h"
#include "Sources/UI/Windows/RoundHalfAway.h"

namespace qel {

using inputparams::readBool;
using inputparams::readInt;
using inputparams::readReal;

namespace {

// Double machine epsilon, used here as a zero test: for a stroke that did not advance along the
// tested axis, and for a scroll offset that has stopped moving.
constexpr double kEpsilon = 2.220446049250313e-16;
constexpr int32_t kButtonLeft = 76;  // "button": the character code of the capturing button
constexpr double kAutoScrollMargin = 20.0;  // pixels, not scaled
// Pixels. updateAreaRect hides the zoom label below this diagonal and zoomToArea ignores a
// rectangle below it, so both uses have to change together or the label would announce a zoom that
// does not happen.
constexpr double kZoomMinDiagonal = 10.0;

// History-step titles of the gestures.
constexpr const char* kTitlePointMove = "Control point position change";
// endLeftGesture picks this title when more than one point was selected at the release, and the
// single-point title otherwise.
constexpr const char* kTitleGroupMove = "Control points group position change";
constexpr const char* kTitleFilterPosition = "Filter position change";
constexpr const char* kTitleFreeformToggle = "Freeform drawing mode toggle";

// Limits a normalized value to 0..1. A NaN passes through unchanged, because both comparisons with
// it are false.
double clamp01(double v) { return std::min(std::max(v, 0.0), 1.0); }

// Scroll position and visible size of a view's area on one axis, as fractions of its content:
// 0 and 1 for an area that does not scroll.
void scrollState(CView* view, bool yAxis, double& pos, double& size) {
    // These defaults are written before the early return, so callers can pass uninitialized
    // variables and still get "everything visible, at the start" for a null view or one that does
    // not scroll.
    pos = 0.0;
    size = 1.0;
    if (view == nullptr || view->area == nullptr || !view->area->scrollable) return;
    pos = view->area->value(yAxis ? kVarOffsetY : kVarOffsetX);
    size = view->area->value(yAxis ? kVarRatioY : kVarRatioX);
}

// The margin rule of auto-scroll on one axis: q (content pixels) stays m pixels inside the
// visible part [S pos, S (pos + size)); target keeps its value when q already does.
void applyMargin(double q, double total, double pos, double size, double& target) {
    double t;
    // Too close to the far edge: the new position puts q exactly one margin before that edge. With
    // total 1000, pos 0, size 0.5 and q 490, the limit is 480, so t = 510 / 1000 - 0.5 = 0.01.
    if (q > total * pos + total * size - kAutoScrollMargin) {
        t = (q + kAutoScrollMargin) / total - size;
    } else if (q < total * pos + kAutoScrollMargin) {
        // Too close to the near edge: the visible part has to start one margin before q. With
        // total 1000, pos 0.4 and q 300, the limit is 420, so t = 280 / 1000 = 0.28.
        t = (q - kAutoScrollMargin) / total;
    } else {
        return;
    }
    // Near the ends of the content the margin cannot be kept, so the position is limited to 0..1 -
    // size. With size 0.5 and q 995 of 1000, t comes out as 0.515 and is cut to 0.5.
    t = std::max(0.0, t);
    if (size + t > 1.0) t = 1.0 - size;
    target = t;
}

bool contains(const std::vector<CControlSurfacePointRef>& refs, const CControlSurfacePointRef& ref) {
    return std::find(refs.begin(), refs.end(), ref) != refs.end();
}

}  // namespace

CControlSurfaceEvents::CControlSurfaceEvents() = default;
CControlSurfaceEvents::~CControlSurfaceEvents() = default;

// ---- Small shared steps --------------------------------------------------------------------

bool CControlSurfaceEvents::isSweepActive() const { return !tempPoint.mirrors.empty(); }

bool CControlSurfaceEvents::isPointerInside(bool useClip) {
    CViewPoint p;
    return getMousePosInView(p, useClip);
}

// Missing settings count as tablet mode off, so the cursor is then handled as for a mouse.
bool CControlSurfaceEvents::isTabletMode() {
    CGlobalSettings* settings = globalSettings.tryGet();
    return settings != nullptr && settings->tabletMode;
}

// Ticks are listened to while a gesture runs: the press handlers subscribe and the release
// handlers unsubscribe. Without a timer, as when attrUpdateFps got no positive rate, this does
// nothing and the gesture goes on without ticks.
void CControlSurfaceEvents::subscribeUpdateTimer() {
    if (CObject* timer = updateTimerLink.tryGet())
        listenObject(timer->fullName, CString("tick"), CString("update-timer"));
}

void CControlSurfaceEvents::unsubscribeUpdateTimer() {
    if (CObject* timer = updateTimerLink.tryGet()) unlistenObject(timer->fullName, CString("tick"));
}

// Sets up the stroke state and then draws the first sample. strokeLastPos equals the press
// position, so that first sample adds no length: in slider mode it edits the points near the press
// at once, elsewhere it waits until the stroke has reached freehandRightButtonDelta.
void CControlSurfaceEvents::beginStroke(double x, double y, bool resetToDefault) {
    strokeLength = 0.0;
    strokeLastPos = {x, y};
    hoverPoints.clear();
    hoverPoint = {};
    needsUpdate = true;
    invalidate();
    hoverSlider = {};
    isStrokeActive = true;
    // Has to be empty before the first strokeFreeform call, which registers the edited parameter
    // with paramSet when it finds this list empty.
    strokeParams.clear();
    strokeFreeform(x, y, resetToDefault);
}

// Returns null when the layer does not exist, when it names no list, and when the named object is
// not a CValueList, so callers need a single null test for all these cases.
CValueList* CControlSurfaceEvents::filterModeList(int32_t layerIndex) {
    CControlSurfaceLayerInfo* layer = layerAt(layerIndex);
    if (layer == nullptr || layer->filterModeValueListName.isEmpty()) return nullptr;
    return dynamic_cast<CValueList*>(findObject(layer->filterModeValueListName));
}

// ---- Mouse move and drag dispatch ----------------------------------------------------------

CError* CControlSurfaceEvents::onMouseMove(CAttributeMap* parameters) {
    if (CError* err = runCommand(CString("mouse-move"), parameters)) return QEL_PASS_NAMED(err, fullName);
    const int32_t button = readInt(parameters, "button");
    const bool buttonL = readBool(parameters, "is-button-l");
    const bool buttonR = readBool(parameters, "is-button-r");
    const bool alt = readBool(parameters, "is-alt");
    const bool ctrl = readBool(parameters, "is-ctrl");
    const bool shift = readBool(parameters, "is-shift");
    const double x = readReal(parameters, "x");
    const double y = readReal(parameters, "y");

    // In slider mode the right button pressed during a left drag works as Shift.
    const bool fine = shift || (isSliderMode && button == kButtonLeft && buttonR);

    // A pan takes over the whole move: no hover, point drag or bandwidth change runs until
    // onMouseReleaseR ends it.
    if (isPanActive) {
        dragInfo.update(fine);
        if (!isPointerInside(true)) dragInfo.restoreCursor(false);
        // panBaseViews adds to the scroll position it reads at that moment, so it is given the
        // last step and not the total offset, which would be counted again on each move. The width
        // test avoids a division by zero before the surface has a layout.
        const double dx = plotRect.width > 0.0 ? dragInfo.stepX / plotRect.width : 0.0;
        const double dy = plotRect.height > 0.0 ? dragInfo.stepY / plotRect.height : 0.0;
        if (CError* err = panBaseViews(dx, dy)) return QEL_PASS_NAMED(err, fullName);
        return nullptr;
    }

    // Axis locks: a lock freezes its axis at the current offset, so switching it on or off
    // continues without a jump.
    if (!isSliderMode && !isSweepActive()) {
        dragInfo.lockX = ctrl && !alt;
        dragInfo.lockY = ctrl && alt;
        dragInfo.lockValueX = dragInfo.offsetX;
        dragInfo.lockValueY = dragInfo.offsetY;
    }
    // These rules run after the Ctrl and Alt locks above and override them for the axis they set.
    if (dragInfo.isActive) {
        if (dragSegment >= 0) {
            // A dragged segment moves vertically unless Ctrl is held. The lock value is 0 and not
            // the current offset, so letting go of Ctrl takes the segment back to its starting x.
            dragInfo.lockX = !ctrl;
            dragInfo.lockValueX = 0.0;
        } else if (isSimpleXyParamMode && isDrawSegments && selection.size() > 1) {
            // A group in this mode moves horizontally unless Ctrl is held, but the rule applies
            // just when the layer of the first selected point draws more than two points. With two
            // points the vertical axis stays free.
            const int32_t layer = selection.front().layer;
            int32_t drawn = 0;
            for (const auto& p : points) drawn += p->layer == layer ? 1 : 0;
            if (drawn > 2) {
                dragInfo.lockY = !ctrl;
                dragInfo.lockValueY = 0.0;
            }
        }
    }

    bool bothButtons = false;
    bool altDrag = false;
    if (!isSimpleXyParamMode || isSweepActive()) {
        bothButtons = buttonL && buttonR && button == kButtonLeft;
        // Ctrl is excluded because Ctrl with Alt already means the vertical axis lock set above.
        // Without that test a locked drag would turn into a bandwidth change.
        altDrag = buttonL && !buttonR && button == kButtonLeft && alt && !ctrl;
    }
    const bool bandwidthGesture = bothButtons || altDrag;
    // The extra button or Alt was let go while the left button is still down: the bandwidth drag
    // closes here and the same move event carries on below as an ordinary drag.
    if (isBandwidthDragActive && !bandwidthGesture) {
        isBandwidthDragActive = false;
        bandwidthDrag.endDrag();
        dragInfo.restoreCursor(true);
    }

    bool refresh = isPointDragArmed;
    if (!isSliderMode && bandwidthGesture && !hoverPoints.empty()) {
        if (!isBandwidthDragActive) {
            if (CError* err = beginBandwidthDrag()) return QEL_PASS_NAMED(err, fullName);
        }
        // The first move of the gesture passes through here too, right after beginBandwidthDrag
        // has recorded the start values.
        bandwidthDrag.update(shift);
        bandwidthDrag.restoreCursor(false);
        // The whole plot width stands for the full bandwidth range: 50 pixels of a 500 pixel plot
        // change each selected band by 0.1 from its own start value.
        const double offset = plotRect.width > 0.0 ? bandwidthDrag.offsetX / plotRect.width : 0.0;
        for (const CControlSurfacePointRef& ref : selection) {
            CControlSurfacePointInfo* info = getPointInfo(ref);
            if (info == nullptr) continue;
            // The start value is looked up by the point, so an entry without a record earlier
            // in the selection cannot shift the others' starts.
            const auto start = std::find_if(bandwidthDragStart.begin(), bandwidthDragStart.end(),
                                            [&](const BandwidthStart& s) { return s.ref == ref; });
            if (start == bandwidthDragStart.end()) continue;
            double bandwidth = start->bandwidth + offset;
            // The small tolerance keeps rounding at the ends from counting as an overrun. A start
            // of 0.95 with an offset of 0.1 gives 1.05: the drag is limited and the stored value
            // is clamped to 1.
            if (bandwidth < -0.0001 || bandwidth > 1.0001) bandwidthDrag.limitToCurrent();
            info->bandwidth = clamp01(bandwidth);
            notePointChanged(ref);
        }
    } else if (!isBandwidthDragActive) {
        // The order of these branches matters. A rectangle drag has isPointDragArmed set as well,
        // since onMousePress arms it for both, so the area test has to come before the point test
        // or the rectangle would never be updated.
        if (isStrokeActive) {
            strokeFreeform(x, y, ctrl);
            refresh = true;
        } else if (isAreaDragActive) {
            if (CError* err = updateAreaRect(x, y)) return QEL_PASS_NAMED(err, fullName);
        } else if (isPointDragArmed) {
            dragPointsStep(isSliderMode && ctrl, fine, !isPointerInside(true));
        } else {
            // updateHover may replace hoverSegment, so the old value is kept to ask for a redraw
            // of the point areas only when the hovered segment really changed.
            const int32_t keptSegment = hoverSegment;
            updateHover(x, y);
            refresh = hoverSegment != keptSegment;
        }
    }
    if (refresh) invalidatePointAreas();
    if (CError* err = updateCursorReadouts()) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

// Opens the second drag tracker on top of dragInfo and records the bandwidth of the selected
// points. The values are stored with their point reference, because points without a record are
// left out and the positions in the two lists then differ.
CError* CControlSurfaceEvents::beginBandwidthDrag() {
    if (isBandwidthDragActive) return nullptr;
    isBandwidthDragActive = true;
    if (CError* err = bandwidthDrag.beginDrag(this, nullptr, false, true, true)) return QEL_PASS_NAMED(err, fullName);
    bandwidthDragStart.clear();
    for (const CControlSurfacePointRef& ref : selection) {
        if (const CControlSurfacePointInfo* info = getPointInfo(ref)) bandwidthDragStart.push_back({ref, info->bandwidth});
    }
    return nullptr;
}

// Shifts the scrolled views by fractions of their content and keeps the visible part within it.
// With pos 0.5, size 0.4 and dx 0.2, the sum 0.7 + 0.4 exceeds 1, so the offset becomes 0.6.
// Panning and zooming use scrollerBaseViewYAlt for the vertical axis, whereas auto-scroll uses
// scrollerBaseViewY.
CError* CControlSurfaceEvents::panBaseViews(double dx, double dy) {
    if (CView* view = scrollerBaseViewX.tryGet()) {
        double pos, size;
        scrollState(view, false, pos, size);
        double offset = std::max(0.0, pos + dx);
        if (size + offset > 1.0) offset = 1.0 - size;
        if (CError* err = view->setAttrReal(CString("offset-x"), offset, true)) return QEL_PASS_NAMED(err, fullName);
    }
    if (CView* view = scrollerBaseViewYAlt.tryGet()) {
        double pos, size;
        scrollState(view, true, pos, size);
        double offset = std::max(0.0, pos + dy);
        if (size + offset > 1.0) offset = 1.0 - size;
        if (CError* err = view->setAttrReal(CString("offset-y"), offset, true)) return QEL_PASS_NAMED(err, fullName);
    }
    return nullptr;
}

// ---- Point and segment drag step -----------------------------------------------------------

void CControlSurfaceEvents::dragPointsStep(bool mirrorLinked, bool fine, bool pointerOutside) {
    // Pixel offsets are divided by the plot size further down, so a plot without a usable size
    // ends the step here.
    if (plotRect.width < 1.0 || plotRect.height < 1.0) return;
    if (isTabletMode() && !isPointerInside(false)) return;
    dragInfo.update(fine);
    // Movement below one pixel changes nothing, which matches the click test in endLeftGesture: a
    // press with a slight tremble neither alters filter types nor adds parameters to the history
    // step.
    if (dragInfo.getDistance() < 1.0) return;
    if (pointerOutside) dragInfo.restoreCursor(false);

    // Runs once per drag, at the first step with real movement and not at the press, so that a
    // plain click leaves types and parameters alone.
    if (!isDragStarted && (dragPoint.isValid() || dragSegment >= 0)) {
        isDragStarted = true;
        for (size_t i = 0; i < selection.size(); ++i) {
            // The last argument is true for the final entry of the selection only, so a group
            // passes it once and not once per point.
            if (selection[i].isValid()) changeFilterType(selection[i], true, i + 1 == selection.size());
        }
        int32_t dragLayer;
        // For a segment drag the layer comes from the segment's first end; otherwise it comes from
        // the grabbed point. It decides which parameters take part in the history step.
        if (dragSegment >= 0 && dragSegment < static_cast<int32_t>(segments.size())) {
            dragLayer = segments[static_cast<size_t>(dragSegment)]->layerA;
        } else {
            if (!dragPoint.isValid()) return;
            dragLayer = dragPoint.layer;
        }
        CControlSurfaceLayerInfo* layer = layerAt(dragLayer);
        if (layer == nullptr) return;
        strokeParams.clear();
        for (CUIParam* p : {layer->xyParam, layer->xParam, layer->yParam, layer->bwParam, layer->dynParam}) {
            if (p == nullptr) continue;
            strokeParams.push_back(p);
            paramSet.add(p);
        }
    }

    const bool sweep = isSweepActive();
    bool dragsSegments = false;
    for (size_t i = 0; i < selection.size(); ++i) {
        // A copy of the reference, while the record behind info is a pointer that has to be
        // fetched again after calls that can grow the layer's point array.
        const CControlSurfacePointRef ref = selection[i];
        CControlSurfacePointInfo* info = getPointInfo(ref);
        if (info == nullptr) continue;
        CControlSurfaceLayerInfo* layer = layerAt(ref.layer);
        const bool haveStart = i < dragStartPositions.size();
        bool fixedX = info->isFixedX;
        // In this mode the first and last points of a layer keep their x, so the curve goes on
        // spanning the same range. The layer of the temporary sweep point is exempt, as its points
        // have to move freely.
        if (isSimpleXyParamMode && ref.layer != tempPoint.layerIndex &&
            (ref.point == 0 || ref.point == layer->pointCount - 1)) {
            fixedX = true;
        }
        dragsSegments = dragsSegments || layer->isDragSegments;

        // Neighbours are read by index as they stand now: a selected neighbour handled earlier
        // in this step already has its new value.
        auto keepDistance = [&](double v, bool yAxis) {
            // Spacing is kept along one axis: y for a vertical layer and x for any other. On the
            // other axis the value goes through unchanged.
            if (layer->minDistance <= 0.0 || layer->isVertical != yAxis) return v;
            auto coord = [&](int32_t n) {
                const CControlSurfacePointInfo& other = layer->pointInfoAt(n);
                return yAxis ? other.y : other.x;
            };
            // With neighbours at 0.3 and 0.6 and a minimum distance of 0.05, the value is held in
            // 0.35..0.55, so 0.28 becomes 0.35. The upper neighbour is applied last and wins when
            // the gap is too narrow for both. The first and last points are bounded on one side.
            if (ref.point > 0) v = std::max(v, coord(ref.point - 1) + layer->minDistance);
            if (ref.point + 1 < layer->pointCount) v = std::min(v, coord(ref.point + 1) - layer->minDistance);
            return v;
        };
        // The ends of the unit range are mapped through the parameter, and its mapped limits
        // become the clamp. It is applied last, after the spacing rule and clamp01, so the
        // parameter's limits override both.
        auto clampToParam = [&](int32_t axis, double v) {
            const double lo = mapCoordinate(axis, ref.layer, 0.0, false);
            const double hi = mapCoordinate(axis, ref.layer, 1.0, false);
            return v < lo ? lo : std::min(v, hi);
        };

        if (!fixedX) {
            double x = info->x;
            // The position is rebuilt from the start plus the total offset and not from the
            // previous value plus a step. A point held back by a limit therefore returns along the
            // same path when the pointer comes back, with no drift.
            if (haveStart) x = dragStartPositions[i].x + dragInfo.offsetX / plotRect.width;
            if (isSimpleXyParamMode && !sweep && layer->pointCount > 0) {
                // Inner points stay 0.001 inside the two end points, so dragging cannot carry one
                // past an end and change which points are first and last.
                const double first = layer->pointInfoAt(0).x + 0.001;
                const double last = layer->pointInfoAt(layer->pointCount - 1).x - 0.001;
                x = std::min(std::max(x, first), last);
            }
            x = clampToParam(0, clamp01(keepDistance(x, false)));
            // pointInfoAt may have grown the array: read the record again.
            info = getPointInfo(ref);
            if (info == nullptr) continue;
            info->x = x;
            notePointChanged(ref);
        }
        if (!info->isFixedY) {
            double y = info->y;
            // The sign is negative because pixel y grows downward and point y grows upward:
            // dragging down 50 pixels in a 200 pixel plot takes a point from 0.5 to 0.25.
            if (haveStart) y = dragStartPositions[i].y - dragInfo.offsetY / plotRect.height;
            y = clampToParam(1, clamp01(keepDistance(y, true)));
            // The spacing and parameter clamps ran in between, so the record is read again here as
            // well, before it is written.
            info = getPointInfo(ref);
            if (info == nullptr) continue;
            info->y = y;
            notePointChanged(ref);
        }
        // The point with the same index in the linked layer gets a pending move. Entries are found
        // by layer and point, so repeated steps add up in one entry.
        if (mirrorLinked) {
            const int32_t linked = findLayerByName(layer->linkedLayerName);
            auto move = std::find_if(pendingMoves.begin(), pendingMoves.end(), [&](const CControlSurfacePointMove& m) {
                return m.layer == linked && m.point == ref.point;
            });
            if (move == pendingMoves.end()) {
                pendingMoves.push_back({0.0, 0.0, false, false, linked, ref.point});
                move = pendingMoves.end() - 1;
            }
            // An axis once allowed stays allowed for the entry, even if a later contribution comes
            // from a point fixed on that axis.
            move->moveX = move->moveX || !info->isFixedX;
            move->moveY = move->moveY || !info->isFixedY;
            // The last step is added and not the total offset, because the entry itself holds the
            // sum until it is used.
            move->dx -= dragInfo.stepX / plotRect.width;
            move->dy -= dragInfo.stepY / plotRect.height;
        }
    }

    // A layer present in both records is rebuilt twice.
    const std::set<int32_t> layersChanged = changedLayers;
    std::vector<int32_t> pointLayers;
    for (const auto& entry : changedPoints) pointLayers.push_back(entry.first);
    for (int32_t l : layersChanged) rebuildPointOrder(l);
    for (int32_t l : pointLayers) rebuildPointOrder(l);

    // The drawn records follow the moved points at the next frame: the parameters' own
    // notifications, which rebuild them otherwise, are held until after the release.
    if (!layersChanged.empty() || !pointLayers.empty()) {
        if (!isSliderMode) needsSliderRebuild = true;
        invalidatePointAreas();
    }

    // Re-arms auto-scroll on each effective step, because applyAutoScroll switches it off once the
    // views have settled.
    startFollowingPoints();

    // Layers that drag their segments in this mode have their values sent at once and not at a
    // later commit. The method returns nothing, so a failure is reported and destroyed here.
    if (isSimpleXyParamMode && dragsSegments) {
        if (CError* err = commitPointChanges()) {
            reportError(err);
            CError::destroy(err);
        }
    }
}

// ---- Free-form drawing ---------------------------------------------------------------------

void CControlSurfaceEvents::strokeFreeform(double x, double y, bool resetToDefault) {
    const double px = strokeLastPos.x;
    const double py = strokeLastPos.y;
    // Position and length are updated before the threshold test, so the movement made below the
    // threshold still counts toward it.
    strokeLastPos = {x, y};
    strokeLength += std::hypot(x - px, y - py);
    // Keeps a right click with a slight movement from drawing. onMouseReleaseR compares
    // strokeLength with the same threshold to tell a click from a stroke. Slider mode draws from
    // the first pixel.
    if (!isSliderMode && strokeLength < freehandRightButtonDelta) return;

    // Candidates: drawn points of editable, active layers that have a record.
    std::vector<size_t> candidates;
    for (size_t i = 0; i < points.size(); ++i) {
        const CControlSurfaceLayerInfo* layer = layerAt(points[i]->layer);
        if (layer == nullptr || !layer->isEditable || layer->isInactive) continue;
        if (getPointInfo(points[i]->ref()) == nullptr) continue;
        candidates.push_back(i);
    }
    for (size_t c : candidates) {
        const CControlSurfacePoint& drawn = *points[c];
        CControlSurfaceLayerInfo* layer = layerAt(drawn.layer);
        const bool vertical = layer->isVertical;
        // u is the point's position along the axis the stroke sweeps across, a is the pointer on
        // that axis now and w is the pointer there at the previous sample. A vertical layer is
        // swept along x and its y is drawn; other layers are swept along y.
        const double u = vertical ? drawn.x : drawn.y;
        const double a = vertical ? x : y;
        const double w = vertical ? px : py;
        // A very large gap stands for "no neighbour on this side", so the outermost points also
        // accept a pointer far beyond them.
        double below = 10000000000.0;
        double above = 10000000000.0;
        for (size_t o : candidates) {
            if (o == c) continue;
            const double n = vertical ? points[o]->x : points[o]->y;
            // The strict comparison ignores points at the same position. A zero gap would
            // otherwise leave no catch zone on that side.
            if (u - n > 0.0) below = std::min(below, u - n);
            if (n - u > 0.0) above = std::min(above, n - u);
        }
        double h;
        // The pointer is in the point's zone, which reaches halfway to each neighbour. With points
        // at 100, 120 and 150, the middle one reacts between 110 and 135, and it takes the
        // pointer's current position.
        if (u - below * 0.5 < a && a < u + above * 0.5) {
            // h is the fraction of the last pointer movement at which the value is read: 1 is its
            // end.
            h = 1.0;
        } else if (std::min(w, a) < u && u < std::max(w, a)) {
            // A fast stroke can jump over points between two samples, and those are set from the
            // straight line between the samples. A movement from 90 to 190 passes a point at 120
            // with h = 30 / 100 = 0.3.
            h = std::fabs(a - w) <= kEpsilon ? 1.0 : std::fabs((u - w) / (a - w));
        } else {
            continue;
        }
        if (!(h > 0.0)) continue;
        const CControlSurfacePointRef ref = drawn.ref();
        CUIParam* param;
        double value;
        if (vertical) {
            // The pointer's y at fraction h, turned into an upward value. From y 40 to 80 with h
            // 0.3 the line is at 52, and in a plot starting at 0 and 200 high this gives 1 - 0.26
            // = 0.74.
            value = 1.0 - ((py + h * (y - py)) - plotRect.y) / plotRect.height;
            param = layer->xyParam != nullptr ? layer->xyParam : layer->yParam;
        } else {
            value = ((px + h * (x - px)) - plotRect.x) / plotRect.width;
            param = layer->xyParam != nullptr ? layer->xyParam : layer->xParam;
        }
        value = clamp01(value);
        if (ref.isValid()) changeFilterType(ref, true, true);
        if (resetToDefault && layer->yParam != nullptr) value = layer->yParam->getNormalized(ref.point, 0);
        // The record is fetched after changeFilterType and not before it, so that no pointer is
        // held across that call.
        CControlSurfacePointInfo* info = getPointInfo(ref);
        if (info == nullptr) continue;
        (vertical ? info->y : info->x) = value;
        notePointChanged(ref);
        // Runs for the first point the stroke edits; once the list has an entry, the parameter is
        // not registered again on later samples.
        if (strokeParams.empty() && param != nullptr) {
            paramSet.add(param);
            strokeParams.push_back(param);
        }
    }
}

CError* CControlSurfaceEvents::onToggleFreeformDrawing(CAttributeMap* /*parameters*/) {
    CControlSurfaceLayerInfo* layer = layerAt(currentLayer);
    if (layer == nullptr) return nullptr;
    if (CError* err = toggleFreeformDrawing(currentLayer, !layer->isFreeformDrawing)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

// Switches a layer between a few control points and an evenly spaced row of samples, and converts
// the existing curve on the way. Turning it on resamples the curve with the rasterizer; turning it
// off thins the samples back into points. The flag, the mode parameter and the converted points go
// into one history step.
CError* CControlSurfaceEvents::toggleFreeformDrawing(int32_t layerIndex, bool on) {
    CControlSurfaceLayerInfo* layer = layerAt(layerIndex);
    if (layer == nullptr || layer->isFreeformDrawing == on) return nullptr;
    layer->isFreeformDrawing = on;
    queuePlacementUpdate();
    // The conversion replaces the layer's points, so references held in the selection would no
    // longer name the same ones.
    clearSelection(true);
    if (layer->xyParam != nullptr) paramSet.add(layer->xyParam);
    if (layer->freeformDrawingParam != nullptr) {
        paramSet.add(layer->freeformDrawingParam);
        CUIParamValues v;
        v.values[0] = on ? 1.0 : 0.0;
        // A failure here is reported and the conversion goes on, because the layer's flag has
        // already been switched.
        if (CError* err = layer->freeformDrawingParam->setValues(0, v, -1)) {
            reportError(err);
            CError::destroy(err);
        }
    }
    int32_t count = 0;
    int32_t maxCount = 0;
    if (CError* err = getPointCount(layerIndex, count, maxCount, -1)) return QEL_PASS_NAMED(err, fullName);
    // Without an xy parameter there are no points to resample: only the mode changes.
    if (layer->xyParam == nullptr) {
        paramSet.submitChange(CString(kTitleFreeformToggle));
        return nullptr;
    }
    // A negative count is treated as zero, since it would turn into a huge size in the cast.
    std::vector<double> xs(static_cast<size_t>(std::max(count, 0)));
    std::vector<double> ys(xs.size());
    for (int32_t j = 0; j < count; ++j) {
        // All points are copied out before the parameter is written, because the new set is
        // computed from the old curve and usually has a different length.
        const CUIParamValues v = layer->xyParam->getElementData(j, -1);
        xs[static_cast<size_t>(j)] = v.values[0];
        ys[static_cast<size_t>(j)] = v.values[1];
    }
    std::vector<CUIParamValues> records;
    if (on) {
        // A sample count below 2 gives no spacing: two samples, the ends, stand in for it.
        const int32_t n = std::max(layer->freeformDrawingPointCount, 2);
        CSplineRasterizer rasterizer;
        rasterizer.init(n, 0.5, false);
        std::vector<double> cells(static_cast<size_t>(n));
        rasterizer.rasterize(xs.data(), ys.data(), count, cells.data(), n, 0.0);
        records.resize(static_cast<size_t>(n));
        // Samples are spread evenly with both ends included: for n = 5 the x values are 0, 0.25,
        // 0.5, 0.75 and 1. The minimum of 2 above keeps n - 1 from being zero.
        for (int32_t i = 0; i < n; ++i) {
            records[static_cast<size_t>(i)].values[0] = static_cast<double>(i) / (n - 1);
            records[static_cast<size_t>(i)].values[1] = cells[static_cast<size_t>(i)];
        }
    } else {
        // Works in place and shortens both arrays together, so the record count is taken from xs
        // afterwards and not from the earlier count.
        thinFreeformPoints(xs, ys, layer->freeformDrawingDistanceThreshold);
        records.resize(xs.size());
        for (size_t i = 0; i < xs.size(); ++i) {
            records[i].values[0] = xs[i];
            records[i].values[1] = ys[i];
        }
    }
    layer->xyParam->setValueRange(0, static_cast<int32_t>(records.size()), records.data(), true, -1);
    paramSet.submitChange(CString(kTitleFreeformToggle));
    return nullptr;
}

// Removes points that lie nearly on the line between their neighbours. A window of three, A, B and
// C, moves along the arrays, and the first and last points are kept. Both arrays must have the
// same length, as the loop tests xs alone.
void CControlSurfaceEvents::thinFreeformPoints(std::vector<double>& xs, std::vector<double>& ys, double threshold) {
    size_t j = 0;
    while (j + 2 < xs.size()) {
        const double ax = xs[j], ay = ys[j];
        const double bx = xs[j + 1], by = ys[j + 1];
        const double cx = xs[j + 2], cy = ys[j + 2];
        // Distance of B from the line through A and C; NaN when A and C coincide (B stays).
        const double d = std::fabs((cx - ax) * (ay - by) - (cy - ay) * (ax - bx)) / std::hypot(cx - ax, cy - ay);
        // With A (0, 0), B (0.5, 0.01) and C (1, 0) the distance is 0.01, so a threshold of 0.02
        // drops B. j then stays where it is, and A is tested against the next pair. A NaN distance
        // makes the comparison false, so the window moves on.
        if (threshold > d) {
            xs.erase(xs.begin() + static_cast<std::ptrdiff_t>(j + 1));
            ys.erase(ys.begin() + static_cast<std::ptrdiff_t>(j + 1));
        } else {
            ++j;
        }
    }
}

// ---- Update timer, auto-scroll, area rectangle ---------------------------------------------

CError* CControlSurfaceEvents::attrUpdateFps(CAttributeValue* value) {
    // A missing value reads as 0 and therefore removes the timer, the same as an explicit rate of
    // zero or less.
    const int32_t fps = value != nullptr ? value->getInt(0) : 0;
    if (fps > 0) {
        if (CObject* timer = updateTimerLink.tryGet()) {
            // An existing timer just gets the new rate. Its name and the subscription of a running
            // gesture remain valid.
            if (CError* err = timer->setAttrInt(CString("fps"), fps, true)) return QEL_PASS_NAMED(err, fullName);
            return nullptr;
        }
        CAttributeMap parameters;
        parameters.getOrInsertCStr("fps").setInt(fps);
        CObject* timer = nullptr;
        CError* err = createChild(timer, getAttrString("timer-tag"), CString("update-timer"), true, &parameters);
        // parameters is a local of this function, so the timer must not keep a pointer to it. This
        // comes before the error test because createChild can hand back an object together with an
        // error.
        if (timer != nullptr) timer->pendingAttributes = nullptr;
        if (err != nullptr) return QEL_PASS_NAMED(err, fullName);
        updateTimerLink.init(this, timer->fullName, CString(), nullptr, CString());
        updateTimerLink.isRequired = true;
        return nullptr;
    }
    if (CObject* timer = updateTimerLink.tryGet()) {
        // The listener goes first, so no tick arrives here while the timer waits for its posted
        // release.
        unlistenObject(timer->fullName, CString("tick"));
        timer->postSelfRelease();
    }
    updateTimerLink.unbind();
    return nullptr;
}

// One tick of auto-scroll. In a rectangle drag the views follow the pointer; otherwise they follow
// the selected points while isFollowingPoints is set. Both paths compute a target per axis with
// applyMargin and leave the gradual movement to applyAutoScroll.
CError* CControlSurfaceEvents::onAutoScrollTimer() {
    if (isSliderMode || isBandwidthDragActive || isStrokeActive) return nullptr;
    if (area == nullptr) return nullptr;
    const double totalW = area->totalRect.width;
    const double totalH = area->totalRect.height;
    if (totalW < 0.1 || totalH < 0.1) return nullptr;
    CView* views[2] = {scrollerBaseViewX.tryGet(), scrollerBaseViewY.tryGet()};
    // Gives 0 for a missing view or area, which the callers' test against 0.1 treats as an axis
    // that cannot scroll.
    auto viewTotal = [&](int axis) {
        CView* v = views[axis];
        if (v == nullptr || v->area == nullptr) return 0.0;
        return axis == 0 ? v->area->totalRect.width : v->area->totalRect.height;
    };
    double* targets[2] = {&autoScrollTarget.x, &autoScrollTarget.y};

    if (isAreaDragActive) {
        CViewPoint p;
        getMousePosInView(p, false);
        // Sets the targets to the current scroll position on each tick. An axis on which the
        // pointer is inside the margins then keeps its position, since applyMargin leaves the
        // target as it is.
        startFollowingPoints();
        const double f[2] = {p.x / totalW, p.y / totalH};
        for (int axis = 0; axis < 2; ++axis) {
            const double total = viewTotal(axis);
            if (views[axis] == nullptr || total < 0.1) continue;
            double pos, size;
            scrollState(views[axis], axis == 1, pos, size);
            applyMargin(f[axis] * total, total, pos, size, *targets[axis]);
        }
        if (CError* err = applyAutoScroll()) return QEL_PASS_NAMED(err, fullName);
        // The rectangle is updated on ticks too, because scrolling moves the content under a
        // pointer that stands still and no move event would come.
        if (CError* err = updateAreaRect(p.x, p.y)) return QEL_PASS_NAMED(err, fullName);
        return nullptr;
    }
    if (!isFollowingPoints) return nullptr;
    std::vector<CControlSurfacePointRef> followed = selection;
    // The current point goes in last, so its margins are applied last and win when the selected
    // points do not all fit in the visible part.
    followed.push_back(currentPoint);
    bool first = true;
    for (const CControlSurfacePointRef& ref : followed) {
        const CControlSurfacePointInfo* info = getPointInfo(ref);
        if (info == nullptr) continue;
        // Point y grows upward while scroll positions count from the top, hence 1 - y.
        const double f[2] = {info->x, 1.0 - info->y};
        for (int axis = 0; axis < 2; ++axis) {
            const double total = viewTotal(axis);
            if (views[axis] == nullptr || total < 0.1) continue;
            double pos, size;
            scrollState(views[axis], axis == 1, pos, size);
            // After the first point the test uses the target reached so far and not the real
            // scroll position, so the shifts for several points build on one another and do not
            // overwrite each other.
            if (!first) pos = *targets[axis];
            applyMargin(f[axis] * total, total, pos, size, *targets[axis]);
        }
        first = false;
    }
    if (CError* err = applyAutoScroll()) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

// Moves both offsets 15 percent of the way to their targets per tick, which gives a movement that
// slows toward the end.
CError* CControlSurfaceEvents::applyAutoScroll() {
    bool changed = false;
    struct Axis {
        CView* view;
        const char* attr;
        double target;
        bool yAxis;
    };
    const Axis axes[2] = {{scrollerBaseViewX.tryGet(), "offset-x", autoScrollTarget.x, false},
                          {scrollerBaseViewY.tryGet(), "offset-y", autoScrollTarget.y, true}};
    for (const Axis& a : axes) {
        if (a.view == nullptr) continue;
        double pos = 0.0, size = 1.0;
        scrollState(a.view, a.yAxis, pos, size);
        const bool scrolls = a.view->area != nullptr && a.view->area->scrollable;
        // With pos 0.2 and target 0.6 the offset becomes 0.09 + 0.17 = 0.26, then 0.311, and so
        // on. The step shrinks with the remaining distance.
        const double v = 0.15 * a.target + (scrolls ? 0.85 * pos : 0.0);
        const double current = a.view->getAttrDouble(a.attr);
        if (std::fabs(current - v) > kEpsilon) {
            if (CError* err = a.view->setAttrReal(CString(a.attr), v, true)) return QEL_PASS_NAMED(err, fullName);
            changed = true;
        }
    }
    // Neither axis moved, so the targets are reached and following stops until
    // startFollowingPoints sets it again.
    if (!changed) isFollowingPoints = false;
    return nullptr;
}

CError* CControlSurfaceEvents::updateAreaRect(double x, double y) {
    // Toward the right and down the corner goes one pixel further, so the pixel under the pointer
    // is inside the rectangle. From anchor (10, 10) to pointer (30, 5) the corner is (31, 5), and
    // the rectangle starts at (10, 5) with size 21 by 5.
    areaCorner = {x > areaAnchor.x ? x + 1.0 : x, y > areaAnchor.y ? y + 1.0 : y};
    selectionArea = {std::min(areaAnchor.x, areaCorner.x), std::min(areaAnchor.y, areaCorner.y),
                     std::fabs(areaCorner.x - areaAnchor.x), std::fabs(areaCorner.y - areaAnchor.y)};
    setSlotRect(selectionAreaSlot, selectionArea.x, selectionArea.y, selectionArea.width, selectionArea.height);
    getAlignedImageCoords(this, 50, true, -1, -1, selectionAreaSlot, areaCornerImages[1].x, areaCornerImages[1].y);
    getAlignedImageCoords(this, 60, true, -1, -1, selectionAreaSlot, areaCornerImages[0].x, areaCornerImages[0].y);
    getAlignedImageCoords(this, 50, true, 1, 1, selectionAreaSlot, areaCornerImages[3].x, areaCornerImages[3].y);
    getAlignedImageCoords(this, 60, true, 1, 1, selectionAreaSlot, areaCornerImages[2].x, areaCornerImages[2].y);
    if (isZoomArea) {
        if (CView* labelObject = zoomInLabel.tryGet()) {
            // The zoom label stays hidden while the rectangle is too small to zoom, so a short Alt
            // click does not make it flash.
            const bool hidden = std::hypot(selectionArea.width, selectionArea.height) < kZoomMinDiagonal;
            if (CError* err = labelObject->setAttrInt(CString("is-hidden"), hidden ? 1 : 0, true))
                return QEL_PASS_NAMED(err, fullName);
            if (!hidden && labelObject->area != nullptr) {
                const double scale = layoutUiScale();
                labelObject->area->setOuterBorderLeft(selectionArea.x + 4.0 * scale);
                labelObject->area->setOuterBorderTop(selectionArea.y + 1.0 * scale);
            }
        }
    }
    return nullptr;
}

// Takes the present scroll positions as targets, so following starts from rest and only
// applyMargin can pull a target away. Before the surface is complete there is nothing to follow.
void CControlSurfaceEvents::startFollowingPoints() {
    if (state < kStateComplete) return;
    double pos, size;
    CView* vx = scrollerBaseViewX.tryGet();
    scrollState(vx, false, pos, size);
    autoScrollTarget.x = pos;
    CView* vy = scrollerBaseViewY.tryGet();
    scrollState(vy, true, pos, size);
    autoScrollTarget.y = pos;
    isFollowingPoints = true;
}

// ---- Point popup and the unhold timer ------------------------------------------------------

CError* CControlSurfaceEvents::startUnholdTimer() {
    // The timer of an earlier gesture still waits: its unhold step runs now.
    if (unholdTimerLink.tryGet() != nullptr) {
        // The new timer takes over unholdTimerLink below, so the wait of the earlier gesture has
        // to be finished before the link is replaced.
        if (CError* err = releaseHeldNotifications()) return QEL_PASS_NAMED(err, fullName);
    }
    // Held notifications are let go 0.2 after the gesture and not at the release itself. The tick
    // listener is tied to the link, so it is set after the link has been initialized.
    CAttributeMap parameters;
    parameters.getOrInsertCStr("interval").setReal(0.2);
    CObject* timer = nullptr;
    CError* err = createChild(timer, getAttrString("timer-tag"), CString("unhold-timer"), true, &parameters);
    if (timer != nullptr) timer->pendingAttributes = nullptr;
    if (err != nullptr) return QEL_PASS_NAMED(err, fullName);
    unholdTimerLink.init(this, timer->fullName, CString(), nullptr, CString());
    unholdTimerLink.isRequired = true;
    unholdTimerLink.listenEvent(CString("tick"), CString("unhold-timer"));
    return nullptr;
}

// Opens the filter type list for the point under the pointer and makes that point the selection.
// The selection is what onPopupResult later acts on, so it has to be set before the popup opens.
CError* CControlSurfaceEvents::openPointPopup(double x, double y) {
    if (isSliderMode || isSimpleXyParamMode) return nullptr;
    const int32_t hit = findPointAt(x, y, true, false);
    if (hit < 0) return nullptr;
    // Copied before the selection calls, because hit is an index into points and is not used after
    // them.
    const CControlSurfacePointRef clicked = points[static_cast<size_t>(hit)]->ref();
    CControlSurfaceLayerInfo* layer = layerAt(clicked.layer);
    if (layer == nullptr || layer->filterModeValueListName.isEmpty()) return nullptr;
    clearSelection(true);
    if (CError* err = selectAt(x, y, false, true)) return QEL_PASS_NAMED(err, fullName);
    skipGraphPointRefresh = true;

    const double scale = layoutUiScale();
    const double left = area != nullptr ? area->totalRect.x : 0.0;
    const double top = area != nullptr ? area->totalRect.y : 0.0;
    CAttributeMap map;
    map.getOrInsertCStr("popup-tag").setText(getAttrString("popup-list-tag"));
    map.getOrInsertCStr("is-manual-coords").setInt(1);
    map.getOrInsertCStr("is-popup-toggle-always-create").setInt(1);
    // Pixel positions are divided by the layout scale, as the popup's shift is given in unscaled
    // units: at scale 2, a click at 300 with a left edge of 100 gives 200.
    map.getOrInsertCStr("shift-x").setReal((x + left) / scale);
    map.getOrInsertCStr("shift-y").setReal((y + top) / scale);
    map.getOrInsertCStr("popup-inner-border").setText(CString("LR6"));
    map.getOrInsertCStr("popup-text-source").setText(layer->filterModeValueListName);
    if (selection.size() == 1) {
        const CControlSurfacePointRef only = selection.front();
        CControlSurfaceLayerInfo* selected = layerAt(only.layer);
        CValueList* list = filterModeList(only.layer);
        if (selected != nullptr && selected->filterModeParam != nullptr && list != nullptr) {
            const double type = selected->filterModeParam->getValues(only.point, -1).values[0];
            // The list begins with fixedCount entries that are not filter types, so type 2 with
            // three fixed entries is item 5. onPopupResult subtracts the same count, and the two
            // must stay in step.
            map.getOrInsertCStr("selected-item").setInt(roundToInt32(type) + list->fixedCount);
        }
    }
    popupPosition = {x, y};
    if (CError* err = runEventParams(CString("popup-toggle"), &map)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

// ---- Left press and release ----------------------------------------------------------------

CError* CControlSurfaceEvents::resetSpectrumDisplay() {
    const CControlSurfaceLayerInfo* layer = layerAt(currentLayer);
    if (layer != nullptr && layer->resetParam != nullptr) {
        if (CError* err = layer->resetParam->setValues(0, CUIParamValues{}, -1)) return QEL_PASS_NAMED(err, fullName);
    }
    if (CSpectrumContainer* container = spectrumContainer.tryGet()) {
        if (CError* err = container->resetSpectra()) return QEL_PASS_NAMED(err, fullName);
    }
    return nullptr;
}

// Handles the special presses first (zoom reset, free-form stroke, double-click actions), each of
// which returns early. What remains goes through selection, then the choice between point drag,
// sweep and rectangle, then the drag's start values. dragPointsStep and endLeftGesture rely on the
// state left here.
CError* CControlSurfaceEvents::onMousePress(CAttributeMap* parameters) {
    if (CError* err = runCommand(CString("mouse-press"), parameters)) return QEL_PASS_NAMED(err, fullName);
    const bool dbl = readBool(parameters, "is-double-click");
    const bool alt = readBool(parameters, "is-alt");
    const bool ctrl = readBool(parameters, "is-ctrl");
    const bool shift = readBool(parameters, "is-shift");
    const double x = readReal(parameters, "x");
    const double y = readReal(parameters, "y");

    // Has to come before the general double-click branch, which would otherwise add, remove or
    // change a point.
    if (alt && isZoomingEnabled && dbl) {
        isZoomArea = false;
        if (CError* err = resetZoom()) return QEL_PASS_NAMED(err, fullName);
        return nullptr;
    }
    if (isSimpleXyParamMode && !ctrl && !shift) {
        const CControlSurfaceLayerInfo* layer = layerAt(currentLayer);
        if (layer != nullptr && layer->isFreeformDrawing) {
            beginStroke(x, y, ctrl);
            subscribeUpdateTimer();
            return nullptr;
        }
    }
    if (dbl) {
        if (isSliderMode) {
            resetSliderAt(x, y, ctrl);
            return nullptr;
        }
        if (ctrl) {
            if (isSimpleXyParamMode && selection.size() == 1) {
                if (CError* err = resetPointY(selection.front())) return QEL_PASS_NAMED(err, fullName);
                return nullptr;
            }
            for (const CControlSurfacePointRef& ref : selection) {
                const CControlSurfaceLayerInfo* layer = layerAt(ref.layer);
                if (layer != nullptr && layer->yParam != nullptr) layer->yParam->reset(ref.point, true, false, -1, -1);
            }
            // The release that belongs to this double-click must not run the normal end of a
            // gesture, as no drag was begun. endLeftGesture clears the flag and returns.
            didCtrlDoubleClickReset = true;
            return nullptr;
        }
        const int32_t hit = findPointAt(x, y, true, false);
        if (hit >= 0 && points[static_cast<size_t>(hit)]->ref().isValid()) {
            const CControlSurfacePointRef ref = points[static_cast<size_t>(hit)]->ref();
            if (isSimpleXyParamMode) {
                if (CError* err = removePoint(ref, false, -1)) return QEL_PASS_NAMED(err, fullName);
            } else {
                changeFilterType(ref, false, true);
            }
            return nullptr;
        }
        // A double-click on empty space adds a point. At the maximum count the press is dropped.
        // If addPoint leaves no valid addedPoint, the code goes on and treats the event as an
        // ordinary press.
        if (hit < 0 && isDblclickAddPoint && !layers.empty()) {
            int32_t count = 0;
            int32_t maxCount = 0;
            if (CError* err = getPointCount(currentLayer, count, maxCount, -1)) return QEL_PASS_NAMED(err, fullName);
            if (count >= maxCount) return nullptr;
            if (CError* err = addPoint(currentLayer, x, y, false, -1)) return QEL_PASS_NAMED(err, fullName);
            if (addedPoint.isValid()) return nullptr;
        }
    }

    // Selection step.
    currentPointAtPress = currentPoint;
    // Saved for the sweep, which works with a temporary selection: endLeftGesture puts this one
    // and the current point back when the sweep ends.
    selectionAtPress = selection;
    hadSelectionAtPress = !selection.empty();
    isAreaDragActive = false;
    shiftClickPending = false;
    if (isSelectedPointAt(x, y)) {
        if (shift) {
            // Shift on a selected point keeps the selection: a drag moves it in fine steps, and
            // only a click (a release without movement) takes the point out of it.
            shiftClickPending = true;
        } else if (selection.size() > 1) {
            if (CError* err = selectAt(x, y, false, true)) return QEL_PASS_NAMED(err, fullName);
        } else {
            clearSelection(true);
            if (CError* err = selectAt(x, y, false, true)) return QEL_PASS_NAMED(err, fullName);
        }
    } else {
        const size_t before = selection.size();
        if (!shift) {
            selectionBeforePress = selection;
            if (findSegmentAt(x, y, true) < 0) clearSelection(true);
        }
        if (findSegmentAt(x, y, true) >= 0 && selection.size() == 1) clearSelection(true);
        if (CError* err = selectAt(x, y, shift, true)) return QEL_PASS_NAMED(err, fullName);
        // Shift adds to the selection, so an unchanged size means the press hit nothing: two
        // selected points and a Shift press on empty space still leave two, and a rectangle
        // starts.
        if (shift && selection.size() == before) isAreaDragActive = true;
    }
    // From here on the gesture is open, even if the rectangle is refused below: isPointDragArmed
    // is set, so onMouseCancel still finds a gesture to end.
    holdNotifications();
    isPointDragArmed = true;
    wasShiftAtPress = shift;

    // Nothing was hit. Ctrl starts a sweep and any other press starts a rectangle.
    if (selection.empty()) {
        if (ctrl && !isSliderMode && !(isSimpleXyParamMode && tempPoint.filterMode == -1)) {
            isAreaDragActive = false;
            if (CError* err = beginSweep(x, y)) return QEL_PASS_NAMED(err, fullName);
        } else {
            isAreaDragActive = true;
        }
    }
    selectionArea = {};
    areaAnchor = {x, y};
    clearSlotRect(selectionAreaSlot);
    // A rectangle is allowed when area selection is enabled, or for zooming with Alt. Otherwise
    // the press ends here without starting the drag tracker.
    if (isAreaDragActive && !isSelectionAreaEnabled && !(isZoomingEnabled && alt)) {
        isAreaDragActive = false;
        return nullptr;
    }

    if (CError* err = dragInfo.beginDrag(this, nullptr, lastLayerVertical != 0, true, false))
        return QEL_PASS_NAMED(err, fullName);
    isDragStarted = false;
    segmentEndsChanged = false;

    int32_t hit = -1;
    if (isSweepActive()) {
        // During a sweep the temporary point is the one being dragged, whatever lies under the
        // pointer.
        dragPoint = tempPoint.pointRef;
        dragSegment = -1;
    } else if ((hit = findPointAt(x, y, true, false)) >= 0) {
        dragPoint = points[static_cast<size_t>(hit)]->ref();
        dragSegment = -1;
    } else {
        dragPoint = {};
        const int32_t s = findSegmentAt(x, y, true);
        if (s >= 0 && s < static_cast<int32_t>(segments.size())) {
            dragSegment = s;
            CViewPoint q;
            dragSegmentFraction = getSegmentFraction(x, y, *segments[static_cast<size_t>(s)], q);
        } else {
            dragSegment = -1;
            dragSegmentFraction = 0.0;
        }
    }
    CViewPoint anchor;
    // Distance between the pointer and the dragged anchor at the press. endLeftGesture adds it to
    // the anchor's final position, so the cursor reappears on the same spot of the moved point.
    grabOffset = getDragAnchorPosition(anchor) ? CViewPoint{x - anchor.x, y - anchor.y} : CViewPoint{};

    dragStartPositions.clear();
    double minX = 1.0, maxX = 0.0, minY = 1.0, maxY = 0.0;
    for (const CControlSurfacePointRef& ref : selection) {
        const CControlSurfacePointInfo* info = getPointInfo(ref);
        if (info == nullptr) continue;
        const CViewPoint start{clamp01(info->x), clamp01(info->y)};
        dragStartPositions.push_back(start);
        minX = std::min(minX, start.x);
        maxX = std::max(maxX, start.x);
        // The bounding box is measured downward like pixels, hence 1 - y. Points with y 0.3 and
        // 0.9 give minY 0.1 and maxY 0.7.
        minY = std::min(minY, 1.0 - start.y);
        maxY = std::max(maxY, 1.0 - start.y);
    }
    const CDragRect bounds{plotRect.x, plotRect.y, plotRect.width, plotRect.height};
    const CDragRect dragged{plotRect.x + minX * plotRect.width, plotRect.y + minY * plotRect.height, (maxX - minX) * plotRect.width,
                            (maxY - minY) * plotRect.height};
    // Gives the tracker the plot and the box around the selected points, so the range of the drag
    // is derived from the whole group and not from the grabbed point alone.
    dragInfo.setRangeFromRects(bounds, dragged);

    hoverPoints = selection;
    isMovingPoints = !isAreaDragActive;
    if (isAreaDragActive && alt && isZoomingEnabled) {
        isZoomArea = true;
        zoomAnchor = {clamp01(plotRect.width > 0.0 ? x / plotRect.width : 0.0), clamp01(plotRect.height > 0.0 ? y / plotRect.height : 0.0)};
    }
    subscribeUpdateTimer();
    if (CError* err = updateCursorReadouts()) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CControlSurfaceEvents::resetZoom() {
    if (CView* view = scrollerBaseViewX.tryGet()) {
        if (CError* err = view->setAttrReal(CString("offset-x"), 0.0, true)) return QEL_PASS_NAMED(err, fullName);
        if (CError* err = view->setAttrReal(CString("ratio-x"), 1.0, true)) return QEL_PASS_NAMED(err, fullName);
    }
    if (CView* view = scrollerBaseViewYAlt.tryGet()) {
        if (CError* err = view->setAttrReal(CString("offset-y"), 0.0, true)) return QEL_PASS_NAMED(err, fullName);
        if (CError* err = view->setAttrReal(CString("ratio-y"), 1.0, true)) return QEL_PASS_NAMED(err, fullName);
    }
    return nullptr;
}

// The "mouse-release" command runs after the gesture has been closed, and not at all when the
// release only completed a Ctrl double-click reset. The press and move handlers run their command
// first.
CError* CControlSurfaceEvents::onMouseRelease(CAttributeMap* parameters) {
    bool ended = false;
    if (CError* err = endLeftGesture(readReal(parameters, "x"), readReal(parameters, "y"), readBool(parameters, "is-alt"),
                                     false, ended))
        return QEL_PASS_NAMED(err, fullName);
    if (!ended) return nullptr;
    if (CError* err = runCommand(CString("mouse-release"), parameters)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CControlSurfaceEvents::onMouseCancel() {
    if (CError* err = CView::onMouseCancel()) return QEL_PASS_NAMED(err, fullName);
    // The left button went up over another view or another of the editor's windows, so no
    // release reaches the surface: the gesture ends here as that release would have ended it
    // (rectangle applied, moves kept as one history step, drag and timers stopped), without
    // the click's selection change, and the pointer no longer hovers anything here.
    if (!isPointDragArmed && !dragInfo.isActive && !isAreaDragActive && !isSweepActive() && !isStrokeActive &&
        !didCtrlDoubleClickReset)
        return nullptr;
    CViewPoint at;
    getMousePosInView(at, false);
    bool ended = false;
    // cancelled makes the click test in endLeftGesture false, so neither the postponed Shift click
    // nor the spectrum reset happens.
    if (CError* err = endLeftGesture(at.x, at.y, false, true, ended)) return QEL_PASS_NAMED(err, fullName);
    if (!isPointerInside(false)) {
        dropHover();
        hoverSegment = -1;
        if (CError* err = updateCursorReadouts()) return QEL_PASS_NAMED(err, fullName);
        invalidatePointAreas();
    }
    return nullptr;
}

// The common end of a left-button gesture. The order is fixed by dependencies: the cursor position
// is read first, the selection is settled, the remaining moves are committed, the history step is
// closed, and only then are the drag flags and timers cleared. ended tells the caller whether a
// gesture was really closed.
CError* CControlSurfaceEvents::endLeftGesture(double x, double y, bool alt, bool cancelled, bool& ended) {
    ended = false;
    isStrokeActive = false;
    if (didCtrlDoubleClickReset) {
        didCtrlDoubleClickReset = false;
        return nullptr;
    }
    ended = true;
    bool havePos = false;
    CViewPoint pos;
    // With a tablet the cursor is not put back. Otherwise the position is worked out now, before
    // the sweep and the drag state it is derived from are taken down.
    if (!isTabletMode()) {
        CViewPoint anchor;
        if (getDragAnchorPosition(anchor)) {
            pos = {anchor.x + grabOffset.x, anchor.y + grabOffset.y};
            havePos = true;
        }
    }
    bool sweepEnded = false;
    if (isSweepActive()) {
        if (CError* err = endSweep()) return QEL_PASS_NAMED(err, fullName);
        sweepEnded = true;
    }
    // A click is a gesture that moved less than one pixel in total and changed no bandwidth.
    const bool click = !cancelled && std::hypot(dragInfo.offsetX, dragInfo.offsetY) < 1.0 && !isBandwidthDragActive;
    if (click && shiftClickPending) {
        // The Shift click postponed by onMousePress is carried out at the position of the press,
        // not at that of the release.
        if (CError* err = selectAt(areaAnchor.x, areaAnchor.y, true, true)) return QEL_PASS_NAMED(err, fullName);
    }
    shiftClickPending = false;
    if (click && !wasShiftAtPress) {
        const int32_t hit = findPointAt(x, y, true, false);
        if (hit < 0 || !contains(selection, points[static_cast<size_t>(hit)]->ref())) clearSelection(true);
        if (!isSimpleXyParamMode || !addedPoint.isValid()) {
            if (CError* err = selectAt(x, y, false, true)) return QEL_PASS_NAMED(err, fullName);
        }
        // A click on empty space with nothing selected before or after it resets the spectrum
        // display. With a selection present, the same click just clears it.
        if (!alt && !hadSelectionAtPress && (selectionArea.width < 1e-5 || selectionArea.height < 1e-5) && selection.empty() &&
            !layers.empty()) {
            if (CError* err = resetSpectrumDisplay()) return QEL_PASS_NAMED(err, fullName);
        }
    }
    hadSelectionAtPress = false;

    if (isAreaDragActive && isZoomArea) {
        const CViewPoint at{clamp01(plotRect.width > 0.0 ? x / plotRect.width : 0.0),
                                    clamp01(plotRect.height > 0.0 ? y / plotRect.height : 0.0)};
        if (CError* err = zoomToArea(at)) return QEL_PASS_NAMED(err, fullName);
    } else if (isAreaDragActive) {
        selection.clear();
        for (const auto& p : points) {
            const CControlSurfaceLayerInfo* layer = layerAt(p->layer);
            if (layer != nullptr && layer->isEditable && isInSelectionArea(p->x, p->y)) addToSelection(p->ref());
        }
        // A single point caught by the rectangle becomes the current band, but only when the
        // current point no longer exists, so a valid current point is not replaced.
        if (selection.size() == 1) {
            const CControlSurfaceLayerInfo* current = layerAt(currentPoint.layer);
            const bool currentExists =
                currentPoint.layer >= 0 && currentPoint.point >= 0 && current != nullptr && currentPoint.point < current->pointCount;
            if (!currentExists) selectBand(selection.front());
        }
    } else if (hitSegment != -1) {
        selection = selectionBeforePress;
        hitSegment = -1;
        pressedSegmentEnds.clear();
    }
    // Counted before slider mode empties the selection, because the title of the history step
    // depends on it.
    const size_t count = selection.size();
    if (isSliderMode) clearSelection(true);
    // Moves that the update timer has not sent yet go out now, inside the gesture's step: sent
    // after the step closes they would open a step (and a host gesture) that nothing closes.
    if (CError* err = commitPointChanges()) return QEL_PASS_NAMED(err, fullName);
    if (sweepEnded) {
        paramSet.flushChange();
    } else {
        paramSet.submitChange(CString(count > 1 ? kTitleGroupMove : kTitlePointMove));
    }
    strokeParams.clear();
    dragInfo.endDrag();
    if (isBandwidthDragActive) {
        isBandwidthDragActive = false;
        bandwidthDrag.endDrag();
        dragInfo.restoreCursor(true);
    }
    isPointDragArmed = false;
    wasShiftAtPress = false;
    isAreaDragActive = false;
    segmentEndsChanged = false;
    if (isZoomArea) {
        isZoomArea = false;
        if (CTextView* label = zoomInLabel.tryGet()) {
            if (CError* err = label->setAttrInt(CString("is-hidden"), 1, true))
                return QEL_PASS_NAMED(err, fullName);
        }
    }
    if (CError* err = sendFocusLost()) return QEL_PASS_NAMED(err, fullName);
    if (isMovingPoints) {
        isMovingPoints = false;
        if (havePos) setCursorPosWithOriginUpdate(CViewPoint{pos.x, pos.y}, false);
        // Cleared after the cursor has been placed.
        dragPoint = {};
        dragSegment = -1;
    }
    unsubscribeUpdateTimer();
    // Notifications held since the press are released a little later by this timer, after the
    // history step above has been closed.
    if (CError* err = startUnholdTimer()) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = updateCursorReadouts()) return QEL_PASS_NAMED(err, fullName);
    invalidatePointAreas();
    if (isSimpleXyParamMode) {
        // Points may have been dragged past one another, so all layers are put in order once the
        // gesture is over, not during it, when the indices in the selection must stay put.
        for (int32_t i = 0; i < static_cast<int32_t>(layers.size()); ++i) {
            if (CError* err = sortLayerPoints(i, true, -1, nullptr)) return QEL_PASS_NAMED(err, fullName);
        }
    }
    addedPoint = {};
    if (sweepEnded) {
        // Restored at the very end, since the commits and the sorting above still work with the
        // state of the sweep.
        selection = selectionAtPress;
        selectionAtPress.clear();
        selectBand(currentPointAtPress);
    }
    return nullptr;
}

// Fits the views to the drawn rectangle. Positions are fractions of the plot, so they are turned
// back into pixels for the minimum size test, which keeps a short Alt click from zooming to the
// maximum.
CError* CControlSurfaceEvents::zoomToArea(const CViewPoint& position) {
    const double dx = (position.x - zoomAnchor.x) * plotRect.width;
    const double dy = (position.y - zoomAnchor.y) * plotRect.height;
    if (std::hypot(dx, dy) < kZoomMinDiagonal) return nullptr;
    struct Axis {
        CView* view;
        double anchor, at;
        bool yAxis;
        const char* ratioName;
        const char* offsetName;
    };
    const Axis axes[2] = {{scrollerBaseViewX.tryGet(), zoomAnchor.x, position.x, false, "ratio-x", "offset-x"},
                          {scrollerBaseViewYAlt.tryGet(), zoomAnchor.y, position.y, true, "ratio-y", "offset-y"}};
    for (const Axis& a : axes) {
        if (a.view == nullptr) continue;
        const double lo = std::min(a.anchor, a.at);
        double r = std::max(a.anchor, a.at) - lo;
        const double minRatio = a.view->area != nullptr ? (a.yAxis ? a.view->area->minRatioY : a.view->area->minRatioX) : 0.0;
        // A rectangle smaller than the area's minimum ratio is widened, and the offset is then
        // pulled back if it no longer fits. From 0.9 to 0.95 with a minimum of 0.2, the ratio is
        // 0.2 and the offset 0.8, since 0.9 + 0.2 exceeds 1.
        if (r < minRatio) r = minRatio;
        if (CError* err = a.view->setAttrReal(CString(a.ratioName), r, true)) return QEL_PASS_NAMED(err, fullName);
        if (CError* err = a.view->setAttrReal(CString(a.offsetName), r + lo > 1.0 ? 1.0 - r : lo, true))
            return QEL_PASS_NAMED(err, fullName);
    }
    return nullptr;
}

// ---- Right button, wheel and other pointer events ------------------------------------------

CError* CControlSurfaceEvents::onMousePressR(CAttributeMap* parameters) {
    const double x = readReal(parameters, "x");
    const double y = readReal(parameters, "y");
    const bool alt = readBool(parameters, "is-alt");
    const bool ctrl = readBool(parameters, "is-ctrl");
    if (CError* err = runCommand(CString("mouse-press-r"), parameters)) return QEL_PASS_NAMED(err, fullName);
    // Panning changes no parameters, so it returns before notifications are held, and
    // onMouseReleaseR has nothing to commit for it.
    if (alt && isZoomingEnabled) {
        if (CError* err = dragInfo.beginDrag(this, nullptr, lastLayerVertical != 0, true, true))
            return QEL_PASS_NAMED(err, fullName);
        isPanActive = true;
        return nullptr;
    }
    holdNotifications();
    if (isFreehandModeAllowed) {
        beginStroke(x, y, ctrl);
    } else {
        // The surface stops intercepting the pointer: the popup takes the events that follow.
        if (CWindowSharedData* shared = windowSharedData.tryGet()) shared->interceptViewName = CString();
        if (CError* err = startUnholdTimer()) return QEL_PASS_NAMED(err, fullName);
        if (CError* err = openPointPopup(x, y)) return QEL_PASS_NAMED(err, fullName);
    }
    subscribeUpdateTimer();
    invalidate();
    return nullptr;
}

CError* CControlSurfaceEvents::onMouseReleaseR(CAttributeMap* parameters) {
    const double x = readReal(parameters, "x");
    const double y = readReal(parameters, "y");
    if (isPanActive) {
        dragInfo.endDrag();
        isPanActive = false;
        return nullptr;
    }
    // The moves are committed before submitChange closes the step, for the same reason as in
    // endLeftGesture.
    if (CError* err = commitPointChanges()) return QEL_PASS_NAMED(err, fullName);
    paramSet.submitChange(CString(kTitleFilterPosition));
    strokeParams.clear();
    isStrokeActive = false;
    invalidate();
    unsubscribeUpdateTimer();
    if (CError* err = startUnholdTimer()) return QEL_PASS_NAMED(err, fullName);
    if (isBandwidthDragActive) {
        isBandwidthDragActive = false;
        bandwidthDrag.endDrag();
        dragInfo.restoreCursor(true);
    }
    // A right click that did not become a stroke, and was not on a selected point, selects all
    // editable points of the current layer. strokeLength is compared with the threshold
    // strokeFreeform uses, so a stroke that drew something leaves the selection alone.
    if (!isSelectedPointAt(x, y) && !isSliderMode && (!isFreehandModeAllowed || strokeLength < freehandRightButtonDelta)) {
        selection.clear();
        for (const auto& p : points) {
            const CControlSurfaceLayerInfo* layer = layerAt(p->layer);
            if (layer != nullptr && layer->isEditable && p->layer == currentLayer) addToSelection(p->ref());
        }
    }
    if (CError* err = runCommand(CString("mouse-release-r"), parameters)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CControlSurfaceEvents::onMouseWheel(CAttributeMap* parameters) {
    const bool shift = readBool(parameters, "is-shift");
    CGlobalSettings* settings = globalSettings.tryGet();
    const double shiftFactor = settings != nullptr ? settings->shiftKeyFactor : CGlobalSettings::shiftKeyFactorOf(0.5);
    const double wheelFactor = settings != nullptr ? settings->wheelFactor : CGlobalSettings::wheelFactorOf(0.5);
    const double step = readInt(parameters, "delta") * (shift ? shiftFactor : 1.0) * wheelFactor;

    // The wheel has two uses. With a single target it moves that point's value; otherwise it
    // changes bandwidth, for the whole selection during a drag and for the hovered point outside
    // one.
    CControlSurfacePointRef target;
    bool oneTarget = false;
    if (isSliderMode && !isSimpleXyParamMode) {
        if (!hoverSlider.isValid() || isPointDragArmed) return nullptr;
        target = hoverSlider;
        oneTarget = true;
    } else if (isSimpleXyParamMode && (isSliderMode || !isSweepActive())) {
        // In the single-target cases the wheel is ignored during a drag, because the drag rebuilds
        // the value from its start position and would overwrite the wheel's change.
        if (isPointDragArmed) return nullptr;
        const int32_t hit = findPointAt(readReal(parameters, "x"), readReal(parameters, "y"), true, true);
        if (hit < 0) return nullptr;
        target = points[static_cast<size_t>(hit)]->ref();
        oneTarget = true;
    }

    if (oneTarget) {
        const CControlSurfaceLayerInfo* layer = layerAt(target.layer);
        CControlSurfacePointInfo* info = nullptr;
        if (layer != nullptr && target.point >= 0 && target.point < layer->pointCount && layer->isEditable &&
            !layer->isInactive && !layer->isPointsHidden) {
            info = getPointInfo(target);
        }
        if (info != nullptr) {
            paramSet.restartChange();
            // x is the value when the point may move along it; otherwise, and in the simple xy
            // mode, the wheel acts on y.
            if (!info->isFixedX && !isSimpleXyParamMode) {
                info->x = clamp01(info->x + step);
            } else {
                info->y = clamp01(info->y + step);
            }
            notePointChanged(target);
            if (CError* err = commitPointChanges()) return QEL_PASS_NAMED(err, fullName);
            invalidatePointAreas();
            paramSet.submitChange(CString());
        }
    } else {
        // During a drag the change joins the step that the release will close. Outside a drag the
        // wheel opens and closes a step of its own.
        if (!isPointDragArmed) paramSet.restartChange();
        // A copy, so the loop is not disturbed by what its body does to the selection.
        const std::vector<CControlSurfacePointRef> targets =
            isPointDragArmed ? selection : std::vector<CControlSurfacePointRef>{hoverPoint};
        bool first = true;
        for (const CControlSurfacePointRef& ref : targets) {
            CControlSurfacePointInfo* info = getPointInfo(ref);
            if (info == nullptr) continue;
            info->bandwidth = clamp01(info->bandwidth + step);
            notePointChanged(ref);
            if (CError* err = commitPointChanges()) return QEL_PASS_NAMED(err, fullName);
            if (first && !isPointDragArmed) {
                clearSelection(true);
                selectBand(ref);
            }
            first = false;
        }
        if (!isPointDragArmed) paramSet.submitChange(CString());
    }
    if (hoverPoint.isValid()) {
        if (CError* err = updateCursorReadouts()) return QEL_PASS_NAMED(err, fullName);
    }
    return nullptr;
}

CError* CControlSurfaceEvents::onMouseXButtonRelease(CAttributeMap* parameters) {
    if (!hoverPoint.isValid()) return nullptr;
    const CControlSurfaceLayerInfo* layer = layerAt(hoverPoint.layer);
    CValueList* list = filterModeList(hoverPoint.layer);
    if (layer == nullptr || layer->filterModeParam == nullptr || list == nullptr) return nullptr;
    CUIParam* param = layer->filterModeParam;
    const int32_t current = roundToInt32(param->getValues(hoverPoint.point, -1).values[0]);
    // The highest filter type: the fixed entries are not types. With 12 items, 3 of them fixed,
    // the types are 0 to 8.
    const int32_t last = list->count() - list->fixedCount - 1;
    const int32_t button = readInt(parameters, "xbutton");
    // Button 1 goes forward and button 2 back, and the value wraps at both ends: with last = 8,
    // stepping on from 8 gives 0 and stepping back from 0 gives 8.
    int32_t type = button == 1 ? current + 1 : button == 2 ? current - 1 : current;
    if (type < 0) {
        type = last;
    } else if (type > last) {
        type = 0;
    }
    paramSet.restartChange();
    paramSet.add(param);
    CUIParamValues v;
    v.values[0] = type;
    if (CError* err = param->setValues(hoverPoint.point, v, -1)) {
        reportError(err);
        CError::destroy(err);
    }
    paramSet.submitChange(CString());
    return nullptr;
}

CError* CControlSurfaceEvents::onPopupResult(CAttributeMap* parameters) {
    if (CError* err = CView::onPopupResult(parameters)) return QEL_PASS_NAMED(err, fullName);
    // With no selection (it was emptied while the popup was open) the result has no band to
    // act on: nothing is added.
    const std::vector<CControlSurfacePointRef> entries = selection;
    for (const CControlSurfacePointRef& ref : entries) {
        if (getPointInfo(ref) == nullptr) continue;
        CValueList* list = filterModeList(ref.layer);
        if (list == nullptr) continue;
        // Turns the list index into a filter type, so the fixed entries become negative. With
        // three of them, index 3 is type 0, index 2 is -1 and index 1 is -2. The entry that
        // removes a point is -2 normally and -1 in the simple xy mode; other negative values do
        // nothing.
        const int32_t v = readInt(parameters, "index") - list->fixedCount;
        if ((v == -2 && !isSimpleXyParamMode) || (v == -1 && isSimpleXyParamMode)) {
            if (CError* err = removePoint(ref, false, -1)) return QEL_PASS_NAMED(err, fullName);
            // Returning here means a removal is done for one point per result, and the remaining
            // references, whose indices may have shifted, are not used.
            return nullptr;
        }
        const CControlSurfaceLayerInfo* layer = layerAt(ref.layer);
        if (v >= 0 && layer->filterModeParam != nullptr) {
            paramSet.add(layer->filterModeParam);
            CUIParamValues values;
            values.values[0] = v;
            if (CError* err = layer->filterModeParam->setValues(ref.point, values, -1)) {
                reportError(err);
                CError::destroy(err);
            }
            paramSet.submitChange(CString());
        }
    }
    return nullptr;
}

// Drops the hover state only. A drag in progress keeps its flags and goes on while the pointer is
// outside, until a release or onMouseCancel ends it.
CError* CControlSurfaceEvents::onMouseExit() {
    hoverPoints.clear();
    hoverPoint = {};
    needsUpdate = true;
    invalidate();
    hoverSegment = -1;
    isPointerOutside = true;
    if (CError* err = updateCursorReadouts()) return QEL_PASS_NAMED(err, fullName);
    invalidatePointAreas();
    return nullptr;
}

}  // namespace qel
