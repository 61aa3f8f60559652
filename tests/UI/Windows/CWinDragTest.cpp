// The window-side views: the draggable window frame, the resize handle and the error window's
// copy to the clipboard. The pointer travel comes from the HID state's previous position, as
// the window's pointer handling leaves it before the views see an event.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sources/Core/CClipboard.h"
#include "Sources/UI/Views/CViewArea.h"
#include "Sources/UI/Windows/CWinDrag.h"
#include "Sources/UI/Windows/CWinErrorMessage.h"
#include "Sources/UI/Windows/CWinResizeHandle.h"
#include "tests/UI/Windows/WindowTreeFixture.h"

namespace qel::windowtest {
namespace cwindragtest {
namespace {

class WindowViews : public WindowTreeTest {
protected:
    // The pointer at (x, y), then the event on the view.
    CError* pointer(CView* view, const char* event, double x, double y) {
        shared->hidInfo.x = shared->hidInfo.prevX = x;
        shared->hidInfo.y = shared->hidInfo.prevY = y;
        CAttributeMap p;
        return view->runEventParams(CString(event), &p);
    }
    std::vector<double> position(CObject* renderer) {
        return {renderer->getAttrDouble("x"), renderer->getAttrDouble("y")};
    }
};

TEST_F(WindowViews, DraggingTheFrameMovesItsWindow) {
    CView* dialog = addWindow(at("ui"), "dialog", {{"is-window-draggable", "true"}}, "ui:window-drag");
    CWindowRenderer* renderer = rendererOf(dialog);
    ASSERT_NE(renderer, nullptr);
    ASSERT_EQ(renderer->setAttrReal(CString("actual-x"), 30, false), nullptr);
    ASSERT_EQ(renderer->setAttrReal(CString("actual-y"), 40, false), nullptr);
    renderer->setAttrReal(CString("x"), 30, false);
    renderer->setAttrReal(CString("y"), 40, false);

    ASSERT_EQ(pointer(dialog, "mouse-move", 300, 300), nullptr);
    EXPECT_EQ(position(renderer), (std::vector<double>{30, 40})) << "no press, no drag";
    ASSERT_EQ(pointer(dialog, "mouse-press", 100, 100), nullptr);
    EXPECT_TRUE(static_cast<CWinDrag*>(dialog)->dragging);
    ASSERT_EQ(pointer(dialog, "mouse-move", 110, 105), nullptr);
    EXPECT_EQ(position(renderer), (std::vector<double>{40, 45}));
    // Steps coalesced into one move: the window is at the press position plus the whole travel.
    ASSERT_EQ(pointer(dialog, "mouse-move", 150, 90), nullptr);
    EXPECT_EQ(position(renderer), (std::vector<double>{80, 30}));
    events().clear();
    ASSERT_EQ(pointer(dialog, "mouse-release", 150, 90), nullptr);
    EXPECT_FALSE(static_cast<CWinDrag*>(dialog)->dragging);
    EXPECT_EQ(events(), (std::vector<std::string>{"constrain ui.dialog.window-renderer"}));
    ASSERT_EQ(pointer(dialog, "mouse-move", 200, 200), nullptr);
    EXPECT_EQ(position(renderer), (std::vector<double>{80, 30})) << "released: the window stays";
}

TEST_F(WindowViews, AFrameInAWindowThatIsNotDraggableNeverDrags) {
    CView* window = addWindow(at("ui"), "fixed", {{"is-window-draggable", "false"}}, "ui:window-drag");
    CAttributeMap map;
    fill(map, {{"is-window-draggable", "true"}, {"width", "10"}, {"height", "10"}});
    CWinDrag* inner = nullptr;
    ViewTree::expectOk(window->createChild(inner, CString("ui:window-drag"), CString("inner"), false, nullptr, &map));
    ASSERT_NE(inner, nullptr);
    CWindowRenderer* renderer = rendererOf(window);
    renderer->setAttrReal(CString("x"), 5, false);
    ASSERT_EQ(pointer(inner, "mouse-press", 0, 0), nullptr);
    ASSERT_EQ(pointer(inner, "mouse-move", 50, 50), nullptr);
    EXPECT_FALSE(inner->dragging);
    EXPECT_DOUBLE_EQ(renderer->getAttrDouble("x"), 5);
    events().clear();
    ASSERT_EQ(pointer(inner, "mouse-release", 50, 50), nullptr);
    EXPECT_TRUE(events().empty()) << "no constrain for a frame that does not drag";
}

TEST_F(WindowViews, TheResizeHandleRequestsTheSizeAtThePressPlusTheTravel) {
    set(main, "min-window-width", "800");
    set(main, "min-window-height", "500");
    set(main, "max-window-width", "1000");
    set(main, "max-window-height", "9999");
    CWindowResizer* resizer = nullptr;
    ViewTree::expectOk(mainRenderer->createChild(resizer, CString("test:resizer"), CString("window-resizer"), true));
    ASSERT_NE(resizer, nullptr);
    CAttributeMap map;
    fill(map, {{"window-resizer", "ui.main.window-renderer.window-resizer"}, {"is-intercepting", "true"}});
    CWinResizeHandle* handle = nullptr;
    ViewTree::expectOk(main->createChild(handle, CString("ui:win-resize-handle"), CString("grip"), false, nullptr, &map));
    ASSERT_NE(handle, nullptr);
    auto size = [&] { return std::vector<double>{main->area->totalRect.width, main->area->totalRect.height}; };
    EXPECT_EQ(size(), (std::vector<double>{844, 610}));
    // Every applied size comes back from the parameter as a pending size that the next tick
    // finds unchanged; two ticks settle it.
    auto settle = [&] {
        advance(70);
        advance(70);
    };
    settle();

    ASSERT_EQ(pointer(handle, "mouse-move", 500, 500), nullptr);
    EXPECT_FALSE(resizer->sizePending) << "moving over the handle requests nothing";
    ASSERT_EQ(pointer(handle, "mouse-press", 500, 500), nullptr);
    ASSERT_EQ(pointer(handle, "mouse-move", 540, 525), nullptr);
    EXPECT_DOUBLE_EQ(resizer->pendingWidth, 884);
    EXPECT_DOUBLE_EQ(resizer->pendingHeight, 635);
    advance(70);
    EXPECT_EQ(size(), (std::vector<double>{884, 635}));
    // Beyond the maximum the full travel is requested and the clamp holds the window.
    ASSERT_EQ(pointer(handle, "mouse-move", 800, 525), nullptr);
    EXPECT_DOUBLE_EQ(resizer->pendingWidth, 1144);
    advance(70);
    EXPECT_EQ(size(), (std::vector<double>{1000, 635}));
    // Back where it was pressed: the size at the press.
    ASSERT_EQ(pointer(handle, "mouse-move", 500, 500), nullptr);
    ASSERT_EQ(pointer(handle, "mouse-release", 500, 500), nullptr);
    settle();
    EXPECT_EQ(size(), (std::vector<double>{844, 610}));
    ASSERT_EQ(pointer(handle, "mouse-move", 600, 600), nullptr);
    EXPECT_FALSE(resizer->sizePending) << "released";

    // A handle whose resizer names nothing still takes presses; the size never changes.
    set(handle, "window-resizer", "ui.nowhere");
    ASSERT_EQ(pointer(handle, "mouse-press", 500, 500), nullptr);
    ASSERT_EQ(pointer(handle, "mouse-move", 600, 600), nullptr);
    EXPECT_FALSE(resizer->sizePending);
}

TEST_F(WindowViews, TheErrorWindowCopiesItsMessage) {
    // The error window's template, with the message as the opener passes it.
    CAttributeMap attributes;
    fill(attributes, {{"title-message", "Unable to open 'x'"}});
    CWinErrorMessage* error = nullptr;
    ViewTree::expectOk(at("ui.main.b")->createChild(error, CString("ui:win-error-message"), CString("error"), true, &attributes));
    ASSERT_NE(error, nullptr);
    error->pendingAttributes = nullptr;
    setClipboardText(CString("before"));
    ASSERT_EQ(error->runEvent(CString("copy-to-clipboard")), nullptr);
    CString text;
    getClipboardText(text);
    EXPECT_EQ(str(text), "Unable to open 'x'");
    set(error, "title-message", "");
    ASSERT_EQ(error->runEvent(CString("copy-to-clipboard")), nullptr);
    getClipboardText(text);
    EXPECT_EQ(str(text), "");
}

}  // namespace
}  // namespace cwindragtest
}  // namespace qel::windowtest
