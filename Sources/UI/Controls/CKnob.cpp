// CKnob: angle mapping, gestures, linked knobs and film-strip painting.
#include "Sources/UI/Controls/CKnob.h"

#include <cmath>

#include "Sources/Core/CAttributeMap.h"
#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CDebugLog.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CStringOps.h"
#include "Sources/Graphics/CImage.h"
#include "Sources/Graphics/CImageSet.h"
#include "Sources/UI/Controls/CKnobLabels.h"
#include "Sources/UI/Controls/CUIParamController.h"
#include "Sources/UI/Params/CUIParam.h"
#include "Sources/UI/States/CGlobalSettings.h"
#include "Sources/UI/Views/CViewArea.h"
#include "Sources/UI/Views/ViewHandlerThunks.h"
#include "Sources/UI/Windows/InputParams.h"

namespace qel {

namespace {

constexpr char kKnobHeader[] = "Sources/UI/Controls/CKnob";
constexpr double kPi = 3.14159265358979323846;
constexpr double kEpsilon = 2.220446049250313e-16;

using inputparams::readBool;
using inputparams::readInt;
using inputparams::readReal;

// Errors of notifications without a caller go to the debug log.
void logError(CError* err) {
    // Accepts null, so a call's result can be passed straight in. A real error is destroyed here
    // and must not be used by the caller afterwards.
    if (err == nullptr) return;
    reportError(err);
    CError::destroy(err);
}

// Halves go away from zero on both sides: 2.5 becomes 3 and -2.5 becomes -3.
double roundHalfAway(double t) { return t >= 0.0 ? std::floor(t + 0.5) : -std::floor(0.5 - t); }

}  // namespace

CKnob::CKnob() = default;

CKnob::~CKnob() {
    // The targets were set up with this knob as their owner, so they are released here, before the
    // members themselves are destroyed.
    linkedKnobs.clear();
    colorSwatch.unbind();
    globalSettings.unbind();
    knobLabels.unbind();
    knobMultiChange.unbind();
}

CObject* CKnob::create(CClassTable* table) { return createObject<CKnob>(table); }

void CKnob::buildClassTable(CClassTable* table) {
    using C = CKnob;
    // The view's handlers are entered first; the knob then adds its own for "element".
    CView::buildClassTable(table);
    table->setAttrHandler("element", &attrThunk<C, &C::attrElement, kKnobHeader, 1>);
}

// ---- Geometry ----------------------------------------------------------------------------------

double CKnob::anglePosition(double dx, double dy, const CKnobZone& z) {
    // The direction as a fraction of a full turn, 0 to 1, with the seam on the left: 0.5 points
    // right, 0.25 towards negative y and 0.75 towards positive y.
    const double c = std::atan2(dy, dx) / (2.0 * kPi) + 0.5;
    const double s = z.start;
    const double e = z.end;
    // The arc runs from start through the seam at 1 = 0 to end. Start 0.875 and end 0.625 give a
    // span of 0.75, and a pointer at 0.25 lies at (0.25 + 1 - 0.875) / 0.75 = 0.5.
    const double span = 1.0 - s + e;
    if (!(span > 0.0)) return 0.0;  // zones that leave no arc: no position to divide by
    // The pointer is in the gap between end and start: the half nearer to the start counts as 0,
    // the other as 1. With the gap 0.625 to 0.875, 0.8 gives 0 and 0.7 gives 1.
    if (s > c && e < c) return c > (s + e) / 2.0 ? 0.0 : 1.0;
    // A pointer exactly on the end of the arc belongs to the turn before 1 = 0, not after it
    // (where it would read far below 0).
    if (e >= c) return (c + 1.0 - s) / span;
    return (c - s) / span;
}

// Maps a value to a film-strip frame, both ends included. Values outside 0 to 1 stop at the ends
// and NaN shows the first frame; 0.25 between frames 10 and 20 gives 12.5, rounded to 13.
int32_t CKnob::frameOf(double v, int32_t first, int32_t last) {
    const double clamped = v < 0.0 ? 0.0 : v > 1.0 ? 1.0 : v;
    const double t = first + (last - first) * (std::isnan(v) ? 0.0 : clamped);
    return static_cast<int32_t>(roundHalfAway(t));
}

// Uses the centre in pixels from the last area update, so a linked knob can be given the same
// pointer position and measure the angle around its own centre.
double CKnob::positionAt(double x, double y) const {
    return anglePosition(x - centerXPx, y - centerYPx, zone);
}

CUIParam* CKnob::param() const { return dynamic_cast<CUIParam*>(uiParam); }

// Without a settings object the knob falls back to relative dragging.
bool CKnob::radialMode() {
    CGlobalSettings* settings = globalSettings.get();
    return settings != nullptr && settings->radialKnobMode;
}

bool CKnob::showLabels() {
    CGlobalSettings* settings = globalSettings.get();
    return settings != nullptr && settings->showKnobLabels;
}

// ---- Object operations ---------------------------------------------------------------------------

CError* CKnob::init() {
    if (CError* err = CView::init()) return QEL_PASS_NAMED(err, fullName);
    // The swatch link has to be set up before the colour search further down uses it.
    colorSwatch.init(this, CString(), CString(), nullptr, CString("color-swatch"));
    colorSwatch.isRequired = true;
    globalSettings.init(this, CString("ui.global-settings"), CString(), nullptr, CString());
    globalSettings.isRequired = true;
    isLinkActive = false;
    isLinkInverted = false;
    isMultiChangeShown = false;
    isLinkInversed = getAttrBool("is-link-inversed");
    centerX = getAttrDouble("center-x");
    centerY = getAttrDouble("center-y");
    zone.start = getAttrDouble("zone-start");
    zone.end = getAttrDouble("zone-end");
    innerRadius = getAttrDouble("inner-radius");
    outerRadius = getAttrDouble("outer-radius");
    colorIndex = getAttrInt("color-index");
    element = getAttrInt("element");

    setColorSlot(0, CString());
    setColorSlot(1, CString("Indicator"));
    CString accent;
    if (CObject* swatch = colorSwatch.get()) {
        for (int32_t i = 0; i < swatch->children.count(); ++i) {
            CObject* entry = swatch->children[i];
            // An entry without an "index" is skipped explicitly, so that it cannot be taken for
            // colour index 0. The first match wins; without one the accent stays empty.
            if (entry->getAttrString("index").isEmpty() || entry->getAttrInt("index") != colorIndex) continue;
            accent = entry->getAttrString("color");
            break;
        }
    }
    CString slot("/");
    append(slot, accent);
    setColorSlot(2, slot);
    return nullptr;
}

CError* CKnob::initChilds() {
    if (CError* err = CView::initChilds()) return QEL_PASS_NAMED(err, fullName);
    // Looked up after the view has set up its children, since the path starts at this knob. The
    // labels are found the same way.
    if (CError* err = findObjectChecked(controller, CString(".ui-param-controller"))) {
        return QEL_PASS_NAMED(err, fullName);
    }
    knobLabels.init(this, CString(".knob-labels"), CString(), nullptr, CString());
    knobLabels.isRequired = true;
    knobMultiChange.init(this, CString(), CString(), nullptr, CString("knob-multichange"));
    if (CError* err = updateDisabled()) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

// Disabled when the parameter is inactive or the knob has no element (below 0). Without a
// parameter the element alone decides.
CError* CKnob::updateDisabled() {
    bool inactive = false;
    if (uiParam != nullptr) inactive = !uiParam->updateActive();
    if (CError* err = setDisabled(inactive || element < 0)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CKnob::attrElement(CAttributeValue* v) {
    // A missing value counts as element 0.
    const int32_t next = v != nullptr ? v->getInt(0) : 0;
    if (state < kStateInitialized) {  // the tree's first value; init reads it again
        element = next;
        return nullptr;
    }
    if (next == element) return nullptr;
    // The new element is stored before the two calls because both read it. The count of 0 passes
    // the range test in performHandleUIParam, so the new element's value is fetched at once.
    element = next;
    if (CError* err = updateDisabled()) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = performHandleUIParam(uiParam, 0, 0)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

// ---- UI parameter handler --------------------------------------------------------------------------

void CKnob::performRegisterUIParam(CUIParamSource* source) {
    auto* object = dynamic_cast<CObject*>(source);
    // Of the sources offered, the one whose "name" is "ui-param" is kept; others are ignored.
    if (object != nullptr && object->getAttrString("name") == "ui-param") uiParam = source;
}

void CKnob::onUIParamActivated(CUIParamSource* source) {
    // The null test matters: without it a null source would equal an unset uiParam.
    if (source == uiParam && uiParam != nullptr) logError(updateDisabled());
}

// Both notifications share one path, because updateDisabled asks the parameter for its state
// instead of relying on which one arrived.
void CKnob::onUIParamDeactivated(CUIParamSource* source) { onUIParamActivated(source); }

CError* CKnob::performHandleUIParam(CUIParamSource* source, int32_t first, int32_t count) {
    if (element < 0 || uiParam == nullptr || source != uiParam) return nullptr;
    // A count of 0 or less means no particular range and lets the update through. Otherwise
    // element 3 accepts first 2 with count 2 (elements 2 and 3) and ignores first 4.
    if (count > 0 && (element < first || element > first + count - 1)) return nullptr;
    const double next = uiParam->getElementData(element, -1).values[0];
    // A comparison with NaN is false, so a change to or from NaN needs the second test. NaN
    // followed by NaN does not redraw.
    if (std::fabs(next - value) > kEpsilon || std::isnan(next) != std::isnan(value)) {
        value = next;
        invalidate();
    }
    // The controller sends a drag's values on its own timer, after the move that made them:
    // the pop-up shows the values the bridge holds once they arrive (a UI param that hears every
    // group brings the other groups' changes here as well).
    if (CError* err = updateMultiChangePopup()) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

// ---- Layout and painting ----------------------------------------------------------------------------

CError* CKnob::handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip) {
    if (CError* err = CView::handleViewAreaUpdate(total, clip)) return QEL_PASS_NAMED(err, fullName);
    getAlignedImageCoords(this, 0, true, -1, -1, viewSlot, imageOriginX, imageOriginY);
    const double w = area->totalRect.width;
    const double h = area->totalRect.height;
    centerXPx = w * centerX;
    centerYPx = h * centerY;
    // Both radii scale with the width, which keeps the hit areas circular in a view that is not
    // square.
    innerRadiusPx = w * innerRadius;
    outerRadiusPx = w * outerRadius;
    // First 0 and last -1 mark an empty range, which paint takes as having no frame.
    frameFirst = 0;
    frameLast = -1;
    if (imageSet != nullptr) {
        const CString& name = stateRangeName.isEmpty() ? imageSetRange : stateRangeName;
        if (const CImageSet::Range* range = imageSet->findRange(name)) {
            frameFirst = range->first;
            frameLast = range->last;
        }
    }
    return nullptr;
}

void CKnob::paint() {
    const bool hasFrame = frameLast >= frameFirst;
    const int32_t frame = hasFrame ? frameOf(value, frameFirst, frameLast) : 0;
    if (imageSet == nullptr) return;
    const CString& name = stateRangeName.isEmpty() ? imageSetRange : stateRangeName;
    // Reported before the return for a missing frame, because an unknown range name also leaves
    // the knob without frames.
    if (!name.isEmpty() && imageSet->findRange(name) == nullptr) {
        debugLog("Range not found <%s>", name.narrowData());
    }
    if (!hasFrame) return;
    const CImage* image = imageSet->image(frame);
    if (image == nullptr) return;
    for (const auto& layer : image->layers) {
        if (layer == nullptr) continue;
        // Each layer is tinted with the slot colour its index selects; init filled slots 0 to 2.
        const CColor* color = getSlotColor(layer->colorIndex);
        drawImageInSlot(layer.get(), imageOriginX, imageOriginY, viewSlot, color, 1.0, false, false);
    }
}

// ---- Pointer ---------------------------------------------------------------------------------------------

void CKnob::startGesture(bool onRing, bool doubleClick, double x, double y) {
    // The controller must not be null here. A double click resets the element and starts no edit.
    // Otherwise mode 2 follows the pointer's angle and at once jumps to it, while mode 1 changes
    // the value by movement. The ring behaves like the face unless radial mode is on.
    if (doubleClick) {
        controller->resetElements(element, 1);
    } else if (onRing && radialMode()) {
        dragMode = 2;
        controller->beginEdit(2, element, 1, nullptr);
        controller->setEditPosition(positionAt(x, y));
    } else {
        dragMode = 1;
        controller->beginEdit(1, element, 1, nullptr);
    }
}

CError* CKnob::press(CAttributeMap* parameters, bool rightButton) {
    if (isDisabledInTree()) return nullptr;
    const double x = readReal(parameters, "x");
    const double y = readReal(parameters, "y");
    const bool doubleClick = readBool(parameters, "is-double-click");
    const bool fromMeter = readBool(parameters, "is-from-level-meter");
    const bool linkRequest = rightButton || readBool(parameters, "is-ctrl");
    const double dx = x - centerXPx;
    const double dy = y - centerYPx;
    // Squared distances are compared, so no root is needed. A press handed on from the level meter
    // counts as on the face wherever it lies.
    const double d2 = dx * dx + dy * dy;
    const bool onFace = d2 < innerRadiusPx * innerRadiusPx || fromMeter;
    const bool onRing = !onFace && d2 < outerRadiusPx * outerRadiusPx;
    if (onFace || onRing) {
        if (element >= 0) {
            if (controller != nullptr) startGesture(onRing, doubleClick, x, y);
            // Cleared before setLinkActive, which does nothing when the link already counts as
            // active. The list of linked knobs must exist by then too.
            isLinkActive = false;
            isLinkInverted = false;
            updateLinkedKnobs();
        }
        // Comes after startGesture, because the drag mode chosen there decides which mode the
        // linked knobs get.
        setLinkActive(linkRequest, x, y, doubleClick);
    }
    // Reached by presses outside the knob's circles as well; without Alt it passes false.
    if (CError* err = showMultiChangePopup(readBool(parameters, "is-alt"))) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = updateMultiChangePopup()) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CKnob::onMousePress(CAttributeMap* parameters) { return press(parameters, false); }

CError* CKnob::onMousePressR(CAttributeMap* parameters) { return press(parameters, true); }

CError* CKnob::onMouseMove(CAttributeMap* parameters) {
    // A drag mode of 0 means no edit is running, so plain hovering ends here.
    if (isDisabledInTree() || dragMode == 0) return nullptr;
    const int32_t button = readInt(parameters, "button");
    const bool buttonL = readBool(parameters, "is-button-l");
    const bool buttonR = readBool(parameters, "is-button-r");
    const bool shift = readBool(parameters, "is-shift");
    const bool ctrl = readBool(parameters, "is-ctrl");
    const bool meterInverse = readBool(parameters, "is-from-level-meter-and-inverse");
    const double x = readReal(parameters, "x");
    const double y = readReal(parameters, "y");

    // Fine adjustment is chosen with Shift or by holding the other button along with the dragging
    // one.
    const bool fine = shift || (button == 'L' && buttonR) || (button == 'R' && buttonL);
    // Dragging with the right button links without a key; with the left button Ctrl is needed.
    const bool linkRequest = button == 'R' ? true : ctrl;
    // In a right drag Ctrl inverts the linked knobs, and "is-link-inversed" swaps that meaning:
    // when set, they are inverted without Ctrl. The meter's flag then flips the result, so a right
    // drag with the attribute set, no Ctrl and the meter's flag is not inverted.
    bool inversion = button == 'R' ? (isLinkInversed ? !ctrl : ctrl) : false;
    if (meterInverse) inversion = !inversion;
    if (inversion != isLinkInverted) {
        isLinkInverted = inversion;
        // A change of direction ends the linked edits and begins new ones. The call below switches
        // the link off again if none is wanted.
        setLinkActive(false, x, y, false);
        setLinkActive(true, x, y, false);
    }
    setLinkActive(linkRequest, x, y, false);
    if (CError* err = followMultiChange(isMultiChangeShown && isLinkActive)) return QEL_PASS_NAMED(err, fullName);

    if (controller != nullptr) {
        if (dragMode == 1) {
            // This knob follows the meter's flag alone; the linked ones get the combined
            // inversion.
            controller->dragEdit(fine, meterInverse, !isLinkActive);
        } else {
            controller->setEditPosition(positionAt(x, y));
        }
    }
    if (isLinkActive) {
        for (auto& link : linkedKnobs) {
            CKnob* knob = link->get();
            if (knob == nullptr || knob->controller == nullptr) continue;
            // The linked knobs follow the drag mode of the knob under the pointer.
            if (dragMode == 1) {
                knob->controller->dragEdit(fine, inversion, false);
            } else {
                knob->controller->setEditPosition(knob->positionAt(x, y));
            }
        }
    }
    // The pop-ups are refreshed after all edits of this move, the linked knobs' included.
    if (CError* err = updateMultiChangePopup()) return QEL_PASS_NAMED(err, fullName);
    for (auto& link : linkedKnobs) {
        CKnob* knob = link->get();
        if (knob == nullptr) continue;
        if (CError* err = knob->updateMultiChangePopup()) return QEL_PASS_NAMED(err, fullName);
    }
    return nullptr;
}

CError* CKnob::onMouseRelease(CAttributeMap*) {
    if (isDisabledInTree()) return nullptr;
    dragMode = 0;
    if (controller != nullptr) controller->endEdit();
    // The value is read once more after the edit has ended. An error is logged and not returned,
    // so that the linked edits below are still finished.
    logError(performHandleUIParam(uiParam, 0, 0));
    if (isLinkActive) {
        for (auto& link : linkedKnobs) {
            if (CKnob* knob = link->get()) knob->finishLinkedEdit();
        }
        isLinkActive = false;
        isLinkInverted = false;
    }
    if (CError* err = showMultiChangePopup(false)) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = followMultiChange(false)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CKnob::onMouseReleaseR(CAttributeMap* parameters) {
    if (isDisabledInTree()) return nullptr;
    if (CError* err = onMouseRelease(parameters)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CKnob::onMouseWheel(CAttributeMap* parameters) {
    if (isDisabledInTree() || element < 0) return nullptr;
    const double delta = readReal(parameters, "delta");
    const bool shift = readBool(parameters, "is-shift");
    if (controller != nullptr) controller->wheelEdit(delta, element, 1, shift);
    // The list is built on demand, as the wheel may turn before any press has built it.
    updateLinkedKnobs();
    if (readBool(parameters, "is-ctrl")) {
        for (auto& link : linkedKnobs) {
            CKnob* knob = link->get();
            if (knob == nullptr || knob->controller == nullptr) continue;
            // Each linked knob is turned by the same delta on its own element.
            knob->controller->wheelEdit(delta, knob->element, 1, shift);
        }
    }
    return nullptr;
}

CError* CKnob::onMouseEnter() {
    if (isDisabledInTree()) return nullptr;
    updateLinkedKnobs();
    CKnobLabels* labels = knobLabels.get();
    if (labels != nullptr && showLabels()) {
        if (CError* err = labels->setState(CString("show"), false)) return QEL_PASS_NAMED(err, fullName);
    }
    return nullptr;
}

CError* CKnob::onMouseExit() {
    if (isDisabledInTree()) return nullptr;
    updateLinkedKnobs();
    // The setting is not asked here, so labels shown earlier disappear even if it was switched off
    // in the meantime.
    if (CKnobLabels* labels = knobLabels.get()) {
        if (CError* err = labels->unsetState(CString("show"), false)) return QEL_PASS_NAMED(err, fullName);
    }
    return nullptr;
}

// ---- Linking ---------------------------------------------------------------------------------------------

void CKnob::updateLinkedKnobs() {
    // Built once: a filled list is kept, while an empty one is tried again on the next call.
    if (!linkedKnobs.empty()) return;
    const CString& text = getAttrString("linked-knob");
    if (text.isEmpty()) return;
    CStringArray names;
    split(text, names, ' ', false);
    for (int32_t i = 0; i < names.count(); ++i) {
        // The names are separated by spaces and resolved from the parent: "a b" looks for
        // "a.knob-base" and "b.knob-base".
        CString path = names[i];
        append(path, ".knob-base");
        const CString full = parent != nullptr ? parent->resolveFullName(path) : CString();
        // Names that lead nowhere are left out, and so is the knob itself, which would otherwise
        // receive each edit twice.
        if (full.isEmpty() || full == fullName) continue;
        auto link = std::make_unique<CTarget<CKnob*>>();
        link->init(this, full, CString(), nullptr, CString());
        link->isRequired = true;
        linkedKnobs.push_back(std::move(link));
    }
}

// Acts on changes alone: asking for the state it already has does nothing, so onMouseMove can call
// it on every move without restarting the linked edits.
void CKnob::setLinkActive(bool active, double x, double y, bool isDoubleClick) {
    if (active) {
        if (isLinkActive) return;
        isLinkActive = true;
        const bool radial = radialMode();
        for (auto& link : linkedKnobs) {
            CKnob* knob = link->get();
            // Linked knobs that are gone, disabled or without an element take no part.
            if (knob == nullptr || knob->isDisabledInTree() || knob->element < 0) continue;
            if (knob->controller != nullptr) {
                if (isDoubleClick) {
                    knob->controller->resetElements(knob->element, 1);
                } else if (radial && dragMode != 1) {
                    knob->dragMode = 2;
                    knob->controller->beginEdit(2, knob->element, 1, nullptr);
                    knob->controller->setEditPosition(knob->positionAt(x, y));
                } else {
                    knob->dragMode = 1;
                    // The linked edit is given this knob's controller, whereas a knob's own edit
                    // passes null.
                    knob->controller->beginEdit(1, knob->element, 1, controller);
                }
            }
            // The linked knob's own link stays off, so finishLinkedEdit stops there. Two knobs
            // that name each other would otherwise keep calling one another.
            knob->isLinkActive = false;
            knob->isLinkInverted = false;
            knob->updateLinkedKnobs();
        }
        return;
    }
    if (!isLinkActive) return;
    for (auto& link : linkedKnobs) {
        if (CKnob* knob = link->get()) knob->finishLinkedEdit();
    }
    isLinkActive = false;
}

// Ends the edit on the linked side just as onMouseRelease does on the dragged one: mode, edit,
// then the final value. It goes on to further knobs only if this one's link is active.
void CKnob::finishLinkedEdit() {
    dragMode = 0;
    if (controller != nullptr) controller->endEdit();
    logError(performHandleUIParam(uiParam, 0, 0));
    if (!isLinkActive) return;
    for (auto& link : linkedKnobs) {
        if (CKnob* knob = link->get()) knob->finishLinkedEdit();
    }
    isLinkActive = false;
    isLinkInverted = false;
}

}  // namespace qel
