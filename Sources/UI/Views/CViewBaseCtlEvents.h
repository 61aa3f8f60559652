// CViewBaseCtlEvents: how a view takes part in input: the four input flags and the default
// handling of the pointer, key and focus events.
//
// Paint in z-order, deliver input in reverse: the top-most view under the pointer that accepts
// an event receives it; a click-through view hands button events to its nearest ancestor
// that is not click-through.
#pragma once

#include "Sources/UI/Views/CViewBaseState.h"

namespace qel {

class CViewBaseCtlEvents : public CViewBaseState {
public:
    // Builder: the placement entries, the three state events, then "is-click-through" and the
    // seventeen input events.
    static void buildClassTable(CClassTable* table);

    // State init first, then the four flags from the view's own attributes.
    CError* init() override;

    virtual CError* attrIsClickThrough(CAttributeValue* value);
    virtual CError* onBlur();
    virtual CError* onFocus(CAttributeMap* parameters);
    virtual CError* onKeyPress(CAttributeMap* parameters);
    virtual CError* onKeyRelease(CAttributeMap* parameters);
    virtual CError* onMouseCancel();
    virtual CError* onMouseCancelR();
    virtual CError* onMouseEnter();
    virtual CError* onMouseExit();
    virtual CError* onMouseTopExit();
    virtual CError* onMouseMove(CAttributeMap* parameters);
    virtual CError* onMousePress(CAttributeMap* parameters);
    virtual CError* onMousePressR(CAttributeMap* parameters);
    virtual CError* onMouseRelease(CAttributeMap* parameters);
    virtual CError* onMouseReleaseR(CAttributeMap* parameters);
    virtual CError* onMouseWheel(CAttributeMap* parameters);
    virtual CError* onMouseXButtonPress(CAttributeMap* parameters);
    virtual CError* onMouseXButtonRelease(CAttributeMap* parameters);

    // Gives up the key focus through the window object's "focus-lost"; nothing without one.
    CError* sendFocusLost();
    // The object the root view's "window" attribute names, found from this view, or null.
    CObject* findWindowObject();

    bool isClickThrough = true;
    bool isFocusable = false;
    bool isIntercepting = false;
    bool isInterceptingAllowChilds = false;
};

}  // namespace qel
