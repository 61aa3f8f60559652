// The plug-in-wide and group-wide commands of the main window end to end on an X server (the
// test command starts Xvfb): Corvantis.so in tools/vsthost's editor window, clicked with XTest.
// The A/B button swaps the whole parameter set with the spare one and back, the copy button
// fills the spare set with the current one, the reset button returns every parameter to its
// default; the group bar's "Copy to" copies the current group's settings to the group picked in
// its popup list and its "Reset" returns the group's settings to their defaults. The host sees
// every change in its parameters. Tests skip without a display.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

// Last: it brings Xlib, whose macros (None, Status, ...) would rename the names above.
#include "tests/Plugin/Wrapper/TopLevelWindowsX.h"

namespace {

struct Point {
    int32_t x;
    int32_t y;
};

// Button centres in the editor window at UI scale 1, all 24 high: in the top bar from x 8 at
// y 4 the A/B button (48 wide) and 2 apart the copy button (36); between the history and the
// presets the reset button (x 156, 44 wide); the group bar right of the group selector in the
// group row (from x 270 at y 32: "Copy to" 54 wide, 2 apart "Reset" 44).
constexpr Point kAB{8 + 24, 16};
constexpr Point kCopyAB{8 + 48 + 2 + 18, 16};
constexpr Point kResetAll{156 + 22, 16};
constexpr Point kGroupCopy{270 + 27, 44};
constexpr Point kGroupReset{270 + 54 + 2 + 22, 44};

class CorvantisABXTest : public qel::test::ModuleEditorWindowsXTest {
protected:
    int32_t index(const char* name) {
        const int32_t at = plugin->findParameter(name);
        EXPECT_GE(at, 0) << name;
        return at;
    }
    float value(const char* name) { return plugin->parameter(index(name)).value; }
    void set(const char* name, float v) {
        std::string error;
        ASSERT_TRUE(plugin->setParameter(index(name), v, error)) << error;
        editor->pumpFor(0.1);
    }
    // A click on the button; the caller waits for its effect.
    void click(Point p) { ASSERT_TRUE(editor->drag(p.x, p.y, 0, 0, 1, 0.05)); }
    // The pixels of the A/B button, which shows A's or B's look (it has no hover colour).
    std::vector<std::string> abLook() {
        const vsthost::RgbImage image = capture();
        std::vector<std::string> pixels;
        for (int32_t y = kAB.y - 12; y < kAB.y + 12; ++y) {
            for (int32_t x = kAB.x - 24; x < kAB.x + 24; ++x) pixels.push_back(pixel(image, x, y));
        }
        return pixels;
    }
    // Clicks the A/B button and waits until it shows the other set's look for a few frames
    // (not the pushed look of a press taken before its release), `look` when given. Input
    // reaches the editor in order, so a click before this one has been taken too.
    void swapAB(const std::vector<std::string>& from, const std::vector<std::string>& look = {}) {
        click(kAB);
        std::vector<std::string> now;
        EXPECT_TRUE(look.empty() ? qel::test::pumpUntilChanged(*editor, [&] { return abLook(); }, from, now)
                                 : pumpUntil([&] { return abLook() == look; }))
            << "the A/B button did not change its look";
    }
    // Pumps until the parameter holds the value, within 1e-6; whether it does.
    bool reaches(const char* name, float v) {
        return pumpUntil([&] { return std::fabs(value(name) - v) <= 1e-6f; });
    }
    // Clicks the button that opens a popup list of `rows` rows and then the list's row `row`.
    void pickFromPopup(Point button, int rows, int row) {
        const std::set<Window> before = qel::test::shownTopLevelWindows(display);
        click(button);
        const Window popup = qel::test::waitForNewTopLevelWindow(display, *editor, before);
        ASSERT_NE(popup, 0u) << "no popup list shown";
        XWindowAttributes a;
        ASSERT_TRUE(XGetWindowAttributes(display, popup, &a));
        // Every row shows its text, a disabled one dimmed: more than one colour in each.
        XImage* image = XGetImage(display, popup, 0, 0, static_cast<unsigned>(a.width),
                                  static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
        ASSERT_NE(image, nullptr);
        for (int r = 0; r < rows; ++r) {
            std::set<unsigned long> colours;
            for (int y = a.height * r / rows; y < a.height * (r + 1) / rows; ++y) {
                for (int x = 0; x < a.width; ++x) colours.insert(XGetPixel(image, x, y));
            }
            EXPECT_GT(colours.size(), 1u) << "row " << r << " is blank";
        }
        XDestroyImage(image);
        qel::test::clickWindow(display, *editor, popup, a.width / 2, a.height * (2 * row + 1) / (2 * rows));
    }
};

TEST_F(CorvantisABXTest, ABSwapsTheWholeSetAndCopyFillsTheSpareOne) {
    const float a = value("1OGain");
    const float gain5 = value("1Gain5");
    const auto lookA = abLook();
    swapAB(lookA);  // to B
    const auto lookB = abLook();
    set("1OGain", 0.8f);
    swapAB(lookB, lookA);  // back to A: A's value returns
    EXPECT_TRUE(reaches("1OGain", a)) << value("1OGain");
    swapAB(lookA, lookB);  // to B again: B kept its own value
    EXPECT_TRUE(reaches("1OGain", 0.8f)) << value("1OGain");
    swapAB(lookB, lookA);
    EXPECT_TRUE(reaches("1OGain", a)) << value("1OGain");

    // In A, a change copied into the spare set: B then holds it too, and A keeps it. (The copy
    // shows nothing of its own; the swap after it is taken after it.)
    set("1OGain", 0.2f);
    set("1Gain5", 0.9f);
    click(kCopyAB);
    swapAB(lookA, lookB);
    EXPECT_NEAR(value("1OGain"), 0.2f, 1e-6);
    EXPECT_NEAR(value("1Gain5"), 0.9f, 1e-6);
    set("1Gain5", gain5);
    swapAB(lookB, lookA);
    EXPECT_TRUE(reaches("1Gain5", 0.9f)) << value("1Gain5");
    EXPECT_NEAR(value("1OGain"), 0.2f, 1e-6);
}

// The group bar's buttons show "OK" for a moment after a command and then their title again, each
// time they run one.
TEST_F(CorvantisABXTest, GroupBarButtonShowsOKForAMoment) {
    auto buttonPixels = [this]() {
        const vsthost::RgbImage image = capture();
        std::vector<std::string> pixels;
        for (int32_t y = kGroupReset.y - 12; y < kGroupReset.y + 12; ++y) {
            for (int32_t x = kGroupReset.x - 18; x < kGroupReset.x + 18; ++x) pixels.push_back(pixel(image, x, y));
        }
        return pixels;
    };
    std::vector<std::vector<std::string>> looks;
    for (int i = 0; i < 2; ++i) {
        // Every look the button takes after the click, in order, with how long it held, until one
        // has held for longer than the "OK" look lasts: that one is the title; "OK" is the look
        // that held longest before it (pressed and fading frames pass sooner).
        const auto before = buttonPixels();
        ASSERT_TRUE(editor->drag(kGroupReset.x, kGroupReset.y, 0, 0, 1, 0.05));
        std::vector<std::pair<std::vector<std::string>, std::chrono::steady_clock::duration>> seen;
        auto since = std::chrono::steady_clock::now();
        EXPECT_TRUE(qel::test::pumpUntil(*editor, [&] {
            auto now = buttonPixels();
            const auto at = std::chrono::steady_clock::now();
            if (!seen.empty()) seen.back().second = at - since;
            if (seen.empty() ? now == before : now == seen.back().first)
                return !seen.empty() && seen.back().second > std::chrono::milliseconds(1500);
            seen.emplace_back(std::move(now), std::chrono::steady_clock::duration{});
            since = at;
            return false;
        }, 15.0)) << "the button did not come to rest";
        ASSERT_GE(seen.size(), 2u) << "no OK look";
        const auto ok = std::max_element(seen.begin(), seen.end() - 1,
                                         [](const auto& a, const auto& b) { return a.second < b.second; });
        looks.push_back(ok->first);
        looks.push_back(seen.back().first);
    }
    EXPECT_NE(looks[0], looks[1]);
    EXPECT_EQ(looks[0], looks[2]);
    EXPECT_EQ(looks[1], looks[3]);
}

TEST_F(CorvantisABXTest, GroupCopyToWritesThePickedGroupOnly) {
    set("1IGain", 0.8f);
    set("1Freq5", 0.3f);
    ASSERT_NE(value("2IGain"), 0.8f);
    // The list shows the groups in use (1 to 4), the current one disabled; row 1 is group 2.
    pickFromPopup(kGroupCopy, 4, 1);
    EXPECT_TRUE(reaches("2IGain", 0.8f)) << value("2IGain");
    EXPECT_NEAR(value("2Freq5"), 0.3f, 1e-6);
    EXPECT_NEAR(value("1IGain"), 0.8f, 1e-6);
    EXPECT_NEAR(value("1Freq5"), 0.3f, 1e-6);
}

// Each reset button returns what it covers to the defaults a fresh instance holds and leaves
// the rest (the other group; the bypass, which no preset stores).
TEST_F(CorvantisABXTest, ResetButtonsReturnDefaults) {
    struct Case {
        const char* what;
        Point button;
        std::vector<const char*> reset;
        std::vector<const char*> kept;
    };
    const std::vector<Case> cases = {
        {"group reset", kGroupReset, {"1IGain", "1OGain", "1Gain5", "1Range"}, {"2IGain", "2Gain5"}},
        {"plug-in reset", kResetAll, {"1IGain", "2IGain", "1Gain5", "2Gain5", "Oversmp"}, {"Bypass"}},
    };
    std::map<std::string, float> defaults;
    for (const Case& c : cases) {
        for (const char* name : c.reset) defaults[name] = value(name);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* name : c.reset) set(name, value(name) < 0.5f ? 0.9f : 0.1f);
        std::vector<float> kept;
        for (const char* name : c.kept) {
            set(name, 0.9f);
            kept.push_back(value(name));
        }
        click(c.button);
        for (const char* name : c.reset) EXPECT_TRUE(reaches(name, defaults[name])) << name << " " << value(name);
        for (size_t i = 0; i < c.kept.size(); ++i) EXPECT_NEAR(value(c.kept[i]), kept[i], 1e-6) << c.kept[i];
    }
}

}  // namespace
