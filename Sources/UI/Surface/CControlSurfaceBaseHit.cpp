// CControlSurfaceBase: hit tests on the drawn records and the hover state.
#include <algorithm>
#include <cmath>

#include "Sources/UI/Surface/CControlSurfaceBase.h"
#include "Sources/UI/Views/CViewArea.h"

namespace qel {

using surfaceutil::clamp01;
using surfaceutil::kEpsilon;
using surfaceutil::logError;

namespace {

// Answers what lies under a pointer position by scanning the drawn point and segment records, and
// gives -1 or an empty ref when nothing does. updateHover joins the tests: a point is looked for
// first, a segment just when no point was hit, and a slider track independently of both. Indices
// returned by the finders are positions in points and segments, whereas hover state keeps layer
// and point refs. getDragAnchorPosition works from the point model instead, so it can place the
// anchor from current values even if the drawn records lag behind.
bool inBox(const CControlSurfacePoint& p, double x, double y) {
    return x >= p.boxX && y >= p.boxY && x < p.boxX + p.boxW && y < p.boxY + p.boxH;
}

}  // namespace

bool CControlSurfaceBase::isLayerEligible(int32_t layerIndex) const {
    const CControlSurfaceLayerInfo* layer = layerAt(layerIndex);
    return layer != nullptr && layer->isEditable && !layer->isInactive && !layer->isPointsHidden;
}

// With nearestXOnly the boxes are ignored and the horizontal distance alone decides, so a hit
// needs no closeness. Otherwise the box decides the hit and the distance to the centre just ranks
// overlapping points.
int32_t CControlSurfaceBase::findPointAt(double x, double y, bool editableOnly, bool nearestXOnly) const {
    double best = 1e10;
    int32_t result = -1;
    // Backwards with a strict comparison: a tie goes to the record drawn last (on top).
    for (int32_t i = static_cast<int32_t>(points.size()) - 1; i >= 0; --i) {
        const CControlSurfacePoint& p = *points[static_cast<size_t>(i)];
        if (editableOnly && !isLayerEligible(p.layer)) continue;
        double d = 0.0;
        if (nearestXOnly) {
            d = std::fabs(p.x - x);
        } else {
            if (!inBox(p, x, y)) continue;
            d = std::hypot(x - p.x, y - p.y);
        }
        if (d < best) {
            best = d;
            result = i;
        }
    }
    return result;
}

int32_t CControlSurfaceBase::findSegmentAt(double x, double y, bool editableOnly) const {
    const double ox = area != nullptr ? area->totalRect.x : 0.0;
    const double oy = area != nullptr ? area->totalRect.y : 0.0;
    // Segment coordinates include the area's origin while x and y are relative to it, so the
    // pointer is shifted before comparing.
    const double px = x + ox;
    const double py = y + oy;
    // A segment is hit only closer than 6 units. The forward scan with a strict comparison gives a
    // tie to the lower index.
    double best = 6.0;
    int32_t result = -1;
    for (int32_t i = 0; i < static_cast<int32_t>(segments.size()); ++i) {
        const CControlSurfaceSegment& s = *segments[static_cast<size_t>(i)];
        if (editableOnly && !isLayerEligible(s.layerA)) continue;
        const double ax = s.coords[0], ay = s.coords[1], bx = s.coords[2], by = s.coords[3];
        double d = 1e10;
        // Near its ends a segment gives way to the points there.
        if (!(std::hypot(px - ax, py - ay) < 12.0 || std::hypot(px - bx, py - by) < 12.0)) {
            // t stays undivided and is compared with the squared length. For a segment (0,0) to
            // (100,0) and pointer (50,4), t is 5000 and l2 10000, so the foot is (50,0) and the
            // distance 4: a hit.
            const double t = (px - ax) * (bx - ax) + (py - ay) * (by - ay);
            const double l2 = (bx - ax) * (bx - ax) + (by - ay) * (by - ay);
            if (t <= 0.0) {
                d = std::hypot(px - ax, py - ay);
            } else if (t >= l2) {
                d = std::hypot(px - bx, py - by);
            } else if (std::fabs(l2) > kEpsilon) {
                d = std::hypot(px - (ax + (bx - ax) * t / l2), py - (ay + (by - ay) * t / l2));
            }
        }
        if (d < best) {
            best = d;
            result = i;
        }
    }
    return result;
}

bool CControlSurfaceBase::isSelectedPointAt(double x, double y) const {
    for (const auto& p : points) {
        if (inBox(*p, x, y) && std::find(selection.begin(), selection.end(), p->ref()) != selection.end()) return true;
    }
    return false;
}

bool CControlSurfaceBase::isInSelectionArea(double x, double y) const {
    CLayoutRect r = selectionArea;
    // A real area gains a 7 unit margin: x 20 with width 10 then covers 13 up to 37. A degenerate
    // one is not grown, so an empty area contains nothing.
    if (r.width >= 1e-5 && r.height >= 1e-5) {
        r.x -= 7.0;
        r.y -= 7.0;
        r.width += 14.0;
        r.height += 14.0;
    }
    return x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height;
}

void CControlSurfaceBase::updateHover(double x, double y) {
    hoverSegment = -1;
    const int32_t found = findPointAt(x, y, true, false);
    hoverPoints.clear();
    if (found >= 0) {
        hoverPoint = points[static_cast<size_t>(found)]->ref();
        hoverPoints.push_back(hoverPoint);
    } else {
        hoverPoint = {};
    }
    needsUpdate = true;
    invalidate();
    if (hoverPoints.empty()) hoverSegment = findSegmentAt(x, y, true);
    hoverSlider = {};
    for (int32_t i = 0; i < sliderCount; ++i) {
        const CLayoutRect& r = sliderTrackRect[i];
        if (x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height) {
            hoverSlider = sliderPoint[i];
            break;
        }
    }
}

// q is read as well as written: it changes only if the foot of the perpendicular lies between the
// ends, so the caller sets it beforehand. The result is relative to the area, and pointer (25,3)
// on (0,0) to (100,0) gives q (25,0) and 0.25.
double CControlSurfaceBase::getSegmentFraction(double x, double y, const CControlSurfaceSegment& segment,
                                               CViewPoint& q) const {
    const double ox = area != nullptr ? area->totalRect.x : 0.0;
    const double oy = area != nullptr ? area->totalRect.y : 0.0;
    const double ax = segment.coords[0] - ox, ay = segment.coords[1] - oy;
    const double bx = segment.coords[2] - ox, by = segment.coords[3] - oy;
    const double t = (x - ax) * (bx - ax) + (y - ay) * (by - ay);
    const double l2 = (bx - ax) * (bx - ax) + (by - ay) * (by - ay);
    if (t > 0.0 && t < l2 && l2 > kEpsilon) {
        q.x = ax + (bx - ax) * t / l2;
        q.y = ay + (by - ay) * t / l2;
    }
    const double length = std::hypot(bx - ax, by - ay);
    if (length < 0.001) return 0.0;
    return std::hypot(q.x - ax, q.y - ay) / length;
}

// A dragged segment takes precedence over dragPoint. If neither resolves, the result is false and
// position is the plot's lower left corner.
bool CControlSurfaceBase::getDragAnchorPosition(CViewPoint& position) {
    double xn = 0.0;
    double yn = 0.0;
    bool found = false;
    if (dragSegment >= 0 && pressedSegmentEnds.size() == 2) {
        const CControlSurfacePointInfo* a = getPointInfo(pressedSegmentEnds[0]);
        const CControlSurfacePointInfo* b = getPointInfo(pressedSegmentEnds[1]);
        if (a != nullptr && b != nullptr) {
            double f = dragSegmentFraction;
            if (dragSegment < static_cast<int32_t>(segments.size())) {
                const CControlSurfaceSegment& s = *segments[static_cast<size_t>(dragSegment)];
                // The ends were renumbered by a sort: the fraction runs the other way.
                if (!(CControlSurfacePointRef{s.layerA, s.pointA} == pressedSegmentEnds[0]) &&
                    !(CControlSurfacePointRef{s.layerB, s.pointB} == pressedSegmentEnds[1])) {
                    f = 1.0 - f;
                }
            }
            xn = a->x + (b->x - a->x) * f;
            yn = a->y + (b->y - a->y) * f;
            found = true;
        }
    }
    if (!found) {
        if (const CControlSurfacePointInfo* p = getPointInfo(dragPoint)) {
            xn = p->x;
            yn = p->y;
            found = true;
        }
    }
    // Model y grows upwards and screen y downwards, hence the flip. Clamping keeps the anchor
    // inside the plot.
    position.x = clamp01(xn) * plotRect.width + plotRect.x;
    position.y = (1.0 - clamp01(yn)) * plotRect.height + plotRect.y;
    return found;
}

int32_t CControlSurfaceBase::findLayerByName(const CString& name) const {
    for (size_t i = 0; i < layers.size(); ++i) {
        if (layers[i]->name == name) return static_cast<int32_t>(i);
    }
    return -1;
}

}  // namespace qel
