// Keys, key focus, the key window, activation and popups of the window renderer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sources/UI/Windows/CKeyboardHook.h"
#include "tests/UI/Windows/InputTestUtil.h"

namespace qel {
namespace cwindowrendererkeystest {
namespace {

using inputtest::InputTree;
using inputtest::key;
using viewtest::set;
using Lines = std::vector<std::string>;

// The routing's answer for the key (-1 when it gave none).
int32_t taken(CAttributeMap& p) {
    CAttributeMap::Node* n = p.find(CString("is-key-taken"));
    return n != nullptr ? n->value.getInt(-1) : -1;
}

struct KeyTree : InputTree {
    KeyTree() {
        f = view(main, "f", 10, 10, 100, 40, {{"is-focusable", "true"}});
        g = view(main, "g", 200, 10, 100, 40, {{"is-focusable", "true"}});
        plain = view(main, "plain", 10, 100, 100, 40);
        layoutMain();
        // The editor lives in the host's window.
        host = newWindow(0, 0);
        renderer->isChildWindow = true;
        renderer->outerWindow = host;
        shared->setMainWindow(renderer);
        platform::setFocus(host);
        inputtest::take();
    }
    ~KeyTree() {
        expectOk(shared->setFocusView(nullptr, nullptr, false));
        platform::destroyWindow(host);
    }
    CError* focus(CWindowRenderer* r, const char* viewName, bool tab = false) {
        CAttributeMap p;
        p.getOrInsertCStr("key-focus-view").setText(CString(viewName));
        p.getOrInsertCStr("is-tab").setInt(tab ? 1 : 0);
        return r->runEventParams(CString("change-key-focus"), &p);
    }
    CView* f = nullptr;
    CView* g = nullptr;
    CView* plain = nullptr;
    platform::WindowHandle host = 0;
};

TEST(KeyRouting, ShortcutsTable) {
    struct Case {
        int code;
        bool ctrl, shift, alt;
        const char* want;  // the event the focused view gets; empty: none
    };
    const Case cases[] = {
        {'C', true, false, false, "f key-press 0x7F16 a0 c1 s0"},
        {'c', true, false, false, "f key-press 0x7F16 a0 c1 s0"},
        {0x7F02, true, false, false, "f key-press 0x7F16 a0 c1 s0"},   // Ctrl + Insert: copy
        {0x7F02, false, true, false, "f key-press 0x7F17 a0 c0 s1"},   // Shift + Insert: paste
        {0x7F02, true, true, false, "f key-press 0x7F16 a0 c1 s1"},    // Ctrl + Shift + Insert
        {'Z', true, true, false, "f key-press 0x7F19 a0 c1 s1"},       // Ctrl + Shift + Z: redo
        {'a', true, false, false, "f key-press 0x7F14 a0 c1 s0"},
        {'X', true, false, false, "f key-press 0x7F15 a0 c1 s0"},
        {'v', true, false, false, "f key-press 0x7F17 a0 c1 s0"},
        {'z', true, false, false, "f key-press 0x7F18 a0 c1 s0"},
        {'Y', true, false, false, "f key-press 0x7F19 a0 c1 s0"},
        {0x7F0B, true, false, false, ""},                              // Ctrl + Left: dropped
        {0x7F06, true, false, false, ""},                              // Ctrl + Enter
        {'Q', true, false, false, ""},                                 // Ctrl + another letter
        {'A', false, true, false, "f key-press 0x41 a0 c0 s1"},        // Shift + letter passes
        {'x', false, false, true, "f key-press 0x78 a1 c0 s0"},        // Alt passes unchanged
        {0x7F0B, false, false, false, "f key-press 0x7F0B a0 c0 s0"},  // Left
        {0x7F01, false, false, false, "f key-press 0x7F01 a0 c0 s0"},  // Escape
        {0, false, false, false, ""},
        {0x7F0F, false, false, false, ""},
        {0x7F10, false, false, false, ""},
    };
    KeyTree t;
    ASSERT_EQ(t.focus(t.renderer, "ui.main.f"), nullptr);
    inputtest::take();
    for (const Case& k : cases) {
        CAttributeMap p = key(k.code, k.ctrl, k.shift, k.alt);
        ASSERT_EQ(t.renderer->runEventParams(CString("key-press"), &p), nullptr);
        const Lines got = inputtest::take();
        const std::string what = std::to_string(k.code) + (k.ctrl ? " ctrl" : "") + (k.shift ? " shift" : "");
        EXPECT_EQ(got, *k.want ? Lines{k.want} : Lines{}) << what;
        EXPECT_EQ(taken(p), *k.want ? 1 : 0) << what << ": a key the editor does not take goes to the host";
    }
    CAttributeMap up = key('q');
    ASSERT_EQ(t.renderer->runEventParams(CString("key-release"), &up), nullptr);
    EXPECT_EQ(inputtest::take(), Lines{"f key-release 0x71 a0 c0 s0"});
}

TEST(KeyRouting, KeysWithoutATakerAreLeftToTheHost) {
    KeyTree t;
    struct Case {
        const char* what;
        void (*setUp)(KeyTree&);
    };
    const Case cases[] = {
        {"no key-focus view", [](KeyTree&) {}},
        {"a disabled key-focus view",
         [](KeyTree& t) {
             ASSERT_EQ(t.focus(t.renderer, "ui.main.f"), nullptr);
             set(t.f, "is-disabled", "true");
         }},
        {"a blocked window",
         [](KeyTree& t) {
             ASSERT_EQ(t.focus(t.renderer, "ui.main.g"), nullptr);
             set(t.renderer, "is-blocked", "true");
         }},
    };
    for (const Case& k : cases) {
        KeyTree tree;
        k.setUp(tree);
        inputtest::take();
        CAttributeMap p = key('k', true, true, true);
        ASSERT_EQ(tree.renderer->runEventParams(CString("key-press"), &p), nullptr);
        EXPECT_EQ(inputtest::take(), Lines{}) << k.what;
        EXPECT_EQ(taken(p), 0) << k.what;
        EXPECT_TRUE(tree.shared->hidInfo.isCtrl && tree.shared->hidInfo.isShift && tree.shared->hidInfo.isAlt)
            << k.what << ": the modifier flags still change";
    }
}

TEST(KeyRouting, AKeyIsRoutedOnce) {
    KeyTree t;
    CWindowRenderer* other = t.window(t.main, "tool", 600, 50, 100, 100);
    ASSERT_EQ(t.focus(t.renderer, "ui.main.f"), nullptr);
    inputtest::take();
    CAttributeMap p = key('k');
    ASSERT_EQ(t.renderer->runEventParams(CString("key-press"), &p), nullptr);
    ASSERT_EQ(other->runEventParams(CString("key-press"), &p), nullptr);
    ASSERT_EQ(t.renderer->runEventParams(CString("key-press"), &p), nullptr);
    EXPECT_EQ(inputtest::take(), Lines{"f key-press 0x6B a0 c0 s0"});
    EXPECT_EQ(taken(p), 1);
}

TEST(KeyFocus, MovesWithBlurAndFocusAndTakesTheKeyWindow) {
    KeyTree t;
    ASSERT_EQ(t.focus(t.renderer, "ui.main.f", true), nullptr);
    EXPECT_EQ(inputtest::take(), Lines{"f focus tab=1"});
    EXPECT_EQ(CKeyboardHook::window(), t.renderer->window);
    EXPECT_EQ(platform::focusWindow(), t.renderer->window);
    ASSERT_EQ(t.focus(t.renderer, "ui.main.f"), nullptr);
    EXPECT_EQ(inputtest::take(), Lines{}) << "the same view again: nothing";
    const int losses = inputtest::killFocusCount();
    ASSERT_EQ(t.focus(t.renderer, "ui.main.g"), nullptr);
    ASSERT_EQ(t.focus(t.renderer, "ui.main.f"), nullptr);
    EXPECT_EQ(inputtest::take(), (Lines{"f blur", "g focus tab=0", "g blur", "f focus tab=0"}));
    EXPECT_EQ(inputtest::killFocusCount(), losses) << "within a window the key window stays put";
    EXPECT_EQ(platform::focusWindow(), t.renderer->window);
    ASSERT_EQ(t.focus(t.renderer, "ui.main.plain"), nullptr);
    EXPECT_EQ(inputtest::take(), Lines{"f blur"}) << "a view that cannot take the focus";
    EXPECT_TRUE(t.shared->focusViewName.isEmpty());
    EXPECT_EQ(CKeyboardHook::window(), 0u);
    EXPECT_EQ(platform::focusWindow(), t.host) << "the keys go back to the host";
    ASSERT_EQ(t.focus(t.renderer, "ui.main.g"), nullptr);
    ASSERT_EQ(t.focus(t.renderer, ""), nullptr);
    EXPECT_EQ(inputtest::take(), (Lines{"g focus tab=0", "g blur"}));
    EXPECT_EQ(platform::focusWindow(), t.host);
}

TEST(KeyFocus, GraceTimeAfterATextViewTookTheFocus) {
    struct Case {
        double after;
        bool kept;
    };
    for (const Case& k : {Case{0.1, true}, Case{0.3, false}}) {
        KeyTree t;
        uiClock = 40.0;
        ASSERT_EQ(t.focus(t.renderer, "ui.main.f"), nullptr);
        t.renderer->focusLostIgnoredUntil = uiClock + 0.2;  // what a text view's focus handler does
        inputtest::take();
        uiClock = 40.0 + k.after;
        ASSERT_EQ(t.renderer->onFocusLost(), nullptr);
        EXPECT_EQ(inputtest::take(), k.kept ? Lines{} : Lines{"f blur"}) << k.after;
        EXPECT_EQ(t.shared->focusViewName.isEmpty(), !k.kept) << k.after;
        uiClock = 0.0;
    }
}

// A popup with a focusable field, opened from view f.
struct PopupKeyTree : KeyTree {
    PopupKeyTree() {
        popup = window(f, "popup", 150, 100, 100, 60, {{"is-popup-window", "true"}});
        popup->isPopupWindow = true;
        field = view(popup->parent, "field", 0, 0, 50, 20, {{"is-focusable", "true"}});
        InputTree::layoutWindow(popup);
        shared->setOpener(f, popup);
        inputtest::take();
    }
    CWindowRenderer* popup = nullptr;
    CView* field = nullptr;
};

TEST(KeyFocus, AFocusedPopupDestroyedFirstLeavesNoWindowWithTheKeys) {
    PopupKeyTree t;
    ASSERT_EQ(t.focus(t.popup, "ui.main.f.popup.field"), nullptr);
    const platform::WindowHandle popupWindow = t.popup->window;
    EXPECT_EQ(CKeyboardHook::window(), popupWindow);
    EXPECT_EQ(platform::focusWindow(), popupWindow);
    // The popup's native window and renderer go before anything drops the key focus.
    platform::destroyWindow(popupWindow);
    CObject::destroyTree(t.popup->parent);
    uiClock = 1.0;
    ASSERT_EQ(t.renderer->onFocusLost(), nullptr);
    uiClock = 0.0;
    EXPECT_EQ(CKeyboardHook::window(), 0u) << "no window keeps the keys";
    EXPECT_EQ(platform::focusWindow(), t.host) << "the host has the keys again";
    EXPECT_TRUE(t.shared->focusViewName.isEmpty());
    // The editor takes the keys again as before.
    ASSERT_EQ(t.focus(t.renderer, "ui.main.g"), nullptr);
    EXPECT_EQ(CKeyboardHook::window(), t.renderer->window);
}

TEST(KeyFocus, ClosingAFocusedPopupGivesTheKeysBack) {
    PopupKeyTree t;
    ASSERT_EQ(t.focus(t.popup, "ui.main.f.popup.field"), nullptr);
    inputtest::take();
    ASSERT_EQ(t.popup->runEvent(CString("perform-close-window")), nullptr);
    EXPECT_EQ(inputtest::take(), (Lines{"f popup-closed", "field blur"}))
        << "the opener hears of it first, then the focused field loses the focus";
    EXPECT_EQ(t.shared->getTopWindow(), nullptr) << "no popup is open any more";
    CAttributeMap down = inputtest::button('L', true, 10, 10);
    CAttributeMap up = inputtest::button('L', false, 10, 10);
    ASSERT_EQ(t.renderer->runEventParams(CString("mouse-button"), &down), nullptr);
    ASSERT_EQ(t.renderer->runEventParams(CString("mouse-button"), &up), nullptr);
    EXPECT_EQ(inputtest::take(), Lines{}) << "a press outside sends no close request any more";
    EXPECT_EQ(CKeyboardHook::window(), 0u);
    EXPECT_EQ(platform::focusWindow(), t.host);
    // Moving the focus between two windows of the editor hands the keys over directly.
    PopupKeyTree u;
    ASSERT_EQ(u.focus(u.popup, "ui.main.f.popup.field"), nullptr);
    ASSERT_EQ(u.focus(u.renderer, "ui.main.g"), nullptr);
    EXPECT_EQ(CKeyboardHook::window(), u.renderer->window);
    EXPECT_EQ(platform::focusWindow(), u.renderer->window);
}

TEST(KeyFocus, KeyWindowRecordsOneWindow) {
    const platform::WindowHandle a = InputTree::newWindow(0, 0);
    const platform::WindowHandle b = InputTree::newWindow(0, 0);
    const platform::WindowHandle host = InputTree::newWindow(0, 0);
    platform::setFocus(host);
    CKeyboardHook::install(a, host);
    CKeyboardHook::install(a, host);
    EXPECT_EQ(CKeyboardHook::window(), a);
    CKeyboardHook::release(b);
    EXPECT_EQ(CKeyboardHook::window(), a) << "another window's release leaves it";
    CKeyboardHook::install(b, host);
    EXPECT_EQ(CKeyboardHook::window(), b) << "one window at a time";
    EXPECT_EQ(platform::focusWindow(), b);
    CKeyboardHook::release(a);
    EXPECT_EQ(CKeyboardHook::window(), b);
    // The user put the focus outside the editor meanwhile: the release leaves it there.
    platform::WindowHandle elsewhere = 0x7777;
    platform::setFocus(elsewhere);
    CKeyboardHook::release(b);
    EXPECT_EQ(CKeyboardHook::window(), 0u);
    EXPECT_EQ(platform::focusWindow(), elsewhere);
    for (platform::WindowHandle w : {a, b, host}) platform::destroyWindow(w);
}

TEST(Popups, DeactivationClosesAtTheNextTickUnlessTheActivationReturns) {
    PopupKeyTree t;
    CWindowRenderer* inner = t.window(t.field, "inner", 400, 100, 50, 50);
    const int closeCount = inputtest::closes(t.popup);
    // Lost and back before the tick: stays.
    ASSERT_EQ(t.popup->runEvent(CString("deactivate-window")), nullptr);
    EXPECT_TRUE(t.popup->getAttrBool("popup-deactivated"));
    ASSERT_EQ(t.popup->runEvent(CString("activate-window")), nullptr);
    ASSERT_EQ(t.popup->runEvent(CString("deactivate-timer")), nullptr);
    EXPECT_EQ(inputtest::closes(t.popup), closeCount);
    // Moved into a window inside the popup: stays.
    ASSERT_EQ(t.popup->runEvent(CString("deactivate-window")), nullptr);
    ASSERT_EQ(inner->runEvent(CString("activate-window")), nullptr);
    ASSERT_EQ(t.popup->runEvent(CString("deactivate-timer")), nullptr);
    EXPECT_EQ(inputtest::closes(t.popup), closeCount);
    // Moved anywhere else: closes at the next tick.
    ASSERT_EQ(t.popup->runEvent(CString("deactivate-window")), nullptr);
    ASSERT_EQ(t.renderer->runEvent(CString("activate-window")), nullptr);
    ASSERT_EQ(t.popup->runEvent(CString("deactivate-timer")), nullptr);
    EXPECT_EQ(inputtest::closes(t.popup), closeCount + 1);
    // Only the open popup marks itself.
    ASSERT_EQ(t.renderer->runEvent(CString("deactivate-window")), nullptr);
    EXPECT_FALSE(t.renderer->getAttrBool("popup-deactivated"));
}

TEST(Popups, ChangedCloseAndCloseApp) {
    PopupKeyTree t;
    CAttributeMap p;
    viewtest::fill(p, {{"opener", "ui.main.g"}, {"popup", "ui.main.nothing"}});
    ASSERT_EQ(t.renderer->runEventParams(CString("popup-changed"), &p), nullptr);
    EXPECT_EQ(inputtest::str(t.shared->openerViewName), "ui.main.g");
    EXPECT_EQ(t.shared->getTopWindow(), nullptr) << "a popup that names nothing";
    CAttributeMap q;
    viewtest::fill(q, {{"opener", "ui.main.f"}, {"popup", "ui.main.f.popup"}});
    ASSERT_EQ(t.renderer->runEventParams(CString("popup-changed"), &q), nullptr);
    EXPECT_EQ(t.shared->getTopWindow(), t.popup);
    const int closeCount = inputtest::closes(t.popup);
    ASSERT_EQ(t.renderer->onPopupClose(), nullptr);
    EXPECT_EQ(inputtest::closes(t.popup), closeCount + 1);

    ASSERT_EQ(t.renderer->runEvent(CString("close-app")), nullptr);
    EXPECT_EQ(inputtest::closes(t.renderer), 0) << "the editor inside the host's window is the host's";
    t.renderer->isChildWindow = false;
    inputtest::take();
    ASSERT_EQ(t.popup->runEvent(CString("close-app")), nullptr);
    EXPECT_EQ(inputtest::closes(t.renderer), 1) << "the main window's root view forwards close-window";
}

}  // namespace
}  // namespace cwindowrendererkeystest
}  // namespace qel
