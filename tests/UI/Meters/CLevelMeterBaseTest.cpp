// The level meter base: summary levels, per-channel texts, threshold texts and hold.
#include <gtest/gtest.h>

#include <cmath>

#include "Sources/UI/Meters/CLevelMeterBase.h"
#include "tests/UI/Meters/MetersTestUtil.h"

namespace qel::metertest {
namespace clevelmeterbasetest {
namespace {

// A meter base whose node holds one listener child ("listener", live data of the usual name).
class MeterBaseWithListener : public CLevelMeterBase {
public:
    static CObject* create(CClassTable* table) { return createObject<MeterBaseWithListener>(table); }
    CError* initChilds() override {
        // The child is made before the base class runs its own initChilds, which fails when there
        // is no listener to attach.
        if (withListener) {
            CAttributeMap map;
            viewtest::fill(map, {{"viz-name", "plugin.modMain.modMeterOut"}, {"group-selector", "ui.groupsel"}});
            CLevelMeterListener* listener = nullptr;
            if (CError* err = createChild(listener, CString("ui:level-meter-listener"), CString("listener"), false,
                                          nullptr, &map)) {
                return err;
            }
        }
        return CLevelMeterBase::initChilds();
    }
    // A static switch, because createChild builds the object from its class name and a test has no
    // instance to configure beforehand. It is shared by all tests, so one that clears it has to
    // set it back.
    static inline bool withListener = true;
};

// Builds a ListenerTree and creates the meter under its main view. The result of the creation is
// kept in err instead of being checked here, so a test can also examine a failed creation; base is
// meant for use only when err is null.
class BaseTree : public ListenerTree {
public:
    explicit BaseTree(viewtest::Attrs attrs) {
        static const bool done = [] {
            const viewtest::CreatorRow rows[] = {
                {"test:level-meter-base", &MeterBaseWithListener::create, &CLevelMeterBase::buildClassTable},
            };
            viewtest::registerCreatorRows(rows);
            return true;
        }();
        (void)done;
        CAttributeMap map;
        viewtest::fill(map, {{"combo-mode", "sum"}, {"group-selector", "ui.groupsel"}, {"out-format", "%0.1f"}});
        // The attributes of the single test go in after the common ones set above.
        viewtest::fill(map, attrs);
        err = tree.main->createChild(base, CString("test:level-meter-base"), CString("meter"), false, nullptr, &map);
    }
    // Needs a meter that was created with its listener child.
    CLevelMeterListener* listener() { return base->listeners.at(0); }
    std::string attr(const char* name) { return str(base->getAttrString(name)); }
    CError* err = nullptr;
    CLevelMeterBase* base = nullptr;
};

TEST(CLevelMeterBase, ListenerIsRequired) {
    // The flag matters only while the BaseTree constructor runs, since the child is created in
    // there. It is set back before the expectation, so later tests get their listener even if this
    // one fails.
    MeterBaseWithListener::withListener = false;
    BaseTree t({});
    MeterBaseWithListener::withListener = true;
    EXPECT_EQ(viewtest::takeMessage(t.err), "At least one listener object is required.");
}

TEST(CLevelMeterBase, SummaryIsTheSignedQuadraticMeanOfActiveChannels) {
    struct Case {
        double a, b;
        bool raw;
        const char* value;
    };
    // Two levels of 0.5 have a quadratic mean of 0.5, which is 20 * log10(0.5) = -6.02 dB. Levels
    // 1.0 and 0.0 give sqrt(1 / 2) = 0.707, which is -3.01 dB. With raw data the mean is printed
    // as it is, without the conversion to decibels.
    for (const Case& c : {Case{0.5, 0.5, false, "-6.0"}, Case{1.0, 0.0, false, "-3.0"}, Case{0.5, 0.5, true, "0.5"},
                          Case{1.0, 0.0, true, "0.7"}}) {
        BaseTree t({{"is-raw-data", c.raw ? "true" : "false"}});
        ASSERT_EQ(t.err, nullptr);
        const CAudioVizDataMeter a = meter(0, 0, 0, 1.0, c.a, c.a);
        const CAudioVizDataMeter b = meter(1, 0, 0, 1.0, c.b, c.b);
        t.send({&a, &b});
        EXPECT_EQ(t.attr("sum-value"), c.value) << c.a << " " << c.b << " " << c.raw;
        EXPECT_EQ(t.attr("sum-peak"), c.value);
        // A channel with level 0.0 still counts as active once an item for it has arrived. That is
        // why 1.0 and 0.0 are averaged over two channels and do not read 0.0 dB.
        EXPECT_EQ(t.base->activeChannelCount, 2);
    }
    BaseTree t({});
    t.listener()->onVizReset();
    EXPECT_EQ(t.attr("sum-value"), "-inf");
    // Without readings the level falls to the floor of -400, which the text shows as "-inf".
    EXPECT_EQ(t.base->sumValue, -400.0);
}

TEST(CLevelMeterBase, PerChannelTextsStandInForInactiveChannels) {
    // The path is given before the list exists: the meter is created here and "texts" only
    // afterwards, so the link has to be resolved later than the creation of the meter.
    BaseTree t({{"out-value-list", "ui.texts"}});
    CValueList* texts = nullptr;
    viewtest::ViewTree::expectOk(t.tree.ui->createChild(texts, CString("ui:value-list-manual"), CString("texts"), false));
    // The peak of 0.25 would read about -12.0, so the expected "-6.0" also shows that the texts
    // are made from the levels and not from the peaks.
    const CAudioVizDataMeter a = meter(0, 0, 0, 1.0, std::pow(10.0, -6.02 / 20), 0.25);
    const CAudioVizDataMeter b = meter(1, 0, 0, 1.0, std::pow(10.0, -300.5 / 20), 0.5);
    const CAudioVizDataMeter d = meter(3, 0, 0, 1.0, 0.5, 0.5);
    t.send({&a, &b, &d});
    // The list runs up to the highest channel index seen, 3, so it has four entries although only
    // three items were sent.
    ASSERT_EQ(texts->count(), 4);
    std::vector<std::string> got;
    for (int32_t i = 0; i < texts->count(); ++i) got.push_back(str(texts->valueAt(i)));
    EXPECT_EQ(got, (std::vector<std::string>{"-6.0", "-inf", "-6.0", "-6.0"}));  // channel 2 never sent
    t.listener()->onVizReset();
    // A reset empties the list; it does not fill it with "-inf" texts.
    EXPECT_EQ(texts->count(), 0);
}

TEST(CLevelMeterBase, LevelTextsAreBounded) {
    EXPECT_EQ(str(CLevelMeterBase::levelText(CString("%0.1f"), -12.345)), "-12.3");
    // Levels below about -300 dB read "-inf" whatever the format says.
    EXPECT_EQ(str(CLevelMeterBase::levelText(CString("%0.1f"), -300.5)), "-inf");
    EXPECT_EQ(str(CLevelMeterBase::levelText(CString(""), 1.0)), "");
    // The format comes from an attribute and is used with one double. In printf terms "%s" and
    // "%n" expect pointers, so passing a double to them would be undefined behaviour; such formats
    // give an empty text instead.
    EXPECT_EQ(str(CLevelMeterBase::levelText(CString("%s"), 1.0)), "");
    EXPECT_EQ(str(CLevelMeterBase::levelText(CString("%n"), 1.0)), "");
    // Printed in full, 1e300 with 17 decimals needs over 300 characters. The text is cut to 31.
    EXPECT_EQ(CLevelMeterBase::levelText(CString("%99.17f"), 1e300).length(), 31);
}

// A level that rounds to zero reads without a sign; one that does not keeps it.
TEST(CLevelMeterBase, LevelTextsOfZeroHaveNoSign) {
    struct Case {
        const char* format;
        double value;
        const char* text;
    };
    // The decision is taken on the rounded text and not on the value: -0.04 with one decimal
    // rounds to zero and loses its sign, while -0.06 rounds to -0.1 and keeps it. -10.0 keeps its
    // sign although its text ends in "0.0".
    for (const Case& c : {Case{"%0.1f", -0.04, "0.0"}, Case{"%0.1f", -0.0, "0.0"}, Case{"%0.1f", -1e-12, "0.0"},
                          Case{"%0.0f", -0.4, "0"}, Case{"%0.2f", -0.004, "0.00"}, Case{"%0.1f", -0.06, "-0.1"},
                          Case{"%0.1f", -10.0, "-10.0"}, Case{"%0.1f", 0.04, "0.0"}}) {
        EXPECT_EQ(str(CLevelMeterBase::levelText(CString(c.format), c.value)), c.text) << c.format << " " << c.value;
    }
}

TEST(CLevelMeterBase, ThresholdTextsParse) {
    struct Case {
        const char* text;
        double value;
    };
    // A comma counts as the decimal point, and the whole text has to be a number: "-20 dB" gives
    // 0, not -20. A caller cannot tell a text that failed to parse from a real threshold of 0.
    for (const Case& c : {Case{"-20,5", -20.5}, Case{"12", 12.0}, Case{"-20 dB", 0.0}, Case{"1-2", 0.0},
                          Case{"", 0.0}, Case{"3.", 3.0}, Case{".5", 0.5}, Case{"1.2.3", 0.0}}) {
        EXPECT_DOUBLE_EQ(CLevelMeterBase::parseThreshold(CString(c.text)), c.value) << c.text;
    }
}

// A hold button: records its "is-active".
TEST(CLevelMeterBase, FreezeHoldsUntilTheGroupChanges) {
    BaseTree t({});
    CObject* button = objtest::linkChild(t.tree.ui, "hold");
    button->attributes.getOrInsertCStr("is-active").setFromText("1");
    CAttributeMap freeze;
    // The event carries the path of the button, by which the meter can reach it again when the
    // hold ends.
    freeze.getOrInsertCStr("source").setFromText("ui.hold");
    freeze.getOrInsertCStr("state").setBool(false);
    viewtest::ViewTree::expectOk(t.base->onFreeze(&freeze));
    EXPECT_TRUE(t.listener()->isFrozen);
    const CAudioVizDataMeter a = meter(0, 0, 0, 1.0, 0.5, 0.5);
    t.send({&a});
    // The item was dropped while frozen, so it did not even add its channel.
    EXPECT_EQ(t.listener()->channelCount(), 0);
    // A group change ends the hold on both sides: the listener is released and the button is
    // switched off, so it does not keep showing a hold that is over.
    viewtest::ViewTree::expectOk(t.base->onGroupChange());
    EXPECT_FALSE(t.listener()->isFrozen);
    EXPECT_EQ(button->getAttrInt("is-active"), 0);
}

}  // namespace
}  // namespace clevelmeterbasetest
}  // namespace qel::metertest
