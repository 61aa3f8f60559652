// The UI param over a real bridge and interface client: addressing, activity, deferred
// notifications, edit nesting into one undo step, negative groups, and the simple mode.
#include <string>
#include <vector>

#include "Sources/UI/Params/CUIParam.h"
#include "Sources/UI/Params/CUIParamSet.h"
#include "tests/Interface/ParamBridgeFixture.h"

namespace qel::ifacetest {
namespace uiparamtest {
namespace {

// An owner of UI params in plain mode that records what it hears.
class RecordingOwner : public CObject, public CUIParamUpdateHandler {
public:
    // The callbacks only log, so a test can compare which notifications came and in what order.
    // None of them calls back into the param, so the log shows the param's own behaviour.
    void performRegisterUIParam(CUIParamSource*) override { calls.push_back("register"); }
    void onUIParamActivated(CUIParamSource*) override { calls.push_back("activated"); }
    void onUIParamDeactivated(CUIParamSource*) override { calls.push_back("deactivated"); }
    // Logs the first element and the count as they arrive. A count of 0 is an open-ended change:
    // init reports "change 0 0", and a replacing change from element 2 reports "change 2 0". The
    // null result means no error.
    CError* performHandleUIParam(CUIParamSource*, int32_t first, int32_t count) override {
        calls.push_back("change " + std::to_string(first) + " " + std::to_string(count));
        return nullptr;
    }
    // Grows until a test clears it. makeParam already fills it through init, so tests that look at
    // later notifications clear it first.
    std::vector<std::string> calls;
};

// Puts a param under a recording owner, next to a real bridge, so that a test can check both what
// the owner hears and what reaches the audio side.
class UIParamTest : public ParamBridgeTest {
protected:
    // An owner beside the bridge with one UI param child given the attributes.
    CUIParam* makeParam(CObject* editorRoot, std::vector<std::pair<const char*, const char*>> attrs,
                        const char* ownerName = "owner") {
        // Built on the first call and kept for the whole run, so every owner shares one class
        // table.
        static CClassTable* ownerTable = [] {
            auto* t = new CClassTable;
            CObject::buildClassTable(t);
            return t;
        }();
        static CClassTable* paramTable = [] {
            auto* t = new CClassTable;
            CUIParam::buildClassTable(t);
            return t;
        }();
        // Each call replaces the fixture's owner pointer, so a test that makes several params sees
        // only the last owner here.
        owner = static_cast<RecordingOwner*>(CObject::createObject<RecordingOwner>(ownerTable));
        objtest::linkChild(editorRoot, ownerName, owner);
        auto* p = static_cast<CUIParam*>(CUIParam::create(paramTable));
        // The link must come before init, which looks to the parent for the update handler and
        // fails if the parent is not one.
        objtest::linkChild(owner, "ui-param", p);
        // The attributes are in place before init, so the first activation already sees the bridge
        // and element. An error from an attribute is destroyed here and does not fail the test.
        for (const auto& [k, v] : attrs) CError::destroy(p->setAttribute(k, v, false));
        EXPECT_EQ(objtest::takeMessage(p->init()), "<no error>");
        EXPECT_EQ(objtest::takeMessage(p->initChilds()), "<no error>");
        return p;
    }
    // Calls the change handler directly with the attributes it reads. No audio value changes, so
    // tests can name groups and elements that the parameter does not have. The caller takes over
    // the returned error.
    static CError* paramChange(CUIParam* p, int32_t group, int32_t offset, int32_t count, bool replacing) {
        CAttributeMap m;
        m.getOrInsertCStr("group").setInt(group);
        m.getOrInsertCStr("element-offset").setInt(offset);
        m.getOrInsertCStr("element-count").setInt(count);
        m.getOrInsertCStr("is-replacing").setBool(replacing);
        return p->onParamChange(&m);
    }
    // The owner made by the latest makeParam call, null before the first one.
    RecordingOwner* owner = nullptr;
};

TEST_F(UIParamTest, BridgeModeReadsAndWritesItsElement) {
    auto [bands, client, bridge] = bind("bands");
    CUIParam* p = makeParam(client->parent, {{"bridge", "^^bridge"}, {"element", "1"}});
    // Registration comes before the activity state, and the change notification last, so the owner
    // knows whether the param is active when it first reads values.
    EXPECT_EQ(owner->calls, (std::vector<std::string>{"register", "activated", "change 0 0"}));
    EXPECT_EQ(p->getElementCount(-1), 2);
    EXPECT_EQ(p->getElementSize(), 1);
    // Indexes count from the param's own "element": with element 1, index 0 reads element 1 (6.0)
    // and index -1 reads element 0 (5.0). The group argument -1 stands for the param's own group.
    EXPECT_DOUBLE_EQ(p->getValues(0, -1).values[0], 6.0);
    EXPECT_DOUBLE_EQ(p->getValues(-1, -1).values[0], 5.0);
    CUIParamValues v;
    v.values[0] = -7.0;
    EXPECT_EQ(p->setValues(0, v, -1), nullptr);
    EXPECT_DOUBLE_EQ(value(bands, 0, 1), -7.0);
    EXPECT_DOUBLE_EQ(p->getMinValue(0), -100.0);
    EXPECT_DOUBLE_EQ(p->getMaxValue(0), 100.0);
}

TEST_F(UIParamTest, ParamChangesByGroupAndDeferredRuns) {
    auto [gain, client, bridge] = bind("gain");
    (void)gain;
    CUIParam* p = makeParam(client->parent, {{"bridge", "^^bridge"}});
    owner->calls.clear();
    EXPECT_EQ(objtest::takeMessage(paramChange(p, 1, 0, 1, false)), "<no error>");  // another group
    // Group 9999 gets through although the param is on group 0, unlike group 1 above, which leaves
    // no entry.
    EXPECT_EQ(objtest::takeMessage(paramChange(p, 9999, 0, 3, false)), "<no error>");
    // For a replacing change the count of 5 is dropped and 0 reported, since elements after the
    // first may all differ.
    EXPECT_EQ(objtest::takeMessage(paramChange(p, 0, 2, 5, true)), "<no error>");
    EXPECT_EQ(owner->calls, (std::vector<std::string>{"change 0 3", "change 2 0"}));

    owner->calls.clear();
    p->deferNotifications();
    // Deferred elements are sorted and joined into runs: 7, 3, 4, 5 become 3 to 5 ("change 3 3")
    // and 7 alone ("change 7 1").
    for (int32_t e : {7, 3, 4, 5}) EXPECT_EQ(objtest::takeMessage(paramChange(p, 0, e, 1, false)), "<no error>");
    EXPECT_TRUE(owner->calls.empty());
    EXPECT_EQ(objtest::takeMessage(p->flushPendingNotifications()), "<no error>");
    EXPECT_EQ(owner->calls, (std::vector<std::string>{"change 3 3", "change 7 1"}));

    owner->calls.clear();
    p->deferNotifications();
    EXPECT_EQ(objtest::takeMessage(paramChange(p, 0, 4, 1, false)), "<no error>");
    // A replacing change from element 0 covers the pending element 4, so the flush reports one
    // open-ended change and no separate run.
    EXPECT_EQ(objtest::takeMessage(paramChange(p, 0, 0, 0, true)), "<no error>");
    EXPECT_EQ(objtest::takeMessage(p->flushPendingNotifications()), "<no error>");
    EXPECT_EQ(owner->calls, (std::vector<std::string>{"change 0 0"}));
}

TEST_F(UIParamTest, GroupChangeParsesTheIndexAndANegativeGroupNeverWrites) {
    auto [gain, client, bridge] = bind("gain");
    CUIParam* p = makeParam(client->parent, {{"bridge", "^^bridge"}});
    CAttributeMap m;
    // The index is text and may be hexadecimal: 0x1F is 1 * 16 + 15 = 31.
    m.getOrInsertCStr("index").setText(CString("0x1F"));
    EXPECT_EQ(objtest::takeMessage(p->onGroupChange(&m)), "<no error>");
    EXPECT_EQ(p->group, 31);
    // Text that is no number gives group -1, not group 0, so a bad index cannot redirect writes to
    // the first group.
    m.getOrInsertCStr("index").setText(CString("abc"));
    EXPECT_EQ(objtest::takeMessage(p->onGroupChange(&m)), "<no error>");
    EXPECT_EQ(p->group, -1);
    EXPECT_DOUBLE_EQ(p->getValues(0, -1).values[0], 1.0);  // the common list answers reads
    rec(client)->seen.clear();
    CUIParamValues v;
    v.values[0] = 44.0;
    // The group argument -1 resolves to the param's own group, which is now -1 too. The write is
    // dropped without an error, so a null result does not prove that a value was sent.
    EXPECT_EQ(p->setValues(0, v, -1), nullptr);
    p->reset(0, true, false, -1, -1);
    EXPECT_TRUE(rec(client)->seen.empty());
    EXPECT_DOUBLE_EQ(value(gain, 0, 0), 1.0);
}

TEST_F(UIParamTest, NestedEditOpensOneStepAtTheFirstValue) {
    auto [gain, client, bridge] = bind("gain");
    CUIParam* p = makeParam(client->parent, {{"bridge", "^^bridge"}});
    const size_t before = undoTitles(client).size();
    // Opening an edit only marks a change as pending; the bridge has no undo step until a value is
    // set.
    p->setPendingChange(0, 0, nullptr);
    p->setPendingChange(1, 5, nullptr);  // inner: ignored
    EXPECT_EQ(bridge->undoId, -1);
    CUIParamValues v;
    v.values[0] = 20.0;
    // The first value opens the step, and the second one below goes into the same step.
    EXPECT_EQ(p->setValues(0, v, -1), nullptr);
    EXPECT_NE(bridge->undoId, -1);
    v.values[0] = 25.0;
    EXPECT_EQ(p->setValues(0, v, -1), nullptr);
    // Closes the inner level only. The step stays open until the calls to endEdit match those to
    // setPendingChange.
    p->endEdit();
    EXPECT_NE(bridge->undoId, -1);
    p->endEdit();
    EXPECT_EQ(bridge->undoId, -1);
    EXPECT_EQ(undoTitles(client).size(), before + 1);
    EXPECT_DOUBLE_EQ(value(gain, 0, 0), 25.0);

    // A gesture that set no value sends nothing.
    rec(client)->seen.clear();
    p->setPendingChange(0, 0, nullptr);
    p->endEdit();
    EXPECT_TRUE(rec(client)->seen.empty());
}

TEST_F(UIParamTest, CopyToGroupCopiesEveryElementAsOneStep) {
    auto [bands, client, bridge] = bind("bands");
    CUIParam* p = makeParam(client->parent, {{"bridge", "^^bridge"}});
    CUIParamValues v;
    v.values[0] = 42.0;
    // Makes element 1 differ from its default of 6, so the check on group 2 shows that the current
    // value was copied.
    EXPECT_EQ(p->setValues(1, v, -1), nullptr);
    const size_t before = undoTitles(client).size();
    p->copyToGroup(2);
    EXPECT_DOUBLE_EQ(value(bands, 2, 0), 5.0);
    EXPECT_DOUBLE_EQ(value(bands, 2, 1), 42.0);
    // Both elements are copied, yet the history grows by one entry.
    EXPECT_EQ(undoTitles(client).size(), before + 1);
    rec(client)->seen.clear();
    p->copyToGroup(0);  // its own group: nothing
    EXPECT_TRUE(rec(client)->seen.empty());
}

TEST_F(UIParamTest, InactiveWithoutDefinitionOrWithANegativeElement) {
    CObject* root = load();
    param(root, "plugin.modMain.gain", "audio.modMain.gain");
    CAudioInterfaceClient* client = makeClient(root);
    // An empty param name leaves the bridge without a definition, which makes the param inactive
    // from the start.
    CParamBridge* bridge = makeBridge(client, "");
    CUIParam* p = makeParam(client->parent, {{"bridge", "^^bridge"}});
    // The change notification comes even when inactive, so the owner also refreshes in that state.
    EXPECT_EQ(owner->calls, (std::vector<std::string>{"register", "deactivated", "change 0 0"}));
    EXPECT_EQ(p->getElementCount(-1), 0);
    EXPECT_EQ(p->getElementSize(), 0);
    // Reads on an inactive param answer 0 and do not fail, so callers need no check beforehand.
    EXPECT_EQ(p->getValues(0, -1).values[0], 0.0);
    EXPECT_EQ(objtest::takeMessage(bridge->setAttribute("param", "plugin.modMain.gain", true)), "<no error>");
    // Activity is worked out again here; the call returns the new state and tells the owner about
    // it.
    EXPECT_TRUE(p->updateActive());
    EXPECT_EQ(owner->calls.back(), "activated");
    CError::destroy(p->setAttribute("element", "-1", true));
    EXPECT_FALSE(p->updateActive());
    EXPECT_EQ(owner->calls.back(), "deactivated");
}

TEST_F(UIParamTest, SimpleModeStoresItsOwnValue) {
    CObject* root = load();
    CAudioInterfaceClient* client = makeClient(root);
    CUIParam* p = makeParam(client->parent, {{"is-simple-attr", "true"}, {"simple-def-value", "0.5"},
                                             {"simple-min-value", "-2"}, {"simple-max-value", "3"}});
    EXPECT_EQ(p->getElementCount(-1), 1);
    // The default is not applied at init: the value reads 0 until reset stores 0.5.
    EXPECT_EQ(p->getValues(0, -1).values[0], 0.0);
    EXPECT_DOUBLE_EQ(p->getMinValue(0), -2.0);
    EXPECT_DOUBLE_EQ(p->getMaxValue(0), 3.0);
    p->reset(0, true, false, -1, -1);
    EXPECT_DOUBLE_EQ(p->getValues(0, -1).values[0], 0.5);
    CUIParamValues v;
    v.values[0] = 1.25;
    EXPECT_EQ(p->setValues(0, v, -1), nullptr);
    // The value is kept as text in the attribute, here with four decimals, and reads go back
    // through that text.
    EXPECT_EQ(str(p->getAttrString("shared-attribute-value")), "1.2500");
    EXPECT_DOUBLE_EQ(p->getValues(0, -1).values[0], 1.25);
}

TEST_F(UIParamTest, InitFailsWithoutAnUpdateHandlerOrWithABadSharedAttribute) {
    CObject* root = load();
    CAudioInterfaceClient* client = makeClient(root);
    static CClassTable* table = [] {
        auto* t = new CClassTable;
        CUIParam::buildClassTable(t);
        return t;
    }();
    auto* orphan = static_cast<CUIParam*>(CUIParam::create(table));
    objtest::linkChild(client->parent, "orphan", orphan);
    EXPECT_EQ(objtest::takeMessage(orphan->init()), "Parent object does not support ui-param.");
    // Not initialised: attribute handlers that would tell the handler do nothing.
    EXPECT_EQ(objtest::takeMessage(orphan->setAttribute("element", "3", true)), "<no error>");

    // Called for its side effect: it points owner at an object that handles updates. The param
    // linked below it therefore passes the parent check and init gets as far as the shared
    // attribute.
    makeParam(client->parent, {}, "owner-a");
    auto* p = static_cast<CUIParam*>(CUIParam::create(table));
    objtest::linkChild(owner, "bad", p);
    CError::destroy(p->setAttribute("shared-attribute", "ui.nothing", false));
    EXPECT_EQ(objtest::takeMessage(p->init()), "Invalid parameter shared attribute 'ui.nothing'.");
}

// Two params with separate bridges share one client, and so one undo history, which lets a set
// gather their changes into one step.
class UIParamSetTest : public UIParamTest {
protected:
    // gain (multi-group) and instance-name (single-group) UI params on one client, in a set.
    void SetUp() override {
        UIParamTest::SetUp();
        root = load();
        gain = param(root, "plugin.modMain.gain", "audio.modMain.gain");
        bands = param(root, "plugin.modMain.bands", "audio.modMain.bands");
        client = makeClient(root);
        makeBridge(client, "plugin.modMain.gain", "^interface-client", "gain-bridge");
        makeBridge(client, "plugin.modMain.bands", "^interface-client", "bands-bridge");
        gainParam = makeParam(client->parent, {{"bridge", "^^gain-bridge"}}, "owner-gain");
        bandsParam = makeParam(client->parent, {{"bridge", "^^bands-bridge"}}, "owner-bands");
        // The test definitions carry no visual names; the titles need two distinct ones.
        gainParam->bridge->paramInfo.visualName = CString("Gain");
        bandsParam->bridge->paramInfo.visualName = CString("Freq");
        // The set needs its client before a test calls restartChange, as the undo steps belong to
        // that client.
        set.attachClient(client);
    }
    // Sets the param's element 0; the default group of -1 means its own group.
    void change(CUIParam* p, double v, int32_t group = -1) {
        CUIParamValues values;
        values.values[0] = v;
        EXPECT_EQ(p->setValues(0, values, group), nullptr);
    }
    CObject* root = nullptr;
    CAudioParam* gain = nullptr;
    CAudioParam* bands = nullptr;
    CAudioInterfaceClient* client = nullptr;
    CUIParam* gainParam = nullptr;
    CUIParam* bandsParam = nullptr;
    CUIParamSet set;
};

TEST_F(UIParamSetTest, AGestureThatChangedNothingLeavesNoEntry) {
    const size_t before = undoTitles(client).size();
    set.restartChange();
    set.add(gainParam);
    set.add(bandsParam);
    // Adding a member again has no effect, so a gesture may add its params without checking for
    // duplicates.
    set.add(gainParam);
    EXPECT_EQ(set.params.size(), 2u);
    set.submitChange(CString("Control point position change"));
    EXPECT_EQ(undoTitles(client).size(), before);
    // Submitting also takes the step away from the member's bridge, even when there was nothing to
    // record.
    EXPECT_EQ(gainParam->bridge->undoId, -1);
}

TEST_F(UIParamSetTest, ChangedMembersTitleTheStep) {
    set.restartChange();
    set.add(gainParam);
    change(gainParam, 10.0);
    // With a single changed name, that name replaces the given title. The "(1)" is group 0,
    // counted from 1.
    set.submitChange(CString("Filter type change"));
    EXPECT_EQ(undoTitles(client).back(), "Gain change (1)");  // one name: rule 1

    set.restartChange();
    set.add(gainParam);
    set.add(bandsParam);
    change(gainParam, 11.0);
    change(bandsParam, 12.0);
    set.submitChange(CString("Control point position change"));
    // Two different names changed, so the given title is used.
    EXPECT_EQ(undoTitles(client).back(), "Control point position change (1)");

    set.restartChange();
    set.add(gainParam);
    set.add(bandsParam);
    change(gainParam, 13.0);
    change(bandsParam, 14.0);
    set.submitChange(CString());
    // Consecutive mergeable steps merge on the audio side; the values are what counts here.
    EXPECT_DOUBLE_EQ(value(gain, 0, 0), 13.0);
    EXPECT_DOUBLE_EQ(value(bands, 0, 0), 14.0);
}

TEST_F(UIParamSetTest, FlushDropsTheStepButKeepsTheValues) {
    const size_t before = undoTitles(client).size();
    set.restartChange();
    set.add(gainParam);
    change(gainParam, 33.0);
    // The value has already reached the audio side when the step is dropped, so a flush loses the
    // undo entry but not the change.
    set.flushChange();
    EXPECT_EQ(undoTitles(client).size(), before);
    EXPECT_DOUBLE_EQ(value(gain, 0, 0), 33.0);
    EXPECT_EQ(gainParam->bridge->undoId, -1);
    EXPECT_TRUE(set.isSingleGroupOnly);
    // The set still holds a step id after the flush, while the member's bridge is back to -1.
    EXPECT_NE(set.undoId, -1);
}

// Fills the set's map by hand, group label to changed names, so the title rules are checked
// without a client or bridges.
TEST(UIParamSetTitle, WorkedExamples) {
    CUIParamSet set;
    set.isSingleGroupOnly = false;
    set.changedParams[CString("1")] = {CString("Gain")};
    EXPECT_EQ(str(set.makeTitle(CString("Filter type change"))), "Gain change (1)");
    set.changedParams[CString("1")] = {CString("Freq"), CString("Gain")};
    EXPECT_EQ(str(set.makeTitle(CString("Control point position change"))), "Control point position change (1)");
    // With no title given, several names fall back to the first, here "Freq".
    EXPECT_EQ(str(set.makeTitle(CString())), "Freq change (1)");
    set.changedParams.clear();
    set.changedParams[CString("1")] = {CString("Freq")};
    set.changedParams[CString("2")] = {CString("Freq")};
    // The same name in two groups still counts as one name, and the title shows only the first
    // group.
    EXPECT_EQ(str(set.makeTitle(CString())), "Freq change (1)");
    // Params that have a single group get no group suffix.
    set.isSingleGroupOnly = true;
    set.changedParams.clear();
    set.changedParams[CString("1")] = {CString("Freq"), CString("Gain")};
    EXPECT_EQ(str(set.makeTitle(CString())), "Freq change");
}

// Either a point or a comma may separate the decimals. Other text makes the whole result 0, not
// the number it starts with: "1.2.3" gives 0, not 1.2, and "2.5 dB" gives 0, not 2.5.
TEST(UIParamNumbers, PlainDecimalsOnly) {
    const std::pair<const char*, double> cases[] = {
        {"", 0.0},    {"-", 0.0},      {"12", 12.0},    {"-2.5", -2.5}, {"3,25", 3.25}, {"4.", 4.0},
        {"1e3", 0.0}, {"1 000", 0.0}, {"2.5 dB", 0.0}, {"1.2.3", 0.0}, {"--1", 0.0},   {"0.1", 0.1},
    };
    // The comparison is exact, so "0.1" must parse to the same double as the literal 0.1.
    for (const auto& [text, number] : cases) EXPECT_EQ(CUIParam::parseNumber(CString(text)), number) << text;
}

}  // namespace
}  // namespace uiparamtest
}  // namespace qel::ifacetest
