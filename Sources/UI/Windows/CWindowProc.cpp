// The editor windows' procedure: native messages become named events of the window renderer.
#include <atomic>

#include "Platform/NativeWindow.h"
#include "Platform/Platform.h"
#include "Sources/Core/CAttributeMap.h"
#include "Sources/Core/CError.h"
#include "Sources/UI/Views/CView.h"
#include "Sources/UI/Views/CViewArea.h"
#include "Sources/UI/Windows/CWindowClass.h"
#include "Sources/UI/Windows/CWindowRenderer.h"
#include "Sources/UI/Windows/CWindowSharedData.h"
#include "Sources/UI/Windows/RoundHalfAway.h"

namespace qel {

namespace {

// Set by every instance as it starts, on the host's thread of the moment; read by every
// editor's window procedure.
std::atomic<bool> g_focusOnClick{true};

// Special keys that give no character: virtual key -> key code.
struct SpecialKey {
    uint32_t virtualKey;
    int32_t code;
};
// Backspace, Tab, Enter and Escape are absent because they do give characters; translateKeyCodes
// maps those itself.
constexpr SpecialKey kSpecialKeys[] = {
    {platform::kVkInsert, 0x7F02}, {platform::kVkDelete, 0x7F03}, {platform::kVkHome, 0x7F07},
    {platform::kVkEnd, 0x7F08},    {platform::kVkPrior, 0x7F09},  {platform::kVkNext, 0x7F0A},
    {platform::kVkLeft, 0x7F0B},   {platform::kVkRight, 0x7F0C},  {platform::kVkUp, 0x7F0D},
    {platform::kVkDown, 0x7F0E},   {platform::kVkMenu, 0x7F11},   {platform::kVkControl, 0x7F12},
    {platform::kVkShift, 0x7F13},
};

// Sizes both buffers in translateKey; one character gives one code, so equal sizes are enough.
constexpr int32_t kMaxKeyCharacters = 8;

void setInt(CAttributeMap& map, const char* key, int32_t value) { map.getOrInsertCStr(key).setInt(value); }

bool isDown(uint32_t vk) { return platform::isKeyDown(vk); }

CError* runPlain(CObject* target, const char* event) {
    if (CError* err = target->runEvent(CString(event))) return QEL_PASS(err);
    return nullptr;
}

// The handler works on the caller's own map, so the caller can read what it wrote afterwards.
// translateKey depends on this for "is-key-taken".
CError* runParams(CObject* target, const char* event, CAttributeMap& map) {
    if (CError* err = target->runEventParams(CString(event), &map)) return QEL_PASS(err);
    return nullptr;
}

// Focus moving into a helper window (the on-screen keyboards) is no focus loss.
bool isFocusLossSuppressed(CWindowRenderer* renderer, uint64_t receiving) {
    CWindowSharedData* shared = renderer->windowSharedData.tryGet();
    if (shared == nullptr) return false;
    // A click on a helper window settles the question at once; a click on another window does not,
    // and the search by native handle goes on.
    if (CWindowRenderer* clicked = shared->getClickWindow()) {
        if (clicked->isHelperWindow) return true;
    }
    // The first open window whose outer handle is the receiving one decides. A receiver that is
    // not among them means a real focus loss.
    for (const CString& name : shared->openWindows()) {
        CWindowRenderer* other = shared->windowNamed(name);
        if (other != nullptr && other->outerWindow == receiving) return other->isHelperWindow;
    }
    return false;
}

CError* translatePaint(platform::WindowHandle window, CWindowRenderer* renderer) {
    platform::Rect update;
    // With no update area there is nothing to paint, and beginPaint is not called, so no endPaint
    // is owed.
    if (!platform::getUpdateRect(window, update)) return nullptr;
    platform::PaintContext context = platform::beginPaint(window);
    if (!context) return nullptr;
    double w = 0.0, h = 0.0;
    renderer->getContentSize(w, h);
    platform::intersectClip(context, platform::Rect{0, 0, roundToInt32(w), roundToInt32(h)});
    // Points to a local, so it is valid only while the "paint" event runs and must be cleared
    // before returning.
    renderer->paintDC = &context;
    // One map per window, refilled for every paint: the keys stay, so a paint allocates
    // nothing once the first one has run.
    static const CString kPaint("paint");
    CAttributeMap& map = renderer->paintParameters;
    map.getOrInsertCStr("x").setInt(update.left);
    map.getOrInsertCStr("y").setInt(update.top);
    map.getOrInsertCStr("width").setInt(update.width());
    map.getOrInsertCStr("height").setInt(update.height());
    // The error is held back until endPaint has run, so that a failing handler still leaves the
    // begin and end calls paired.
    CError* err = renderer->runEventParams(kPaint, &map);
    renderer->paintDC = nullptr;
    platform::endPaint(context);
    return err != nullptr ? QEL_PASS(err) : nullptr;
}

// A key is taken when one of its events reached the key-focus view (the handler writes
// "is-key-taken" 1 into the event's map); the answer tells the backend whether to hand the key
// on to the host's window.
CError* translateKey(uint32_t message, uint64_t wParam, CWindowRenderer* renderer, intptr_t& result) {
    char16_t characters[kMaxKeyCharacters];
    const int count = platform::keyCharacters(characters, kMaxKeyCharacters);
    const bool alt = isDown(platform::kVkMenu);
    const bool ctrl = isDown(platform::kVkControl);
    const bool shift = isDown(platform::kVkShift);
    int32_t codes[kMaxKeyCharacters];
    // No codes means no event, and result stays 0, so the key counts as not taken.
    const int32_t n = translateKeyCodes(static_cast<uint32_t>(wParam), characters, count, ctrl,
                                        codes, kMaxKeyCharacters);
    const char* event = message == platform::kMsgKeyDown ? "key-press" : "key-release";
    for (int32_t i = 0; i < n; ++i) {
        // A fresh map for each code keeps the "is-key-taken" of one event from showing up in the
        // next.
        CAttributeMap map;
        setInt(map, "is-alt", alt ? 1 : 0);
        setInt(map, "is-ctrl", ctrl ? 1 : 0);
        setInt(map, "is-shift", shift ? 1 : 0);
        setInt(map, "keycode", codes[i]);
        CError* err = runParams(renderer, event, map);
        // Read before the error is returned, so a key that was taken stays taken even when its
        // handler fails. One taken code is enough; later codes do not reset the result.
        if (map.getOrInsertCStr("is-key-taken").getInt(0) != 0) result = 1;
        if (err != nullptr) return err;
    }
    return nullptr;
}

}  // namespace

// Relaxed order is enough because the flag stands alone: no other data is published through it.
void setFocusOnClick(bool enabled) { g_focusOnClick.store(enabled, std::memory_order_relaxed); }

bool focusOnClick() { return g_focusOnClick.load(std::memory_order_relaxed); }

// Fills the map for pointer messages and returns true; for other messages it returns false and
// leaves the map untouched. Wheel positions are passed on as they arrive, while the others get the
// window's origin added: point (10, 20) in a window at (100, 50) becomes (110, 70).
bool pointerMessageAttributes(uint32_t message, uint64_t wParam, int64_t lParam, int32_t windowLeft,
                              int32_t windowTop, bool alt, CAttributeMap& out) {
    using namespace platform;
    const bool isWheel = message == kMsgMouseWheel;
    // These range checks, and the subtraction that gives the kind below, need the button messages
    // to be numbered consecutively as down, up, double click.
    const bool isXButton = message >= kMsgXButtonDown && message <= kMsgXButtonDoubleClick;
    const bool isButton = message >= kMsgLButtonDown && message <= kMsgMButtonDoubleClick;
    if (message != kMsgMouseMove && !isWheel && !isXButton && !isButton) return false;
    if (isWheel) {
        // Only the direction is kept: high words of 120 and 240 both give 1, and -120 gives -1.
        setInt(out, "delta", highWordSigned(wParam) > 0 ? 1 : -1);
        setInt(out, "x", pointX(lParam));
        setInt(out, "y", pointY(lParam));
    } else {
        setInt(out, "x", windowLeft + pointX(lParam));
        setInt(out, "y", windowTop + pointY(lParam));
    }
    auto flag = [wParam](uint64_t bit) { return (wParam & bit) != 0 ? 1 : 0; };
    // Extra-button events carry no left, right or alt keys, so their handlers must not expect
    // them.
    if (!isXButton) {
        setInt(out, "is-button-l", flag(kFlagButtonL));
        setInt(out, "is-button-r", flag(kFlagButtonR));
        setInt(out, "is-alt", alt ? 1 : 0);
    }
    setInt(out, "is-ctrl", flag(kFlagCtrl));
    setInt(out, "is-shift", flag(kFlagShift));
    if (isXButton) {
        // The extra buttons are numbered in reverse of the system's numbering.
        setInt(out, "is-xbutton1", flag(kFlagXButton2));
        setInt(out, "is-xbutton2", flag(kFlagXButton1));
        const int32_t which = highWordSigned(wParam);
        if (which == 1) setInt(out, "xbutton", 2);
        if (which == 2) setInt(out, "xbutton", 1);
    }
    if (isButton || isXButton) {
        // The button travels as its character code. The X values are the defaults because
        // extra-button messages lie above the last middle-button message and so match none of the
        // tests below.
        int32_t button = 'X';
        uint32_t first = kMsgXButtonDown;
        if (message <= kMsgLButtonDoubleClick) {
            button = 'L';
            first = kMsgLButtonDown;
        } else if (message <= kMsgRButtonDoubleClick) {
            button = 'R';
            first = kMsgRButtonDown;
        } else if (message <= kMsgMButtonDoubleClick) {
            button = 'M';
            first = kMsgMButtonDown;
        }
        const uint32_t kind = message - first;  // 0 down, 1 up, 2 double click
        setInt(out, "button", button);
        // A double click also counts as a press: kind 2 gives 1 for both keys, kind 1 gives 0 for
        // both.
        setInt(out, "is-button-down", kind != 1 ? 1 : 0);
        setInt(out, "is-double-click", kind == 2 ? 1 : 0);
    }
    return true;
}

// Writes at most capacity codes and returns how many. Without characters the virtual key is looked
// up in the special keys and gives one code or none; with characters the virtual key is ignored
// and each character gives one code.
int32_t translateKeyCodes(uint32_t virtualKey, const char16_t* characters, int32_t count, bool ctrl,
                          int32_t* codes, int32_t capacity) {
    if (count < 0 || capacity <= 0) return 0;
    if (count == 0) {
        for (const SpecialKey& key : kSpecialKeys) {
            if (key.virtualKey == virtualKey) {
                codes[0] = key.code;
                return 1;
            }
        }
        return 0;
    }
    int32_t n = 0;
    for (int32_t i = 0; i < count && n < capacity; ++i) {
        const int32_t c = characters[i];
        int32_t code = c;
        // These control characters are tested before the Ctrl range because 8, 9 and 13 also lie
        // within 1 to 26. Ctrl+H arrives as 8 and therefore gives the Backspace code 0x7F04, not
        // 'H'.
        if (c == 8) {
            code = 0x7F04;
        } else if (c == 9) {
            code = 0x7F05;
        } else if (c == 13) {
            code = 0x7F06;
        } else if (c == 27) {
            code = 0x7F01;
        } else if (ctrl && c >= 1 && c <= 26) {
            // Turns a control character back into its capital letter: Ctrl+A arrives as 1 and
            // gives 65, 'A'. Without Ctrl the value passes unchanged.
            code = c + 64;
        }
        codes[n++] = code;
    }
    return n;
}

CError* translateWindowMessage(platform::WindowHandle window, uint32_t message, uint64_t wParam,
                               int64_t lParam, CWindowRenderer* renderer, intptr_t& result) {
    using namespace platform;
    result = 0;
    switch (message) {
    case kMsgActivate:
        // The low word holds the activation state; the high word tells whether the window is
        // minimised and is masked out.
        return runPlain(renderer, (wParam & 0xFFFF) != 0 ? "activate-window" : "deactivate-window");
    case kMsgKillFocus:
        // For this message wParam is the handle of the window that receives the focus.
        if (isFocusLossSuppressed(renderer, wParam)) return nullptr;
        return runPlain(renderer, "focus-lost");
    case kMsgPaint:
        return translatePaint(window, renderer);
    case kMsgClose:
        // Closing is only requested here; nothing in this procedure destroys the window.
        return runPlain(renderer, "close-app");
    case kMsgActivateApp:
        // When the application loses activation, the top window is told to close, which need not
        // be the window that got this message.
        if (wParam == 0) {
            CWindowSharedData* shared = renderer->windowSharedData.tryGet();
            if (CWindowRenderer* popup = shared != nullptr ? shared->getTopWindow() : nullptr) {
                return runPlain(popup, "close-window");
            }
        }
        return nullptr;
    case kMsgMouseLeave:
        // Tracking ends with the leave message, so the flag is cleared to make the next move ask
        // for it again.
        renderer->isPointerTracked = false;
        return runPlain(renderer, "mouse-exit");
    case kMsgKeyDown:
    case kMsgKeyUp:
        return translateKey(message, wParam, renderer, result);
    default:
        break;
    }
    const bool isWheel = message == kMsgMouseWheel;
    const bool isMove = message == kMsgMouseMove;
    const bool isXButton = message >= kMsgXButtonDown && message <= kMsgXButtonDoubleClick;
    const bool isButton = message >= kMsgLButtonDown && message <= kMsgMButtonDoubleClick;
    if (!isWheel && !isMove && !isXButton && !isButton) return nullptr;
    Rect bounds;
    // The wheel needs no origin, so its rectangle is not fetched. A failed query falls back to an
    // origin of (0, 0).
    if (!isWheel && getWindowRect(window, bounds) != 0) bounds = Rect{};
    CAttributeMap map;
    pointerMessageAttributes(message, wParam, lParam, bounds.left, bounds.top,
                             !isXButton && isDown(kVkMenu), map);
    if (isMove) {
        if (!renderer->isPointerTracked) {
            renderer->isPointerTracked = true;
            trackPointerLeave(window);
        }
        return runParams(renderer, "mouse-move", map);
    }
    if (isWheel) return runParams(renderer, "mouse-wheel", map);
    const bool isDownMessage = map.getOrInsertCStr("is-button-down").getInt(0) != 0;
    // The focus moves before the event runs, so the handler already finds it in the renderer's
    // window. Extra buttons do not move it.
    if (isButton && isDownMessage && focusOnClick()) setFocus(renderer->window);
    return runParams(renderer, isButton ? "mouse-button" : "mouse-xbutton", map);
}

// Entry point for the native messages of editor windows: finds the renderer in the window's user
// data, lets translateWindowMessage run the matching event and returns its result, which is
// nonzero only for a taken key.
intptr_t mainWindowProc(platform::WindowHandle window, uint32_t message, uint64_t wParam,
                        int64_t lParam) {
    if (message == platform::kMsgEraseBackground) return 0;
    platform::FloatingPointGuard guard;
    auto* renderer = reinterpret_cast<CWindowRenderer*>(platform::windowUserData(window));
    // Messages can arrive while no renderer is attached to the window; they are answered with 0.
    if (renderer == nullptr) return 0;
    intptr_t result = 0;
    // Errors stop here because the native caller cannot receive one. The result survives an error,
    // so a taken key is still answered as taken.
    if (CError* err = translateWindowMessage(window, message, wParam, lParam, renderer, result)) {
        reportError(err);
        CError::destroy(err);
    }
    return result;
}

}  // namespace qel
