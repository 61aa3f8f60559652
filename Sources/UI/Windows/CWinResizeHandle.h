// CWinResizeHandle ("ui:win-resize-handle"): the grip in the main window's corner; dragged,
// it asks the window resizer for the window's size at the press plus the pointer's travel.
#pragma once

#include "Sources/Core/CTarget.h"
#include "Sources/UI/Controls/CPicture.h"
#include "Sources/UI/States/CUIParamUpdateHandler.h"
#include "Sources/UI/Windows/CDragInfo.h"

namespace qel {

class CWindowResizer;

// Draws its image like any picture. Only the left button drags ("mouse-press", "mouse-move",
// "mouse-release"); the handlers do not run the view commands of those events. The handle is
// intercepting, so the window keeps it as the captured view while the button is held and the
// moves arrive also outside it. The resizer applies the requests on its own timer, clamped.
//
// GUI thread only.
class CWinResizeHandle : public CPicture, public CUIParamUpdateHandler {
public:
    // Creator of "ui:win-resize-handle"; its class table is the plain view table.
    static CObject* create(CClassTable* table);

    // The picture's init, then binds the resizer link (attribute "window-resizer", not required).
    CError* init() override;
    // Begins a resize: notes the root view's laid-out size and begins the drag.
    CError* onMousePress(CAttributeMap* parameters) override;
    // While resizing: requests the start size plus the drag's offsets from the resizer, which
    // keeps the window inside the work area.
    CError* onMouseMove(CAttributeMap* parameters) override;
    // Ends the resize (the drag record stays registered until the next press).
    CError* onMouseRelease(CAttributeMap* parameters) override;

    // The handle owns no UI parameter.
    void performRegisterUIParam(CUIParamSource*) override {}
    CError* performHandleUIParam(CUIParamSource*, int32_t, int32_t) override { return nullptr; }

    // ---- The record, after the picture's --------------------------------------------------------
    CDragInfo drag;
    bool resizing = false;
    double startWidth = 0.0;  // the root view's laid-out size at the press, device pixels
    double startHeight = 0.0;
    CTarget<CWindowResizer*> resizer;
};

}  // namespace qel
