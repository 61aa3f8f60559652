// Tests of the X event translation on tables of hand-built events (no X server).
// GoogleTest before the X headers: Xlib defines `None` as a macro.
#include <gtest/gtest.h>

#include "Platform/NativeWindow.h"
#include "Platform/X11/X11EventTranslation.h"

#include <X11/keysym.h>

#include <string>

using namespace qel::platform;
using namespace qel::platform::x11;

namespace {

// Pointer rows that need a second window use this id plus 1, so a change of window can be tested
// with position and time held close.
constexpr Window kWindow = 0x400001;

// Builds a press or release with the pointer state as X reports it, that is, the buttons and
// modifiers held just before the event. Callers therefore pass Button1Mask with the release of
// button 1, and 0 with its press.
XEvent button(int type, unsigned int number, unsigned int state, Time time, int x, int y, Window window = kWindow)
{
    XEvent event{};
    event.xbutton.type = type;
    event.xbutton.window = window;
    event.xbutton.button = number;
    event.xbutton.state = state;
    event.xbutton.time = time;
    event.xbutton.x = x;
    event.xbutton.y = y;
    // Root coordinates are shifted by different amounts on each axis, so a result that mixes up
    // window and screen position, or x and y, can't match. Window point (7, 8) becomes screen
    // point (1007, -492), which the wheel rows expect.
    event.xbutton.x_root = x + 1000;
    event.xbutton.y_root = y - 500;
    return event;
}

XEvent keyEvent(int type, unsigned int keycode, unsigned int state)
{
    XEvent event{};
    event.xkey.type = type;
    event.xkey.window = kWindow;
    event.xkey.keycode = keycode;
    event.xkey.state = state;
    return event;
}

// Expected wparam of a wheel message: the signed delta in bits 16 to 31, the held-key flags below
// it.
uint64_t wheelParam(int delta, uint64_t flags)
{
    // The narrowing to 16 bits comes first so that a negative delta doesn't spread its sign into
    // the upper half. For -120 it gives 0xFF88, hence 0xFF880000 after the shift.
    return (static_cast<uint64_t>(static_cast<uint16_t>(delta)) << 16) | flags;
}

}  // namespace

// Feeds one sequence of button events through a single state and compares the whole translation
// after each. The rows depend on their predecessors: inserting, removing or reordering one changes
// what later rows should give.
TEST(X11EventTranslation, PointerButtonsWheelAndDoubleClicks)
{
    struct Row {
        const char* what;
        XEvent event;
        Action action;
        uint32_t msg;
        uint64_t wparam;
        // For button messages this is the packed window position, for wheel messages the packed
        // screen position. Ignored events expect zero here and in msg and wparam.
        int64_t lparam;
    };
    // A press becomes a double click when it repeats the last press's button and window, at most
    // 500 ms later and 4 pixels away. Presses at 1000 and 1500, moved from (10, 20) to (14, 16),
    // just qualify. The double click ends the pair, so the press at 1600 is plain. The one at 2101
    // comes 501 ms after it, and the one at 2200 lies 5 pixels off in x. X has no state mask for
    // buttons 8 and 9, so those rows pass 0 and the held flags must come from the translation
    // state.
    const Row rows[] = {
        {"left press", button(ButtonPress, 1, ShiftMask, 1000, 10, 20), Action::Message, kMsgLButtonDown,
         kFlagButtonL | kFlagShift, packPoint(10, 20)},
        {"left release", button(ButtonRelease, 1, Button1Mask, 1100, 10, 20), Action::Message, kMsgLButtonUp, 0,
         packPoint(10, 20)},
        {"second press near and soon: double", button(ButtonPress, 1, 0, 1500, 14, 16), Action::Message,
         kMsgLButtonDoubleClick, kFlagButtonL, packPoint(14, 16)},
        {"release", button(ButtonRelease, 1, Button1Mask, 1550, 14, 16), Action::Message, kMsgLButtonUp, 0,
         packPoint(14, 16)},
        {"third press: plain again", button(ButtonPress, 1, 0, 1600, 14, 16), Action::Message, kMsgLButtonDown,
         kFlagButtonL, packPoint(14, 16)},
        {"too late", button(ButtonPress, 1, 0, 2101, 14, 16), Action::Message, kMsgLButtonDown, kFlagButtonL,
         packPoint(14, 16)},
        {"too far", button(ButtonPress, 1, 0, 2200, 19, 16), Action::Message, kMsgLButtonDown, kFlagButtonL,
         packPoint(19, 16)},
        {"other window", button(ButtonPress, 1, 0, 2300, 19, 16, kWindow + 1), Action::Message, kMsgLButtonDown,
         kFlagButtonL, packPoint(19, 16)},
        {"other button", button(ButtonPress, 3, ControlMask, 2400, 19, 16, kWindow + 1), Action::Message,
         kMsgRButtonDown, kFlagButtonR | kFlagCtrl, packPoint(19, 16)},
        {"right double", button(ButtonPress, 3, 0, 2600, 19, 16, kWindow + 1), Action::Message,
         kMsgRButtonDoubleClick, kFlagButtonR, packPoint(19, 16)},
        {"middle with left held", button(ButtonPress, 2, Button1Mask, 5000, -3, -4), Action::Message, kMsgMButtonDown,
         kFlagButtonL | kFlagButtonM, packPoint(-3, -4)},
        {"wheel up: screen position", button(ButtonPress, 4, 0, 5100, 7, 8), Action::Message, kMsgMouseWheel,
         wheelParam(120, 0), packPoint(1007, -492)},
        {"wheel down with ctrl", button(ButtonPress, 5, ControlMask, 5200, 7, 8), Action::Message, kMsgMouseWheel,
         wheelParam(-120, kFlagCtrl), packPoint(1007, -492)},
        {"wheel release", button(ButtonRelease, 4, 0, 5300, 7, 8), Action::Ignore, 0, 0, 0},
        {"horizontal wheel", button(ButtonPress, 6, 0, 5400, 7, 8), Action::Ignore, 0, 0, 0},
        {"horizontal wheel release", button(ButtonRelease, 7, 0, 5500, 7, 8), Action::Ignore, 0, 0, 0},
        {"back button", button(ButtonPress, 8, 0, 6000, 1, 2), Action::Message, kMsgXButtonDown,
         kFlagXButton1 | (uint64_t{1} << 16), packPoint(1, 2)},
        {"forward while back held", button(ButtonPress, 9, 0, 6100, 1, 2), Action::Message, kMsgXButtonDown,
         kFlagXButton1 | kFlagXButton2 | (uint64_t{2} << 16), packPoint(1, 2)},
        {"back released", button(ButtonRelease, 8, 0, 6200, 1, 2), Action::Message, kMsgXButtonUp,
         kFlagXButton2 | (uint64_t{1} << 16), packPoint(1, 2)},
        {"forward released", button(ButtonRelease, 9, 0, 6300, 1, 2), Action::Message, kMsgXButtonUp,
         uint64_t{2} << 16, packPoint(1, 2)},
        {"forward again soon: double", button(ButtonPress, 9, 0, 6400, 1, 2), Action::Message,
         kMsgXButtonDoubleClick, kFlagXButton2 | (uint64_t{2} << 16), packPoint(1, 2)},
        {"button 10", button(ButtonPress, 10, 0, 7000, 1, 2), Action::Ignore, 0, 0, 0},
    };
    // Declared outside the loop because it carries the last press and the held back and forward
    // buttons from row to row.
    TranslationState state;
    for (const Row& row : rows) {
        const Translation t = translateXEvent(row.event, nullptr, state);
        EXPECT_EQ(t.action, row.action) << row.what;
        EXPECT_EQ(t.msg, row.msg) << row.what;
        EXPECT_EQ(t.wparam, row.wparam) << row.what << std::hex << " got 0x" << t.wparam;
        EXPECT_EQ(t.lparam, row.lparam) << row.what;
    }
}

// Covers the events that need little or no history, reusing one event structure and changing a
// single field between checks, so each expectation shows the effect of that field.
TEST(X11EventTranslation, MotionCrossingFocusExposeConfigureAndClose)
{
    TranslationState state;
    // Plain numbers are enough here, since the close message below is recognised by comparing its
    // fields with these two members.
    state.wmProtocols = 301;
    state.wmDeleteWindow = 302;

    XEvent motion{};
    motion.xmotion.type = MotionNotify;
    motion.xmotion.state = Button3Mask | ShiftMask;
    motion.xmotion.x = -20;
    motion.xmotion.y = 40000;  // beyond 16 bits: held at the limit
    motion.xmotion.x_root = 300;
    motion.xmotion.y_root = 400;
    Translation t = translateXEvent(motion, nullptr, state);
    EXPECT_EQ(t.msg, kMsgMouseMove);
    EXPECT_EQ(t.wparam, kFlagButtonR | kFlagShift);
    EXPECT_EQ(pointX(t.lparam), -20);
    // Limiting matters because simply keeping the low 16 bits of 40000 would read back as -25536,
    // a point on the opposite side of the window.
    EXPECT_EQ(pointY(t.lparam), 32767);
    EXPECT_TRUE(t.hasRoot);
    EXPECT_EQ(t.rootX, 300);

    XEvent crossing{};
    crossing.xcrossing.type = LeaveNotify;
    crossing.xcrossing.mode = NotifyNormal;
    crossing.xcrossing.detail = NotifyAncestor;
    EXPECT_EQ(translateXEvent(crossing, nullptr, state).action, Action::Leave);
    // NotifyInferior means the pointer went into a child window, so it hasn't left this one's
    // area.
    crossing.xcrossing.detail = NotifyInferior;
    EXPECT_EQ(translateXEvent(crossing, nullptr, state).action, Action::Ignore);
    crossing.xcrossing.detail = NotifyAncestor;
    // A crossing in grab mode is produced by a pointer grab starting, not by the pointer moving,
    // so it must not count as leaving.
    crossing.xcrossing.mode = NotifyGrab;
    EXPECT_EQ(translateXEvent(crossing, nullptr, state).action, Action::Ignore);

    XEvent focus{};
    focus.xfocus.type = FocusOut;
    focus.xfocus.mode = NotifyNormal;
    focus.xfocus.detail = NotifyNonlinear;
    EXPECT_EQ(translateXEvent(focus, nullptr, state).action, Action::LostFocus);
    // The same event is translated twice, once for the action and once for this flag. That works
    // only while translating a focus event gives the same answer each time.
    EXPECT_TRUE(translateXEvent(focus, nullptr, state).leftTree);
    focus.xfocus.detail = NotifyInferior;  // to a window inside
    EXPECT_EQ(translateXEvent(focus, nullptr, state).action, Action::Ignore);
    focus.xfocus.detail = NotifyAncestor;  // to the parent: still inside the host's window
    EXPECT_EQ(translateXEvent(focus, nullptr, state).action, Action::LostFocus);
    EXPECT_FALSE(translateXEvent(focus, nullptr, state).leftTree);
    // Focus that merely follows the pointer is not a real change of focus and gives no action.
    focus.xfocus.detail = NotifyPointer;
    EXPECT_EQ(translateXEvent(focus, nullptr, state).action, Action::Ignore);
    focus.xfocus.type = FocusIn;
    focus.xfocus.detail = NotifyAncestor;
    EXPECT_EQ(translateXEvent(focus, nullptr, state).action, Action::GotFocus);

    XEvent expose{};
    expose.xexpose.type = Expose;
    expose.xexpose.x = 5;
    expose.xexpose.y = 6;
    expose.xexpose.width = 10;
    expose.xexpose.height = 20;
    t = translateXEvent(expose, nullptr, state);
    EXPECT_EQ(t.action, Action::Invalidate);
    // X reports a size, while the rectangle holds right and bottom edges: 5 + 10 = 15 and 6 + 20 =
    // 26.
    EXPECT_EQ(t.rect, (Rect{5, 6, 15, 26}));

    XEvent configure{};
    configure.xconfigure.type = ConfigureNotify;
    // Marks the event as sent by a client, usually the window manager, rather than generated by
    // the server. The position of such an event is relative to the root window, that of a server's
    // own to the parent, so the translation passes the difference on as synthetic.
    configure.xconfigure.send_event = True;
    configure.xconfigure.x = 100;
    configure.xconfigure.y = 50;
    configure.xconfigure.width = 844;
    configure.xconfigure.height = 610;
    t = translateXEvent(configure, nullptr, state);
    EXPECT_EQ(t.action, Action::Configure);
    EXPECT_TRUE(t.synthetic);
    EXPECT_EQ(t.rect, (Rect{100, 50, 944, 660}));

    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.message_type = 301;
    // Format 32 means the payload is read as longs, which is why the protocol is placed in
    // data.l[0].
    close.xclient.format = 32;
    close.xclient.data.l[0] = 302;
    t = translateXEvent(close, nullptr, state);
    EXPECT_EQ(t.action, Action::Message);
    EXPECT_EQ(t.msg, kMsgClose);
    close.xclient.data.l[0] = 303;  // another protocol
    EXPECT_EQ(translateXEvent(close, nullptr, state).action, Action::Ignore);
}

TEST(X11EventTranslation, KeysymsToVirtualKeys)
{
    // Left and right modifiers share one key, and letters give the upper-case code whatever their
    // case. Keypad 7 and keypad Left are separate keysyms for digit and navigation use, so they
    // map to different keys. Keysyms with no counterpart, such as an accented letter, a dead key
    // or NoSymbol, give 0.
    const std::pair<KeySym, uint32_t> rows[] = {
        {XK_Left, kVkLeft},       {XK_Right, kVkRight},     {XK_Up, kVkUp},
        {XK_Down, kVkDown},       {XK_Home, kVkHome},       {XK_End, kVkEnd},
        {XK_Prior, kVkPrior},     {XK_Next, kVkNext},       {XK_Insert, kVkInsert},
        {XK_Delete, kVkDelete},   {XK_BackSpace, kVkBack},  {XK_Tab, kVkTab},
        {XK_ISO_Left_Tab, kVkTab}, {XK_Return, kVkReturn},  {XK_KP_Enter, kVkReturn},
        {XK_Escape, kVkEscape},   {XK_space, kVkSpace},     {XK_Shift_L, kVkShift},
        {XK_Shift_R, kVkShift},   {XK_Control_L, kVkControl}, {XK_Control_R, kVkControl},
        {XK_Alt_L, kVkMenu},      {XK_Meta_R, kVkMenu},     {XK_F1, kVkF1},
        {XK_F12, kVkF1 + 11},     {XK_F24, kVkF1 + 23},     {XK_a, 'A'},
        {XK_z, 'Z'},              {XK_Q, 'Q'},              {XK_0, '0'},
        {XK_9, '9'},              {XK_KP_7, kVkNumpad0 + 7}, {XK_KP_Left, kVkLeft},
        {XK_KP_Add, kVkAdd},      {XK_minus, 0xBD},         {XK_eacute, 0},
        {XK_dead_acute, 0},       {NoSymbol, 0},
    };
    for (const auto& [keysym, expected] : rows)
        EXPECT_EQ(virtualKeyFromKeysym(keysym), expected) << std::hex << "keysym 0x" << keysym;
}

TEST(X11EventTranslation, KeyPressesRepeatsAndReleasesCarryTheirFlags)
{
    // Remembers which keys are down. The second press of keycode 38 counts as a repeat only
    // because no release came between, and the press after the release is a first press again, so
    // the row order matters.
    TranslationState state;
    // An arrow key produces no text, so a null pointer with length 0 has to be accepted.
    KeyText left = keyTextFromUtf8(XK_Left, nullptr, 0, false);
    KeyText letter = keyTextFromUtf8(XK_a, "a", 1, false);
    // The scan code is the X keycode less 8, held from bit 16 up: 38 gives 30, or 0x1E0000. The 1
    // in the low bits of each expected lparam is the repeat count, which stays 1 for auto-repeat
    // too.
    constexpr int64_t kScanA = int64_t{38 - 8} << 16;
    constexpr int64_t kScanLeft = int64_t{113 - 8} << 16;
    constexpr int64_t kExtended = int64_t{1} << 24;
    struct Row {
        const char* what;
        XEvent event;
        // Points at the locals above, which must outlive the table.
        const KeyText* key;
        uint32_t msg;
        uint64_t wparam;
        int64_t lparam;
    };
    const Row rows[] = {
        {"press", keyEvent(KeyPress, 38, 0), &letter, kMsgKeyDown, 'A', 1 | kScanA},
        {"auto-repeat", keyEvent(KeyPress, 38, 0), &letter, kMsgKeyDown, 'A', 1 | kScanA | kKeyFlagWasDown},
        {"release", keyEvent(KeyRelease, 38, 0), &letter, kMsgKeyUp, 'A',
         1 | kScanA | kKeyFlagWasDown | kKeyFlagReleased},
        {"press again", keyEvent(KeyPress, 38, Mod1Mask), &letter, kMsgKeyDown, 'A', 1 | kScanA | kKeyFlagAlt},
        {"arrow: extended", keyEvent(KeyPress, 113, 0), &left, kMsgKeyDown, kVkLeft, 1 | kScanLeft | kExtended},
    };
    for (const Row& row : rows) {
        const Translation t = translateXEvent(row.event, row.key, state);
        EXPECT_EQ(t.action, Action::Message) << row.what;
        EXPECT_EQ(t.msg, row.msg) << row.what;
        EXPECT_EQ(t.wparam, row.wparam) << row.what;
        EXPECT_EQ(t.lparam, row.lparam) << row.what << std::hex << " got 0x" << t.lparam;
    }
}

TEST(X11EventTranslation, KeyCharactersFromTheInputMethodsText)
{
    struct Row {
        const char* what;
        const char* utf8;
        bool dead;
        std::u16string expected;
        // Counts UTF-16 units, not characters: U+1D11E needs a surrogate pair and gives 2. A dead
        // key gives -1, which keeps it apart from a key without text, at 0. Malformed bytes are
        // dropped while the valid characters around them stay.
        int count;
    };
    const Row rows[] = {
        {"letter", "a", false, u"a", 1},
        {"accented", "\xC3\xA9", false, u"\u00E9", 1},
        {"two characters", "\xC3\xA9x", false, u"\u00E9x", 2},
        {"outside the basic plane", "\xF0\x9D\x84\x9E", false, u"\U0001D11E", 2},
        {"control character kept", "\x01", false, u"\x01", 1},
        {"Delete gives no character", "\x7F", false, u"", 0},
        {"cut-off sequence", "a\xC3", false, u"a", 1},
        {"stray continuation byte", "\x80z", false, u"z", 1},
        {"nothing", "", false, u"", 0},
        {"dead key", "", true, u"", -1},
    };
    for (const Row& row : rows) {
        // The length is measured up to the terminating zero, so a row can't hold text with a zero
        // byte inside.
        const KeyText text = keyTextFromUtf8(XK_a, row.utf8, static_cast<int>(std::char_traits<char>::length(row.utf8)), row.dead);
        EXPECT_EQ(text.count, row.count) << row.what;
        // The count is raised to at least 0 first, because -1 converted to size_t would ask for an
        // enormous string.
        EXPECT_EQ(std::u16string(text.characters, static_cast<size_t>(std::max(0, text.count))), row.expected) << row.what;
    }
    EXPECT_TRUE(isDeadKeysym(XK_dead_acute));
    EXPECT_TRUE(isDeadKeysym(XK_dead_grave));
    // The spacing acute accent is an ordinary character; only its dead form waits for a following
    // letter.
    EXPECT_FALSE(isDeadKeysym(XK_acute));
}
