// CKnob ("ui:knob"): the rotary control. It shows one normalised value as a frame of its image
// set's film strip and drives its child UI parameter controller with drags, ring angles, wheel
// steps and double-click resets; linked knobs follow its gestures, a scale-label view shows
// round it while the pointer rests on it, and an Alt press edits every active group at once
// through a multi-change pop-up.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Sources/Core/CString.h"
#include "Sources/Core/CStringArray.h"
#include "Sources/Core/CTarget.h"
#include "Sources/UI/States/CUIParamUpdateHandler.h"
#include "Sources/UI/Views/CView.h"

namespace qel {

class CGlobalSettings;
class CKnobLabels;
class CUIParam;
class CUIParamController;

// Geometry of the value arc. The arc runs clockwise on screen from zoneStart through the
// rightmost point (position 0 = 1) to zoneEnd; positions on the circle count from the left
// (0), up (0.25), right (0.5), down (0.75).
struct CKnobZone {
    double start = 0.0;
    double end = 0.0;
};

// Children the knob expects (the description's "knob-base"): "ui-param" (CUIParam),
// "ui-param-controller" (CUIParamController, required), "knob-labels" (CKnobLabels) and,
// on linked knobs, the pop-up named by "knob-multichange" with its value list named by
// "active-audio-groups".
//
// Event parameters read: "x", "y" (view pixels), "button" ('L' or 'R'), "is-button-l",
// "is-button-r", "is-shift", "is-ctrl", "is-alt", "is-double-click", "delta", and from level
// meters "is-from-level-meter" and "is-from-level-meter-and-inverse". The mouse handlers never
// run the view commands bound to the knob's own mouse events.
//
// Threads: GUI thread only; nothing is locked. Linked knobs are called directly.
class CKnob : public CView, public CUIParamUpdateHandler {
public:
    CKnob();
    ~CKnob() override;

    static CObject* create(CClassTable* table);
    // The view's table plus the attribute "element".
    static void buildClassTable(CClassTable* table);

    // ---- Pure geometry ----------------------------------------------------------------------
    // The value (0..1) of a pointer at (dx, dy) from the face centre, y growing downwards.
    // Pointers in the dead zone between the arc's ends snap to the nearer end.
    static double anglePosition(double dx, double dy, const CKnobZone& zone);
    // The film-strip image of a value: first + (last - first) x clamp(value, 0, 1), rounded
    // half away from zero.
    static int32_t frameOf(double value, int32_t first, int32_t last);

    // ---- Object and view operations --------------------------------------------------------
    CError* init() override;
    CError* initChilds() override;
    CError* onMouseEnter() override;
    CError* onMouseExit() override;
    CError* onMouseMove(CAttributeMap* parameters) override;
    CError* onMousePress(CAttributeMap* parameters) override;
    CError* onMousePressR(CAttributeMap* parameters) override;
    CError* onMouseRelease(CAttributeMap* parameters) override;
    CError* onMouseReleaseR(CAttributeMap* parameters) override;
    CError* onMouseWheel(CAttributeMap* parameters) override;
    void paint() override;
    CError* handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip) override;
    virtual CError* attrElement(CAttributeValue* value);

    // ---- UI parameter handler ----------------------------------------------------------------
    // Keeps the child named "ui-param"; other UI params are ignored.
    void performRegisterUIParam(CUIParamSource* param) override;
    void onUIParamActivated(CUIParamSource* param) override;
    void onUIParamDeactivated(CUIParamSource* param) override;
    // Re-reads the value of `element` (normalised, own group) when it lies in the changed run;
    // redraws only when it moved by more than the double epsilon.
    CError* performHandleUIParam(CUIParamSource* param, int32_t first, int32_t count) override;

    // ---- Linking -------------------------------------------------------------------------------
    // Builds linkedKnobs from "linked-knob" once (each name + ".knob-base", seen from the
    // parent; never the knob itself); retried while it yields nothing.
    void updateLinkedKnobs();
    // Starts (begin or reset on each linked knob) or ends the linked knobs' edits.
    void setLinkActive(bool active, double x, double y, bool isDoubleClick);
    // Ends this knob's edit as a linked knob, and its own linked knobs' edits.
    void finishLinkedEdit();

    // ---- Multi-change pop-up ---------------------------------------------------------------
    CError* showMultiChangePopup(bool show);
    // Rebuilds the pop-up's lines and places it over the knob while it is shown.
    CError* updateMultiChangePopup();
    // One group name and value text per usable entry of the "active-audio-groups" list.
    CError* collectMultiChangeItems(CStringArray& names, CStringArray& values);
    // The pop-up's left offset: centred over the knob, kept inside the root view (the right
    // edge wins when the pop-up is wider than the root).
    static double multiChangeLeft(double knobX, double knobWidth, double popupWidth, double rootWidth);
    // Places the pop-ups of this knob and of its linked knobs that show theirs, each as
    // multiChangeLeft puts it, then moved apart where they would overlap, so that every one
    // can be read: a pop-up makes room to the left of the one of the knob to its right.
    void placeMultiChangePopups();
    // A pop-up's span along x in its root view: its knob's left edge, its left edge, its width.
    struct MultiChangeSpan {
        CKnob* knob;
        double knobX;
        double left;
        double width;
    };
    // Moves the spans apart (at least `gap` between two), in the order of their knobs; a span
    // that does not overlap its neighbours keeps its place.
    static void separateMultiChangeSpans(std::vector<MultiChangeSpan>& spans, double gap);

    // The value of a pointer at (x, y) in view pixels with this knob's centre and zones.
    double positionAt(double x, double y) const;
    // The registered UI param, or null.
    CUIParam* param() const;

    // ---- The record, in declaration order -----------------------------------------------------
    double centerX = 0.0;
    double centerY = 0.0;
    int32_t dragMode = 0;  // 0 none, 1 relative drag, 2 absolute angle
    // The colour swatch: any object whose children carry "index" and "color".
    CTarget<CObject*> colorSwatch;
    int32_t colorIndex = 0;
    double value = 0.0;
    int32_t imageOriginX = 0;
    int32_t imageOriginY = 0;
    double centerXPx = 0.0;
    double centerYPx = 0.0;
    double innerRadiusPx = 0.0;
    double outerRadiusPx = 0.0;
    int32_t frameFirst = 0;
    int32_t frameLast = -1;
    int32_t element = 0;
    CTarget<CGlobalSettings*> globalSettings;
    double innerRadius = 0.0;
    bool isLinkInversed = false;
    bool isMultiChangeShown = false;
    bool isLinkInverted = false;
    bool isLinkActive = false;
    CTarget<CKnobLabels*> knobLabels;
    CTarget<CView*> knobMultiChange;
    std::vector<std::unique_ptr<CTarget<CKnob*>>> linkedKnobs;
    double outerRadius = 0.0;
    CUIParamSource* uiParam = nullptr;  // not owned (a child)
    CUIParamController* controller = nullptr;  // not owned (a child)
    CKnobZone zone;

private:
    CError* press(CAttributeMap* parameters, bool rightButton);
    // A press on the face or ring with the controller present: reset on a double click, else
    // an absolute edit on the ring in radial mode, else a relative drag.
    void startGesture(bool onRing, bool doubleClick, double x, double y);
    CError* updateDisabled();
    bool radialMode();
    bool showLabels();
    // Shows or hides the pop-ups of the linked knobs that have one.
    CError* followMultiChange(bool show);
};

}  // namespace qel
