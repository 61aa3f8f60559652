// CDragInfo: drag steps, limits and locks, and the pointer moves of a drag.
#include "Sources/UI/Windows/CDragInfo.h"

#include <algorithm>
#include <cmath>

#include "Sources/UI/States/CGlobalSettings.h"
#include "Sources/UI/Views/CView.h"

namespace qel {

namespace {
constexpr double kEpsilon = 2.220446049250313e-16;  // 2^-52
}  // namespace

// endDrag comes first because it still reads the settings link (tablet mode) and the view; a drag
// that is active here therefore needs its view alive.
CDragInfo::~CDragInfo() {
    endDrag();
    settings.unbind();
}

// Null without a view, so callers test the result and fall back to the values the drag already
// holds.
CHIDInfo* CDragInfo::hid() { return view != nullptr ? view->getMouseState() : nullptr; }

bool CDragInfo::isTabletMode() {
    CGlobalSettings* s = settings.tryGet();
    return s != nullptr && s->tabletMode;
}

// Clears all limits, locks and sums, so setRange, setRangeFromRects and the locks have to be set
// after this call. The pointer is not hidden yet; that happens in update.
CError* CDragInfo::beginDrag(CView* dragView, CDragInfo* linked, bool vertical, bool hide, bool restore) {
    linkedDrag = linked;
    hasMinX = hasMinY = hasMaxX = hasMaxY = false;
    stepX = stepY = offsetX = offsetY = totalX = totalY = 0.0;
    view = dragView;
    isLimitMode = lockX = lockY = false;
    hidePointer = hide;
    restorePointer = restore;
    isVertical = vertical;
    if (view != nullptr) settings.init(view, CString("ui.global-settings"), CString(), nullptr, CString());
    CHIDInfo* state = hid();
    // A linked drag must have begun before this one, since its origin is copied here. With neither
    // a link nor a HID state the former origin stays.
    if (linkedDrag != nullptr) {
        originX = linkedDrag->originX;
        originY = linkedDrag->originY;
    } else if (state != nullptr) {
        originX = state->prevX;
        originY = state->prevY;
    }
    if (state != nullptr) state->addUpdateHandler(this);
    lastX = originX;
    lastY = originY;
    isWarpPending = isWarpIgnored = false;
    isActive = true;
    return nullptr;
}

void CDragInfo::update(bool fine) {
    if (!isActive) return;
    // The copied steps already carry the master's fine factor, limits and locks, so `fine` has no
    // effect here; this drag's own limits and locks still apply below.
    if (linkedDrag != nullptr) {
        lastX = linkedDrag->lastX;
        lastY = linkedDrag->lastY;
        stepX = linkedDrag->stepX;
        stepY = linkedDrag->stepY;
    } else {
        double factor = 1.0;
        if (fine) {
            if (CGlobalSettings* s = settings.tryGet()) factor = s->shiftKeyFactor;
        }
        CHIDInfo* state = hid();
        const double px = state != nullptr ? state->prevX : lastX;
        const double py = state != nullptr ? state->prevY : lastY;
        // The warp itself stored its target in prevX/prevY, so an equal position means that no new
        // one has arrived yet and the question stays open.
        if (isWarpPending && (px != warpToX || py != warpToY)) {
            isWarpPending = false;
            // An absolute pointing device (a tablet's pen) does not follow the program's warp:
            // its next position lies nearer where the pointer was than where it was put. The
            // movement then counts from where the pointer was, and this drag warps no more.
            if (std::hypot(px - warpFromX, py - warpFromY) < std::hypot(px - warpToX, py - warpToY)) {
                // Example: a warp from x 100 to x 900 is followed by position 103. That is 3 from
                // the old place and 797 from the new one, so the step becomes 3 and not -797.
                lastX = warpFromX;
                lastY = warpFromY;
                isWarpIgnored = true;
            }
        }
        stepX = (px - lastX) * factor;
        stepY = (py - lastY) * factor;
        // The raw position is kept, not the scaled one, so switching fine mode during a drag
        // causes no jump.
        lastX = px;
        lastY = py;
    }
    totalX += stepX;
    totalY += stepY;
    // The test uses the unlimited total, the trim the limited offset. With maxX 10, offset and
    // total 8 and a step of 5, the total becomes 13 and the step is cut to 2. While the total
    // stays above 10, further steps are 0.
    if (isLimitMode) {
        if (hasMaxX && totalX > maxX) stepX = std::max(0.0, maxX - offsetX);
        if (hasMinX && totalX < minX) stepX = std::min(0.0, minX - offsetX);
        if (hasMaxY && totalY > maxY) stepY = std::max(0.0, maxY - offsetY);
        if (hasMinY && totalY < minY) stepY = std::min(0.0, minY - offsetY);
    }
    double nx = offsetX + stepX;
    double ny = offsetY + stepY;
    if (lockX) {
        stepX = 0.0;
        nx = lockValueX;
    }
    if (lockY) {
        stepY = 0.0;
        ny = lockValueY;
    }
    // Clamping mode limits only the offset: stepX and stepY keep the full movement, and a reversal
    // moves the offset at once. A lock value is clamped here too.
    if (!isLimitMode) {
        if (hasMinX) nx = std::max(minX, nx);
        if (hasMaxX) nx = std::min(maxX, nx);
        if (hasMinY) ny = std::max(minY, ny);
        if (hasMaxY) ny = std::min(maxY, ny);
    }
    offsetX = nx;
    offsetY = ny;
    if (hidePointer && view != nullptr && !isTabletMode()) view->showCursor(false);
}

void CDragInfo::endDrag() {
    if (!isActive) return;
    // Leaving the list first keeps the pointer move below from calling back into this drag.
    if (CHIDInfo* state = hid()) state->removeUpdateHandler(this);
    linkedDrag = nullptr;
    stepX = stepY = offsetX = offsetY = 0.0;
    if (view != nullptr && (restorePointer || hidePointer) && !isTabletMode()) {
        if (restorePointer) view->setCursorPos(CViewPoint{originX, originY}, true);
        if (hidePointer) view->showCursor(true);
    }
    isActive = false;
}

void CDragInfo::setRange(double min, double max) {
    isLimitMode = true;
    hasMinX = hasMinY = hasMaxX = hasMaxY = false;
    if (isVertical) {
        hasMinY = hasMaxY = true;
        minY = min;
        maxY = max;
    } else {
        hasMinX = hasMaxX = true;
        minX = min;
        maxX = max;
    }
}

// Example: a vertical offset of -12 sets minY to -12 and leaves the other direction free.
void CDragInfo::limitToCurrent() {
    const double v = isVertical ? offsetY : offsetX;
    isLimitMode = false;
    hasMinX = hasMinY = hasMaxX = hasMaxY = false;
    if (v > 0.0) {
        (isVertical ? hasMaxY : hasMaxX) = true;
        (isVertical ? maxY : maxX) = v;
    } else {
        (isVertical ? hasMinY : hasMinX) = true;
        (isVertical ? minY : minX) = v;
    }
}

// Example: bounds from 0 to 100 and a dragged rectangle at x 20, 10 wide, give minX -30 and maxX
// 80. At either limit the edges just meet.
void CDragInfo::setRangeFromRects(const CDragRect& bounds, const CDragRect& dragged) {
    isLimitMode = false;
    hasMinX = hasMinY = hasMaxX = hasMaxY = true;
    minX = bounds.x - dragged.x - dragged.width;
    minY = bounds.y - dragged.y - dragged.height;
    maxX = bounds.x + bounds.width - dragged.x;
    maxY = bounds.y + bounds.height - dragged.y;
}

void CDragInfo::centerCursor(const CDragRect& rect) {
    if (view == nullptr || isTabletMode()) return;
    view->setCursorPosWithOriginUpdate(CViewPoint{rect.x + rect.width * 0.5, rect.y + rect.height * 0.5}, true);
    // The rectangle is relative to the view but the origin is in screen pixels, so the origin is
    // read back after the move.
    if (CHIDInfo* state = hid()) {
        originX = state->x;
        originY = state->y;
    }
}

void CDragInfo::restoreCursor(bool toOrigin) {
    if (!isActive || view == nullptr || isTabletMode() || isWarpIgnored) return;
    if (toOrigin) {
        // noteWarp must run before the move, which overwrites the prevX/prevY it records as the
        // real position.
        noteWarp(originX, originY);
        view->setCursorPos(CViewPoint{originX, originY}, true);
        return;
    }
    CObject* window = view->findWindowObject();
    if (window == nullptr) return;
    // A failure is only reported; the wrap goes on with the window attributes as they are.
    if (CError* err = window->runEvent(CString("update-window-origin"))) {
        reportError(err);
        CError::destroy(err);
    }
    const CLayoutRect& clip = view->area->clipRect;
    const double left = clip.x + window->getAttrDouble("actual-x");
    const double top = clip.y + window->getAttrDouble("actual-y");
    const double right = left + clip.width;
    const double bottom = top + clip.height;
    double px = lastX;
    double py = lastY;
    // Past one edge the pointer goes to the opposite one: with left 200 and right 500, lastX 195
    // becomes 500. The comparisons are strict, so a pointer exactly on an edge is not sent back.
    if (left > px) {
        px = right;
    } else if (px > right) {
        px = left;
    }
    if (top > py) {
        py = bottom;
    } else if (py > bottom) {
        py = top;
    }
    if (std::fabs(px - lastX) > kEpsilon || std::fabs(py - lastY) > kEpsilon) {
        noteWarp(px, py);
        view->setCursorPos(CViewPoint{px, py}, true);
        // Set after the move, because handleHIDInfoUpdate has put the origin here during it;
        // otherwise the next step would count from the origin.
        lastX = px;
        lastY = py;
    }
}

void CDragInfo::noteWarp(double toX, double toY) {
    const CHIDInfo* state = hid();
    warpFromX = state != nullptr ? state->prevX : lastX;
    warpFromY = state != nullptr ? state->prevY : lastY;
    warpToX = toX;
    warpToY = toY;
    isWarpPending = true;
}

double CDragInfo::getDistance() {
    if (view == nullptr) return 0.0;
    CHIDInfo* state = hid();
    if (state == nullptr) return 0.0;
    return std::sqrt((originX - state->prevX) * (originX - state->prevX) +
                     (originY - state->prevY) * (originY - state->prevY));
}

void CDragInfo::handleHIDInfoUpdate() {
    lastX = originX;
    lastY = originY;
}

}  // namespace qel
