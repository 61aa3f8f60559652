// Helpers for the input tests: views that record the events they receive, an editor tree with
// a main window at a screen position, second windows, and the event maps of the window
// procedure.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/NativeWindow.h"
#include "Sources/UI/Windows/CWindowRenderer.h"
#include "Sources/UI/Windows/CWindowSharedData.h"
#include "tests/UI/Views/ViewTestUtil.h"

namespace qel::inputtest {

using viewtest::Attrs;
using viewtest::str;

// The events that recording views received, as "name event" or "name event x,y".
inline std::vector<std::string>& events() {
    static std::vector<std::string> list;
    return list;
}

inline int& killFocusCount();

inline std::string lastSegment(const CString& fullName) {
    const std::string s = str(fullName);
    const size_t dot = s.rfind('.');
    return dot == std::string::npos ? s : s.substr(dot + 1);
}

inline std::string number(CAttributeMap* p, const char* key) {
    CAttributeMap::Node* n = p != nullptr ? p->find(CString(key)) : nullptr;
    if (n == nullptr) return "-";
    const double v = n->value.getReal(0.0);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// A view that records its pointer, key, focus and hover events.
class RecordingView : public CView {
public:
    static CObject* create(CClassTable* table) { return createObject<RecordingView>(table); }
    static void buildClassTable(CClassTable* table) {
        CView::buildClassTable(table);
        table->setEventParams("auto-click", [](CObject* o, CAttributeMap* p) -> CError* {
            static_cast<RecordingView*>(o)->record("auto-click", p, true);
            return nullptr;
        });
    }

    void record(const char* event, CAttributeMap* p, bool withPoint) {
        std::string line = lastSegment(fullName) + " " + event;
        if (withPoint) line += std::string(" ") + number(p, "x") + "," + number(p, "y");
        events().push_back(line);
    }
    CError* onMousePress(CAttributeMap* p) override { record("mouse-press", p, true); return nullptr; }
    CError* onMouseRelease(CAttributeMap* p) override { record("mouse-release", p, true); return nullptr; }
    CError* onMousePressR(CAttributeMap* p) override { record("mouse-press-r", p, true); return nullptr; }
    CError* onMouseReleaseR(CAttributeMap* p) override { record("mouse-release-r", p, true); return nullptr; }
    CError* onMouseXButtonPress(CAttributeMap* p) override {
        record("mouse-xbutton-press", p, false);
        events().back() += std::string(" ") + number(p, "xbutton") + number(p, "is-xbutton1") + number(p, "is-xbutton2");
        return nullptr;
    }
    CError* onMouseXButtonRelease(CAttributeMap* p) override { record("mouse-xbutton-release", p, false); return nullptr; }
    CError* onMouseCancel() override { record("mouse-cancel", nullptr, false); return nullptr; }
    CError* onMouseCancelR() override { record("mouse-cancel-r", nullptr, false); return nullptr; }
    CError* onMouseMove(CAttributeMap* p) override { record("mouse-move", p, true); return nullptr; }
    CError* onMouseWheel(CAttributeMap* p) override {
        record("mouse-wheel", p, true);
        events().back() += std::string(" ") + number(p, "delta");
        return nullptr;
    }
    CError* onMouseEnter() override { record("mouse-enter", nullptr, false); return CView::onMouseEnter(); }
    CError* onMouseExit() override { record("mouse-exit", nullptr, false); return CView::onMouseExit(); }
    CError* onMouseTopExit() override { record("mouse-top-exit", nullptr, false); return nullptr; }
    CError* onKeyPress(CAttributeMap* p) override {
        record("key-press", nullptr, false);
        events().back() += std::string(" ") + keyText(p);
        return nullptr;
    }
    CError* onKeyRelease(CAttributeMap* p) override {
        record("key-release", nullptr, false);
        events().back() += std::string(" ") + keyText(p);
        return nullptr;
    }
    CError* onFocus(CAttributeMap* p) override {
        record("focus", nullptr, false);
        events().back() += " tab=" + number(p, "is-tab");
        return nullptr;
    }
    CError* onBlur() override { record("blur", nullptr, false); return nullptr; }
    CError* onCloseWindow() override { record("close-window", nullptr, false); return nullptr; }
    CError* onPopupClosed() override { record("popup-closed", nullptr, false); return nullptr; }

    static std::string keyText(CAttributeMap* p) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "0x%X a%s c%s s%s", static_cast<unsigned>(p->find(CString("keycode"))->value.getInt(0)),
                      number(p, "is-alt").c_str(), number(p, "is-ctrl").c_str(), number(p, "is-shift").c_str());
        return buf;
    }
};

// How often a renderer of the view tests was asked to close.
inline int closes(CWindowRenderer* r) { return static_cast<viewtest::TestRenderer*>(r)->closeRequestCount; }

// A recording view that counts as a text view.
class RecordingTextView : public RecordingView {
public:
    static CObject* create(CClassTable* table) { return createObject<RecordingTextView>(table); }
};

inline void registerInputCreators() {
    static const bool done = [] {
        const viewtest::CreatorRow rows[] = {
            {"test:view", &RecordingView::create, &RecordingView::buildClassTable},
            {"test:text-view", &RecordingTextView::create, &RecordingView::buildClassTable},
        };
        viewtest::registerCreatorRows(rows);
        platform::selectWindowBackend(platform::WindowBackend::Headless);
        return true;
    }();
    (void)done;
    // Every tree sets the test again: the text views of other suites install their own.
    CWindowRenderer::setTextViewTest([](CView* v) { return dynamic_cast<RecordingTextView*>(v) != nullptr; });
}

// The editor tree with its main window "ui.main" (a recording root view, 400 x 300) at
// screen position (100, 50), with a native window.
class InputTree : public viewtest::ViewTree {
public:
    InputTree() : ViewTree({{"width", "400"}, {"height", "300"}}, true) {
        registerInputCreators();
        events().clear();
        skipNextPointerMove = false;
        place(renderer, 100, 50);
    }
    ~InputTree() {
        for (platform::WindowHandle w : m_windows) platform::destroyWindow(w);
        events().clear();
    }

    // A recording view below parent (overlay placement at x, y with the size).
    CView* view(CObject* parent, const char* name, double x, double y, double w, double h,
                Attrs more = {}, const char* tag = "test:view") {
        char border[64];
        std::snprintf(border, sizeof border, "L%g T%g", x, y);
        char ws[32], hs[32];
        std::snprintf(ws, sizeof ws, "%g", w);
        std::snprintf(hs, sizeof hs, "%g", h);
        CAttributeMap map;
        viewtest::fill(map, {{"placement", "overlay"}, {"width", ws}, {"height", hs}, {"outer-border", border}});
        viewtest::fill(map, more);
        CView* v = nullptr;
        expectOk(parent->createChild(v, CString(tag), CString(name), false, nullptr, &map));
        return v;
    }

    // A second window: a root view below parent with its own renderer, at the screen point.
    CWindowRenderer* window(CObject* parent, const char* name, double x, double y, double w, double h,
                            Attrs more = {}) {
        char ws[32], hs[32];
        std::snprintf(ws, sizeof ws, "%g", w);
        std::snprintf(hs, sizeof hs, "%g", h);
        CAttributeMap map;
        viewtest::fill(map, {{"is-root-view", "true"}, {"width", ws}, {"height", hs}});
        viewtest::fill(map, more);
        CView* root = nullptr;
        expectOk(parent->createChild(root, CString("test:view"), CString(name), false, nullptr, &map));
        CWindowRenderer* r = nullptr;
        expectOk(root->createChild(r, CString("ui:window-renderer"), CString("window-renderer"), false));
        place(r, x, y);
        return r;
    }

    // Gives the renderer a native window at the screen point.
    void place(CWindowRenderer* r, double x, double y) {
        if (r->window == 0) {
            r->window = newWindow(x, y);
            r->outerWindow = r->window;  // a window of its own, as the renderer makes popups
            m_windows.push_back(r->window);
        } else {
            platform::setWindowPos(r->window, static_cast<int32_t>(x), static_cast<int32_t>(y), 0, 0,
                                   platform::kPosNoSize | platform::kPosNoZOrder);
        }
        expectOk(r->updateWindowOrigin());
    }

    // Lays the window out and sizes its back buffer (views register in its sectors then).
    // A headless top-level window at the screen point.
    static platform::WindowHandle newWindow(double x, double y) {
        platform::WindowCreate create;
        create.kind = platform::WindowKind::Popup;
        create.proc = [](platform::WindowHandle, uint32_t msg, uint64_t, int64_t) -> intptr_t {
            if (msg == platform::kMsgKillFocus) ++killFocusCount();
            return 0;
        };
        create.bounds = platform::Rect{static_cast<int32_t>(x), static_cast<int32_t>(y),
                                       static_cast<int32_t>(x) + 100, static_cast<int32_t>(y) + 100};
        platform::WindowHandle w = 0;
        EXPECT_EQ(platform::createWindow(create, w), 0);
        return w;
    }

    static void layoutWindow(CWindowRenderer* r) {
        auto* root = static_cast<CView*>(r->parent);
        expectOk(root->area->update());
        expectOk(root->sectorMap->resize(root, root->area->clipRect.width, root->area->clipRect.height));
    }
    void layoutMain() {
        layout();
        sizeBackBuffer();
    }

private:
    std::vector<platform::WindowHandle> m_windows;
};

// The parameters of a window event, as the window procedure makes them (all integers).
inline CAttributeMap button(char b, bool down, int x, int y, Attrs more = {}) {
    CAttributeMap p;
    p.getOrInsertCStr("button").setInt(b);
    p.getOrInsertCStr("is-button-down").setInt(down ? 1 : 0);
    p.getOrInsertCStr("x").setInt(x);
    p.getOrInsertCStr("y").setInt(y);
    p.getOrInsertCStr("is-button-l").setInt(b == 'L' && down ? 1 : 0);
    viewtest::fill(p, more);
    return p;
}

inline CAttributeMap move(int x, int y, Attrs more = {}) {
    CAttributeMap p;
    p.getOrInsertCStr("x").setInt(x);
    p.getOrInsertCStr("y").setInt(y);
    viewtest::fill(p, more);
    return p;
}

inline CAttributeMap key(int code, bool ctrl = false, bool shift = false, bool alt = false) {
    CAttributeMap p;
    p.getOrInsertCStr("keycode").setInt(code);
    p.getOrInsertCStr("is-ctrl").setInt(ctrl ? 1 : 0);
    p.getOrInsertCStr("is-shift").setInt(shift ? 1 : 0);
    p.getOrInsertCStr("is-alt").setInt(alt ? 1 : 0);
    return p;
}

// How many focus losses the test windows were told of.
inline int& killFocusCount() {
    static int n = 0;
    return n;
}

// Takes the recorded events.
inline std::vector<std::string> take() {
    std::vector<std::string> out = events();
    events().clear();
    return out;
}

}  // namespace qel::inputtest
