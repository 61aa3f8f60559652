// CWinDrag ("ui:window-drag"): the frame that is the root view of the editor's windows;
// pressed and dragged, it moves its native window with the pointer when the window allows it.
#pragma once

#include "Sources/Core/CTarget.h"
#include "Sources/UI/Controls/CFrame.h"
#include "Sources/UI/Windows/CDragInfo.h"

namespace qel {

// Carries the window attributes of its window ("is-root-view", "window", "is-modal-window",
// "is-blocked", "is-window-draggable" ...). A drag runs from a press on the view to the next
// release: the window follows the pointer (its renderer's "x" plain-set, then "y" with its
// handler, so the renderer moves the native window once per step) and is brought back inside
// its monitor's work area at the release. The window's root views are intercepting, so the
// window keeps following a pointer that runs ahead of it.
//
// GUI thread only.
class CWinDrag : public CFrame {
public:
    // Creator of "ui:window-drag"; its class table is the plain view table.
    static CObject* create(CClassTable* table);

    // The frame's init, then binds the window link (the root view's "window") and takes the
    // draggable flag from the root view's "is-window-draggable", once.
    CError* init() override;
    // View commands of "mouse-press"; then, when draggable and the window resolves, takes the
    // window's "actual-x" / "actual-y" and begins the drag.
    CError* onMousePress(CAttributeMap* parameters) override;
    // Only while dragging: view commands of "mouse-move", then the window follows the pointer.
    CError* onMouseMove(CAttributeMap* parameters) override;
    // View commands of "mouse-release"; ends the drag and runs "constrain-window" on the window.
    CError* onMouseRelease(CAttributeMap* parameters) override;

    // ---- The record, after the view's ----------------------------------------------------------
    CDragInfo drag;
    bool draggable = false;
    bool dragging = false;
    double startX = 0.0;  // the window's screen position at the press
    double startY = 0.0;
    CTarget<CObject*> window;  // the root view's "window": the window renderer
};

}  // namespace qel
