// Pointer dispatch of the window renderer: capture, pressed and intercepting views,
// click-through and decorative views, popups, blocked windows, the wheel and auto-click.
//
// The main window lies at screen (100, 50), 400 x 300. View a at window (10, 10), 100 x 40,
// holds child c at (5, 5) of a, 20 x 20; view b at (200, 10), 100 x 40. Screen points: inside
// a only (180, 90), inside c (120, 70), inside b (350, 80), outside every window (10, 10).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/UI/Windows/InputTestUtil.h"

namespace qel {
namespace cwindowrendererinputtest {
namespace {

using inputtest::button;
using inputtest::InputTree;
using inputtest::move;
using viewtest::set;
using Lines = std::vector<std::string>;

// The recorded events that the filter words pick ("press", "release", "cancel" by default).
Lines dispatched(std::initializer_list<const char*> words = {"press", "release", "cancel", "close-window"}) {
    // Taking the recorded events also empties the recorder, so lines that match no word are lost
    // to later calls. The default words include "close-window", which is how a popup's close
    // request shows up in the expected lists, while hover and focus events stay out of them.
    Lines out;
    for (const std::string& line : inputtest::take()) {
        for (const char* w : words) {
            // This is a substring match over the whole line, so "press" also picks "mouse-press-r"
            // and "mouse-xbutton-press", and "cancel" picks "mouse-cancel-r".
            if (line.find(w) != std::string::npos) {
                out.push_back(line);
                // A line that contains several of the words is kept once, and the recorded order
                // is preserved.
                break;
            }
        }
    }
    return out;
}

// Fixture for the pointer tests. It builds the views described at the top and feeds screen
// coordinates to the main window's renderer, while the expected lines hold view coordinates: (180,
// 90) less the window's (100, 50) and a's (10, 10) gives 70,30 in a, and (350, 80) gives 50,20 in
// b.
struct PointerTree : InputTree {
    PointerTree() {
        a = view(main, "a", 10, 10, 100, 40, {{"is-focusable", "true"}});
        c = view(a, "c", 5, 5, 20, 20);
        b = view(main, "b", 200, 10, 100, 40, {{"is-focusable", "true"}});
        // Layout runs after the last view is added; tests that add views to the main window later
        // call it again before sending input.
        layoutMain();
        // Drops whatever building and layout recorded, so a test sees just the events its own
        // input causes.
        inputtest::take();
    }
    CError* press(char which, int x, int y, viewtest::Attrs more = {}) {
        CAttributeMap p = button(which, true, x, y, more);
        // The extra buttons arrive as an event of their own; left, right and middle share
        // "mouse-button" and differ in the parameters. Which extra button is meant has to come in
        // through the additional attributes.
        return renderer->runEventParams(CString(which == 'X' ? "mouse-xbutton" : "mouse-button"), &p);
    }
    CError* release(char which, int x, int y, viewtest::Attrs more = {}) {
        CAttributeMap p = button(which, false, x, y, more);
        return renderer->runEventParams(CString(which == 'X' ? "mouse-xbutton" : "mouse-button"), &p);
    }
    CError* moveTo(int x, int y, viewtest::Attrs more = {}) {
        CAttributeMap p = move(x, y, more);
        return renderer->runEventParams(CString("mouse-move"), &p);
    }
    CView* a = nullptr;
    CView* b = nullptr;
    CView* c = nullptr;
};

// Runs short button sequences and compares the delivered events. A release reaches the pressed
// view as a plain release when it lands on that view; landing on another view produces a cancel
// first, and a release follows just where the case over a child expects it.
TEST(PointerDispatch, ButtonSequences) {
    struct Step {
        char op;  // 'p' press, 'r' release, 'm' move
        char button;
        int x, y;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        // Exact list in order, after the default filter, so the enter and exit events that a move
        // may cause do not belong here.
        Lines want;
    };
    // The case with two left presses expects no cancel for a: the second press simply makes b the
    // pressed view, and the one release then goes to b.
    const Case cases[] = {
        {"press, leave, release outside: a cancel, no release",
         {{'p', 'L', 180, 90}, {'m', 0, 350, 80}, {'r', 'L', 350, 80}},
         {"a mouse-press 70,30", "a mouse-cancel"}},
        {"release over a child of the pressed view: cancel, then the release reaches the view",
         {{'p', 'L', 180, 90}, {'r', 'L', 120, 70}},
         {"a mouse-press 70,30", "a mouse-cancel", "a mouse-release 10,10"}},
        {"right press and release while the left button holds the capture: ignored",
         {{'p', 'L', 180, 90}, {'p', 'R', 350, 80}, {'r', 'R', 350, 80}, {'r', 'L', 180, 90}},
         {"a mouse-press 70,30", "a mouse-release 70,30"}},
        {"a second left press without a release is a press again",
         {{'p', 'L', 180, 90}, {'p', 'L', 350, 80}, {'r', 'L', 350, 80}},
         {"a mouse-press 70,30", "b mouse-press 50,20", "b mouse-release 50,20"}},
        {"a release with no press delivers nothing",
         {{'r', 'L', 180, 90}},
         {}},
        {"middle button: the right-button events",
         {{'p', 'M', 350, 80}, {'r', 'M', 350, 80}},
         {"b mouse-press-r 50,20", "b mouse-release-r 50,20"}},
        {"middle release elsewhere cancels with mouse-cancel-r",
         {{'p', 'M', 350, 80}, {'r', 'M', 180, 90}},
         {"b mouse-press-r 50,20", "b mouse-cancel-r"}},
        {"press where no window is: nothing",
         {{'p', 'L', 10, 10}, {'r', 'L', 10, 10}},
         {}},
    };
    for (const Case& k : cases) {
        // A new tree for each case keeps the pressed view and the capture of one sequence out of
        // the next.
        PointerTree t;
        for (const Step& s : k.steps) {
            CError* err = s.op == 'p'   ? t.press(s.button, s.x, s.y)
                          : s.op == 'r' ? t.release(s.button, s.x, s.y)
                                        : t.moveTo(s.x, s.y);
            EXPECT_EQ(err, nullptr) << k.what;
        }
        EXPECT_EQ(dispatched(), k.want) << k.what;
        // '?' stands for no captured button. Whatever the sequence delivered, including nothing,
        // both the shared state and the platform must have let go of the pointer at its end.
        EXPECT_EQ(t.shared->captureButton, '?') << k.what;
        EXPECT_EQ(platform::captureWindow(), 0u) << k.what;
    }
}

// Between press and release the capture is recorded twice, as the button and pressed view in the
// shared state and as the capturing window at the platform. The pressed view is kept by its full
// name, and the release empties that name.
TEST(PointerDispatch, CaptureFollowsTheButton) {
    PointerTree t;
    ASSERT_EQ(t.press('L', 180, 90), nullptr);
    EXPECT_EQ(t.shared->captureButton, 'L');
    EXPECT_EQ(platform::captureWindow(), t.renderer->window);
    EXPECT_EQ(inputtest::str(t.shared->pressedViewName), "ui.main.a");
    ASSERT_EQ(t.release('L', 180, 90), nullptr);
    EXPECT_EQ(t.shared->captureButton, '?');
    EXPECT_TRUE(t.shared->pressedViewName.isEmpty());
}

TEST(PointerDispatch, ClickThroughPassesToTheParent) {
    PointerTree t;
    set(t.c, "is-click-through", "true");
    // The point lies inside c, which would see it as 5,5. The event goes to a instead, converted
    // to a's own coordinates: 120 - 110 = 10 and 70 - 60 = 10. Since the release resolves to a as
    // well, no cancel appears.
    ASSERT_EQ(t.press('L', 120, 70), nullptr);
    ASSERT_EQ(t.release('L', 120, 70), nullptr);
    EXPECT_EQ(dispatched(), (Lines{"a mouse-press 10,10", "a mouse-release 10,10"}));
}

TEST(PointerDispatch, ExtraButtons) {
    PointerTree t;
    ASSERT_EQ(t.press('X', 350, 80, {{"xbutton", "2"}, {"is-xbutton1", "0"}, {"is-xbutton2", "1"}}), nullptr);
    ASSERT_EQ(t.release('X', 180, 90, {{"xbutton", "2"}, {"is-xbutton1", "0"}, {"is-xbutton2", "1"}}), nullptr);
    // Released over a, the press on b ends with the same cancel event that the right and middle
    // buttons use, and no release is delivered.
    EXPECT_EQ(dispatched(), (Lines{"b mouse-xbutton-press 201", "b mouse-cancel-r"}));
    // b is focusable and a left press on it would take the focus, so the empty name is due to the
    // button, not to the view.
    EXPECT_TRUE(t.shared->focusViewName.isEmpty()) << "extra buttons move no key focus";
}

TEST(PointerDispatch, InterceptingViewHoldsThePointer) {
    PointerTree t;
    set(t.a, "is-intercepting", "true");
    t.a->isIntercepting = true;
    // The press is what starts the interception. From here on, moves go to a wherever the pointer
    // is, and the name is cleared again by the release.
    ASSERT_EQ(t.press('L', 180, 90), nullptr);
    EXPECT_EQ(inputtest::str(t.shared->interceptViewName), "ui.main.a");
    ASSERT_EQ(t.moveTo(350, 80), nullptr);
    ASSERT_EQ(t.moveTo(50, 40), nullptr);  // left of and above the window
    ASSERT_EQ(t.release('L', 350, 80), nullptr);
    // Positions stay relative to a even outside it: (350, 80) less (110, 60) is 240,20 and (50,
    // 40) gives -60,-20. The release over b comes to a as a release, where a view that does not
    // intercept would get a cancel.
    EXPECT_EQ(dispatched({"mouse-move", "press", "release", "cancel"}),
              (Lines{"a mouse-press 70,30", "a mouse-move 240,20", "a mouse-move -60,-20", "a mouse-release 240,20"}));
    EXPECT_TRUE(t.shared->interceptViewName.isEmpty());

    // With "is-intercepting-allow-childs" a descendant gets its own moves.
    t.a->isInterceptingAllowChilds = true;
    ASSERT_EQ(t.press('L', 180, 90), nullptr);
    ASSERT_EQ(t.moveTo(120, 70), nullptr);
    ASSERT_EQ(t.moveTo(350, 80), nullptr);
    // c starts at screen (115, 65), so (120, 70) is 5,5 in it. b is no descendant of a, so the
    // move over b still goes to a.
    EXPECT_EQ(dispatched({"mouse-move"}), (Lines{"c mouse-move 5,5", "a mouse-move 240,20"}));
    ASSERT_EQ(t.release('L', 180, 90), nullptr);
}

TEST(PointerDispatch, HintStaysOnTheInterceptingViewWhileThePointerIsHidden) {
    PointerTree t;
    set(t.a, "hint", "A");
    set(t.b, "hint", "B");
    t.a->isIntercepting = true;
    ASSERT_EQ(t.press('L', 180, 90), nullptr);
    ASSERT_EQ(t.moveTo(350, 80), nullptr);
    EXPECT_EQ(inputtest::str(t.shared->hintViewName), "ui.main.b") << "pointer shown: the hint follows it";
    t.a->showCursor(false);
    // The hint view is checked after another move over b; the pointer stays over the same view, so
    // the hidden cursor is the one thing that sends the hint back to a.
    ASSERT_EQ(t.moveTo(351, 80), nullptr);
    EXPECT_EQ(inputtest::str(t.shared->hintViewName), "ui.main.a");
    t.a->showCursor(true);
}

TEST(PointerDispatch, PopupsCloseOnPressesOutsideAndTakeDropDownReleases) {
    PointerTree t;
    // The drop-down: press on the opener a, then the popup opens below it.
    ASSERT_EQ(t.press('L', 180, 90), nullptr);
    CWindowRenderer* popup = t.window(t.a, "popup", 110, 100, 100, 100, {{"is-popup-window", "true"}});
    CView* item = t.view(popup->parent, "item", 0, 0, 50, 20);
    InputTree::layoutWindow(popup);
    // Links the popup to a as its opener. The releases below depend on this link: over the popup
    // they reach the item, over a they are dropped unless a turns the behaviour off.
    t.shared->setOpener(t.a, popup);
    // Removes the press on a, so the next list shows the release alone.
    inputtest::take();
    // The popup's corner is at screen (110, 100) and the item fills its top left, hence 10,5 in
    // the item.
    ASSERT_EQ(t.release('L', 120, 105), nullptr);
    EXPECT_EQ(dispatched(), (Lines{"item mouse-release 10,5"})) << "no press and no cancel needed";

    // Releasing over the opener itself delivers nothing (the popup root only records the
    // close request, so the popup stays open) ...
    ASSERT_EQ(t.press('L', 180, 90), nullptr);
    ASSERT_EQ(t.release('L', 180, 90), nullptr);
    // (180, 90) is above the popup's top edge at 100, so this counts as a press outside: the close
    // request is recorded first, then the press goes to a.
    EXPECT_EQ(dispatched(), (Lines{"popup close-window", "a mouse-press 70,30"}));
    // ... unless the opener turns the drop-down behaviour off.
    set(t.a, "is-drop-down-behavior-disabled", "true");
    ASSERT_EQ(t.press('L', 180, 90), nullptr);
    ASSERT_EQ(t.release('L', 180, 90), nullptr);
    EXPECT_EQ(dispatched(), (Lines{"popup close-window", "a mouse-press 70,30", "a mouse-release 70,30"}));

    // A press outside the popup closes it, then goes on as usual.
    ASSERT_EQ(t.press('L', 350, 80), nullptr);
    ASSERT_EQ(t.release('L', 350, 80), nullptr);
    EXPECT_EQ(dispatched(), (Lines{"popup close-window", "b mouse-press 50,20", "b mouse-release 50,20"}));
    // Where no view is, it only closes the popup.
    ASSERT_EQ(t.press('L', 10, 10), nullptr);
    ASSERT_EQ(t.release('L', 10, 10), nullptr);
    EXPECT_EQ(dispatched(), (Lines{"popup close-window"}));
    (void)item;
}

TEST(PointerDispatch, BlockedWindowsGetNothing) {
    PointerTree t;
    set(t.renderer, "is-blocked", "true");
    ASSERT_EQ(t.moveTo(180, 90), nullptr);
    ASSERT_EQ(t.press('L', 180, 90), nullptr);
    ASSERT_EQ(t.release('L', 180, 90), nullptr);
    CAttributeMap wheel = move(180, 90, {{"delta", "1"}});
    ASSERT_EQ(t.renderer->runEventParams(CString("mouse-wheel"), &wheel), nullptr);
    // Takes the unfiltered record, so an enter or exit event would fail the check too.
    EXPECT_EQ(inputtest::take(), Lines{}) << "no pointer event and no hover";
    EXPECT_TRUE(t.shared->hoverChain.empty());
}

TEST(PointerDispatch, DisabledViewsGetNoEventButTakeThePressAndTheFocus) {
    PointerTree t;
    // b gets the focus first, so that the press on the disabled view has a focus to take away and
    // the blur becomes visible.
    ASSERT_EQ(t.press('L', 350, 80), nullptr);
    ASSERT_EQ(t.release('L', 350, 80), nullptr);
    EXPECT_EQ(inputtest::str(t.shared->focusViewName), "ui.main.b");
    set(t.a, "is-disabled", "true");
    inputtest::take();
    ASSERT_EQ(t.press('L', 180, 90), nullptr);
    EXPECT_EQ(dispatched({"press", "blur", "focus"}), (Lines{"b blur"}));
    // The disabled view still becomes the pressed view and holds the capture, so the release
    // belongs to it and is swallowed as well, without a cancel.
    EXPECT_EQ(inputtest::str(t.shared->pressedViewName), "ui.main.a");
    EXPECT_TRUE(t.shared->focusViewName.isEmpty()) << "no view holds the key focus";
    EXPECT_EQ(t.shared->captureButton, 'L');
    ASSERT_EQ(t.release('L', 180, 90), nullptr);
    EXPECT_EQ(dispatched(), Lines{});
}

TEST(PointerDispatch, RightPressMovesTheFocusExceptToTextViews) {
    PointerTree t;
    // The view is focusable, and the left press at the end does focus it. That the right press
    // leaves the focus on b therefore comes from the kind of view.
    CView* text = t.view(t.main, "text", 10, 100, 100, 40, {{"is-focusable", "true"}}, "test:text-view");
    t.layoutMain();
    ASSERT_EQ(t.press('R', 350, 80), nullptr);
    ASSERT_EQ(t.release('R', 350, 80), nullptr);
    EXPECT_EQ(inputtest::str(t.shared->focusViewName), "ui.main.b");
    EXPECT_EQ(t.shared->getClickWindow(), t.renderer);
    ASSERT_EQ(t.press('R', 150, 170), nullptr);  // the text view
    ASSERT_EQ(t.release('R', 150, 170), nullptr);
    EXPECT_EQ(inputtest::str(t.shared->focusViewName), "ui.main.b");
    // a is focusable, and the middle button delivers the same events as the right one, yet the
    // focus rule is not shared between them.
    ASSERT_EQ(t.press('M', 180, 90), nullptr);
    ASSERT_EQ(t.release('M', 180, 90), nullptr);
    EXPECT_EQ(inputtest::str(t.shared->focusViewName), "ui.main.b") << "the middle button moves no focus";
    ASSERT_EQ(t.press('L', 150, 170), nullptr);
    ASSERT_EQ(t.release('L', 150, 170), nullptr);
    EXPECT_EQ(inputtest::str(t.shared->focusViewName), "ui.main.text");
    (void)text;
}

TEST(PointerDispatch, MovesWheelAndHover) {
    PointerTree t;
    ASSERT_EQ(t.moveTo(120, 70, {{"is-button-l", "1"}}), nullptr);
    // The move is delivered before the hover change, and enter events run from the innermost view
    // outwards.
    EXPECT_EQ(inputtest::take(), (Lines{"c mouse-move 5,5", "c mouse-enter", "a mouse-enter", "a mouse-top-exit"}));
    EXPECT_TRUE(t.renderer->isPointerInside);
    ASSERT_EQ(t.moveTo(180, 90), nullptr);
    EXPECT_EQ(inputtest::take(), (Lines{"a mouse-move 70,30", "c mouse-exit"})) << "child to parent: no enter";
    CAttributeMap up = move(350, 80, {{"delta", "3"}});
    ASSERT_EQ(t.renderer->runEventParams(CString("mouse-wheel"), &up), nullptr);
    CAttributeMap down = move(350, 80, {{"delta", "-120"}});
    ASSERT_EQ(t.renderer->runEventParams(CString("mouse-wheel"), &down), nullptr);
    // The wheel amount is reduced to its sign: 3 becomes 1 and -120 becomes -1. The first wheel
    // event also brings the hover up to date, after the wheel itself is delivered; the second
    // finds b already hovered.
    EXPECT_EQ(inputtest::take(), (Lines{"b mouse-wheel 50,20 1", "a mouse-exit", "b mouse-enter", "b mouse-wheel 50,20 -1"}));
    // A move where no view is: the pointer left the editor.
    ASSERT_EQ(t.moveTo(10, 10), nullptr);
    EXPECT_EQ(inputtest::take(), (Lines{"b mouse-exit"}));
    EXPECT_FALSE(t.renderer->isPointerInside);

    // After the program moved the pointer with the skip flag, the next move is ignored whole.
    skipNextPointerMove = true;
    ASSERT_EQ(t.moveTo(350, 80), nullptr);
    EXPECT_EQ(inputtest::take(), Lines{});
    // 10 is the x of the last move that was accepted, the one outside the windows.
    EXPECT_EQ(t.shared->hidInfo.x, 10) << "not even the pointer state";
    // The flag is used up by a single move. It is not part of the tree, so leaving it set would
    // affect later tests.
    EXPECT_FALSE(skipNextPointerMove);
}

TEST(PointerDispatch, DecorativeViewsPassMovesToTheirParent) {
    PointerTree t;
    t.c->isDecorative = true;
    ASSERT_EQ(t.moveTo(120, 70), nullptr);
    // c would have reported 5,5; the coordinates are a's, as with click-through.
    EXPECT_EQ(dispatched({"mouse-move"}), (Lines{"a mouse-move 10,10"}));
}

TEST(PointerDispatch, AutoClickOverARestingTextView) {
    PointerTree t;
    CView* text = t.view(t.main, "text", 10, 100, 100, 40, {}, "test:text-view");
    t.layoutMain();
    set(t.main, "auto-click-timeout", "2");
    // The position is written straight into the pointer state, so no move event and no hover
    // change take part in the test.
    t.shared->hidInfo.x = 150;
    t.shared->hidInfo.y = 170;
    inputtest::take();
    struct Tick {
        double clock;
        bool click;
    };
    // The first tick at 10 only starts the wait of 2 s. At 11.99 nothing happens, at exactly 12
    // the click comes and the next deadline is 14, which is why 13 is quiet and 14 clicks again.
    const Tick ticks[] = {{10, false}, {11, false}, {11.99, false}, {12, true}, {13, false}, {14, true}};
    for (const Tick& k : ticks) {
        uiClock = k.clock;
        ASSERT_EQ(t.renderer->runEvent(CString("auto-click-timer")), nullptr);
        EXPECT_EQ(inputtest::take(), k.click ? Lines{"text auto-click 40,20"} : Lines{}) << "at " << k.clock;
    }
    uiClock = 15;
    ASSERT_EQ(t.renderer->runEvent(CString("reset-auto-click")), nullptr);
    // Without the reset the deadline would be 16, two seconds after the click at 14, and this tick
    // would click.
    uiClock = 16.5;
    ASSERT_EQ(t.renderer->runEvent(CString("auto-click-timer")), nullptr);
    EXPECT_EQ(inputtest::take(), Lines{}) << "the reset moved the deadline to 17";
    // Not over other views, nor while the window is blocked.
    uiClock = 17;
    t.shared->hidInfo.x = 350;
    t.shared->hidInfo.y = 80;
    ASSERT_EQ(t.renderer->runEvent(CString("auto-click-timer")), nullptr);
    // By 19 a click is due whether or not the tick over b at 17 started a new wait, so only the
    // blocking can hold it back.
    uiClock = 19;
    t.shared->hidInfo.x = 150;
    t.shared->hidInfo.y = 170;
    set(t.renderer, "is-blocked", "true");
    ASSERT_EQ(t.renderer->runEvent(CString("auto-click-timer")), nullptr);
    EXPECT_EQ(inputtest::take(), Lines{});
    // The clock is shared by the whole program rather than owned by the tree, so it is set back
    // for the tests that follow.
    uiClock = 0;
    (void)text;
}

TEST(PointerDispatch, AModalWindowBlocksTheOthers) {
    PointerTree t;
    set(t.renderer, "is-blocked", "{*/^ is-blocked}");  // the renderer follows its root view
    CWindowRenderer* dialog = t.window(t.ui, "dialog", 600, 100, 100, 100, {{"is-modal-window", "true"}});
    set(dialog, "is-blocked", "{*/^ is-blocked}");
    t.view(dialog->parent, "ok", 10, 10, 50, 20);
    InputTree::layoutWindow(dialog);
    EXPECT_TRUE(t.renderer->getAttrBool("is-blocked"));
    EXPECT_FALSE(dialog->getAttrBool("is-blocked"));
    inputtest::take();
    ASSERT_EQ(t.moveTo(180, 90), nullptr);
    ASSERT_EQ(t.press('L', 180, 90), nullptr);
    ASSERT_EQ(t.release('L', 180, 90), nullptr);
    EXPECT_EQ(inputtest::take(), Lines{}) << "the main window gets nothing, hover included";
    // The events go to the dialog's own renderer, because the press and release helpers address
    // the main window. The view "ok" starts at screen (610, 110), so (620, 115) is 10,5 in it.
    CAttributeMap down = button('L', true, 620, 115);
    CAttributeMap up = button('L', false, 620, 115);
    ASSERT_EQ(dialog->runEventParams(CString("mouse-button"), &down), nullptr);
    ASSERT_EQ(dialog->runEventParams(CString("mouse-button"), &up), nullptr);
    EXPECT_EQ(dispatched(), (Lines{"ok mouse-press 10,5", "ok mouse-release 10,5"})) << "the modal window works";
}

}  // namespace
}  // namespace cwindowrendererinputtest
}  // namespace qel
