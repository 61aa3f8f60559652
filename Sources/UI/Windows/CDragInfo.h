// CDragInfo: the state of one mouse drag, embedded by value in every object that drags:
// offsets since the start with limits, axis locks, a fine mode, a master drag to follow, and
// care for the system pointer (hide, return to the origin, wrap, centre).
#pragma once

#include "Sources/Core/CTarget.h"
#include "Sources/UI/Windows/CHIDInfo.h"

namespace qel {

class CError;
class CGlobalSettings;
class CView;

// A rectangle {x, y, width, height} of reals.
struct CDragRect {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
};

// Moves are measured against the HID state's prevX/prevY (the position of the last pointer
// event, render pass or program move) of the dragging view's window data. While active the
// drag is registered with that HID state, so that a pointer move made by the program resets
// the drag's last position to its origin first (handleHIDInfoUpdate) and the jump never counts
// as movement.
//
//   inactive --beginDrag--> active --update per move--> ... --endDrag--> inactive
//
// GUI thread only. update allocates nothing; only beginDrag may grow the handler list.
class CDragInfo : public CHIDInfoUpdateHandler {
public:
    CDragInfo() = default;
    // Ends an active drag as endDrag does, then releases the settings link.
    ~CDragInfo() override;
    CDragInfo(const CDragInfo&) = delete;
    CDragInfo& operator=(const CDragInfo&) = delete;

    // Starts (or restarts) a drag of the view; the origin is the linked drag's, else the
    // pointer. Always returns null (owners pass a record on with their location).
    CError* beginDrag(CView* dragView, CDragInfo* linked, bool vertical, bool hide, bool restore);
    // One move; nothing while inactive. With a linked drag its last position and steps are
    // copied (the master is updated first), else the pointer's movement, times the global
    // settings' shift-key factor when fine. Then limits and locks (see the fields).
    void update(bool fine);
    // Leaves the handler list, clears the steps and offsets (totals stay), returns the
    // pointer to the origin and shows it as begun (not in tablet mode).
    void endDrag();
    // Limit mode on the main axis: steps are trimmed so the offset stops at min / max.
    void setRange(double min, double max);
    // The current main-axis offset becomes a limit in the direction it moved (0: a minimum).
    void limitToCurrent();
    // Limits that keep the dragged rectangle touching the bounds rectangle (clamping mode).
    void setRangeFromRects(const CDragRect& bounds, const CDragRect& dragged);
    // Puts the pointer at the centre of a view-relative rectangle; the origin follows.
    void centerCursor(const CDragRect& rect);
    // During a drag: back to the origin (true), or wrapped around the view's visible
    // rectangle when it has left it (false).
    void restoreCursor(bool toOrigin);
    // Distance of the pointer from the origin; 0 without a view.
    double getDistance();

    // The program moved the pointer: the next update measures from the origin.
    void handleHIDInfoUpdate() override;

    // ---- The record, in declaration order ----------------------------------------------------
    bool hasMinX = false;
    bool hasMinY = false;
    bool hasMaxX = false;
    bool hasMaxY = false;
    double minX = 0.0;  // offset units (limit mode: of totalX/totalY)
    double minY = 0.0;
    double maxX = 0.0;
    double maxY = 0.0;
    CTarget<CGlobalSettings*> settings;
    bool isLimitMode = false;
    bool lockX = false;  // written by the owner during a drag
    bool lockY = false;
    bool hidePointer = false;
    bool restorePointer = false;
    bool isActive = false;
    bool isVertical = false;
    double lastX = 0.0;
    double lastY = 0.0;
    double stepX = 0.0;  // after fine factor, limits and locks
    double stepY = 0.0;
    CDragInfo* linkedDrag = nullptr;  // not owned
    double originX = 0.0;
    double originY = 0.0;
    CView* view = nullptr;  // not owned
    double offsetX = 0.0;   // limited
    double offsetY = 0.0;
    double totalX = 0.0;    // unlimited
    double totalY = 0.0;
    double lockValueX = 0.0;
    double lockValueY = 0.0;

    // A warp of the pointer by the program that the next position has not yet confirmed: the
    // real position before it and the position it was put at. A device that ignored it (an
    // absolute one) leaves the drag measuring real positions, unwarped, to its end.
    bool isWarpPending = false;
    bool isWarpIgnored = false;
    double warpFromX = 0.0;
    double warpFromY = 0.0;
    double warpToX = 0.0;
    double warpToY = 0.0;

private:
    CHIDInfo* hid();
    bool isTabletMode();
    // Records a warp about to be made to (toX, toY).
    void noteWarp(double toX, double toY);
};

}  // namespace qel
