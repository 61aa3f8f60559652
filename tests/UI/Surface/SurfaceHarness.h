// Scripted pointer for the control surface tests: an editor tree with a headless main window at
// a screen position, a control surface laid out in it, and a script of presses, moves, releases,
// wheel notches and extra buttons with modifiers, given in surface pixels and sent through the
// window renderer as the window procedure sends them; render passes and timers follow a manual
// clock.
//
// Layout: the main window lies at screen (100, 50), 400 x 300; the surface at window
// (kLeft, kTop) with the size given.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Platform.h"
#include "Sources/UI/Params/CValueList.h"
#include "Sources/UI/Surface/CControlSurfaceLayer.h"
#include "Sources/UI/Surface/CControlSurfaceVisual.h"
#include "Sources/UI/Text/CTextView.h"
#include "tests/Core/ObjectTestUtil.h"
#include "tests/Interface/RunTimeTemplate.h"
#include "tests/UI/Windows/InputTestUtil.h"

namespace qel::surfacetest {

using viewtest::Attrs;
using AttrList = std::vector<std::pair<const char*, const char*>>;

// Modifier keys and the button that holds the capture, as the script sends them.
struct Keys {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
};

// The pointer script of one view: positions in view pixels become screen points through the
// view's window (its renderer's screen origin and the view's total rectangle), and each step
// goes to the renderer as the window procedure's event. Modifiers and the buttons held travel
// with every event, as the native messages carry them.
class PointerScript {
public:
    PointerScript() = default;
    PointerScript(CWindowRenderer* windowRenderer, CView* target) : renderer(windowRenderer), view(target) {}

    CError* press(char which, double x, double y, Keys keys = {}, bool doubleClick = false) {
        hold(which, true);
        CAttributeMap p = inputtest::button(which, true, screenX(x), screenY(y));
        mods(p, keys);
        if (doubleClick) p.getOrInsertCStr("is-double-click").setInt(1);
        return renderer->runEventParams(CString(which == 'X' ? "mouse-xbutton" : "mouse-button"), &p);
    }
    CError* release(char which, double x, double y, Keys keys = {}) {
        hold(which, false);
        CAttributeMap p = inputtest::button(which, false, screenX(x), screenY(y));
        mods(p, keys);
        return renderer->runEventParams(CString(which == 'X' ? "mouse-xbutton" : "mouse-button"), &p);
    }
    CError* moveTo(double x, double y, Keys keys = {}) {
        CAttributeMap p = inputtest::move(screenX(x), screenY(y));
        mods(p, keys);
        return renderer->runEventParams(CString("mouse-move"), &p);
    }
    CError* wheel(double x, double y, int32_t delta, Keys keys = {}) {
        CAttributeMap p = inputtest::move(screenX(x), screenY(y));
        mods(p, keys);
        p.getOrInsertCStr("delta").setInt(delta);
        return renderer->runEventParams(CString("mouse-wheel"), &p);
    }
    // A press and release on one point, twice, the second flagged as a double click.
    CError* doubleClick(double x, double y, Keys keys = {}) {
        for (bool second : {false, true}) {
            if (CError* err = press('L', x, y, keys, second)) return err;
            if (CError* err = release('L', x, y, keys)) return err;
        }
        return nullptr;
    }

    int screenX(double x) const { return static_cast<int>(std::lround(renderer->actualX + view->area->totalRect.x + x)); }
    int screenY(double y) const { return static_cast<int>(std::lround(renderer->actualY + view->area->totalRect.y + y)); }
    void mods(CAttributeMap& p, Keys keys) const {
        p.getOrInsertCStr("is-shift").setInt(keys.shift ? 1 : 0);
        p.getOrInsertCStr("is-ctrl").setInt(keys.ctrl ? 1 : 0);
        p.getOrInsertCStr("is-alt").setInt(keys.alt ? 1 : 0);
        p.getOrInsertCStr("is-button-l").setInt(heldL ? 1 : 0);
        p.getOrInsertCStr("is-button-r").setInt(heldR ? 1 : 0);
    }
    void hold(char which, bool down) {
        if (which == 'L') heldL = down;
        if (which == 'R') heldR = down;
    }

    CWindowRenderer* renderer = nullptr;
    CView* view = nullptr;
    bool heldL = false;
    bool heldR = false;
};

// The drawn centre (surface pixels) of point `point` of layer `layer`; false when none is drawn.
inline bool drawnPointAt(const CControlSurface* surface, int32_t layer, int32_t point, double& x, double& y) {
    for (const auto& p : surface->points) {
        if (p->layer == layer && p->point == point) {
            x = p->x;
            y = p->y;
            return true;
        }
    }
    return false;
}

// The manual clock of the timers and render passes, installed for its lifetime.
class ManualClock {
public:
    ManualClock() {
        uiClock = 0.0;
        resetUiClockForTesting();
        platform::setClock([this] { return nowMs; });
    }
    ~ManualClock() {
        platform::pump();  // pending self-releases die with their targets
        platform::setClock(nullptr);
        uiClock = 0.0;
    }
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;
    // Moves the clock on and delivers what is due (timer ticks, render passes).
    void advance(uint64_t ms) {
        nowMs += ms;
        platform::pump();
    }
    uint64_t nowMs = 1000;
};

class SurfaceHarness : public inputtest::InputTree {
public:
    static constexpr double kLeft = 20.0;
    static constexpr double kTop = 30.0;

    explicit SurfaceHarness(AttrList surfaceAttrs = {}, double width = 300.0, double height = 200.0) {
        static const bool registered = [] {
            const viewtest::CreatorRow rows[] = {
                {"ui:control-surface", &CControlSurface::create, &CControlSurface::buildClassTable},
                {"ui:control-surface-layer", &CControlSurfaceLayer::create, &CControlSurfaceLayer::buildClassTable},
                {"ui:value-list-manual", &CValueList::create, &CValueList::buildClassTable},
                {"ui:text-view", &CTextView::create, &CTextView::buildClassTable},
            };
            viewtest::registerCreatorRows(rows);
            return true;
        }();
        (void)registered;
        // Timers made at run time by "timer-tag", as the interface description defines them.
        ifacetest::addTemplate(ui, "core:timer", "core:timer");
        char size[2][32];
        std::snprintf(size[0], sizeof size[0], "%g", width);
        std::snprintf(size[1], sizeof size[1], "%g", height);
        char border[64];
        std::snprintf(border, sizeof border, "L%g T%g", kLeft, kTop);
        AttrList attrs = {{"placement", "overlay"}, {"width", size[0]}, {"height", size[1]},
                          {"outer-border", border}, {"timer-tag", "core:timer"}};
        attrs.insert(attrs.end(), surfaceAttrs.begin(), surfaceAttrs.end());
        CAttributeMap map;
        for (const auto& [key, value] : attrs) map.getOrInsertCStr(key).setFromText(value);
        expectOk(main->createChild(surface, CString("ui:control-surface"), CString("surface"), false, nullptr, &map));
        layoutMain();
        renderer->isContentShown = true;  // the window shows its content: pointer reads work
        pointer = PointerScript(renderer, surface);
    }

    // ---- The script (surface pixels) ----------------------------------------------------------
    CError* press(char which, double x, double y, Keys keys = {}, bool doubleClick = false) {
        return pointer.press(which, x, y, keys, doubleClick);
    }
    CError* release(char which, double x, double y, Keys keys = {}) { return pointer.release(which, x, y, keys); }
    CError* moveTo(double x, double y, Keys keys = {}) { return pointer.moveTo(x, y, keys); }
    CError* wheel(double x, double y, int32_t delta, Keys keys = {}) { return pointer.wheel(x, y, delta, keys); }
    void advance(uint64_t ms) { clock.advance(ms); }

    ManualClock clock;
    PointerScript pointer;
    CControlSurface* surface = nullptr;
};

}  // namespace qel::surfacetest
