// CHIDInfo: the pointer and keyboard state of one editor, and the interface through which
// drags learn that the program moved the pointer itself.
#pragma once

#include <vector>

namespace qel {

class CAttributeMap;

// Told after the program has moved the system pointer itself (CView::setCursorPos), with the
// new position already stored in the CHIDInfo. The drag state (CDragInfo) implements it.
class CHIDInfoUpdateHandler {
public:
    virtual ~CHIDInfoUpdateHandler() = default;
    virtual void handleHIDInfoUpdate() = 0;
};

// Embedded in the window shared data: one per editor, written by every window of it.
// Positions are screen pixels. prevX/prevY are the position drags measure against: every
// pointer event, every render pass and every program move set them to x/y.
//
// GUI thread only; no lock.
struct CHIDInfo {
    double x = 0.0;
    double y = 0.0;
    double prevX = 0.0;
    double prevY = 0.0;
    bool isAlt = false;
    bool isCtrl = false;
    bool isPointerShown = true;  // kept by CView::showCursor
    bool isButtonL = false;
    bool isButtonR = false;
    bool isShift = false;
    // Registered drags, not owned; each entry is removed by its owner before it goes.
    std::vector<CHIDInfoUpdateHandler*> updateHandlers;

    // From a pointer event's parameters: "x", "y" (reals), "is-button-l", "is-button-r",
    // "is-alt", "is-ctrl", "is-shift" (a missing or unconvertible value reads 0 / false, so an
    // extra-button event clears the flags it does not carry); then prevX/prevY := x/y.
    void updateFromEvent(CAttributeMap* parameters);
    // From a key event's parameters: "is-alt", "is-ctrl", "is-shift".
    void updateModifiersFromEvent(CAttributeMap* parameters);
    // With readPosition, x/y := the system pointer position; then the modifier and button
    // flags from the keys' current state; with both flags, prevX/prevY := x/y.
    void update(bool readPosition, bool alsoPrevious);

    // Registration of a drag: added once (a second add changes nothing); removal keeps the
    // order of the others.
    void addUpdateHandler(CHIDInfoUpdateHandler* handler);
    void removeUpdateHandler(CHIDInfoUpdateHandler* handler);
    // The program moved the pointer: x, y, prevX, prevY := the point, then every registered
    // handler in list order (a handler may leave the list meanwhile).
    void pointerMovedByProgram(double px, double py);
};

}  // namespace qel
