/*
 * Lets one button drive two scroll bars by passing its own pointer events on to them. Each handler
 * runs the base class first, so a base error keeps the event from the bars, and then goes through
 * forward. Presses also record the pointer position, which the matching release uses to put the
 * pointer back once both bars have handled the event.
 */
#include "Sources/UI/Controls/CScrollerPan.h"

#include "Sources/Core/CAttributeMap.h"
#include "Sources/Core/CError.h"
#include "Sources/UI/Controls/CScrollerBar.h"
#include "Sources/UI/States/CGlobalSettings.h"
#include "Sources/UI/Windows/CHIDInfo.h"
#include "Sources/UI/Windows/InputParams.h"

namespace qel {

CScrollerPan::CScrollerPan() = default;
CScrollerPan::~CScrollerPan() = default;

CObject* CScrollerPan::create(CClassTable* table) { return createObject<CScrollerPan>(table); }

CError* CScrollerPan::init() {
    if (CError* err = CButton::init()) return QEL_PASS_NAMED(err, fullName);
    globalSettings.init(this, CString("ui.global-settings"), CString(), nullptr, CString());
    // The flag is set after init on each of the three links, and each use still checks the pointer
    // it gets for null.
    globalSettings.isRequired = true;
    scrollerH.init(this, CString(), CString(), nullptr, CString("scroller-h"));
    scrollerH.isRequired = true;
    scrollerV.init(this, CString(), CString(), nullptr, CString("scroller-v"));
    scrollerV.isRequired = true;
    return nullptr;
}

CError* CScrollerPan::forward(CAttributeMap* parameters, CError* (CScrollerBar::*handler)(CAttributeMap*)) {
    // The mark is written into the caller's own map, so both bars see it and it is still there
    // when the handler returns. The map is used without a test, so it must not be null.
    parameters->getOrInsertCStr("is-pan").setInt(1);
    for (CTarget<CScrollerBar*>* link : {&scrollerH, &scrollerV}) {
        CScrollerBar* bar = link->get();
        if (bar == nullptr) continue;
        if (CError* err = (bar->*handler)(parameters)) return QEL_PASS_NAMED(err, fullName);
    }
    return nullptr;
}

void CScrollerPan::storePressPosition() {
    // Without a mouse state the position of the previous press is kept.
    if (CHIDInfo* hid = getMouseState()) {
        pressX = hid->x;
        pressY = hid->y;
    }
}

void CScrollerPan::restorePointer() {
    CGlobalSettings* settings = globalSettings.get();
    // Missing settings count as tablet mode being off, so the pointer is still moved.
    if (settings != nullptr && settings->tabletMode) return;
    if (pressX < 0.0 || pressY < 0.0) return;  // no press position: the pointer stays
    setCursorPos(CViewPoint{pressX, pressY}, true);
}

CError* CScrollerPan::onMouseMove(CAttributeMap* parameters) {
    if (CError* err = CView::onMouseMove(parameters)) return QEL_PASS_NAMED(err, fullName);
    return forward(parameters, &CScrollerBar::onMouseMove);
}

CError* CScrollerPan::onMousePress(CAttributeMap* parameters) {
    if (CError* err = CButton::onMousePress(parameters)) return QEL_PASS_NAMED(err, fullName);
    // Stored before the double-click branch, so the release that follows a double click also has a
    // fresh position to return to.
    storePressPosition();
    if (inputparams::readBool(parameters, "is-double-click")) {
        for (CTarget<CScrollerBar*>* link : {&scrollerH, &scrollerV}) {
            CScrollerBar* bar = link->get();
            if (bar == nullptr) continue;
            if (CError* err = bar->runEvent(CString("switch-snapshot"))) return QEL_PASS_NAMED(err, fullName);
        }
        // The bars get no press for a double click, though its release is still forwarded to them.
        return nullptr;
    }
    return forward(parameters, &CScrollerBar::onMousePress);
}

CError* CScrollerPan::onMousePressR(CAttributeMap* parameters) {
    if (CError* err = CButton::onMousePressR(parameters)) return QEL_PASS_NAMED(err, fullName);
    // Both mouse buttons share one stored position, so the latest press decides where the pointer
    // returns.
    storePressPosition();
    return forward(parameters, &CScrollerBar::onMousePressR);
}

CError* CScrollerPan::onMouseRelease(CAttributeMap* parameters) {
    if (CError* err = CButton::onMouseRelease(parameters)) return QEL_PASS_NAMED(err, fullName);
    // forward has already added this object's name to the error, so it is returned as it is. The
    // pointer moves only after both bars have finished with the release.
    if (CError* err = forward(parameters, &CScrollerBar::onMouseRelease)) return err;
    restorePointer();
    return nullptr;
}

CError* CScrollerPan::onMouseReleaseR(CAttributeMap* parameters) {
    if (CError* err = CButton::onMouseReleaseR(parameters)) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = forward(parameters, &CScrollerBar::onMouseReleaseR)) return err;
    restorePointer();
    return nullptr;
}

}  // namespace qel
