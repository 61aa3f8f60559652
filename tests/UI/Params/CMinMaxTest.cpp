// The displayed range: its ends, its following of two UI params and the ratio mapping.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Sources/Core/CError.h"
#include "Sources/UI/Params/CMinMax.h"
#include "tests/UI/States/StatesTestUtil.h"

namespace qel {
namespace cminmaxtest {
namespace {

using statetest::Recorder;
using viewtest::ViewTree;

// A UI param that displays its attribute "shown" and reports itself active at init when
// "active" is true; the test flips the activity through report().
class ShownParam : public CObject, public CUIParamSource {
public:
    static CObject* create(CClassTable* table) { return createObject<ShownParam>(table); }
    // Registers before reporting, so the range already knows the parameter when its activity
    // arrives. An error from either step ends the creation.
    CError* init() override {
        if (CError* err = CObject::init()) return err;
        // The parent must be an update handler, because the pointer is used at once; in these
        // tests it is the CMinMax under test.
        handler = dynamic_cast<CUIParamUpdateHandler*>(parent);
        if (CError* err = handler->registerUIParam(this)) return err;
        return report(getAttrBool("active"));
    }
    CError* report(bool active) {
        return active ? handler->notifyUIParamActivated(this) : handler->notifyUIParamDeactivated(this);
    }
    CObject* bridgeObject() override { return nullptr; }
    CUIParamValues getValues(int32_t, int32_t) override { return {}; }
    // Notes which element and group were asked for and returns 0.25 as a marker that
    // getDisplayNumber recognises.
    CUIParamValues getElementData(int32_t elementOffset, int32_t group) override {
        readElement = elementOffset;
        readGroup = group;
        CUIParamValues out;
        out.values[0] = 0.25;
        return out;
    }
    double getDisplayNumber(double normalized, int32_t valueIndex) override {
        // The "shown" number comes back only for the marker 0.25 at index 0. Reading another slot
        // or altering the value on the way would give -1 and fail the expectations.
        return normalized == 0.25 && valueIndex == 0 ? getAttrDouble("shown") : -1.0;
    }
    CUIParamUpdateHandler* handler = nullptr;
    // Both start values differ from the expected 0 and -1, so the test can tell a real read from
    // an untouched field.
    int32_t readElement = -1;
    int32_t readGroup = 0;
};

struct RangeTree {
    explicit RangeTree(viewtest::Attrs attrs) {
        static const bool done = [] {
            const viewtest::CreatorRow rows[] = {
                {"ui:min-max", &CMinMax::create, &CMinMax::buildClassTable},
                {"test:shown-param", &ShownParam::create, &CObject::buildClassTable},
            };
            viewtest::registerCreatorRows(rows);
            statetest::registerRecorder();
            return true;
        }();
        (void)done;
        // The call log is static and outlives a tree, so it is cleared here to keep events of an
        // earlier test out of the counts.
        Recorder::calls().clear();
        ViewTree::expectOk(t.ui->createChild(recorder, CString("test:recorder"), CString("rec"), false));
        // The recorder subscribes by path before the range exists. That order lets it catch
        // "min-max-ready", which is sent while the range is being created.
        recorder->listenObject(CString("ui.range"), CString("min-max-update"), CString("ping"));
        recorder->listenObject(CString("ui.range"), CString("min-max-ready"), CString("ping"));
        CAttributeMap map;
        viewtest::fill(map, attrs);
        ViewTree::expectOk(t.ui->createChild(range, CString("ui:min-max"), CString("range"), false, nullptr, &map));
    }
    // The child's name decides whether the range follows it. An active parameter has reported
    // itself by the time this returns, so the ends can be checked right away.
    ShownParam* addParam(const char* name, const char* shown, bool active) {
        ShownParam* p = nullptr;
        CAttributeMap map;
        viewtest::fill(map, {{"shown", shown}, {"active", active ? "true" : "false"}});
        ViewTree::expectOk(range->createChild(p, CString("test:shown-param"), CString(name), false, nullptr, &map));
        return p;
    }
    // Both events are mapped to "ping", so this is their sum; tests compare it with an earlier
    // count to isolate one step.
    size_t events() const { return Recorder::calls().size(); }
    ViewTree t{{}, false, true};
    Recorder* recorder = nullptr;
    CMinMax* range = nullptr;
};

TEST(MinMax, EndsFromTheTreeAnnounceChangesOnly) {
    RangeTree tree({{"min", "-60"}, {"max", "6"}, {"scale-power", "1.0"}});
    EXPECT_DOUBLE_EQ(tree.range->min, -60.0);
    EXPECT_DOUBLE_EQ(tree.range->max, 6.0);
    // Building the tree sends events of its own, so counting starts from here.
    const size_t before = tree.events();
    // Writing the value it already has must stay silent; -50 then gives exactly one event.
    viewtest::set(tree.range, "min", "-60");
    EXPECT_EQ(tree.events(), before);
    viewtest::set(tree.range, "min", "-50");
    EXPECT_EQ(tree.events(), before + 1);
    EXPECT_DOUBLE_EQ(tree.range->min, -50.0);
}

TEST(MinMax, FollowsTheDisplayedNumbersOfBothParams) {
    RangeTree tree({{"min", "1"}, {"max", "2"}, {"scale-power", "1.0"}});
    ShownParam* lo = tree.addParam("ui-param-min", "100", true);
    EXPECT_DOUBLE_EQ(tree.range->min, 1.0);  // one of the two only: nothing followed yet
    ShownParam* hi = tree.addParam("ui-param-max", "2500", true);
    EXPECT_DOUBLE_EQ(tree.range->min, 100.0);
    EXPECT_DOUBLE_EQ(tree.range->max, 2500.0);
    // The displayed number is read for element 0 with group -1.
    EXPECT_EQ(hi->readElement, 0);
    EXPECT_EQ(hi->readGroup, -1);

    size_t before = tree.events();
    // Losing one of the two parameters drops both ends to 0, not back to the attributes 1 and 2,
    // and sends one event for the pair.
    ViewTree::expectOk(hi->report(false));
    EXPECT_DOUBLE_EQ(tree.range->min, 0.0);
    EXPECT_DOUBLE_EQ(tree.range->max, 0.0);
    EXPECT_EQ(tree.events(), before + 1);
    ViewTree::expectOk(hi->report(true));
    EXPECT_DOUBLE_EQ(tree.range->max, 2500.0);
    EXPECT_EQ(tree.events(), before + 2);

    // Changing the attribute does not tell the range anything; it takes the new number when
    // handleUIParam is called.
    viewtest::set(lo, "shown", "200");
    before = tree.events();
    ViewTree::expectOk(tree.range->handleUIParam(lo, 0, 0));
    EXPECT_DOUBLE_EQ(tree.range->min, 200.0);
    EXPECT_EQ(tree.events(), before + 1);
    // The same number again leaves the end at 200, so no second event is sent.
    ViewTree::expectOk(tree.range->handleUIParam(lo, 0, 0));
    EXPECT_EQ(tree.events(), before + 1);
}

TEST(MinMax, ParamsOfOtherNamesAreNotFollowed) {
    RangeTree tree({{"min", "1"}, {"max", "2"}});
    tree.addParam("ui-param", "100", true);
    tree.addParam("ui-param-max", "2500", true);
    // "ui-param" is not taken as the lower parameter. The pair stays incomplete, so the active
    // upper one has no effect and the attributes 1 and 2 remain.
    EXPECT_EQ(tree.range->uiParamMin, nullptr);
    EXPECT_DOUBLE_EQ(tree.range->min, 1.0);
    EXPECT_DOUBLE_EQ(tree.range->max, 2.0);
}

TEST(MinMax, ReadyOnceChildrenAreBuilt) {
    RangeTree tree({});  // no ends given: nothing to update, only "min-max-ready"
    EXPECT_EQ(tree.events(), 1u);
}

// One row serves both directions: value should map to ratio, and ratio back to value.
struct Mapping {
    bool isLog;
    double min, max, scalePower, value, ratio;
};

// Writes the fields directly, so the mapping is tested without a tree, attributes or events.
void setRange(CMinMax& r, const Mapping& c) {
    r.isLog = c.isLog;
    r.min = c.min;
    r.max = c.max;
    r.scalePower = c.scalePower;
}

TEST(MinMax, WorkedMappings) {
    // On the log scale the middle is the geometric mean: sqrt(20 * 38000) is about 871.8 and maps
    // to 0.5. On the linear scale -27 lies 33 above -60 in a width of 66, again 0.5. With scale
    // power 2 the ratio 0.5 is squared to 0.25, and the way back takes the square root.
    const Mapping cases[] = {
        {true, 20, 38000, 1.0, 20, 0.0},
        {true, 20, 38000, 1.0, 38000, 1.0},
        {true, 20, 38000, 1.0, std::sqrt(20.0L * 38000.0L), 0.5},
        {false, -60, 6, 1.0, -27, 0.5},
        {false, 0, 1, 2.0, 0.5, 0.25},
    };
    for (const Mapping& c : cases) {
        CMinMax r;
        setRange(r, c);
        EXPECT_NEAR(r.valueToRatio(c.value), c.ratio, 1e-12) << c.value;
        // The tolerance grows with the value, because a fixed 1e-12 would be too strict near
        // 38000; the small constant keeps it above zero when the value is 0.
        EXPECT_NEAR(r.ratioToValue(c.ratio), c.value, 1e-9 * std::fabs(c.value) + 1e-12) << c.ratio;
    }
}

TEST(MinMax, BelowMinWithAndWithoutSkew) {
    CMinMax r;
    r.min = 0.0;
    r.max = 1.0;
    r.scalePower = 2.0;
    // Squaring the linear ratio -0.5 would give +0.25 and place the value inside the range, so a
    // skewed range returns 0 below its minimum. With power 1 there is no such problem and the
    // negative ratio is passed on.
    EXPECT_EQ(r.valueToRatio(-0.5), 0.0);
    r.scalePower = 1.0;
    EXPECT_DOUBLE_EQ(r.valueToRatio(-0.5), -0.5);
}

// Degenerate ranges and a skew that is no usable power never give NaN or infinity.
TEST(MinMax, DegenerateRangesMapToZero) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The rows cover ranges of zero width, log ranges whose minimum is 0 or negative, log values
    // of 0 or below, and a NaN value. Each has to give exactly 0.
    const Mapping cases[] = {
        {false, 0, 0, 1.0, 0.3, 0.0},  {false, 5, 5, 2.0, 7.0, 0.0},   {true, 0, 100, 1.0, 10.0, 0.0},
        {true, -1, 100, 1.0, 10.0, 0.0}, {true, 1, 100, 1.0, 0.0, 0.0}, {true, 1, 100, 1.0, -5.0, 0.0},
        {true, 50, 50, 1.0, 50.0, 0.0}, {false, 0, 1, 1.0, nan, 0.0},
    };
    for (const Mapping& c : cases) {
        CMinMax r;
        setRange(r, c);
        EXPECT_EQ(r.valueToRatio(c.value), c.ratio) << c.isLog << " " << c.min << " " << c.max << " " << c.value;
        // The way back has no single right answer for such ranges, so it only has to be finite,
        // also for a ratio below 0.
        for (double t : {0.0, 0.5, 1.0, -0.5}) EXPECT_TRUE(std::isfinite(r.ratioToValue(t)));
    }
    CMinMax unskewed;
    unskewed.max = 10.0;  // scale-power absent reads as 0: no skew
    // A power of 0 taken literally would turn each positive ratio into 1. It counts as no skew
    // instead, so 5 out of 10 maps to 0.5 and back.
    EXPECT_DOUBLE_EQ(unskewed.valueToRatio(5.0), 0.5);
    EXPECT_DOUBLE_EQ(unskewed.ratioToValue(0.5), 5.0);
}

}  // namespace
}  // namespace cminmaxtest
}  // namespace qel
