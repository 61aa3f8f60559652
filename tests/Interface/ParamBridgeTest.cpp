// The editor's parameter bridge against the real interface client and base: binding, the
// mirror, edits with the padding of a run past a group's end, undo titles and resets.
#include <string>
#include <vector>

#include "tests/Interface/ParamBridgeFixture.h"

namespace qel::ifacetest {
namespace parambridgetest {
namespace {

TEST_F(ParamBridgeTest, BindsMirrorsAndUnbinds) {
    auto [gain, client, bridge] = bind("gain");
    (void)gain;
    ASSERT_TRUE(bridge->isDefined());
    EXPECT_NE(bridge->listenerId, -1);
    EXPECT_DOUBLE_EQ(valueOf(bridge, 0, 0), 1.0);
    EXPECT_DOUBLE_EQ(bridge->getDefaultValue(0, 0), 1.0);
    EXPECT_NEAR(bridge->toNormalized(0.0, 0), 0.5, 1e-12);
    EXPECT_NEAR(bridge->fromNormalized(1.0, 0), 100.0, 1e-9);
    CString text;
    bridge->formatValue(text, 0.5, 0, -1);
    EXPECT_FALSE(text.isEmpty());

    rec(client)->seen.clear();
    EXPECT_EQ(objtest::takeMessage(bridge->setAttribute("param", "", true)), "<no error>");
    EXPECT_FALSE(bridge->isDefined());
    EXPECT_EQ(bridge->listenerId, -1);
    EXPECT_EQ(bridge->toNormalized(50.0, 0), 0.0);
    EXPECT_EQ(bridge->getDefaultNormalized(0, 0), 0.5);
    bridge->formatValue(text, 0.5, 0, -1);
    EXPECT_TRUE(text.isEmpty());
    CUIParamValues v;
    v.values[0] = 3.0;
    bridge->setValues(0, 0, v);  // undefined: nothing is sent
    EXPECT_TRUE(rec(client)->seen.empty());
}

TEST_F(ParamBridgeTest, EditsReachTheAudioSideAndEchoIntoTheMirror) {
    auto [gain, client, bridge] = bind("gain");
    CUIParamValues v;
    v.values[0] = 12.5;
    bridge->setValues(1, 0, v);
    EXPECT_DOUBLE_EQ(value(gain, 1, 0), 12.5);
    EXPECT_DOUBLE_EQ(valueOf(bridge, 1, 0), 12.5);
    EXPECT_TRUE(bridge->isChanged);

    CUIParamValues n;
    n.values[0] = 0.75;
    bridge->setNormalizedValues(0, 0, n);
    EXPECT_NEAR(value(gain, 0, 0), 50.0, 1e-9);
    bridge->setValueText(0, 0, 0, CString("-20"));
    EXPECT_NEAR(value(gain, 0, 0), -20.0, 1e-9);
    bridge->setValueText(0, 0, 0, CString("loud"));  // not a number: nothing sent
    EXPECT_NEAR(value(gain, 0, 0), -20.0, 1e-9);
}

// A run that starts past the end of a group's list is widened to start there; the gap comes
// from the common list (its element of the same number, or its first element).
TEST_F(ParamBridgeTest, RunPastTheGroupsEndIsPaddedFromTheCommonList) {
    auto [bands, client, bridge] = bind("bands");
    ASSERT_TRUE(bridge->isDefined());
    const int32_t c = bridge->getElementCount(0);
    ASSERT_EQ(c, 2);
    CUIParamValues v;
    v.values[0] = 9.0;
    bridge->setValues(0, 4, v);
    EXPECT_EQ(bridge->getElementCount(0), 5);
    EXPECT_DOUBLE_EQ(value(bands, 0, 2), 5.0);
    EXPECT_DOUBLE_EQ(value(bands, 0, 3), 5.0);
    EXPECT_DOUBLE_EQ(value(bands, 0, 4), 9.0);
}

// The gap is filled outside the edit's undo step: the step holds the edited element alone
// (one history entry, and undo brings the element back to what it read before).
TEST_F(ParamBridgeTest, UndoOfARunPastTheGroupsEndTakesBackTheEditedElement) {
    auto [bands, client, bridge] = bind("bands");
    ASSERT_EQ(bridge->getElementCount(0), 2);
    const size_t entries = undoTitles(client).size();
    bridge->beginChange(0, false, -1, nullptr, 0);
    CUIParamValues v;
    v.values[0] = 9.0;
    bridge->setValues(0, 4, v);
    bridge->endChange();
    ASSERT_EQ(undoTitles(client).size(), entries + 1);
    ASSERT_DOUBLE_EQ(value(bands, 0, 4), 9.0);
    client->setUndoHistoryPos(client->getUndoHistoryPos() - 1);
    for (int32_t e = 2; e <= 4; ++e) EXPECT_DOUBLE_EQ(valueOf(bridge, 0, e), 5.0) << e;
}

TEST_F(ParamBridgeTest, UndoStepsAreTitledAfterTheParameterAndGroups) {
    auto [gain, client, bridge] = bind("gain");
    const std::string name = str(bridge->paramInfo.visualName);

    const int32_t groups[] = {0, 2};
    bridge->beginChange(0, false, -1, groups, 2);
    const int32_t first = bridge->undoId;
    CUIParamValues v;
    v.values[0] = 30.0;
    bridge->setValues(0, 0, v);
    bridge->endChange();
    EXPECT_EQ(bridge->undoId, -1);
    std::vector<std::string> titles = undoTitles(client);
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles.back(), name + " change (1, 3)");

    // A second begin drops the held step before it opens the new one.
    bridge->beginChange(1, false, -1, nullptr, 0);
    const int32_t dropped = bridge->undoId;
    EXPECT_NE(dropped, first);
    bridge->beginChange(1, false, -1, nullptr, 0);
    EXPECT_NE(bridge->undoId, dropped);
    bridge->setValues(1, 0, v);
    bridge->endChange();
    titles = undoTitles(client);
    EXPECT_EQ(titles.back(), name + " change (2)");

    bridge->resetValue(-1, -1, -1, true, false);
    titles = undoTitles(client);
    EXPECT_EQ(titles.back(), name + " reset");
    EXPECT_DOUBLE_EQ(value(gain, 0, 0), 1.0);
    EXPECT_NE(value(gain, 1, 0), 30.0);  // every group is reset
}

TEST_F(ParamBridgeTest, ResetEventParsesItsUndoId) {
    auto [gain, client, bridge] = bind("gain");
    CUIParamValues v;
    v.values[0] = 30.0;
    bridge->setValues(0, 0, v);
    const size_t before = undoTitles(client).size();
    CAttributeMap parameters;
    parameters.getOrInsertCStr("undo-id").setText(CString("zz"));
    EXPECT_EQ(objtest::takeMessage(bridge->runEventParams(CString("reset"), &parameters)), "<no error>");
    EXPECT_DOUBLE_EQ(value(gain, 0, 0), 1.0);  // element 0 of group 0, without a step
    EXPECT_EQ(undoTitles(client).size(), before);
}

// A bridge whose interface client does not resolve skips its commands.
TEST_F(ParamBridgeTest, MissingClientSkipsCommands) {
    CObject* root = load();
    CAudioInterfaceClient* client = makeClient(root);
    CParamBridge* bridge = makeBridge(client, "plugin.modMain.gain", "^no-such-client");
    EXPECT_FALSE(bridge->isDefined());
    EXPECT_EQ(bridge->listenerId, -1);
    bridge->paramInfo.isDefined = true;  // as if it had been bound before the client went away
    CUIParamValues v;
    bridge->setValues(0, 0, v);
    bridge->beginChange(0, false, -1, nullptr, 0);
    bridge->resetValue(0, 0, -1, true, false);
    bridge->copyGroup(0, 1, -1);
    EXPECT_EQ(bridge->undoId, -1);
    bridge->paramInfo.isDefined = false;
}

}  // namespace
}  // namespace parambridgetest
}  // namespace qel::ifacetest
