// The ruler's arithmetic: value mapping, label texts, the three build modes, the step choice,
// the linear and logarithmic walks, repeated texts and mirrored labels, and walks that must end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "Sources/UI/Controls/CRuler.h"
#include "Sources/UI/Params/CValueList.h"

namespace qel {
namespace crulerscaletest {
namespace {

// Keeps the low byte of each character, which is enough for the plain ASCII texts compared here.
std::string narrow(const CString& s) {
    std::string out;
    for (int32_t i = 0; i < s.length(); ++i) out.push_back(static_cast<char>(s.charAt(i)));
    return out;
}

// "text@pos" of every label, positions rounded to a hundredth.
std::vector<std::string> labels(const CRulerScale& s) {
    // The order is the order in which the scale placed its labels, not their order along the axis.
    // Tests use this to check which pass came first.
    std::vector<std::string> out;
    for (int32_t i = 0; i < s.getLabelCount(); ++i) {
        const double p = std::round(s.getLabel(i).pos * 100.0) / 100.0;
        char at[32];
        std::snprintf(at, sizeof at, "%g", p);
        out.push_back(narrow(s.getLabel(i).text) + "@" + at);
    }
    return out;
}

// Texts alone, for the tests where exact positions would only add noise; the placing order is
// kept.
std::vector<std::string> texts(const CRulerScale& s) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < s.getLabelCount(); ++i) out.push_back(narrow(s.getLabel(i).text));
    return out;
}

// Rounding to a hundredth lets whole vectors be compared with == despite floating-point
// remainders.
std::vector<double> rounded(const std::vector<double>& v) {
    std::vector<double> out;
    for (double x : v) out.push_back(std::round(x * 100.0) / 100.0);
    return out;
}

// The maximum lies at start and the minimum at end, so start 0 puts the maximum at the top of a
// vertical axis. The threshold is 1.2 label sizes, 15.6 pixels for the default 13, and decides
// which stepping pair fits.
struct Scale : CRulerScale {
    Scale(double lo, double hi, double s, double e, double size = 13.0) {
        min = lo;
        max = hi;
        start = s;
        end = e;
        labelSize = size;
        steppingThreshold = 1.2 * size;
        labelFormat = CString("%.0f");
    }
    void steps(std::vector<CRulerStep> pairs) { stepping = std::move(pairs); }
};

// Each pair is the minor step, then the major step, ordered from fine to coarse.
const std::vector<CRulerStep> kStepping = {{1, 3}, {3, 6}, {6, 12}};

// With t the value's place in the range, the position is end + (start - end) * t. For 200 in 20 ..
// 20000 on a logarithmic axis t is log 10 / log 1000 = 1/3, giving 333 of 999. A power of 2 turns
// t = 0.5 into 0.25, which lies at 75 of 100. Inversion uses 1 - t, and a waveform uses half the
// span.
TEST(RulerScale, ValueToPosMapsRangeEndsSkewAndInversion) {
    struct Case {
        const char* what;
        double min, max, start, end;
        bool isLog;
        double power;
        bool waveform;
        double value;
        bool invert;
        double expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Two kinds of zero must be kept apart. A logarithmic scale with minimum 0 reads t = 0, which
    // is the end position, 100. An empty range, the logarithm of a non-positive value and a NaN
    // read position 0. Without a power, values outside the range go past the ends; with one, t is
    // held at 0 or above.
    const Case cases[] = {
        {"linear max at start", -18, 18, 0, 299, false, 1, false, 18, false, 0},
        {"linear min at end", -18, 18, 0, 299, false, 1, false, -18, false, 299},
        {"linear middle", -18, 18, 0, 299, false, 1, false, 0, false, 149.5},
        {"linear inverted", -18, 18, 0, 299, false, 1, false, -18, true, 0},
        {"linear beyond is not clamped", 0, 10, 0, 100, false, 1, false, 20, false, -100},
        {"horizontal max at start", 20, 20000, 499, 0, true, 1, false, 20000, false, 499},
        {"horizontal log decade", 20, 20000, 999, 0, true, 1, false, 200, false, 333},
        {"log min zero reads t 0", 0, 100, 0, 100, true, 1, false, 50, false, 100},
        {"skew squares t", 0, 10, 0, 100, false, 2, false, 5, false, 75},
        {"skew clamps below 0", 0, 10, 0, 100, false, 2, false, -5, false, 100},
        {"waveform half span", -1, 1, 0, 200, false, 1, true, -1, false, 100},
        {"empty range reads 0", 5, 5, 0, 100, false, 1, false, 5, false, 0},
        {"log of non-positive reads 0", 20, 20000, 0, 100, true, 1, false, -3, false, 0},
        {"nan value reads 0", 0, 1, 0, 100, false, 1, false, nan, false, 0},
    };
    for (const Case& c : cases) {
        CRulerScale s;
        s.min = c.min;
        s.max = c.max;
        s.start = c.start;
        s.end = c.end;
        s.isLog = c.isLog;
        s.power = c.power;
        s.isWaveform = c.waveform;
        EXPECT_NEAR(s.valueToPos(c.value, c.invert), c.expected, 1e-9) << c.what;
    }
}

// The second argument turns on the "k" suffix from 1000 upwards: 1000 gives "1k" with it and
// "1000" without. -0.3 would print as "-0" with no decimals, and the sign is dropped. -1.25 is
// exactly a half in binary, so printf rounds it to the even digit, "-1.2".
TEST(RulerScale, LabelTextsFromFormatSuffixAndTitles) {
    CValueList* none = nullptr;
    const CString f("%.0f");
    EXPECT_EQ(narrow(formatRulerLabel(20, true, f, none, 20, 20000)), "20");
    EXPECT_EQ(narrow(formatRulerLabel(1000, true, f, none, 20, 20000)), "1k");
    EXPECT_EQ(narrow(formatRulerLabel(10000, true, f, none, 20, 20000)), "10k");
    EXPECT_EQ(narrow(formatRulerLabel(1000, false, f, none, 0, 2000)), "1000");
    EXPECT_EQ(narrow(formatRulerLabel(-0.3, false, f, none, -1, 1)), "0");
    EXPECT_EQ(narrow(formatRulerLabel(-1.25, false, CString("%.1f dB"), none, -2, 2)), "-1.2 dB");
    // A format that would read further arguments, or has no real conversion, is not used.
    EXPECT_EQ(narrow(formatRulerLabel(2.5, false, CString("%s"), none, 0, 5)), "2.5");
    EXPECT_EQ(narrow(formatRulerLabel(2.5, false, CString("%.*f %f"), none, 0, 5)), "2.5");
    EXPECT_EQ(narrow(formatRulerLabel(2.5, false, CString("%d"), none, 0, 5)), "2.5");
    // With titles, the value's place in the range picks the nearest, halves upwards; the double
    // next below a half is below it.
    CValueList titles;
    // With two titles the index is the rounded place in the range. Rounding by adding 0.5 and
    // taking the floor would fail the first check, because 0.49999999999999994 + 0.5 is 1.0 in
    // double arithmetic.
    titles.titles.add(CString("Low"));
    titles.titles.add(CString("High"));
    EXPECT_EQ(narrow(formatRulerLabel(0.49999999999999994, false, f, &titles, 0, 1)), "Low");
    EXPECT_EQ(narrow(formatRulerLabel(0.5, false, f, &titles, 0, 1)), "High");
    // 3 lies beyond the range 0 .. 1 and is held at the last title instead of indexing past the
    // list.
    EXPECT_EQ(narrow(formatRulerLabel(3, false, f, &titles, 0, 1)), "High");
}

// Labels are placed in passes: both ends and zero, then the major steps, then the minor ones, each
// step pass running from the maximum down. Earlier passes thus win when room is short. 12 lies at
// 299 * (18 - 12) / 36 = 49.83.
TEST(RulerScale, LinearSteppingPicksThePairByPixelDistanceAndLabelsEdgesFirst) {
    // One unit is 8.3 pixels, three units 24.9 > 15.6: the pair 3/6.
    Scale s(-18, 18, 0, 299);
    s.steps(kStepping);
    s.rebuild(true);
    EXPECT_EQ(labels(s), (std::vector<std::string>{"18@0", "-18@299", "0@149.5", "12@49.83", "6@99.67",
                                                   "-6@199.33", "-12@249.17", "15@24.92", "9@74.75",
                                                   "3@124.58", "-3@174.42", "-9@224.25", "-15@274.08"}));
    // Level 2 holds the ends and zero, level 1 the major steps, level 0 the minor ones. A value
    // belongs to its highest level only: 0 and 18 are multiples of 6 but are missing from level 1.
    EXPECT_EQ(rounded(s.tickMap[2]), (std::vector<double>{0, 299, 149.5}));
    EXPECT_EQ(rounded(s.tickMap[1]), (std::vector<double>{49.83, 99.67, 199.33, 249.17}));
    EXPECT_EQ(rounded(s.tickMap[0]), (std::vector<double>{24.92, 74.75, 124.58, 174.42, 224.25, 274.08}));
    // The pair is chosen for the rebuild only.
    EXPECT_EQ(s.minorStep, 0.0);
    EXPECT_EQ(s.majorStep, 0.0);
}

// Zero's label keeps a label size from the ends' labels, as the steps' labels do; its tick
// stays. A meter's -60 .. 6 on a 40-pixel axis has zero 3.6 pixels below the top.
TEST(RulerScale, ZeroIsLabelledOnlyClearOfTheEndsLabels) {
    struct Case {
        double lo, hi, height;
        std::vector<std::string> edges;  // the labels the edge pass leaves
    };
    // Zero lies at (height - 1) * 6 / 66 from the nearer end: 142 / 11 = 12.9 pixels is too close
    // for a 13-pixel label, 149 / 11 = 13.5 is enough. The second row has zero near the bottom, so
    // both ends are covered.
    const Case cases[] = {
        {-60, 6, 40, {"6@0", "-60@39"}},
        {-6, 60, 40, {"60@0", "-6@39"}},
        {-60, 6, 300, {"6@0", "-60@299", "0@27.18"}},
        {-60, 6, 143, {"6@0", "-60@142"}},              // 12.9 pixels down: within a 13-pixel label
        {-60, 6, 150, {"6@0", "-60@149", "0@13.55"}},  // 13.5 pixels down: clear of it
    };
    for (const Case& c : cases) {
        // The last pixel of the axis is height - 1, which is where the minimum goes.
        Scale s(c.lo, c.hi, 0, c.height - 1);
        s.rebuild(true);  // no steps: the edge pass alone
        EXPECT_EQ(labels(s), c.edges) << c.lo << " .. " << c.hi << " on " << c.height;
        EXPECT_EQ(s.tickMap[2].size(), 3u) << "the zero tick stays";
    }
}

// The first pair whose minor step spans more than 15.6 pixels is taken. At height 100 a unit is
// 2.75 pixels, so 3 units (8.3) are too tight and 6 units (16.5) fit. The ends and zero are
// missing from the lists because their ticks are on level 2.
TEST(RulerScale, SteppingChoiceFollowsTheAxisLength) {
    struct Case {
        double height;
        std::vector<double> majors;  // major tick values, read back from their positions
    };
    const Case cases[] = {
        {800, {15, 12, 9, 6, 3, -3, -6, -9, -12, -15}},  // 1 unit = 22 px: 1/3
        {300, {12, 6, -6, -12}},                         // 3/6
        {100, {12, -12}},                                // 3 units = 8.3 px: 6/12
    };
    for (const Case& c : cases) {
        Scale s(-18, 18, 0, c.height - 1);
        s.steps(kStepping);
        s.rebuild(true);
        std::vector<double> values;
        // Inverts the linear mapping to turn a tick position back into its value; rounding removes
        // the floating-point remainder, as all major steps here are whole numbers.
        for (double t : s.tickMap[1]) values.push_back(std::round(18.0 - 36.0 * t / (c.height - 1)));
        EXPECT_EQ(values, c.majors) << c.height;
    }
}

// Horizontal axis, with the maximum at 999 on the right. Labels have to stay between the ends, but
// ticks go on past the range's end, so the two are checked separately.
TEST(RulerScale, LogarithmicWalkLabelsWithinRangeAndTicksBeyond) {
    Scale s(20, 38000, 999, 0, 20);
    s.isLog = true;
    s.minorStep = 1;
    s.majorStep = 1;
    s.rebuild(false);
    const std::vector<std::string> t = texts(s);
    ASSERT_GE(t.size(), 4u);
    // The ends are labelled first, maximum before minimum, even though 38000 is not a step of the
    // logarithmic walk.
    EXPECT_EQ(t[0], "38k");
    EXPECT_EQ(t[1], "20");
    for (const char* x : {"10k", "1k", "100"}) {
        EXPECT_NE(std::find(t.begin(), t.end(), x), t.end()) << x;
    }
    for (int32_t i = 0; i < s.getLabelCount(); ++i) {
        EXPECT_GE(s.getLabel(i).pos, 0.0);
        EXPECT_LE(s.getLabel(i).pos, 999.0);
    }
    // Every tick of a logarithmic scale is level 0; 1,000,000 lies beyond the right end.
    EXPECT_TRUE(s.tickMap[1].empty());
    EXPECT_TRUE(s.tickMap[2].empty());
    // 1,000,000 lies near 1432, well past 999. The search below compares doubles exactly, which
    // works as long as the walk gets its ticks from the same valueToPos.
    const double beyond = s.valueToPos(1e6, false);
    EXPECT_GT(beyond, 999.0);
    EXPECT_NE(std::find(s.tickMap[0].begin(), s.tickMap[0].end(), beyond), s.tickMap[0].end());
    // 1 is never a step, and no tick comes twice closer than 2 pixels within one pass.
    EXPECT_EQ(std::find(s.tickMap[0].begin(), s.tickMap[0].end(), s.valueToPos(1, false)), s.tickMap[0].end());
}

// With min above max the mapping still puts max at start, so -18 comes first, at 0, and -12 lies
// at 49.83, where 12 is in the unreversed scale. Only the ends, zero and the major steps are
// compared; the minor labels follow them.
TEST(RulerScale, ReversedRangeWalksFromMaxTowardsMin) {
    Scale s(18, -18, 0, 299);
    s.steps(kStepping);
    s.rebuild(true);
    const std::vector<std::string> t = texts(s);
    EXPECT_EQ((std::vector<std::string>(t.begin(), t.begin() + 7)),
              (std::vector<std::string>{"-18", "18", "0", "-12", "-6", "6", "12"}));
    EXPECT_NEAR(s.getLabel(3).pos, 49.83, 0.01);
}

// A range from 0 to 0 gives neither labels nor ticks. An axis without length still gets the label
// of its maximum, but no ticks.
TEST(RulerScale, SpecialCasesComeFirst) {
    Scale zero(0, 0, 0, 299);
    zero.steps(kStepping);
    zero.rebuild(true);
    EXPECT_EQ(zero.getLabelCount(), 0);
    for (const auto& level : zero.tickMap) EXPECT_TRUE(level.empty());

    Scale flat(-18, 18, 0, 0);
    flat.steps(kStepping);
    flat.rebuild(true);
    EXPECT_EQ(labels(flat), (std::vector<std::string>{"18@0"}));
    for (const auto& level : flat.tickMap) EXPECT_TRUE(level.empty());
}

// printf rounds halves to even, so 0.5, 1.5, 2.5 and 3.5 repeat texts that the ends and major
// steps already own, and their labels are dropped.
TEST(RulerScale, RepeatedTextsKeepTheLabelNearestItsNumber) {
    // Minor steps of 0.5 print 0.5 .. 3.5 as "0", "2", "2", "4"; the edges own "0" and "4".
    Scale whole(0, 4, 0, 400, 10);
    whole.majorStep = 1;
    whole.minorStep = 0.5;
    whole.rebuild(true);
    EXPECT_EQ(labels(whole), (std::vector<std::string>{"4@0", "0@400", "3@100", "2@200", "1@300"}));

    // With one decimal all nine texts differ and all nine labels stay. They are 50 pixels apart at
    // a label size of 10, so it was the repeated text and not the room that dropped them above.
    Scale decimals(0, 4, 0, 400, 10);
    decimals.labelFormat = CString("%.1f");
    decimals.majorStep = 1;
    decimals.minorStep = 0.5;
    decimals.rebuild(true);
    EXPECT_EQ(decimals.getLabelCount(), 9);
}

// A position p is mirrored to 400 - p: 6 lies at 200 * (12 - 6) / 24 = 50 and again at 350. Zero
// is the exception, with a mirrored tick at 300 but a single label at 100.
TEST(RulerScale, WaveformMirrorsStepLabelsAndTicksButNotTheZeroLabel) {
    Scale s(-12, 12, 0, 400);
    s.isWaveform = true;
    s.majorStep = 6;
    s.minorStep = 6;
    s.rebuild(true);
    // span 200: max at 0 and 400, min in the middle; 0 at 100 with its tick mirrored to 300.
    EXPECT_EQ(labels(s), (std::vector<std::string>{"12@0", "12@400", "-12@200", "0@100", "6@50", "-6@150",
                                                   "6@350", "-6@250"}));
    // The minimum at 200 is its own mirror image and must not be entered twice, which leaves five
    // ticks here instead of six.
    EXPECT_EQ(rounded(s.tickMap[2]), (std::vector<double>{0, 400, 200, 100, 300}));
    EXPECT_EQ(rounded(s.tickMap[1]), (std::vector<double>{50, 350, 150, 250}));
}

// Five lines stand at heights 0, 0.25, 0.5, 0.75 and 1, placed from the end position upwards. If
// fewer than five are visible, the midpoints between neighbours are added on level 0: three
// visible lines plus two midpoints make five again.
TEST(RulerScale, LineCountModePlacesEvenLinesAndRefinesOnlyWhole) {
    Scale all(0, 1, 0, 400);
    all.lineCount = 5;
    all.visibleFrom = 0;
    all.visibleTo = 400;
    all.rebuild(true);
    EXPECT_EQ(labels(all), (std::vector<std::string>{"?@400", "?@300", "?@200", "?@100", "?@0"}));
    EXPECT_EQ(all.tickMap[1].size(), 5u);

    // Only the top half visible: h = 0.5, 0.75, 1 first, then the midpoints 0.625 and 0.875.
    Scale half(0, 1, 0, 400);
    half.lineCount = 5;
    half.visibleFrom = 0;
    half.visibleTo = 200;
    half.rebuild(true);
    EXPECT_EQ(labels(half), (std::vector<std::string>{"?@200", "?@100", "?@0", "?@150", "?@50"}));
    EXPECT_EQ(rounded(half.tickMap[1]), (std::vector<double>{200, 100, 0}));
    EXPECT_EQ(rounded(half.tickMap[0]), (std::vector<double>{150, 50}));

    // Nothing visible: refinement ends without adding lines.
    Scale hidden(0, 1, 0, 400);
    hidden.lineCount = 5;
    hidden.visibleFrom = 1000;
    hidden.visibleTo = 1200;
    hidden.rebuild(true);
    EXPECT_EQ(hidden.getLabelCount(), 0);
}

// Reaching the end of the test is part of the check: a zero, negative or NaN step would never
// carry a plain loop to its limit, and 1e-12 would take 3.6e13 steps over this range.
TEST(RulerScale, EveryWalkEndsAndBadRangesBuildNothing) {
    struct Case {
        const char* what;
        double minor, major;
        std::vector<CRulerStep> stepping;
    };
    const Case cases[] = {
        {"minor zero, no stepping", 0, 5, {}},
        {"major zero", 1, 0, {}},
        {"negative steps", -1, -3, {}},
        {"zero pairs", 0, 0, {{0, 0}}},
        {"negative pairs", 0, 0, {{-1, -3}}},
        {"step far too small", 1e-12, 1e-12, {}},
        {"nan step", std::numeric_limits<double>::quiet_NaN(), 3, {}},
    };
    for (const Case& c : cases) {
        Scale s(-18, 18, 0, 299);
        s.minorStep = c.minor;
        s.majorStep = c.major;
        s.steps(c.stepping);
        s.rebuild(true);
        EXPECT_GE(s.getLabelCount(), 3) << c.what;  // the edges and zero stay
        // 299 pixels hold about 23 labels of 13 pixels, so 40 leaves some margin while still
        // catching a runaway walk.
        EXPECT_LE(s.getLabelCount(), 40) << c.what;
    }
    // A logarithmic range cannot start at 0. Unlike the linear cases above, which keep their ends
    // and zero, this one builds nothing at all.
    Scale badLog(0, 20000, 999, 0);
    badLog.isLog = true;
    badLog.minorStep = 1;
    badLog.rebuild(false);
    EXPECT_EQ(badLog.getLabelCount(), 0);
    for (const auto& level : badLog.tickMap) EXPECT_TRUE(level.empty());
}

// Equal data() pointers show that the second rebuild refilled the existing buffers rather than
// allocating new ones. The labels are compared too, since kept storage with stale or doubled
// content would be no use.
TEST(RulerScale, RebuildingAnUnchangedScaleKeepsItsStorage) {
    Scale s(-24, 24, 0, 399);
    s.steps(kStepping);
    s.rebuild(true);
    const std::vector<std::string> first = labels(s);
    const double* ticks = s.tickMap[0].data();
    const double* values = s.stepValues.data();
    s.rebuild(true);
    EXPECT_EQ(labels(s), first);
    EXPECT_EQ(s.tickMap[0].data(), ticks);
    EXPECT_EQ(s.stepValues.data(), values);
}

}  // namespace
}  // namespace crulerscaletest
}  // namespace qel
