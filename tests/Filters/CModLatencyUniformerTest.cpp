// Latency uniformer: table parsing, the padding per sample rate, its messages and the zeros after creation and reset.
#include <gtest/gtest.h>

#include "Sources/Audio/Processes/CModLatencyUniformer.h"
#include "tests/Filters/FilterModuleTestUtil.h"

namespace qel {
namespace cmodlatencyuniformertest {
namespace {

using namespace filtertest;

// Each row has the same target, so with this table the padding depends only on the input latency,
// as long as some row covers the rate.
const char* const kProductTable =
    "44100=502;48000=502;88200=502;96000=502;176400=502;192000=502;352800=502;384000=502";

std::vector<std::pair<int32_t, int32_t>> rowsOf(const char* text) {
    CLatencyDef def;
    def.parseLatencies(CString(text));
    std::vector<std::pair<int32_t, int32_t>> rows;
    for (int32_t i = 0; i < def.rows.count(); ++i) rows.emplace_back(def.rows[i].sampleRate, def.rows[i].latency);
    return rows;
}

TEST(CLatencyDef, ParsesRowsInTextOrderAndSkipsMalformedOnes) {
    using Rows = std::vector<std::pair<int32_t, int32_t>>;
    EXPECT_EQ(rowsOf("44100=502;;48000="), (Rows{{44100, 502}}));
    // Rates must be numbers above 0 and latencies must not be negative. A latency of 0 is
    // accepted, as the "0X10=0" row below shows.
    EXPECT_EQ(rowsOf("abc=5;48000=x;0=10;-5=10;44100=-1"), Rows{});
    EXPECT_EQ(rowsOf("0x2EE0=12"), (Rows{{12000, 12}}));
    EXPECT_EQ(rowsOf("44100=502=9"), (Rows{{44100, 502}}));
    // "#", "$" and "0x" in either case mark hexadecimal: #10 is 16 and $1f is 31. Leading zeros do
    // no harm.
    EXPECT_EQ(rowsOf("#10=$1f;0X10=0;007=3;1=0"), (Rows{{16, 31}, {16, 0}, {7, 3}, {1, 0}}));
    // Rows are neither sorted nor merged, so a repeated rate stays in the list behind the earlier
    // one.
    EXPECT_EQ(rowsOf("96000=700;48000=300;48000=1"), (Rows{{96000, 700}, {48000, 300}, {48000, 1}}));
    // A space before "=", a fraction, or a missing rate or "=" drops the whole row.
    EXPECT_EQ(rowsOf("44100 =5;44100=5.0;=5;44100"), Rows{});
    EXPECT_EQ(rowsOf(""), Rows{});
}

TEST(CLatencyDef, FindsTheFirstRowNotBelowTheRate) {
    CLatencyDef def;
    def.parseLatencies(CString("96000=700;48000=300"));
    ASSERT_NE(def.findRow(48000), nullptr);
    // 96000 stands first in the text and is not below 48000, so it wins over the exact match after
    // it.
    EXPECT_EQ(def.findRow(48000)->latency, 700);
    EXPECT_EQ(def.findRow(96001), nullptr);
}

struct UniformerRig : ModuleRig<CModLatencyUniformerDef> {
    void build(double rate, int32_t latency, const char* table = kProductTable) {
        define({{"latencies", table}, {"xfade-length", "0.015"}});
        // The input latency is set before ModuleRig::build, like the table, so both are in place
        // when the rig is built.
        inputLatency = latency;
        ModuleRig::build({}, rate, 2);
    }
    int32_t reported() { return module<CModLatencyUniformerModule>()->channels[0].latency; }
};

std::vector<double> ramp(int32_t n) {
    std::vector<double> x(static_cast<size_t>(n));
    // Values start at 1 and never repeat, so padding zeros cannot pass for input and a shift by
    // one frame shows.
    for (int32_t i = 0; i < n; ++i) x[i] = i + 1.0;
    return x;
}

TEST(CModLatencyUniformer, PadsToTheTargetOrPassesUndelayedWithItsMessage) {
    struct Case {
        double rate;
        int32_t inputLatency;
        int32_t delay;
        int32_t reported;
        const char* message;
    };
    const Case cases[] = {
        {48000, 130, 372, 502, nullptr},
        {44100, 0, 502, 502, nullptr},
        {22050, 2, 500, 502, nullptr},    // the 44100 row
        {50000, 502, 0, 502, nullptr},    // the 88200 row, already at the target
        {1, 10, 492, 502, nullptr},
        // Above the target: undelayed, and the real latency is reported.
        {48000, 600, 0, 600, "Too high latency 600 at sample rate 48000.000000 in LatencyUniformer"},
        {400000, 40, 0, 40, "Unsupported sample rate 400000.000000 in LatencyUniformer"},
    };
    for (const Case& c : cases) {
        // The capture starts before the rig is built, so messages from building and from running
        // are both caught.
        LogCapture log;
        UniformerRig rig;
        rig.build(c.rate, c.inputLatency);
        const std::vector<double> x = ramp(1500);
        // The split at 700 makes the delay line carry samples over: with a delay of 502, output
        // frames 700 to 1201 come from the first pass.
        std::vector<double> y = rig.run(std::vector<double>(x.begin(), x.begin() + 700));
        const std::vector<double> rest = rig.run(std::vector<double>(x.begin() + 700, x.end()));
        y.insert(y.end(), rest.begin(), rest.end());
        ASSERT_EQ(y.size(), x.size());
        for (int32_t i = 0; i < 1500; ++i) {
            // For input latency 130 the delay is 502 - 130 = 372, so frames 0 to 371 are zero and
            // frame 372 holds the ramp's first value, 1.
            ASSERT_EQ(y[i], i < c.delay ? 0.0 : x[i - c.delay]) << c.rate << " frame " << i;
        }
        EXPECT_EQ(rig.reported(), c.reported) << c.rate;
        if (c.message != nullptr) {
            EXPECT_NE(log.text().find(c.message), std::string::npos) << log.text();
        } else {
            EXPECT_EQ(log.text().find("LatencyUniformer"), std::string::npos) << log.text();
        }
    }
}

TEST(CModLatencyUniformer, TextOrderDecidesAndAnEmptyTableIsUnsupported) {
    {
        UniformerRig rig;
        rig.build(48000, 0, "96000=700;48000=300");
        rig.runConstant(16, 1.0);
        EXPECT_EQ(rig.reported(), 700);
    }
    LogCapture log;
    UniformerRig rig;
    rig.build(48000, 7, "");
    // Without a matching row the input passes unchanged, and the input latency of 7 is reported as
    // it is.
    EXPECT_EQ(rig.runConstant(4, 1.0), std::vector<double>(4, 1.0));
    EXPECT_EQ(rig.reported(), 7);
    EXPECT_NE(log.text().find("Unsupported sample rate 48000.000000 in LatencyUniformer"), std::string::npos);
}

TEST(CModLatencyUniformer, ResetRestartsTheLineWithZeros) {
    UniformerRig rig;
    rig.build(48000, 500, kProductTable);
    // The delay is 502 - 500 = 2 frames, so 3 and 4 are still in the line when the reset comes.
    EXPECT_EQ(rig.run({1, 2, 3, 4}), (std::vector<double>{0, 0, 1, 2}));
    rig.t->reset();
    // Without the reset, this pass would start with 3 and 4 in place of the two zeros.
    EXPECT_EQ(rig.run({5, 6, 7, 8}), (std::vector<double>{0, 0, 5, 6}));
    // Both channels are delayed alike.
    EXPECT_EQ(rig.sink->received[1], rig.sink->received[0]);
}

}  // namespace
}  // namespace cmodlatencyuniformertest
}  // namespace qel
