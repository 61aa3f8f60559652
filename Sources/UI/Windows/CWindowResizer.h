// CWindowResizer ("ui:window-resizer"): owns the main window's size: keeps it within the root
// view's limits, applies it to the layout and the native window at a fixed rate, and stores it
// in the window-size UI parameter so that it outlives the editor.
#pragma once

#include <cstdint>

#include "Sources/Core/CObject.h"
#include "Sources/UI/States/CUIParamUpdateHandler.h"

namespace qel {

class CView;

// The child "window-resizer" of the main window's renderer. Attributes read at init:
// "root-view" (the window's root view, required), "timer-tag" (the run-time template of its
// update timer) and "update-fps". Its UI parameter is the child "ui-param-winsize": element 0
// the width, element 1 the height, in unscaled pixels.
//
// Sizes held here are device pixels (the global UI scale s applied); r() rounds halves away
// from zero. A new size comes from the resize handle (requestWindowSize) or from the UI
// parameter (performHandleUIParam); both only leave it pending, and the update timer applies
// the last pending size at its next tick, so that several requests between two ticks collapse
// into one layout pass. Writing the parameter comes back as the same size, which the next tick
// finds unchanged: a size never bounces between the parameter and the window.
//
// GUI thread only; no lock. The busy flag only guards against re-entry on that thread.
class CWindowResizer : public CObject, public CUIParamUpdateHandler {
public:
    static CObject* create(CClassTable* table);
    // CObject's entries, then "update-timer".
    static void buildClassTable(CClassTable* table);

    // CObject's step; finds the root view, reads its limits ("min-window-width",
    // "min-window-height", "max-window-width", "max-window-height", times s; 0 when absent),
    // creates the update timer "update-timer" and listens to its "tick" as "update-timer".
    CError* init() override;
    // CObject's step, then applies the size stored in the active UI parameter at once.
    CError* initChilds() override;
    // Virtual operation after CObject's: applies the pending size, if any.
    virtual CError* onUpdateTimer();

    // The handle's request: pending := r(r(size / s) x s), whole unscaled pixels. Never fails.
    void requestWindowSize(double width, double height);
    // Applies a size at once: clamped to the limits and to the work area of the window's
    // monitor (the window grows to its right and bottom edges, no further; a window already
    // past them keeps its size), a minimum above its maximum wins; nothing
    // when it rounds to the root view's laid-out size; else fixes the root area's size, runs the
    // layout pass, runs "update-window-bounds" ("is-winsize" 1) on the window renderer and
    // writes size / s to the active UI parameter. Busy: returns at once.
    CError* setWindowSize(double width, double height);

    // ---- CUIParamUpdateHandler -------------------------------------------------------------
    // Keeps the child "ui-param-winsize" when it registers; other UI params are ignored.
    void performRegisterUIParam(CUIParamSource* param) override;
    void onUIParamActivated(CUIParamSource* param) override;
    void onUIParamDeactivated(CUIParamSource* param) override;
    // The parameter changed: its size becomes the pending size. Always succeeds.
    CError* performHandleUIParam(CUIParamSource* param, int32_t first, int32_t count) override;

    // ---- The record, in declaration order ----------------------------------------------------
    double pendingWidth = 0.0;
    double pendingHeight = 0.0;
    bool busy = false;
    double minWidth = 0.0;
    double minHeight = 0.0;
    double maxWidth = 0.0;
    double maxHeight = 0.0;
    bool sizePending = false;
    CUIParamSource* uiParam = nullptr;  // the registered "ui-param-winsize", a child
    bool isUIParamActive = false;
    CView* rootView = nullptr;
    CObject* updateTimer = nullptr;     // the child "update-timer"

private:
    // Lowers the largest size to what keeps the native window inside its monitor's work area,
    // never below the current size; no change without a native window or a known monitor.
    void workAreaLimit(double currentWidth, double currentHeight, double& width, double& height);
    // The UI parameter's stored size in device pixels: r(r(v x s / s) x s); false while no
    // active UI parameter is registered.
    bool storedSize(double& width, double& height);
};

}  // namespace qel
