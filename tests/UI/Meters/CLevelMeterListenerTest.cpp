// Level meter listener, its owner interface and the channel value map.
#include <gtest/gtest.h>

#include <cmath>

#include "Sources/UI/Windows/CWindowRenderer.h"
#include "tests/UI/Meters/MetersTestUtil.h"

namespace qel::metertest {
namespace clevelmeterlistenertest {
namespace {

using Lines = std::vector<std::string>;

TEST(CChannelValueMap, CompletenessWithAndWithoutFilter) {
    CChannelValueMap map;
    EXPECT_FALSE(map.isComplete(7, nullptr));
    EXPECT_EQ(map.keys.count(7), 1u);  // inserted, without pairs
    // Key 1 is complete while all its pairs are active; a single inactive pair is enough to undo
    // that.
    map.set(1, 0, true, 0.0);
    map.set(1, 1, true, 0.0);
    EXPECT_TRUE(map.isComplete(1, nullptr));
    map.set(1, 2, false, 0.0);
    EXPECT_FALSE(map.isComplete(1, nullptr));
    CChannelValueMap filter;  // subkeys 0 and 1 complete, 2 not
    filter.set(0, 5, true, 0.0);
    filter.set(1, 5, true, 0.0);
    filter.set(2, 5, false, 0.0);
    EXPECT_TRUE(map.isComplete(1, &filter));  // the inactive pair's subkey is filtered out
    // The only pair of key 3 has subkey 2, which the filter leaves out. A key with no pairs left
    // is not complete, even though nothing inactive remains either.
    CChannelValueMap onlyFiltered;
    onlyFiltered.set(3, 2, true, 0.0);
    EXPECT_FALSE(onlyFiltered.isComplete(3, &filter));
    // The active pair of key 4 is filtered out as well, and subkey 9 is unknown to the filter. The
    // inactive pair cannot make the key complete, whether it is counted or dropped.
    onlyFiltered.set(4, 2, true, 0.0);
    onlyFiltered.set(4, 9, false, 0.0);
    EXPECT_FALSE(onlyFiltered.isComplete(4, &filter));
}

TEST(CLevelMeterListenerOwner, CombinationRules) {
    const double five[] = {1, 2, 3, 4, 5};
    struct Case {
        int32_t mode;
        double expected;
    };
    // For 1 to 5 the modes give the sum 15, the maximum 5, the minimum 1, the mean 3 and the
    // quadratic mean sqrt(55 / 5) = sqrt(11).
    for (const Case& c : {Case{0, 15.0}, Case{1, 5.0}, Case{2, 1.0}, Case{3, 3.0}, Case{4, std::sqrt(11.0)}}) {
        double out = 0.0;
        EXPECT_TRUE(CLevelMeterListenerOwner::combine(c.mode, five, 5, 0.0, out));
        EXPECT_DOUBLE_EQ(out, c.expected) << c.mode;
    }
    double out = 0.0;
    // Results of min and max are limited: a minimum does not rise above 1e8 and a maximum does not
    // fall below -1e8, even when the only value lies beyond that.
    const double big = 2e8;
    const double low = -2e8;
    CLevelMeterListenerOwner::combine(CLevelMeterListenerOwner::kMin, &big, 1, 0.0, out);
    EXPECT_EQ(out, 1e8);
    CLevelMeterListenerOwner::combine(CLevelMeterListenerOwner::kMax, &low, 1, 0.0, out);
    EXPECT_EQ(out, -1e8);
    // With no values the call returns false and still writes the output, which held -1e8 from the
    // call before and now reads 0.0.
    EXPECT_FALSE(CLevelMeterListenerOwner::combine(CLevelMeterListenerOwner::kMax, five, 0, 0.0, out));
    EXPECT_EQ(out, 0.0);
}

TEST(CLevelMeterListenerOwner, ComboModeIsExact) {
    for (const char* mode : {"sum", "max", "min", "avg", "rms"}) {
        ListenerTree t({{"combo-mode", mode}});
        t.attach();
        // Each name is three letters long, so its position in the joined string divided by 3 is
        // its mode number: "min" is found at 6, which gives 2. These are the numbers
        // CombinationRules uses.
        EXPECT_EQ(t.owner->comboMode, std::string("summaxminavgrms").find(mode) / 3) << mode;
    }
    // The comparison is case sensitive, and an empty mode is an error and not a default.
    for (const char* mode : {"Sum", ""}) {
        ListenerTree t({{"combo-mode", mode}});
        EXPECT_EQ(viewtest::takeMessage(t.owner->initFromAttributes(t.owner)), "Invalid combo mode.") << mode;
    }
}

TEST(CLevelMeterListenerOwner, ListenersAreAttachedInChildOrder) {
    // With routing off, the list path is not needed: "^nowhere" matches nothing in this tree, yet
    // attaching works and channelList stays null.
    ListenerTree t({{"combo-mode", "sum"}, {"use-channel-routing", "false"}, {"audio-channels-list", "^nowhere"}});
    CLevelMeterListener* a = t.addListener("a", {{"init-band-count", "1"}});
    CLevelMeterListener* b = t.addListener("b", {{"init-band-count", "1"}});
    t.attach();
    EXPECT_EQ(a->listenerIndex, 0);
    EXPECT_EQ(b->listenerIndex, 1);
    EXPECT_EQ(a->channelList, nullptr);
    // Each attach resets its listener, which calls back with its own index.
    EXPECT_EQ(t.owner->take(), (Lines{"raw 0 -1 0", "value 0 -1 -1", "update", "raw 1 -1 0", "value 1 -1 -1", "update"}));
}

TEST(CLevelMeterListener, MissingVizNameFailsInit) {
    ListenerTree t;
    CAttributeMap map;
    viewtest::fill(map, {{"viz-name", ""}});
    CLevelMeterListener* listener = nullptr;
    EXPECT_EQ(viewtest::takeMessage(t.owner->createChild(listener, CString("ui:level-meter-listener"), CString("l"),
                                                          false, nullptr, &map)),
              "Visual object name is not defined.");
}

TEST(CLevelMeterListener, ItemsFillRowsAndAnnounceChannelsThenBands) {
    ListenerTree t;
    CLevelMeterListener* l = t.addListener("l", {{"init-band-count", "1"}});
    t.attach();
    t.owner->take();
    uiClock = 5.0;
    // As the expectations below show, the arguments are the channel, the group, the band, the raw
    // figure that is passed on to the owner, the level and the peak.
    const CAudioVizDataMeter m = meter(1, 0, 0, 42.0, 0.5, 0.25);
    t.send({&m});
    // In a "raw" line the numbers are the listener index, the channel and the raw figure. After a
    // reset the channel is -1, which stands for no single channel.
    EXPECT_EQ(t.owner->take(), (Lines{"channels 0", "raw 0 1 42", "value 0 0 42", "update"}));
    // The count is the highest channel index plus one, so an item for channel 1 also creates
    // channel 0, which stays inactive.
    EXPECT_EQ(l->channelCount(), 2);
    EXPECT_TRUE(l->isChannelActive(1));
    EXPECT_FALSE(l->isChannelActive(0));
    // Channel levels are kept in decibels, here about -6.02 and -12.04, while the band levels
    // below stay linear.
    EXPECT_NEAR(l->channelLevels[1].value, 20 * std::log10(0.5), 1e-12);
    EXPECT_NEAR(l->channelPeaks[1].value, 20 * std::log10(0.25), 1e-12);
    EXPECT_DOUBLE_EQ(l->bandLevels[0], 0.5);
    EXPECT_DOUBLE_EQ(l->bandPeaks[0], 0.25);
    // A first item for band 3 grows the band count to 4; bands 1 and 2 stay dirty, and the
    // channel's row reads 0 where nothing was written.
    const CAudioVizDataMeter high = meter(2, 0, 3, 43.0, 0.125, 0.125);
    t.send({&high});
    EXPECT_EQ(l->bandCount(), 4);
    EXPECT_EQ(l->dirtyBands, (std::vector<uint8_t>{0, 1, 1, 0}));
    EXPECT_EQ(l->levelRows[2], (std::vector<double>{0.0, 0.0, 0.0, 0.125}));
}

TEST(CLevelMeterListener, ItemsOutsideTheLimitsOrFiltersAreDropped) {
    ListenerTree t;
    CLevelMeterListener* l = t.addListener("l", {{"init-band-count", "1"}});
    t.attach();
    t.owner->take();
    // The selector shows group 1. The items below that are not named for their group belong to it,
    // so it can only be their channel, band or type that gets them dropped.
    t.selector->groupIndex = 1;
    const CAudioVizDataMeter otherGroup = meter(0, 0, 0, 1.0, 0.5, 0.5);
    const CAudioVizDataMeter negative = meter(-1, 1, 0, 1.0, 0.5, 0.5);
    // kMaxChannels is one past the last valid channel index, so this tests the exact limit.
    const CAudioVizDataMeter tooHigh = meter(CLevelMeterListener::kMaxChannels, 1, 0, 1.0, 0.5, 0.5);
    // The index has to be checked before the rows grow to hold it; otherwise one such item would
    // ask for about a billion channels.
    const CAudioVizDataMeter huge = meter(1 << 30, 1, 0, 1.0, 0.5, 0.5);
    const CAudioVizDataMeter badBand = meter(0, 1, -2, 1.0, 0.5, 0.5);
    const CAudioVizDataMeter hugeBand = meter(0, 1, 1 << 30, 1.0, 0.5, 0.5);
    // An item of the right group that is not a meter reading; it has to be recognised by its type
    // and skipped.
    CAudioVizDataInfo info;
    info.group = 1;
    t.send({&otherGroup, &negative, &tooHigh, &huge, &badBand, &hugeBand, &info});
    t.send({&otherGroup}, 2.0, "plugin.other");
    EXPECT_TRUE(t.owner->take().empty());
    EXPECT_EQ(l->channelCount(), 0);
    EXPECT_EQ(l->bandCount(), 1);
    // Preset to the opposite of the expected result, so the checks below prove that a failing call
    // also overwrites the record with the floor level.
    CLevelValue record{false, 1.0};
    EXPECT_FALSE(l->getChannelLevel(0, false, record));  // no channels
    EXPECT_TRUE(record.isNonNegative);
    EXPECT_EQ(record.value, -400.0);
    // Shown all channels, the other group's item is taken.
    t.owner->showAllChannels = true;
    t.send({&otherGroup});
    EXPECT_EQ(l->channelCount(), 1);
}

// A selected band is stored as band 0, so the band count stays 1 although the item says band 2.
// The item for band 1 is dropped entirely and does not add channel 1.
TEST(CLevelMeterListener, SingleBandAndFixedBandCount) {
    ListenerTree t;
    t.owner->singleBand = 2;
    CLevelMeterListener* l = t.addListener("l", {{"init-band-count", "1"}});
    t.attach();
    const CAudioVizDataMeter band2 = meter(0, 0, 2, 1.0, 0.5, 0.5);
    const CAudioVizDataMeter band1 = meter(1, 0, 1, 1.0, 0.5, 0.5);
    t.send({&band2, &band1});
    EXPECT_EQ(l->channelCount(), 1);
    EXPECT_EQ(l->bandCount(), 1);
    EXPECT_TRUE(l->isBandActive(0));
    // A value of -1 turns the band selection off, so from here on only the fixed band count can
    // hold an item back.
    t.owner->singleBand = -1;
    l->setBandCount(2, true);
    const CAudioVizDataMeter band5 = meter(0, 0, 5, 1.0, 0.5, 0.5);
    t.send({&band5});
    // With a fixed count the item for band 5 is dropped, where otherwise the count would grow to
    // 6. The empty row shows that nothing of it was written and that the earlier reading is gone
    // too.
    EXPECT_EQ(l->bandCount(), 2);
    EXPECT_TRUE(l->levelRows[0].empty());
}

TEST(CLevelMeterListener, ChannelRoutingUsesTheLetterPosition) {
    ListenerTree t({{"combo-mode", "sum"}, {"use-channel-routing", "true"}, {"audio-channels-list", "^letters"}});
    CValueList* letters = nullptr;
    viewtest::ViewTree::expectOk(
        t.tree.ui->createChild(letters, CString("ui:value-list-manual"), CString("letters"), false));
    CStringArray texts;
    texts.add(CString("C"));
    texts.add(CString("A"));
    viewtest::ViewTree::expectOk(letters->setEntries(texts));
    CLevelMeterListener* l = t.addListener("l", {{"init-band-count", "1"}});
    t.attach();
    EXPECT_EQ(l->channelList, letters);
    // With routing, the channel count comes from the length of the list, before any item arrives.
    EXPECT_EQ(l->channelCount(), 2);
    // Channel 0 stands for letter A, which is second in the list, so its reading goes to position
    // 1. Channel 1 stands for B, which is not listed, so its item is dropped and position 0 stays
    // inactive.
    const CAudioVizDataMeter channelA = meter(0, 0, 0, 1.0, 0.5, 0.5);
    const CAudioVizDataMeter channelB = meter(1, 0, 0, 1.0, 0.5, 0.5);
    t.send({&channelA, &channelB});
    EXPECT_TRUE(l->isChannelActive(1));
    EXPECT_FALSE(l->isChannelActive(0));
    // A new list resets the listener.
    texts.add(CString("B"));
    t.owner->take();
    viewtest::ViewTree::expectOk(letters->setEntries(texts));
    EXPECT_EQ(l->channelCount(), 3);
    // Letter A is still at position 1, but the reset clears its activity until new data arrives.
    EXPECT_FALSE(l->isChannelActive(1));
}

TEST(CLevelMeterListener, ExpiredChannelsDropOutAtTheTimer) {
    ListenerTree t;
    CLevelMeterListener* l = t.addListener("l", {{"init-band-count", "1"}, {"inactive-timeout", "0.250"}});
    ASSERT_NE(l->updateTimer, nullptr);
    t.attach();
    uiClock = 10.0;
    const CAudioVizDataMeter a = meter(0, 0, 0, 1.0, 0.5, 0.5);
    t.send({&a});
    uiClock = 10.2;
    const CAudioVizDataMeter b = meter(1, 0, 0, 1.0, 0.5, 0.5);
    t.send({&b});
    t.owner->take();
    // Channel 0 is now exactly 0.25 s old, and both clock values are exact in binary. A channel
    // expires only when it is older than the timeout, not when it reaches it.
    uiClock = 10.25;  // nothing older than 0.25 s
    viewtest::ViewTree::expectOk(l->onUpdateTimer());
    EXPECT_TRUE(t.owner->take().empty());
    // The ages are 0.3 s and 0.1 s. As one channel stays active, only the values are announced
    // again, without the "raw" line of a reset.
    uiClock = 10.3;  // channel 0 expires, channel 1 stays
    viewtest::ViewTree::expectOk(l->onUpdateTimer());
    EXPECT_EQ(t.owner->take(), (Lines{"value 0 -1 -1", "update"}));
    uiClock = 10.5;  // channel 1 expires too: a reset
    viewtest::ViewTree::expectOk(l->onUpdateTimer());
    EXPECT_EQ(t.owner->take(), (Lines{"raw 0 -1 0", "value 0 -1 -1", "update"}));
    // A timeout of 0 or one as short as 0.01 s creates no timer, so channels of such a listener do
    // not expire this way.
    EXPECT_EQ(t.addListener("m", {{"inactive-timeout", "0"}})->updateTimer, nullptr);
    EXPECT_EQ(t.addListener("n", {{"inactive-timeout", "0.01"}})->updateTimer, nullptr);
}

TEST(CLevelMeterListener, FrozenListenersIgnoreDataUntilReleased) {
    ListenerTree t;
    CLevelMeterListener* l = t.addListener("l", {{"init-band-count", "1"}});
    t.attach();
    l->setFrozen(true);
    // Discards whatever has been recorded so far, so the next check sees only what happens during
    // the freeze.
    t.owner->take();
    const CAudioVizDataMeter a = meter(0, 0, 0, 1.0, 0.5, 0.5);
    t.send({&a});
    l->onVizReset();
    EXPECT_TRUE(t.owner->take().empty());
    l->setFrozen(false);
    // The release resets the listener, so the display starts again from nothing and does not go on
    // showing the held reading as if it were current.
    EXPECT_EQ(t.owner->take(), (Lines{"raw 0 -1 0", "value 0 -1 -1", "update"}));
}

TEST(CLevelMeterListener, GroupNumbersParse) {
    struct Case {
        const char* text;
        int32_t group;
    };
    // The prefixes "0x", "#" and "$" mark hexadecimal, so "#10" is 16. A text that is not a whole
    // number from end to end gives -1, as does one beyond 32 bits. Other negative numbers pass
    // unchanged, so a test for a negative result would not single out failures.
    for (const Case& c : {Case{"2", 2}, Case{"0x1F", 31}, Case{"#10", 16}, Case{"$A", 10}, Case{"-3", -3},
                          Case{"1.5", -1}, Case{"", -1}, Case{"0", 0}, Case{"0x", -1}, Case{"99999999999", -1},
                          Case{"1g", -1}}) {
        EXPECT_EQ(CLevelMeterListener::parseGroup(CString(c.text)), c.group) << c.text;
    }
}

}  // namespace
}  // namespace clevelmeterlistenertest
}  // namespace qel::metertest
