// The audio value list over real bridges and a real interface client: the modes, readiness,
// group changes and the routing labels of the internal channels and groups.
#include <string>
#include <vector>

#include "Sources/UI/Lists/CDynList.h"
#include "Sources/UI/Params/CParamGroupSelector.h"
#include "Sources/UI/Params/CUIParam.h"
#include "Sources/UI/Params/CValueListAudio.h"
#include "tests/Interface/ParamBridgeFixture.h"

namespace qel::ifacetest {
namespace valuelistaudiotest {
namespace {

// A colour-swatch list of fixed names.
class Swatches : public CObject, public CDynList {
public:
    // The integer argument is ignored, so the list is the same for every caller. Positions count
    // from 0: a colour value of 1 means "Blue", and 3 or more lies past the end.
    void getItems(int32_t, CStringArray& items) override {
        for (const char* name : {"Red", "Blue", "Green"}) items.add(CString(name));
    }
};

// Copies the entries into plain strings, so that a whole list can be compared in one expectation
// and a mismatch prints readable text.
std::vector<std::string> texts(const CStringArray& array) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < array.count(); ++i) out.push_back(str(array[i]));
    return out;
}
using Texts = std::vector<std::string>;

// A test makes its bridges and sets the client's counts first, then calls makeList, which runs the
// start-up steps and leaves their first error in lastError for takeError to collect.
class ValueListAudioTest : public ParamBridgeTest {
protected:
    // This static function hides the base's one of the same name, so the base has to be called by
    // hand. The registration makes "ui:ui-param" creatable by its type name, with the same class
    // table that makeList uses for child parameters.
    static void SetUpTestSuite() {
        ParamBridgeTest::SetUpTestSuite();
        CError::destroy(registerCreator(CString("ui:ui-param"), &CUIParam::create, paramTableOf()));
    }

    // The instance with the routing parameters, an editor tree "ui" with the client, a group
    // selector at group 0 and a bridge "ui.<name>-bridge" per routing parameter.
    void SetUp() override {
        // The override replaces the base's set-up, so it has to run that first; the instance, the
        // tree and the client are built on top of it.
        ParamBridgeTest::SetUp();
        instance = load();
        // The two paths differ in their first part alone: "ms-pairs" gives
        // "plugin.modMain.io-params.ms-pairs" and "audio.modMain.io-params.ms-pairs". A bridge
        // made later by bridgeFor for one of these names finds its parameter here.
        for (const char* name :
             {"group-names", "in-channel-names", "in-routing", "grouping", "ms-pairs", "sidechain", "channel-mute"}) {
            const std::string full = std::string("plugin.modMain.io-params.") + name;
            param(instance, full.c_str(), (std::string("audio.modMain.io-params.") + name).c_str());
        }
        editor = objtest::makeRoot();
        editorRoots.push_back(editor);
        ui = objtest::linkChild(editor, "ui");
        client = makeClient(instance, "", ui);
        // A selector at group 0; the list reads only its index.
        static CClassTable* selectorTable = [] {
            auto* t = new CClassTable;
            CParamGroupSelector::buildClassTable(t);
            return t;
        }();
        // The static cast is unchecked and relies on this create function making a
        // CParamGroupSelector. The class table is built once and shared by the tests of the run.
        selector = static_cast<CParamGroupSelector*>(CParamGroupSelector::create(selectorTable));
        objtest::linkChild(ui, "selector", selector);
    }
    // bridgeName changes the name of the bridge and leaves the parameter alone: ("channel-mute",
    // "sidechain-mute") gives "ui.sidechain-mute-bridge" on the parameter "channel-mute". Without
    // it both use name.
    CParamBridge* bridgeFor(const char* name, const char* bridgeName = nullptr) {
        const std::string full = std::string("plugin.modMain.io-params.") + name;
        const std::string bridge = std::string(bridgeName != nullptr ? bridgeName : name) + "-bridge";
        return makeBridge(client, full.c_str(), "^interface-client", bridge.c_str());
    }
    // The first four bridges are enough for routing labels; tests that pass false still get a
    // ready list. Pass true where M/S pairs, side chains or muting are to show in the labels.
    void routingBridges(bool optional) {
        bridgeFor("group-names");
        bridgeFor("in-channel-names");
        bridgeFor("in-routing");
        bridgeFor("grouping");
        if (optional) {
            bridgeFor("ms-pairs");
            bridgeFor("sidechain");
            bridgeFor("channel-mute", "sidechain-mute");
        }
    }
    // "ui.list<n>" with the attributes, created as the tree loader does; the error is kept.
    CValueListAudio* makeList(std::vector<std::pair<const char*, const char*>> attrs,
                              const std::vector<std::pair<const char*, const char*>>& childParams = {}) {
        // Built on the first call and kept for the run, so that all lists share one class table.
        static CClassTable* table = [] {
            auto* t = new CClassTable;
            CValueListAudio::buildClassTable(t);
            return t;
        }();
        auto* list = static_cast<CValueListAudio*>(CValueListAudio::create(table));
        // The running number gives each list its own name under "ui", so one test can hold several
        // at once.
        objtest::linkChild(ui, ("list#" + std::to_string(lists++)).c_str(), list);
        // The attributes go in before init with the last argument false, and errors at this point
        // are dropped. A bad value is therefore seen by a test when one of the start-up steps
        // below reports it, as InitFailures expects.
        for (const auto& [k, v] : attrs) CError::destroy(list->setAttribute(k, v, false));
        // Children are created, linked and given their bridge before the list's init, so the list
        // already has them below it when it starts up.
        for (const auto& [name, bridge] : childParams) {
            auto* p = static_cast<CUIParam*>(objtest::linkChild(list, name, CUIParam::create(paramTableOf())));
            CError::destroy(p->setAttribute("bridge", bridge, false));
            pendingChildren.push_back(p);
        }
        // The order is fixed: the list's init, then init and initChilds of the given children,
        // then the deferred attributes, then the list's own initChilds. The first error stops the
        // steps after it, and the list is returned even then, so check takeError before relying on
        // its entries.
        lastError = list->init();
        for (CObject* p : pendingChildren) {
            if (lastError == nullptr) lastError = p->init();
            if (lastError == nullptr) lastError = p->initChilds();
        }
        // Emptied after a failure too, so that the next makeList doesn't start up the children of
        // this list again.
        pendingChildren.clear();
        if (lastError == nullptr) lastError = list->applyDeferredAttributes();
        if (lastError == nullptr) lastError = list->initChilds();
        return list;
    }
    // Kept in a function so that the suite's set-up and makeList get the same table, built on
    // whichever call comes first.
    static CClassTable* paramTableOf() {
        static CClassTable* t = [] {
            auto* table = new CClassTable;
            CUIParam::buildClassTable(table);
            return table;
        }();
        return t;
    }
    // Hands the error over and leaves null behind, so a second call reads "<no error>". It speaks
    // for the latest makeList, since each call sets lastError anew.
    std::string takeError() { return objtest::takeMessage(std::exchange(lastError, nullptr)); }
    // Writes the values from element 0 on; the length of the vector decides how many elements
    // change. Per-channel values go to group 0, while the group colours use one group each.
    static void send(CParamBridge* bridge, std::vector<double> values, int32_t group = 0) {
        bridge->sendChange(group, 0, static_cast<int32_t>(values.size()), values.data(), true);
    }
    // Rebuilds the list before reading it. Needed after a test changes client counts or bridge
    // values directly; reading values alone would show what the last rebuild left.
    static Texts refresh(CValueListAudio* list) {
        EXPECT_EQ(objtest::takeMessage(list->updateValues()), "<no error>");
        return texts(list->values);
    }

    CObject* instance = nullptr;
    CObject* editor = nullptr;
    CObject* ui = nullptr;
    CParamGroupSelector* selector = nullptr;
    CAudioInterfaceClient* client = nullptr;
    CError* lastError = nullptr;
    // Filled and emptied within one makeList call.
    std::vector<CObject*> pendingChildren;
    int32_t lists = 0;
};

TEST_F(ValueListAudioTest, CountModesFollowTheInterfaceClient) {
    bridgeFor("group-names");
    bridgeFor("in-channel-names");
    // The counts are set before the lists are made, because a list takes its entries from them as
    // it starts up.
    client->internalChannelCount = 3;
    client->groupCount = 2;
    client->inputCount = 4;
    client->sidechainCount = 2;
    client->outputCount = 2;
    CValueListAudio* channels = makeList({{"mode", "audio-channels"}});
    EXPECT_EQ(takeError(), "<no error>");
    EXPECT_EQ(texts(channels->values), (Texts{"A", "B", "C"}));
    CValueListAudio* outs = makeList({{"mode", "audio-outs"}});
    EXPECT_EQ(texts(outs->values), (Texts{"OUT1", "OUT2"}));
    client->outputCount = 0;
    // The "update-values" event is the second way to a rebuild, next to calling updateValues. A
    // count of 0 gives an empty list and no error.
    EXPECT_EQ(objtest::takeMessage(outs->runEvent(CString("update-values"))), "<no error>");
    EXPECT_EQ(texts(outs->values), Texts{});
    CValueListAudio* ins = makeList({{"mode", "audio-ins"}});
    EXPECT_EQ(takeError(), "<no error>");
    // The two side-chain inputs are the last of the four, so they start at index 4 - 2 = 2 and
    // stand in parentheses. The count of four includes them.
    EXPECT_EQ(texts(ins->values), (Texts{"L", "R", "(IN3)", "(IN4)"}));
    CValueListAudio* groups = makeList({{"mode", "audio-groups"}});
    EXPECT_EQ(takeError(), "<no error>");
    EXPECT_EQ(texts(groups->values), (Texts{"1", "2"}));
    client->groupCount = 3;
    EXPECT_EQ(refresh(groups), (Texts{"1", "2", "3"}));

    // A name from outside is made literal for the markup; an empty one shows "?".
    CParamBridge* names = dynamic_cast<CParamBridge*>(editor->findObject(CString("ui.in-channel-names-bridge")));
    // Element 1 of group 0 is the second input, formerly "R". The opening bracket comes out as
    // "[[/SUP]", so "[B]" can't act as a tag, and the rest of the name follows unchanged.
    names->setValueText(0, 1, 0, CString("[B]x"));
    EXPECT_EQ(refresh(ins)[1], "[[/SUP]B]x");
}

TEST_F(ValueListAudioTest, InitFailures) {
    struct Case {
        std::vector<std::pair<const char*, const char*>> attrs;
        std::string message;
    };
    const Case cases[] = {
        {{{"mode", "audio-everything"}}, "Invalid value list mode specified: audio-everything"},
        {{{"mode", ""}}, "Invalid value list mode specified: "},
        {{{"mode", "audio-routing-labels"}, {"routing-label-mode", "half"}},
         "Invalid routing label mode specified: half"},
    };
    for (const Case& c : cases) {
        makeList(c.attrs);
        EXPECT_EQ(takeError(), c.message);
    }
    // Without a client at "ui.interface-client".
    client->parent->unregisterChildName(client);
    makeList({{"mode", "audio-outs"}});
    EXPECT_EQ(takeError(), "Unable to locate interface client.");
}

// The selector stands at index 0, so the first entry is "1": the shown number is the group index
// plus one.
TEST_F(ValueListAudioTest, CurrentGroupFollowsGroupChange) {
    bridgeFor("group-names");
    CValueListAudio* list = makeList({{"mode", "audio-curgroup"}, {"group-selector", "ui.selector"}});
    EXPECT_EQ(takeError(), "<no error>");
    EXPECT_EQ(texts(list->values), Texts{"1"});
    struct Case {
        const char* index;
        int32_t group;
        Texts entries;
    };
    // The index arrives as text. "0x1A" is read as hexadecimal, 1 * 16 + 10 = 26, and "#1" as 1.
    // Text without a number gives -1 and the entry "?". All cases run on one list, so "abc" after
    // 26 also shows that the old group isn't kept, and "#1" that the list recovers from -1.
    const Case cases[] = {{"2", 2, {"3"}}, {"0x1A", 26, {"27"}}, {"abc", -1, {"?"}}, {"", -1, {"?"}}, {"#1", 1, {"2"}}};
    for (const Case& c : cases) {
        CAttributeMap parameters;
        parameters.getOrInsertCStr("index").setFromText(CString(c.index));
        EXPECT_EQ(objtest::takeMessage(list->onGroupChange(&parameters)), "<no error>");
        EXPECT_EQ(list->currentGroup, c.group) << c.index;
        // Group 26 has no name of its own: the common list ends at 8 names.
        if (c.group != 26) {
            EXPECT_EQ(texts(list->values), c.entries) << c.index;
        }
    }
}

TEST_F(ValueListAudioTest, MinMaxLabelsFromTheFormula) {
    struct Case {
        const char* count;
        const char* format;
        Texts entries;
    };
    // Labels are spread evenly with both ends included: seven over 0 to 60 step by 60 / 6 = 10,
    // three by 60 / 2 = 30. A single label has no step and takes the middle, 30. An unusable
    // format still leaves the requested number of entries, with empty text.
    const Case cases[] = {
        {"7", "%1.0f", {"0", "10", "20", "30", "40", "50", "60"}},
        {"1", "%1.0f", {"30"}},
        {"0", "%1.0f", {}},
        {"3", "%.1f dB", {"0.0 dB", "30.0 dB", "60.0 dB"}},
        {"2", "%s", {"", ""}},  // not a numeric conversion: empty labels, no crash
        {"2", "%f%f", {"", ""}},
    };
    for (const Case& c : cases) {
        CValueListAudio* list = makeList({{"mode", "audio-min-max"},
                                          {"value-count", c.count},
                                          {"min-value", "0"},
                                          {"max-value", "60"},
                                          {"format", c.format}});
        EXPECT_EQ(takeError(), "<no error>");
        EXPECT_EQ(texts(list->values), c.entries) << c.count << " " << c.format;
    }
}

TEST_F(ValueListAudioTest, MinMaxLabelsThroughTheBridge) {
    param(instance, "plugin.modMain.gain", "audio.modMain.gain");
    makeBridge(client, "plugin.modMain.gain", "^interface-client", "gain-bridge");
    CValueListAudio* list = makeList(
        {{"mode", "audio-min-max"}, {"value-count", "3"}, {"format-id", "knob-circle"}, {"bridge", "ui.gain-bridge"}});
    EXPECT_EQ(takeError(), "<no error>");
    ASSERT_EQ(list->count(), 3);
    CParamBridge* bridge = dynamic_cast<CParamBridge*>(editor->findObject(CString("ui.gain-bridge")));
    // Three labels lie at the positions 0, 0.5 and 1. The expected text comes from the bridge
    // itself, so the test doesn't depend on the range or unit of the parameter.
    for (int32_t m = 0; m < 3; ++m) {
        CString expected;
        bridge->formatValue(expected, m * 0.5, 0, 1);
        EXPECT_EQ(str(list->valueAt(m)), str(expected));
    }
    // Guards the loop above, which would also pass if the bridge gave the same text for every
    // position.
    EXPECT_NE(list->valueAt(0), list->valueAt(2));
    // One label less: the attribute updates the list.
    EXPECT_EQ(objtest::takeMessage(list->setAttribute("value-count", "2", true)), "<no error>");
    EXPECT_EQ(list->count(), 2);
}

TEST_F(ValueListAudioTest, EnumerationLabels) {
    for (const char* name : {"mode5", "mode3", "count-bare", "preset-mode"}) {
        const std::string full = std::string("plugin.modMain.") + name;
        param(instance, full.c_str(), (std::string("audio.modMain.") + name).c_str());
        makeBridge(client, full.c_str(), "^interface-client", (std::string(name) + "-bridge").c_str());
    }
    struct Case {
        std::vector<std::pair<const char*, const char*>> attrs;
        Texts values;
    };
    // "mode3" holds five labels, two of them "Reserve", which are left out unless
    // "is-hide-reserve" is false. With "add-empty-value" the "---" takes the place of "0", so
    // there are still four entries. A separator appends the number to the label, "1" becoming
    // "1;1", but leaves "---" alone. A list without a bridge is empty and no error.
    const Case cases[] = {
        {{{"bridge", "ui.mode5-bridge"}}, {"Off", "Peaking", "Shelf", "Pass", "Notch"}},
        {{{"bridge", "ui.mode3-bridge"}}, {"Fast", "Normal", "Slow"}},
        {{{"bridge", "ui.mode3-bridge"}, {"is-hide-reserve", "false"}},
         {"Fast", "Normal", "Slow", "Reserve", "Reserve"}},
        // Numbers from the converter itself, and for a first label "Reserve" from the list.
        {{{"bridge", "ui.count-bare-bridge"}}, {"0", "1", "2", "3"}},
        {{{"bridge", "ui.preset-mode-bridge"}}, {"0", "1", "2", "3"}},
        {{{"bridge", "ui.preset-mode-bridge"}, {"add-empty-value", "true"}}, {"---", "1", "2", "3"}},
        {{{"bridge", "ui.preset-mode-bridge"}, {"add-empty-value", "true"}, {"separator-char", ";"}},
         {"---", "1;1", "2;2", "3;3"}},
        {{{"bridge", "ui.mode5-bridge"},
          {"is-enum-index-mode", "true"},
          {"enum-min-index", "0"},
          {"enum-max-index", "0"}},
         {}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        auto attrs = c.attrs;
        // The mode is the same for all cases, so it is added here to a copy, the table being
        // const.
        attrs.push_back({"mode", "audio-enum-value"});
        CValueListAudio* list = makeList(attrs);
        EXPECT_EQ(takeError(), "<no error>");
        EXPECT_EQ(texts(list->values), c.values);
    }
}

// Four inputs L, R, IN3, IN4; in-routing 1, 2, 0, 0; grouping 0, 0, 1, 1; current group 0.
TEST_F(ValueListAudioTest, RoutingLabelsByMode) {
    // Routing holds one value per input: 0 for none, else the channel counted from 1, so {1, 2, 0,
    // 0} puts L into A and R into B. Grouping holds one group per channel, which puts A and B into
    // group 0 and C and D into group 1.
    routingBridges(true);
    client->inputCount = 4;
    auto* routing = dynamic_cast<CParamBridge*>(editor->findObject(CString("ui.in-routing-bridge")));
    auto* pairs = dynamic_cast<CParamBridge*>(editor->findObject(CString("ui.ms-pairs-bridge")));
    auto* mute = dynamic_cast<CParamBridge*>(editor->findObject(CString("ui.sidechain-mute-bridge")));
    auto* side = dynamic_cast<CParamBridge*>(editor->findObject(CString("ui.sidechain-bridge")));
    // Hides the fixture's counter of the same name within this test; makeList goes on using the
    // counter. The order of the modes below is the order of the columns in each case's entries.
    std::vector<CValueListAudio*> lists;
    for (const char* mode : {"full", "active-channels", "active-channel-names", "active-group-per-channel"}) {
        lists.push_back(makeList(
            {{"mode", "audio-routing-labels"}, {"routing-label-mode", mode}, {"group-selector", "ui.selector"}}));
        EXPECT_EQ(takeError(), "<no error>");
    }
    auto all = [&] {
        std::vector<Texts> out;
        for (CValueListAudio* list : lists) out.push_back(refresh(list));
        return out;
    };
    struct Case {
        const char* what;
        std::vector<double> routing, pairs, mute, side;
        std::vector<Texts> entries;
    };
    // Equal non-zero pair numbers on exactly two channels make an M/S pair, the first "m", the
    // second "s"; three channels sharing a number stay plain. Side-chain values are channel
    // indices from 0, with -1 for none: A's 2 means C, whose input is IN3, while B's 1 is B itself
    // and adds nothing. In the last mode -1 marks a channel that is muted, has no input or lies
    // outside the current group, as C does once it has input 3.
    const Case cases[] = {
        {"plain",
         {1, 2, 0, 0},
         {0, 0, 0, 0},
         {0, 0, 0, 0},
         {-1, -1, -1, -1},
         {{"L[SUP]A[/SUP]", "R[SUP]B[/SUP]"}, {"A", "B"}, {"L", "R"}, {"0", "0", "-1", "-1"}}},
        {"both inputs into A",
         {1, 1, 0, 0},
         {0, 0, 0, 0},
         {0, 0, 0, 0},
         {-1, -1, -1, -1},
         {{"(L+R)[SUP]A[/SUP]"}, {"A"}, {"L", "R"}, {"0", "-1", "-1", "-1"}}},
        {"an M/S pair",
         {1, 2, 0, 0},
         {1, 1, 0, 0},
         {0, 0, 0, 0},
         {-1, -1, -1, -1},
         {{"m(L & R)[SUP]A[/SUP]", "s(L & R)[SUP]B[/SUP]"}, {"A", "B"}, {}, {"0", "0", "-1", "-1"}}},
        {"B muted",
         {1, 2, 0, 0},
         {0, 0, 0, 0},
         {0, 1, 0, 0},
         {-1, -1, -1, -1},
         {{"L[SUP]A[/SUP]"}, {"A"}, {"L"}, {"0", "-1", "-1", "-1"}}},
        {"three channels share a pair",
         {1, 2, 3, 0},
         {1, 1, 1, 0},
         {0, 0, 0, 0},
         {-1, -1, -1, -1},
         {{"L[SUP]A[/SUP]", "R[SUP]B[/SUP]"}, {"A", "B"}, {"L", "R"}, {"0", "0", "-1", "-1"}}},
        {"A's side chain from C",
         {1, 2, 3, 0},
         {0, 0, 0, 0},
         {0, 0, 0, 0},
         {2, 1, -1, -1},
         {{"L:sc(IN3)[SUP]A[/SUP]", "R[SUP]B[/SUP]"}, {"A", "B"}, {"L", "R"}, {"0", "0", "-1", "-1"}}},
    };
    // Each case sends all four parameters, so nothing of the case before it remains when the lists
    // are rebuilt.
    for (const Case& c : cases) {
        send(routing, c.routing);
        send(pairs, c.pairs);
        send(mute, c.mute);
        send(side, c.side);
        EXPECT_EQ(all(), c.entries) << c.what;
    }
    // Show all groups: C and D (group 1) appear too.
    send(routing, {1, 2, 3, 4});
    send(pairs, {0, 0, 0, 0});
    send(mute, {0, 0, 0, 0});
    send(side, {-1, -1, -1, -1});
    for (CValueListAudio* list : lists) {
        EXPECT_EQ(objtest::takeMessage(list->setAttribute("routing-label-show-all-groups", "true", true)),
                  "<no error>");
    }
    // Read without a refresh, because setting the attribute with true has rebuilt the lists.
    // lists[0] is the "full" mode and lists[3] the group per channel.
    EXPECT_EQ(texts(lists[0]->values), (Texts{"L[SUP]A[/SUP]", "R[SUP]B[/SUP]", "IN3[SUP]C[/SUP]", "IN4[SUP]D[/SUP]"}));
    EXPECT_EQ(texts(lists[3]->values), (Texts{"0", "0", "1", "1"}));
}

// 32 inputs, each into its own channel of group 0: letters run on past "Z" ("[" is made
// literal inside the superscript), every channel is listed.
TEST_F(ValueListAudioTest, RoutingLabelsOfThirtyTwoChannels) {
    routingBridges(false);
    client->inputCount = 32;
    std::vector<double> routing, grouping;
    // Routing counts channels from 1, hence i + 1; a plain i would leave the first input without a
    // channel.
    for (int32_t i = 0; i < 32; ++i) {
        routing.push_back(i + 1);
        grouping.push_back(0);
    }
    send(dynamic_cast<CParamBridge*>(editor->findObject(CString("ui.in-routing-bridge"))), routing);
    send(dynamic_cast<CParamBridge*>(editor->findObject(CString("ui.grouping-bridge"))), grouping);
    CValueListAudio* full =
        makeList({{"mode", "audio-routing-labels"}, {"routing-label-mode", "full"}, {"group-selector", "ui.selector"}});
    CValueListAudio* letters = makeList({{"mode", "audio-routing-labels"},
                                         {"routing-label-mode", "active-channels"},
                                         {"group-selector", "ui.selector"}});
    CValueListAudio* perChannel = makeList({{"mode", "audio-routing-labels"},
                                            {"routing-label-mode", "active-group-per-channel"},
                                            {"group-selector", "ui.selector"}});
    EXPECT_EQ(takeError(), "<no error>");
    // These two stop the test on a wrong count, because the checks below read entries by position
    // up to 31.
    ASSERT_EQ(full->count(), 32);
    ASSERT_EQ(letters->count(), 32);
    EXPECT_EQ(texts(perChannel->values), Texts(32, "0"));
    EXPECT_EQ(str(full->valueAt(0)), "L[SUP]A[/SUP]");
    EXPECT_EQ(str(full->valueAt(4)), "L[SUP]E[/SUP]");  // names past the four read the first one
    // Channel 26 has the character 'A' + 26, which is "[". Its literal form is "[[/SUP]", and the
    // second "[/SUP]" closes the superscript of the label.
    EXPECT_EQ(str(full->valueAt(26)), "L[SUP][[/SUP][/SUP]");
    EXPECT_EQ(str(letters->valueAt(25)), "Z");
    // 'A' + 31 is 65 + 31 = 96, the backquote.
    EXPECT_EQ(str(letters->valueAt(31)), "`");
}

TEST_F(ValueListAudioTest, RoutingLabelsOfGroups) {
    routingBridges(false);
    client->inputCount = 4;
    auto* routing = dynamic_cast<CParamBridge*>(editor->findObject(CString("ui.in-routing-bridge")));
    CValueListAudio* groups = makeList({{"mode", "audio-routing-labels"}, {"routing-label-mode", "active-groups"}});
    EXPECT_EQ(takeError(), "<no error>");
    // An entry is the group's name, the separator and the group's number from 1. The separator is
    // there although this list doesn't set "separator-char".
    EXPECT_EQ(texts(groups->values), (Texts{"1;1", "2;2"}));
    CValueListAudio* current = makeList({{"mode", "audio-routing-labels"},
                                         {"routing-label-mode", "active-groups"},
                                         {"routing-label-disable-current", "true"},
                                         {"group-selector", "ui.selector"},
                                         {"separator-char", ";"}});
    EXPECT_EQ(takeError(), "<no error>");
    // The current group, 0 by the selector, stays in the list and is marked with "[N/A]" in front.
    // The titles hold the same text without the separator and number.
    EXPECT_EQ(texts(current->values), (Texts{"[N/A]1;1", "2;2"}));
    EXPECT_EQ(texts(current->titles), (Texts{"[N/A]1", "2"}));
    CValueListAudio* withChannels =
        makeList({{"mode", "audio-routing-labels"}, {"routing-label-mode", "active-groups-with-channels"}});
    EXPECT_EQ(texts(withChannels->values), (Texts{"1;1"}));  // C and D have no inputs
    // The third input now feeds C, which belongs to group 1, so that group has a channel with an
    // input and joins the list.
    send(routing, {1, 2, 3, 0});
    EXPECT_EQ(refresh(withChannels), (Texts{"1;1", "2;2"}));
}

TEST_F(ValueListAudioTest, GroupColoursFromTheSwatchWithinItsEntries) {
    routingBridges(false);
    // The fixture's set-up doesn't include this parameter, so it has to exist before its bridge is
    // made.
    param(instance, "plugin.modMain.io-params.group-color", "audio.modMain.io-params.group-color");
    CParamBridge* colors = bridgeFor("group-color");
    // Swatches has no attributes of its own, so the table of plain CObject serves it.
    static CClassTable* swatchTable = [] {
        auto* t = new CClassTable;
        CObject::buildClassTable(t);
        return t;
    }();
    objtest::linkChild(ui, "swatch", CObject::createObject<Swatches>(swatchTable));
    client->inputCount = 4;
    CValueListAudio* list = makeList({{"mode", "audio-routing-labels"},
                                      {"routing-label-mode", "active-groups"},
                                      {"add-empty-value", "true"},
                                      {"separator-char", ";"},
                                      {"routing-label-disable-current", "true"},
                                      {"group-selector", "ui.selector"},
                                      {"group-color-swatch", "ui.swatch"}},
                                     {{"ui-param-group-color", "ui.group-color-bridge"}});
    EXPECT_EQ(takeError(), "<no error>");
    // Group 0 takes colour 1, group 1 an index past the three entries: no colour.
    send(colors, {1}, 0);
    send(colors, {7}, 1);
    EXPECT_EQ(refresh(list), (Texts{"---", "[N/A]Blue 1;1", "2;2"}));
    EXPECT_EQ(texts(list->titles), (Texts{"---", "[N/A]Blue 1", "2"}));
    // A swatch name that names nothing is the builder's one error; the entries stay.
    EXPECT_EQ(objtest::takeMessage(list->setAttribute("group-color-swatch", "ui.nothing", true)), "<no error>");
    // Setting the wrong name succeeds; the failure shows at the next rebuild, when the swatch is
    // looked up. The count of 3 is "---" and the two groups.
    EXPECT_NE(objtest::takeMessage(list->updateValues()), "<no error>");
    EXPECT_EQ(list->count(), 3);
}

TEST_F(ValueListAudioTest, NoEntriesWhileASourceIsInactive) {
    routingBridges(false);
    client->inputCount = 4;
    CValueListAudio* list = makeList({{"mode", "audio-routing-labels"},
                                      {"routing-label-mode", "active-channels"},
                                      {"add-empty-value", "true"},
                                      {"group-selector", "ui.selector"}});
    EXPECT_EQ(takeError(), "<no error>");
    EXPECT_TRUE(list->ready);
    // Here "---" comes in front of the channels, as an entry of its own.
    EXPECT_EQ(texts(list->values), (Texts{"---", "A", "B"}));
    // The grouping bridge loses its parameter: the UI param turns inactive, the list empties.
    auto* grouping = dynamic_cast<CParamBridge*>(editor->findObject(CString("ui.grouping-bridge")));
    EXPECT_EQ(objtest::takeMessage(grouping->setAttribute("param", "", true)), "<no error>");
    // The test made no such child: the list created it itself, and it stands for the grouping
    // bridge.
    auto* p = dynamic_cast<CUIParam*>(list->findObject(CString(".ui-param-grouping")));
    ASSERT_NE(p, nullptr);
    // Called by hand to make the child look at its bridge again; ready and the entries are checked
    // after that, with no refresh in between.
    p->updateActive();
    EXPECT_FALSE(list->ready);
    // The "---" entry goes too: a list that isn't ready holds nothing at all.
    EXPECT_EQ(texts(list->values), Texts{});
    EXPECT_EQ(objtest::takeMessage(grouping->setAttribute("param", "plugin.modMain.io-params.grouping", true)),
              "<no error>");
    // The way back needs no new list: once the parameter is active again, the list turns ready and
    // refills itself.
    p->updateActive();
    EXPECT_TRUE(list->ready);
    EXPECT_EQ(texts(list->values), (Texts{"---", "A", "B"}));
}

}  // namespace
}  // namespace valuelistaudiotest
}  // namespace qel::ifacetest
