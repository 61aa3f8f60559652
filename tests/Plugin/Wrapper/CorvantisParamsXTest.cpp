// Every host-visible parameter end to end on an X server (the test command starts Xvfb):
// Corvantis.so in tools/vsthost's editor window. The test walks the parameter list the host
// reads, finds the control of the main window that shows each parameter (choosing its group on
// the group row first, as a user does; each band has its cell in the band strip), drives it with XTest as
// that control takes it (a knob by a drag, a value selector by its popup list) and expects the
// host to be told of that parameter alone; then it sets the parameter from the host and expects
// the control to show the new value at the next frame, and the old picture again once the old
// value is back. Tests skip without a display.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/Plugin/Wrapper/ModuleEditorXFixture.h"
#include "tests/Plugin/Wrapper/TopLevelWindowsX.h"

// Xlib after the project's headers: its macros (None, Status, ...) would rename their names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace {

// Window pixels of the main window at UI scale 1. The band strip's seven cells share the
// strip's 836 pixels from x 4, each 2 in: the type selector's 24-pixel button 22 in at y 516,
// then three knobs 38.5 wide, their faces 34 high from y 542 over 14-pixel read-outs. The right
// column holds the harmonics, dynamics, range and quality selectors (76 wide from x 764, y 64,
// 92, 120, 148) and the input and output gains' 56 x 59 knobs over 18-pixel read-outs at y 206;
// the top bar the bypass selector (36 wide at x 604, y 4).
constexpr double kCellLeft = 4.0;
constexpr double kCellWidth = 836.0 / 7.0;
constexpr double kBandKnobWidth = (kCellWidth - 4.0) / 3.0;
constexpr int32_t kBandTypeY = 516;
constexpr int32_t kBandKnobY = 542;

// What a control is and where: a knob's face (the read-out under it) or a selector's button.
enum class Kind { Knob, Selector };
struct Control {
    Kind kind;
    int32_t left;
    int32_t top;
    int32_t width;
    int32_t height;         // a knob's face, a selector's button
    int32_t readoutHeight;  // a knob's
};

constexpr Control knobAt(int32_t left, int32_t top) { return {Kind::Knob, left, top, 56, 59, 18}; }
constexpr Control selectorAt(int32_t left, int32_t top, int32_t width) {
    return {Kind::Selector, left, top, width, 24, 0};
}
// Knob `k` (frequency, gain, width) of band `band`'s cell in the strip.
Control bandKnob(int32_t band, int32_t k) {
    const double left = kCellLeft + (band - 1) * kCellWidth + 2.0 + k * kBandKnobWidth;
    return {Kind::Knob, static_cast<int32_t>(std::lround(left)), kBandKnobY,
            static_cast<int32_t>(kBandKnobWidth), 34, 14};
}

// The control of a host parameter, by the stem of its name ("1IGain" -> "IGain", "2Freq5" ->
// "Freq") and its band; false when the main window has none.
bool controlOf(const std::string& stem, int32_t band, Control& out) {
    if (stem == "Mode") {
        const double left = kCellLeft + (band - 1) * kCellWidth + 2.0 + 22.0;
        out = selectorAt(static_cast<int32_t>(std::lround(left)), kBandTypeY, static_cast<int32_t>(kCellWidth - 26.0));
        return true;
    }
    static const char* const kBandKnobs[] = {"Freq", "Gain", "BW"};
    for (int32_t k = 0; k < 3; ++k) {
        if (stem == kBandKnobs[k]) {
            out = bandKnob(band, k);
            return true;
        }
    }
    static const std::map<std::string, Control> table = {
        {"Glw", selectorAt(764, 64, 76)},      {"Dyn", selectorAt(764, 92, 76)},
        {"Range", selectorAt(764, 120, 76)},   {"IGain", knobAt(706, 206)},
        {"OGain", knobAt(776, 206)},           {"Bypass", selectorAt(604, 4, 36)},
        {"Oversmp", selectorAt(764, 148, 76)},
    };
    const auto found = table.find(stem);
    if (found == table.end()) return false;
    out = found->second;
    return true;
}

// The group row's buttons (one per group in use, 48 wide from x 60) and a point clear of every
// control in the top bar, where the pointer rests while pictures are compared.
constexpr int32_t kGroupButtonX = 60 + 24;
constexpr int32_t kGroupButtonStep = 48;
constexpr int32_t kGroupButtonY = 44;
constexpr int32_t kRestX = 400;
constexpr int32_t kRestY = 16;

// One host parameter as the test reads its name: its group (1-based, 0 for the global ones),
// band (1-based, 0 for none) and the stem that names its control.
struct Param {
    int32_t index = -1;
    std::string name;
    int32_t group = 0;
    int32_t band = 0;
    std::string stem;
};

Param parse(int32_t index, const std::string& name) {
    static const std::regex banded("([1-9])(Mode|Freq|Gain|BW)([1-9])");
    static const std::regex grouped("([1-9])([A-Za-z]+)");
    Param p;
    p.index = index;
    p.name = name;
    p.stem = name;
    std::smatch m;
    if (std::regex_match(name, m, banded)) {
        p.group = std::stoi(m[1]);
        p.stem = m[2];
        p.band = std::stoi(m[3]);
    } else if (std::regex_match(name, m, grouped)) {
        p.group = std::stoi(m[1]);
        p.stem = m[2];
    }
    return p;
}

class CorvantisParamsXTest : public qel::test::ModuleEditorWindowsXTest {
protected:

    // Moves the pointer to window point (x, y) without a button.
    void moveTo(int32_t x, int32_t y) { movePointer(x, y); }
    // A left click at window point (x, y); the caller waits for its effect.
    void click(int32_t x, int32_t y) { ASSERT_TRUE(editor->drag(x, y, 0, 0, 1, 0.02)); }
    // The host's edit calls after the first `from`.
    std::vector<vsthost::HostedPlugin::EditCall> callsSince(size_t from) {
        const auto all = plugin->editCalls();
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
    }
    // The pixels of a rectangle of the host window (with the editor's window inside it).
    std::vector<unsigned long> pixels(int32_t left, int32_t top, int32_t width, int32_t height) {
        std::vector<unsigned long> out;
        XImage* image = XGetImage(display, editor->window(), left, top, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
        EXPECT_NE(image, nullptr);
        if (image == nullptr) return out;
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) out.push_back(XGetPixel(image, x, y));
        }
        XDestroyImage(image);
        return out;
    }
    // The rectangle that shows a control's value: a knob's read-out, a selector's button.
    std::vector<unsigned long> valuePixels(const Control& c) {
        if (c.kind == Kind::Knob) return pixels(c.left, c.top + c.height, c.width, c.readoutHeight);
        return pixels(c.left, c.top, c.width, c.height);
    }

    // Clicks the selector's button of `p`, which steps a two-item list and opens the popup list
    // of a longer one, and clicks the popup's first or last item; false when no popup list
    // opened (the click stepped the value, or did nothing that the caller's check then finds).
    bool choose(const Param& p, const Control& c, bool last) {
        const std::set<Window> before = qel::test::shownTopLevelWindows(display);
        const float value = plugin->parameter(p.index).value;
        click(c.left + c.width / 2, c.top + c.height / 2);
        Window popup = 0;
        qel::test::pumpUntil(*editor, [&] {
            for (Window w : qel::test::shownTopLevelWindows(display)) {
                if (before.count(w) == 0) popup = w;
            }
            return popup != 0 || plugin->parameter(p.index).value != value;
        });
        if (popup == 0) return false;
        XWindowAttributes a;
        XGetWindowAttributes(display, popup, &a);
        qel::test::clickWindow(display, *editor, popup, a.width / 2, last ? a.height - 5 : 5);
        // The list closes as it takes the click.
        EXPECT_TRUE(qel::test::pumpUntil(*editor, [&] { return qel::test::shownTopLevelWindows(display) == before; }))
            << p.name << ": the popup list stayed open";
        return true;
    }
    // Drives the control of `p` and expects the host to see that parameter change, and nothing
    // else automated.
    void drive(const Param& p, const Control& c) {
        const float before = plugin->parameter(p.index).value;
        const size_t from = plugin->editCalls().size();
        if (c.kind == Kind::Knob) {
            const int32_t dy = before < 0.5f ? -40 : 40;
            ASSERT_TRUE(editor->drag(c.left + c.width / 2, c.top + c.height * 9 / 20, 0, dy, 4, 0.02));
        } else {
            if (choose(p, c, true) && plugin->parameter(p.index).value == before) choose(p, c, false);
        }
        EXPECT_TRUE(qel::test::pumpUntil(*editor, [&] { return plugin->parameter(p.index).value != before; }))
            << p.name << ": its control does not move it";
        bool automated = false;
        for (const auto& call : callsSince(from)) {
            if (call.opcode != vst::HostOpcode::Automate) continue;
            EXPECT_EQ(call.index, p.index) << p.name << "'s control automates " << plugin->parameter(call.index).name;
            automated |= call.index == p.index;
        }
        EXPECT_TRUE(automated) << p.name;
    }
    // Sets `p` from the host to a far value and back and expects its control's value picture to
    // change at the next frame and to come back with the value.
    void expectHostChangesShow(const Param& p, const Control& c) {
        moveTo(kRestX, kRestY);
        const float value = plugin->parameter(p.index).value;
        // Once the knob's scale labels have faded out.
        const auto shown = qel::test::pumpUntilSteady(*editor, [&] { return valuePixels(c); });
        const size_t calls = plugin->editCalls().size();
        std::string error;
        ASSERT_TRUE(plugin->setParameter(p.index, value < 0.5f ? 0.9f : 0.1f, error)) << error;
        EXPECT_TRUE(pumpUntil([&] { return valuePixels(c) != shown; }))
            << p.name << ": a host change does not reach its control";
        ASSERT_TRUE(plugin->setParameter(p.index, value, error)) << error;
        EXPECT_TRUE(pumpUntil([&] { return valuePixels(c) == shown; }))
            << p.name << ": its control does not show the host's value";
        EXPECT_EQ(plugin->editCalls().size(), calls) << p.name << ": a host change is no edit gesture";
    }

};

TEST_F(CorvantisParamsXTest, EveryHostParameterHasAControlThatMovesItAndShowsIt) {
    // The host's list in the order a user reaches it: group by group, band by band.
    std::vector<Param> params;
    for (int32_t i = 0; i < plugin->parameterCount(); ++i) params.push_back(parse(i, plugin->parameter(i).name));
    ASSERT_FALSE(params.empty());
    std::stable_sort(params.begin(), params.end(), [](const Param& a, const Param& b) {
        return std::make_pair(a.group, a.band) < std::make_pair(b.group, b.band);
    });

    int32_t group = 1;
    for (const Param& p : params) {
        SCOPED_TRACE(p.name);
        Control control{};
        if (!controlOf(p.stem, p.band, control)) {
            ADD_FAILURE() << "host parameter " << p.name << " has no control in the main window";
            continue;
        }
        if (p.group != 0 && p.group != group) {
            click(kGroupButtonX + (p.group - 1) * kGroupButtonStep, kGroupButtonY);
            group = p.group;
        }
        // Each parameter goes back to its value afterwards.
        const float original = plugin->parameter(p.index).value;
        drive(p, control);
        expectHostChangesShow(p, control);
        std::string error;
        ASSERT_TRUE(plugin->setParameter(p.index, original, error)) << error;
    }
}

}  // namespace
