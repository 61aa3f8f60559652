// The response calculator over a small generator array: band counts, the curves of each band
// against closed forms, filter types that name no generator, lazy recomputation and the stale
// mark of a band whose generators cannot be reached.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Sources/UI/Graphs/CFilterResponse.h"
#include "tests/UI/Graphs/GraphTestUtil.h"

namespace qel {
namespace cfilterresponsetest {
namespace {

using graphtest::FakeParam;
using graphtest::kGenerators;

class FilterResponseTest : public ::testing::Test, public graphtest::ResponseTree {
protected:
    viewtest::LogCapture log;
};

// Every value of the curve equals expected within 1e-9 dB.
void expectFlat(const CDoubleArray* curve, long double expected, int32_t count, const std::string& what) {
    ASSERT_NE(curve, nullptr) << what;
    ASSERT_EQ(curve->count(), count) << what;
    for (int32_t i = 0; i < count; ++i) ASSERT_NEAR((*curve)[i], static_cast<double>(expected), 1e-9) << what << " at " << i;
}

TEST_F(FilterResponseTest, BandCountFollowsTheCountParameterAndTheInputs) {
    // No count parameter: "filter-count"; then the rounded count value; an inactive input
    // removes every band until it is active again.
    CFilterResponse* r = make({{"gen-array", "^gens"}});
    EXPECT_EQ(r->getBandCount(), 0);  // nothing registered yet
    FakeParam* g = param(r, "gain-param", "gain", {1.0});
    EXPECT_EQ(r->getBandCount(), 1);
    FakeParam* count = param(r, "filter-count-param", nullptr, {3.5});
    EXPECT_EQ(r->getBandCount(), 4);
    const struct {
        double value;
        int bands;
    } cases[] = {{2.49, 2}, {-3.0, 0}, {1e12, 256}, {std::numeric_limits<double>::quiet_NaN(), 0}, {7.0, 7}};
    for (const auto& c : cases) {
        count->values[0] = c.value;
        r->performHandleUIParam(count, 0, 1);
        EXPECT_EQ(r->getBandCount(), c.bands) << c.value;
    }
    g->active = false;
    r->onUIParamDeactivated(g);
    EXPECT_EQ(r->getBandCount(), 0);
    g->active = true;
    r->onUIParamActivated(g);
    EXPECT_EQ(r->getBandCount(), 7);
}

TEST_F(FilterResponseTest, CurvesOfEachTypeAndTheirSum) {
    // Band k uses element k of every input; its type selects the generator. Types that name no
    // generator (beyond the array, negative, not a number) pass the band unchanged, as the
    // audio path does: a flat 0 dB curve that still counts in the summary.
    const std::vector<double> gains = {2.0, 0.5, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0};
    const std::vector<double> types = {1.0, 2.0, 0.0, 12.0, 15.0, -1.0, std::numeric_limits<double>::quiet_NaN(), 1.6};
    CFilterResponse* r = withBands(gains, types);
    ASSERT_EQ(r->getBandCount(), 8);
    long double sum = 0;
    for (int b = 0; b < 8; ++b) {
        const int t = CFilterResponse::clampFilterType(types[b], kGenerators);
        const long double expected = t > 0 ? 20.0L * t * std::log10(static_cast<long double>(gains[b])) : 0.0L;
        sum += expected;
        expectFlat(r->getBandCurve(b), expected, 64, "band " + std::to_string(b));
        EXPECT_FALSE(r->isBandStale(b));
    }
    expectFlat(r->getSummaryCurve(), sum, 64, "summary");
    EXPECT_EQ(r->getBandCurve(8), nullptr);
    EXPECT_EQ(r->getBandCurve(-1), nullptr);
}

TEST_F(FilterResponseTest, TypeIndexTable) {
    const struct {
        double value;
        int32_t count, index;
    } cases[] = {{0.0, 12, 0}, {11.0, 12, 11}, {11.4, 12, 11}, {11.5, 12, -1}, {12.0, 12, -1}, {15.0, 12, -1},
                 {-0.4, 12, 0}, {-0.5, 12, -1}, {3.0, 0, -1}, {std::numeric_limits<double>::infinity(), 12, -1}};
    for (const auto& c : cases) EXPECT_EQ(CFilterResponse::clampFilterType(c.value, c.count), c.index) << c.value;
}

TEST_F(FilterResponseTest, OnlyDirtyBandsAreRecomputed) {
    CFilterResponse* r = withBands({2.0, 2.0, 2.0, 2.0}, {1.0, 1.0, 1.0, 1.0});
    ASSERT_NE(r->getSummaryCurve(), nullptr);
    const int32_t after = r->computeCount;
    EXPECT_EQ(after, 4);
    // The same range again changes nothing; a fetch of a clean curve computes nothing.
    r->setDisplayRange(20.0, 20000.0, 64);
    r->getSummaryCurve();
    EXPECT_EQ(r->computeCount, after);
    // Band 2's gain changes: only band 2 is evaluated again, and the summary follows it.
    gain->values[2] = 10.0;
    r->performHandleUIParam(gain, 2, 1);
    const CDoubleArray* summary = r->getSummaryCurve();
    EXPECT_EQ(r->computeCount, after + 1);
    expectFlat(summary, 60.0L * std::log10(2.0L) + 20.0L, 64, "summary");
    // A new point count recomputes every band; no points, no curves.
    r->setDisplayRange(20.0, 20000.0, 0);
    EXPECT_EQ(r->getBandCurve(0), nullptr);
    EXPECT_EQ(r->computeCount, after + 2);
}

TEST_F(FilterResponseTest, BandWithoutGeneratorsIsMarkedStaleAndKeepsItsCurve) {
    CFilterResponse* r = withBands({2.0, 4.0}, {1.0, 1.0});
    expectFlat(r->getBandCurve(1), 20.0L * std::log10(4.0L), 64, "before");
    ASSERT_NE(r->getBandCurve(0), nullptr);
    ASSERT_EQ(r->setAttribute("gen-array", "^missing", false), nullptr);
    gain->values[1] = 8.0;
    r->performHandleUIParam(gain, 1, 1);
    // The old curve stays and is marked, instead of passing for the response of the new gain.
    expectFlat(r->getBandCurve(1), 20.0L * std::log10(4.0L), 64, "stale");
    EXPECT_TRUE(r->isBandStale(1));
    EXPECT_FALSE(r->isBandStale(0));
    bool logged = false;
    for (const std::string& line : log.lines()) logged = logged || line == "CFilterResponse :: GenArray is NULL // ui.response";
    EXPECT_TRUE(logged);
    ASSERT_EQ(r->setAttribute("gen-array", "^gens", false), nullptr);
    r->performHandleUIParam(gain, 1, 1);
    expectFlat(r->getBandCurve(1), 20.0L * std::log10(8.0L), 64, "restored");
    EXPECT_FALSE(r->isBandStale(1));
}

TEST_F(FilterResponseTest, RangeAboveNyquistGivesNoCurves) {
    // 44100 Hz while the rate is unknown: a range from 30 kHz has no point below Nyquist.
    CFilterResponse* r = withBands({2.0}, {1.0});
    r->setDisplayRange(30000.0, 38000.0, 64);
    EXPECT_EQ(r->getBandCurve(0), nullptr);
    // A range that reaches past Nyquist stops its curve there.
    r->setDisplayRange(20.0, 38000.0, 64);
    const CDoubleArray* curve = r->getBandCurve(0);
    ASSERT_NE(curve, nullptr);
    const double ratio = std::exp(std::log(38000.0 / 20.0) / 63.0);
    EXPECT_EQ(curve->count(), static_cast<int32_t>(std::ceil(std::log(22050.0 / 20.0) / std::log(ratio))));
}

}  // namespace
}  // namespace cfilterresponsetest
}  // namespace qel
