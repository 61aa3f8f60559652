// X events to window messages: the pure translation and the key tables.
#include "Platform/X11/X11EventTranslation.h"

#include <X11/keysym.h>

#include <cstdlib>

namespace qel::platform::x11 {

namespace {

// Turns one X event into a window message or a bookkeeping action, or into nothing, without
// calling the X server. translateXEvent switches on the event type, handles motion, exposure,
// geometry, crossings, focus and close requests itself, and passes buttons and keys to their own
// helpers. TranslationState holds what one event cannot tell: the extra buttons held, the last
// press and the keys that are down, so events must reach it in the order they happened. For a key,
// the caller builds a KeyText first, and its keysym then picks the virtual key and the extended
// flag.
struct KeyRow {
    KeySym keysym;
    uint32_t virtualKey;
    bool extended;  // keystroke flag bit 24: the keys outside the main and numeric blocks
};

// Keys with no letter or digit; letters, digits and F-keys are computed below.
constexpr KeyRow kKeyRows[] = {
    {XK_BackSpace, kVkBack, false},      {XK_Tab, kVkTab, false},
    {XK_ISO_Left_Tab, kVkTab, false},    {XK_Return, kVkReturn, false},
    {XK_KP_Enter, kVkReturn, true},      {XK_Shift_L, kVkShift, false},
    {XK_Shift_R, kVkShift, false},       {XK_Control_L, kVkControl, false},
    {XK_Control_R, kVkControl, true},    {XK_Alt_L, kVkMenu, false},
    {XK_Alt_R, kVkMenu, true},           {XK_Meta_L, kVkMenu, false},
    {XK_Meta_R, kVkMenu, true},          {XK_Pause, 0x13, false},
    {XK_Caps_Lock, 0x14, false},         {XK_Escape, kVkEscape, false},
    {XK_space, kVkSpace, false},         {XK_Prior, kVkPrior, true},
    {XK_Next, kVkNext, true},            {XK_End, kVkEnd, true},
    {XK_Home, kVkHome, true},            {XK_Left, kVkLeft, true},
    {XK_Up, kVkUp, true},                {XK_Right, kVkRight, true},
    {XK_Down, kVkDown, true},            {XK_Print, 0x2C, true},
    {XK_Insert, kVkInsert, true},        {XK_Delete, kVkDelete, true},
    {XK_Super_L, 0x5B, true},            {XK_Super_R, 0x5C, true},
    {XK_Menu, 0x5D, true},               {XK_KP_Multiply, kVkMultiply, false},
    {XK_KP_Add, kVkAdd, false},          {XK_KP_Separator, 0x6C, false},
    {XK_KP_Subtract, kVkSubtract, false}, {XK_KP_Decimal, kVkDecimal, false},
    {XK_KP_Divide, kVkDivide, true},     {XK_KP_Home, kVkHome, false},
    {XK_KP_End, kVkEnd, false},          {XK_KP_Prior, kVkPrior, false},
    {XK_KP_Next, kVkNext, false},        {XK_KP_Left, kVkLeft, false},
    {XK_KP_Up, kVkUp, false},            {XK_KP_Right, kVkRight, false},
    {XK_KP_Down, kVkDown, false},        {XK_KP_Insert, kVkInsert, false},
    {XK_KP_Delete, kVkDelete, false},    {XK_KP_Begin, 0x0C, false},
    {XK_Num_Lock, 0x90, true},           {XK_Scroll_Lock, 0x91, false},
    {XK_semicolon, 0xBA, false},         {XK_equal, 0xBB, false},
    {XK_comma, 0xBC, false},             {XK_minus, 0xBD, false},
    {XK_period, 0xBE, false},            {XK_slash, 0xBF, false},
    {XK_grave, 0xC0, false},             {XK_bracketleft, 0xDB, false},
    {XK_backslash, 0xDC, false},         {XK_bracketright, 0xDD, false},
    {XK_apostrophe, 0xDE, false},        {XK_less, 0xE2, false},
};

// A linear search, used for the virtual key and again for the extended flag. The result points
// into the constant table, so it stays valid and nobody frees it. Letters, digits and F-keys have
// no row and give null, which is also why they never get the extended flag.
const KeyRow* findKeyRow(KeySym keysym)
{
    for (const KeyRow& row : kKeyRows)
        if (row.keysym == keysym)
            return &row;
    return nullptr;
}

// UTF-8 to UTF-16; malformed bytes are skipped. Returns the units written (at most capacity).
int utf8ToUtf16(const char* text, int length, char16_t* out, int capacity)
{
    int count = 0;
    for (int i = 0; i < length && count < capacity;) {
        // Plain char may be signed: without the cast, byte 0xC3 would be negative and pass the
        // ASCII test below.
        const auto lead = static_cast<unsigned char>(text[i]);
        int extra = 0;
        uint32_t code = 0;
        if (lead < 0x80) {
            code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1, code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, code = lead & 0x07;
        } else {
            ++i;
            continue;
        }
        // Keeps the loop below from reading past the buffer: with i = 0, extra = 2 and length = 2,
        // the third byte would be outside.
        if (i + extra >= length)
            break;  // a sequence cut short at the end
        bool valid = true;
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            // Each continuation byte adds six bits. For the bytes E2 82 AC the code grows from 0x2
            // to 0x82 to 0x20AC, the euro sign.
            code = (code << 6) | (next & 0x3F);
        }
        // After a bad sequence only the lead byte is passed over, so the byte that broke it is
        // read again as a possible start: C3 41 still gives 'A'.
        i += valid ? extra + 1 : 1;
        // A four-byte lead can carry values beyond the Unicode range. Their bytes have already
        // been passed over here, so the loop still moves on.
        if (!valid || code > 0x10FFFF)
            continue;
        if (code >= 0x10000) {
            // A surrogate pair is written whole or not at all, so the output cannot end in half a
            // character.
            if (count + 2 > capacity)
                break;
            // Example: U+1F600 becomes 0xF600 here; its upper ten bits are 0x3D and its lower ten
            // 0x200, which gives the pair D83D DE00.
            code -= 0x10000;
            out[count++] = static_cast<char16_t>(0xD800 + (code >> 10));
            out[count++] = static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        } else {
            out[count++] = static_cast<char16_t>(code);
        }
    }
    return count;
}

// Limits a coordinate to the signed 16-bit range before it is packed. 40000 becomes 32767; keeping
// just its low 16 bits would turn it into -25536, on the other side of the origin.
int32_t clamp16(int value)
{
    return value < -32768 ? -32768 : (value > 32767 ? 32767 : value);
}

}  // namespace

bool isDeadKeysym(KeySym keysym)
{
    return keysym >= 0xFE50 && keysym <= 0xFE93;  // XK_dead_grave .. XK_dead_longsolidusoverlay
}

KeyText keyTextFromUtf8(KeySym keysym, const char* utf8, int length, bool deadKey)
{
    KeyText text;
    text.keysym = keysym;
    // A dead key has no characters yet, so the text is not looked at and may be null.
    if (deadKey) {
        text.count = -1;
        return text;
    }
    char16_t units[8];
    // The limit of 8 units matches the size of KeyText::characters, so the copy below cannot
    // overrun it. Null or empty text leaves a count of 0, with the keysym still set.
    const int got = utf8 != nullptr && length > 0 ? utf8ToUtf16(utf8, length, units, 8) : 0;
    for (int i = 0; i < got; ++i)
        if (units[i] != 0x7F)
            text.characters[text.count++] = units[i];
    return text;
}

// Each range of keysyms is contiguous, so an offset from its first symbol is enough: XK_c is 2
// past XK_a and gives 'C'. Both letter cases give the same virtual key. The table is asked last,
// for symbols outside these ranges.
uint32_t virtualKeyFromKeysym(KeySym keysym)
{
    if (keysym >= XK_a && keysym <= XK_z)
        return static_cast<uint32_t>('A' + (keysym - XK_a));
    if (keysym >= XK_A && keysym <= XK_Z)
        return static_cast<uint32_t>('A' + (keysym - XK_A));
    if (keysym >= XK_0 && keysym <= XK_9)
        return static_cast<uint32_t>('0' + (keysym - XK_0));
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9)
        return kVkNumpad0 + static_cast<uint32_t>(keysym - XK_KP_0);
    if (keysym >= XK_F1 && keysym <= XK_F24)
        return kVkF1 + static_cast<uint32_t>(keysym - XK_F1);
    const KeyRow* row = findKeyRow(keysym);
    return row ? row->virtualKey : 0;
}

uint64_t pointerFlags(unsigned int mask, uint64_t extraButtons)
{
    // X reports just buttons 1 to 5 in its mask, so the extra buttons have to come from the
    // caller's own record.
    uint64_t flags = extraButtons;
    if (mask & Button1Mask)
        flags |= kFlagButtonL;
    if (mask & Button2Mask)
        flags |= kFlagButtonM;
    if (mask & Button3Mask)
        flags |= kFlagButtonR;
    if (mask & ShiftMask)
        flags |= kFlagShift;
    if (mask & ControlMask)
        flags |= kFlagCtrl;
    return flags;
}

namespace {

// Button number -> the flag it holds while down (0: not a held button).
uint64_t buttonFlag(unsigned int button)
{
    switch (button) {
    case Button1: return kFlagButtonL;
    case Button2: return kFlagButtonM;
    case Button3: return kFlagButtonR;
    case 8: return kFlagXButton1;
    case 9: return kFlagXButton2;
    default: return 0;
    }
}

Translation translateButton(const XButtonEvent& e, TranslationState& state)
{
    Translation t;
    // Filled in before any early return, so that wheel releases and ignored buttons still report
    // where the pointer is.
    t.hasRoot = true;
    t.rootX = e.x_root;
    t.rootY = e.y_root;
    t.modifiers = e.state;
    const bool press = e.type == ButtonPress;
    if (e.button == Button4 || e.button == Button5) {
        // X sends a press and a release for each wheel notch; answering both would scroll twice.
        if (!press)
            return t;
        const int delta = e.button == Button4 ? 120 : -120;
        t.action = Action::Message;
        t.msg = kMsgMouseWheel;
        // The step through uint16_t keeps the sign out of the higher bits: -120 becomes 0xFF88 in
        // bits 16 to 31, where a direct widening would set all the bits above as well.
        t.wparam = (static_cast<uint64_t>(static_cast<uint16_t>(delta)) << 16) |
                   pointerFlags(e.state, state.extraButtons);
        t.lparam = packPoint(clamp16(e.x_root), clamp16(e.y_root));
        return t;
    }
    const uint64_t flag = buttonFlag(e.button);
    if (flag == 0)
        return t;  // 6, 7 (horizontal wheel) and buttons past 9

    // The record must change before pointerFlags reads it below, and it must last, since later
    // motion and wheel messages report these buttons from it.
    if (flag == kFlagXButton1 || flag == kFlagXButton2) {
        if (press)
            state.extraButtons |= flag;
        else
            state.extraButtons &= ~flag;
    }
    uint64_t flags = pointerFlags(e.state, state.extraButtons);
    // The event's mask shows the buttons before the event. A left press therefore arrives without
    // Button1Mask and its release with it, and this line corrects both.
    flags = press ? (flags | flag) : (flags & ~flag);

    bool doubleClick = false;
    if (press) {
        // Time is unsigned, so a timestamp earlier than the stored one gives a huge difference and
        // fails the test. The distance is measured from the first press, in window coordinates.
        doubleClick = state.clickWindow == e.window && state.clickButton == e.button &&
                      e.time - state.clickTime <= kDoubleClickMs &&
                      std::abs(e.x - state.clickX) <= kDoubleClickDistance &&
                      std::abs(e.y - state.clickY) <= kDoubleClickDistance;
        if (doubleClick) {
            // No window has the id 0, so the next press cannot match and starts a new pair.
            state.clickWindow = 0;  // a third press is a plain press
        } else {
            state.clickWindow = e.window;
            state.clickButton = e.button;
            state.clickTime = e.time;
            state.clickX = e.x;
            state.clickY = e.y;
        }
    }
    // Down, up, double click follow each other in the message numbers of each button.
    const int step = press ? (doubleClick ? 2 : 0) : 1;
    t.action = Action::Message;
    switch (e.button) {
    case Button1: t.msg = kMsgLButtonDown + static_cast<uint32_t>(step); break;
    case Button3: t.msg = kMsgRButtonDown + static_cast<uint32_t>(step); break;
    case Button2: t.msg = kMsgMButtonDown + static_cast<uint32_t>(step); break;
    default:
        t.msg = kMsgXButtonDown + static_cast<uint32_t>(step);
        // All extra buttons share one message, so the upper half of wparam tells which it was: 1
        // for button 8, 2 for button 9.
        flags |= static_cast<uint64_t>(e.button == 8 ? 1 : 2) << 16;
        break;
    }
    t.wparam = flags;
    t.lparam = packPoint(clamp16(e.x), clamp16(e.y));
    return t;
}

Translation translateKey(const XKeyEvent& e, const KeyText* key, TranslationState& state)
{
    Translation t;
    t.modifiers = e.state;
    const bool press = e.type == KeyPress;
    // Without a KeyText the keysym is 0: the message is still made, with virtual key 0.
    const KeySym keysym = key ? key->keysym : 0;
    // Key code 0 is the input method's composed text: no key of its own goes down.
    const uint32_t code = e.keycode & 0xFF;
    // Must be read before the table is updated on the next lines. With detectable auto-repeat the
    // server repeats presses without releases between them, so a press of a key already down is a
    // repeat.
    const bool wasDown = code != 0 && state.keycodeDown[code];
    if (code != 0)
        state.keycodeDown[code] = press;
    const KeyRow* row = findKeyRow(keysym);
    // Bit 0 is a repeat count of one and bits 16 to 23 hold the scan code, which X key codes
    // exceed by 8. Key code 38 gives 30, so the flags start as 0x1E0001. Codes below 8, composed
    // text among them, give scan code 0.
    int64_t flags = 1 | (static_cast<int64_t>((e.keycode >= 8 ? e.keycode - 8 : 0) & 0xFF) << 16);
    if (row != nullptr && row->extended)
        flags |= int64_t{1} << 24;
    if (e.state & Mod1Mask)
        flags |= kKeyFlagAlt;
    // Clear for a first press only; repeats and releases both set it.
    if (!press || wasDown)
        flags |= kKeyFlagWasDown;
    if (!press)
        flags |= kKeyFlagReleased;
    t.action = Action::Message;
    t.msg = press ? kMsgKeyDown : kMsgKeyUp;
    t.virtualKey = virtualKeyFromKeysym(keysym);
    t.keyDown = press;
    t.wparam = t.virtualKey;
    t.lparam = flags;
    return t;
}

}  // namespace

Translation translateXEvent(const XEvent& event, const KeyText* key, TranslationState& state)
{
    // Starts as Action::Ignore, so each early return below that sets no action means there is
    // nothing to do.
    Translation t;
    switch (event.type) {
    case MotionNotify: {
        const XMotionEvent& e = event.xmotion;
        t.action = Action::Message;
        t.msg = kMsgMouseMove;
        t.wparam = pointerFlags(e.state, state.extraButtons);
        t.lparam = packPoint(clamp16(e.x), clamp16(e.y));
        t.hasRoot = true;
        t.rootX = e.x_root;
        t.rootY = e.y_root;
        t.modifiers = e.state;
        return t;
    }
    case ButtonPress:
    case ButtonRelease:
        return translateButton(event.xbutton, state);
    case KeyPress:
    case KeyRelease:
        return translateKey(event.xkey, key, state);
    case Expose: {
        const XExposeEvent& e = event.xexpose;
        t.action = Action::Invalidate;
        // X gives a size, Rect wants edges: x 10 with width 20 ends at 30. The count of further
        // exposures is not used; each event reports its own rectangle and the caller gathers them.
        t.rect = Rect{e.x, e.y, e.x + e.width, e.y + e.height};
        return t;
    }
    case ConfigureNotify: {
        const XConfigureEvent& e = event.xconfigure;
        t.action = Action::Configure;
        t.rect = Rect{e.x, e.y, e.x + e.width, e.y + e.height};
        t.synthetic = e.send_event != 0;
        return t;
    }
    case EnterNotify:
    case LeaveNotify: {
        const XCrossingEvent& e = event.xcrossing;
        // Grabs and moves into our own inferiors are no crossing for the window code.
        if (e.mode != NotifyNormal || e.detail == NotifyInferior)
            return t;
        t.action = event.type == EnterNotify ? Action::Enter : Action::Leave;
        t.hasRoot = true;
        t.rootX = e.x_root;
        t.rootY = e.y_root;
        t.modifiers = e.state;
        return t;
    }
    case FocusIn:
    case FocusOut: {
        const XFocusChangeEvent& e = event.xfocus;
        // Grabs move the focus only for a while, NotifyPointer concerns just the window under the
        // pointer, and NotifyInferior means the focus passed between this window and one inside
        // it. Reporting these would give false activations.
        if (e.mode == NotifyGrab || e.mode == NotifyUngrab || e.detail == NotifyPointer ||
            e.detail == NotifyInferior)
            return t;
        t.action = event.type == FocusIn ? Action::GotFocus : Action::LostFocus;
        // The nonlinear details mean that the focus went to a window neither above nor below this
        // one. The backend uses this to notice that another application became active.
        t.leftTree = event.type == FocusOut && (e.detail == NotifyNonlinear || e.detail == NotifyNonlinearVirtual);
        return t;
    }
    case ClientMessage: {
        const XClientMessageEvent& e = event.xclient;
        // The test for 0 keeps a state whose atoms were never filled in from matching. data.l may
        // be read only when the format is 32, hence the order of the tests. Other protocol
        // messages stay ignored.
        if (state.wmProtocols != 0 && e.message_type == state.wmProtocols && e.format == 32 &&
            static_cast<Atom>(e.data.l[0]) == state.wmDeleteWindow) {
            t.action = Action::Message;
            t.msg = kMsgClose;
        }
        return t;
    }
    default:
        return t;
    }
}

}  // namespace qel::platform::x11
