// Parameter groups over a real interface client: the selector's validation against the active
// groups, its audio parameter in both directions, "group-change" moving the bound UI params and
// controllers; the group controller's copy and reset as one undo step each, its inherited
// lists, and nothing written while no group is chosen.
#include <string>
#include <vector>

#include "tests/Interface/ControllerFixture.h"

namespace qel::ifacetest {
namespace paramgrouptest {
namespace {

// The number after the last semicolon counts from one and comes back counted from zero, so "Low;3"
// gives 2 and "a;b;1" gives 0. The prefixes 0x, # and $ mark hexadecimal: "x;#10" is 16, hence 15.
// A missing or partly numeric tail gives -1, while text without a semicolon stands for group 0. As
// "x;-2" gives -3, a caller has to treat every negative result as no group, not -1 alone.
TEST(ParamGroupSelector, ParseTrailingIndex) {
    const struct {
        const char* text;
        int32_t index;
    } cases[] = {{"Low;3", 2}, {"a;b;1", 0}, {"x;0x10", 15}, {"x;#10", 15}, {"x;$a", 9}, {"x;0", -1},
                 {"x;-2", -3}, {"x;", -1},   {"x;3a", -1},   {"Low", 0},     {"", 0}};
    for (const auto& c : cases) EXPECT_EQ(CParamGroupSelector::parseTrailingIndex(CString(c.text)), c.index) << c.text;
}

// The tests call build() first, because audioParams follows the order of the names given there:
// with build({"groupsel", "gain"}) the gain is audioParams[1].
class ParamGroupTest : public ControllerFixture {
protected:
    // "ui.groupsel" with its list of active groups and, when withParam, its UI param on the
    // audio parameter "groupsel".
    CParamGroupSelector* selector(std::vector<const char*> items, bool withParam = true, const char* index = "0") {
        // The callback adds the children to the selector node, among them the list that
        // ".active-groups-list" names and the optional UI param.
        return static_cast<CParamGroupSelector*>(makeNode(
            tree->ui, "ui:param-group-selector", "groupsel",
            {{"group-index", index}, {"interface-client", "ui.interface-client"}, {"active-groups-list", ".active-groups-list"}},
            [&](CObject* s) {
                list = static_cast<CValueList*>(make(s, "ui:value-list-manual", "active-groups-list"));
                setItems(items);
                // Without this child the selector has no link to the audio parameter, so a test
                // can watch its own announcements alone.
                if (withParam) make(s, "ui:ui-param", "ui-param-group", {{"bridge", "ui.groupsel-bridge"}});
            }));
    }
    // Replaces the whole list. The selector checks its index again on this change by itself: tests
    // read groupIndex right after it without another setGroupIndex().
    void setItems(std::vector<const char*> items) {
        CStringArray texts;
        for (const char* s : items) texts.add(CString(s));
        EXPECT_EQ(objtest::takeMessage(list->setEntries(texts)), "<no error>");
    }
    // A group controller below "ui" with one "item" child per bridge path.
    CParamGroupController* groupController(const char* name, const char* title, std::vector<Attrs> children) {
        return static_cast<CParamGroupController*>(makeNode(
            tree->ui, "ui:param-group-controller", name,
            {{"group-selector", "ui.groupsel"}, {"interface-client", "ui.interface-client"}, {"title", title}},
            [&](CObject* c) {
                // The children are numbered in the order given, which is also the order in which
                // the controller collects its bridges.
                for (size_t i = 0; i < children.size(); ++i) make(c, "core:object", ("item#" + std::to_string(i)).c_str(), children[i]);
            }));
    }
    // A null text runs the event without parameters, while an empty string still sends a "text"
    // parameter. The caller owns the returned error and passes it to takeMessage().
    static CError* command(CObject* target, const char* event, const char* text = nullptr) {
        CAttributeMap p;
        if (text != nullptr) p.getOrInsertCStr("text").setFromText(text);
        return text != nullptr ? target->runEventParams(CString(event), &p) : target->runEvent(CString(event));
    }
    // Set by selector(), which therefore has to run before setItems().
    CValueList* list = nullptr;
};

TEST_F(ParamGroupTest, TheIndexStaysInsideTheActiveGroupsAndReturnsToTheRequest) {
    build({"groupsel"});
    CParamGroupSelector* s = selector({"A;1", "B;3", "C;4"});
    struct Case {
        int32_t request;
        int32_t index;
    };
    // The items stand for groups 0, 2 and 3. Requests 1 and 7 are not among them and fall back to
    // the first active group, 0; -1 is accepted as "no group" and does not fall back.
    for (const Case& c : {Case{2, 2}, Case{1, 0}, Case{-1, -1}, Case{3, 3}, Case{7, 0}}) {
        EXPECT_EQ(objtest::takeMessage(s->setGroupIndex(c.request)), "<no error>");
        EXPECT_EQ(s->groupIndex, c.index) << c.request;
    }
    // Items that stand for no group are skipped and never become the fallback.
    setItems({"x;0", "y;z", "Low", "D;5"});
    // "D;5" is group 4. "x;0" and "y;z" both parse to -1 and are passed over, so the fallback
    // below is the third item and not the first.
    EXPECT_EQ(objtest::takeMessage(s->setGroupIndex(4)), "<no error>");
    EXPECT_EQ(s->groupIndex, 4);
    EXPECT_EQ(objtest::takeMessage(s->setGroupIndex(2)), "<no error>");
    EXPECT_EQ(s->groupIndex, 0) << "\"Low\" stands for group 0";
    // The list loses the requested group and offers it again.
    EXPECT_EQ(objtest::takeMessage(s->setGroupIndex(4)), "<no error>");
    // Only group 2 is left, so the index moves there, but the selector still remembers the request
    // for 4. That is why the next setItems() brings 4 back without a new request.
    setItems({"B;3"});
    EXPECT_EQ(s->groupIndex, 2);
    setItems({"B;3", "D;5"});
    EXPECT_EQ(s->groupIndex, 4);
    // An empty list offers no fallback item; the index then goes to 0.
    setItems({});
    EXPECT_EQ(s->groupIndex, 0);
}

TEST_F(ParamGroupTest, TheIndexGoesToTheAudioParameterAndComesBackFromIt) {
    build({"groupsel"});
    CParamGroupSelector* s = selector({"A;1", "B;2", "C;3", "D;4"});
    CAudioParam* groupsel = audioParams[0];
    EXPECT_EQ(objtest::takeMessage(s->setGroupIndex(2)), "<no error>");
    // The parameter holds the index counted from zero, not the number shown in the item text.
    EXPECT_DOUBLE_EQ(value(groupsel), 2.0);
    // No group is nothing the parameter holds: -1 is not written.
    EXPECT_EQ(objtest::takeMessage(s->setGroupIndex(-1)), "<no error>");
    EXPECT_DOUBLE_EQ(value(groupsel), 2.0);
    // The parameter changed elsewhere (the host, a preset): rounded half away from zero.
    struct Case {
        double value;
        int32_t index;
    };
    // The first case also leaves the "no group" state set above. 2.5 has to give 3, where rounding
    // half to even would give 2, and 2.49 stays at 2.
    for (const Case& c : {Case{2.5, 3}, Case{1.0, 1}, Case{2.49, 2}, Case{0.0, 0}}) {
        hostSet(groupsel, 0, 0, {c.value});
        EXPECT_EQ(s->groupIndex, c.index) << c.value;
    }
}

// A listener of "group-change" that calls back into the selector, or fails once.
class EchoListener : public CObject {
public:
    static CObject* create(CClassTable* table) { return createObject<EchoListener>(table); }
    static void buildClassTable(CClassTable* table) {
        CObject::buildClassTable(table);
        // -99 is the fallback for a missing or unreadable index, so it can't be mistaken for -1, a
        // valid "no group" announcement.
        table->setEventParams("group-change", [](CObject* o, CAttributeMap* p) -> CError* {
            auto* self = static_cast<EchoListener*>(o);
            self->heard.push_back(p->getOrInsertCStr("index").getInt(-99));
            // The flag is cleared before the error is returned, so the next event takes the
            // ordinary path below.
            if (self->failOnce) {
                self->failOnce = false;
                return QEL_ERROR("@qelstr_Test_Refused Refused.");
            }
            // Calls back while the selector is still inside its own announcement. The selector has
            // to ignore this without an error; if it obeyed, the index would end at 0 and a
            // further event would be heard.
            return self->selector->setGroupIndex(0);
        });
    }
    // Has to be set before the first event that isn't refused, as the handler uses it unchecked.
    CParamGroupSelector* selector = nullptr;
    std::vector<int32_t> heard;
    bool failOnce = false;
};

TEST_F(ParamGroupTest, ChangesAreAnnouncedOnceAndCallsFromListenersAreIgnored) {
    build({"groupsel"});
    // The class has to be registered before make() can create a node by the name "test:echo".
    const viewtest::CreatorRow rows[] = {{"test:echo", &EchoListener::create, &EchoListener::buildClassTable}};
    viewtest::registerCreatorRows(rows);
    CParamGroupSelector* s = selector({"A;1", "B;2", "C;3"}, false);
    auto* echo = static_cast<EchoListener*>(make(tree->ui, "test:echo", "echo"));
    echo->selector = s;
    echo->listenObject(s->fullName, CString("group-change"), CString("group-change"));
    EXPECT_EQ(objtest::takeMessage(s->setGroupIndex(2)), "<no error>");
    // A repeated request for the current group announces nothing, so the list heard still has one
    // entry.
    EXPECT_EQ(objtest::takeMessage(s->setGroupIndex(2)), "<no error>");
    EXPECT_EQ(echo->heard, (std::vector<int32_t>{2}));
    // The listener asked for 0 during the announcement, and the index stayed at 2.
    EXPECT_EQ(s->groupIndex, 2);
    echo->failOnce = true;
    // The error of a listener comes out of setGroupIndex() to its caller.
    EXPECT_NE(objtest::takeMessage(s->setGroupIndex(1)), "<no error>");
    // The guard against nested calls has to be released on the error path too. If it stayed set,
    // the next request would be taken for a call from a listener and dropped.
    EXPECT_FALSE(s->isUpdating);
    EXPECT_EQ(objtest::takeMessage(s->setGroupIndex(0)), "<no error>");
    EXPECT_EQ(s->groupIndex, 0);
    // The refused announcement of 1 was heard as well, hence three entries.
    EXPECT_EQ(echo->heard, (std::vector<int32_t>{2, 1, 0}));
}

TEST_F(ParamGroupTest, AGroupChangeMovesEveryBoundUIParamAndController) {
    build({"groupsel", "gain"});
    CParamGroupSelector* s = selector({"A;1", "B;2", "C;3"});
    // Group 2 gets a value other than the default 1.0, so reading it proves that a control moved
    // to that group.
    hostSet(audioParams[1], 2, 0, {-30.0});
    Control first = control("first", "ui.gain-bridge", {{"group-selector", "ui.groupsel"}});
    Control second = control("second", "ui.gain-bridge", {{"group-selector", "ui.groupsel"}});
    CParamGroupController* c = groupController("ctl", "", {{{"bridge", "ui.gain-bridge"}}});
    make(tree->ui, "ui:param-bridge", "group-names-bridge",
         {{"interface-client", "ui.interface-client"}, {"param", "plugin.modMain.io-params.group-names"}});
    // This list shows the current group as a number counted from one: "1" for index 0 and "3" for
    // index 2.
    auto* current = static_cast<CValueList*>(
        make(tree->ui, "ui:value-list", "current-group", {{"mode", "audio-curgroup"}, {"group-selector", "ui.groupsel"}}));
    EXPECT_EQ(objtest::str(current->titleAt(0)), "1");
    // Binding may already have raised changes, so the count is compared with this start and not
    // with zero.
    const int32_t heardBefore = first.owner->changes;
    EXPECT_EQ(objtest::takeMessage(s->setGroupIndex(2)), "<no error>");
    EXPECT_EQ(objtest::str(current->titleAt(0)), "3");
    EXPECT_EQ(s->getAttrInt("group-index"), 2);
    for (CUIParam* p : {first.param, second.param}) {
        EXPECT_EQ(p->group, 2);
        EXPECT_DOUBLE_EQ(p->getValues(0, -1).values[0], -30.0);
    }
    EXPECT_GT(first.owner->changes, heardBefore) << "the owner redraws";
    EXPECT_EQ(c->groupIndex, 2);
    // A UI param bound later starts at the selector's current group.
    Control late = control("late", "ui.gain-bridge", {{"group-selector", "ui.groupsel"}});
    EXPECT_EQ(late.param->group, 2);
    // A drag edits the group shown.
    pointerTo(100.0);
    // The pointer goes from 100 to 90, which raises the value. endEdit() closes the undo step, and
    // its title counts from one, so group 2 reads "(3)".
    first.controller->beginEdit(CUIParamController::kModeDrag, 0, 1, nullptr);
    pointerTo(90.0);
    first.controller->dragEdit(false, false, true);
    first.controller->endEdit();
    EXPECT_GT(value(audioParams[1], 2), -30.0);
    // Group 0 still holds the default, so the drag did not reach it.
    EXPECT_DOUBLE_EQ(value(audioParams[1], 0), 1.0);
    EXPECT_EQ(undoTitles(client).back(), "gain change (3)");
}

TEST_F(ParamGroupTest, CopyGroupCopiesEveryListedParameterInOneUndoStep) {
    build({"groupsel", "gain", "bands"});
    CParamGroupSelector* s = selector({"A;1", "B;2", "C;3"});
    // Group 0 is the current group and so the source of the copies below.
    hostSet(audioParams[1], 0, 0, {12.0});
    hostSet(audioParams[2], 0, 0, {7.0, 8.0});
    // "groupsel" is single-group: it takes no part in a copy.
    CParamGroupController* eq = groupController(
        "eq", "Equalizer", {{{"bridge", "ui.gain-bridge"}}, {{"bridge", "ui.groupsel-bridge"}}, {{"bridge", "ui.bands-bridge"}}});
    struct Case {
        const char* text;
        int32_t destination;  // -1: nothing happens
    };
    // The text names the destination counted from one, either after a semicolon or as a bare
    // number: "Label;3" is group 2 and "2" is group 1. Empty text, 0 and text that is no number
    // are skipped without an error, and so is "Same;1", which is the source itself.
    for (const Case& c : {Case{"Label;3", 2}, Case{"2", 1}, Case{"", -1}, Case{"0", -1}, Case{"x;abc", -1},
                          Case{"Same;1", -1}}) {
        SCOPED_TRACE(c.text);
        const size_t steps = undoTitles(client).size();
        // Takes out the messages received so far, so that the count below covers this command
        // alone.
        received();
        ASSERT_EQ(objtest::takeMessage(command(eq, "copy-group", c.text)), "<no error>");
        EXPECT_EQ(undoTitles(client).size(), steps + (c.destination >= 0 ? 1 : 0));
        // One message each for gain and bands: the two elements of bands travel together, and
        // "groupsel" sends nothing.
        EXPECT_EQ(count(received(), "update-param"), c.destination >= 0 ? 2 : 0);
        if (c.destination < 0) continue;
        EXPECT_DOUBLE_EQ(value(audioParams[1], c.destination), 12.0);
        // Element 1 shows that the whole list was copied and not just its first element.
        EXPECT_DOUBLE_EQ(value(audioParams[2], c.destination, 1), 8.0);
        EXPECT_EQ(undoTitles(client).back(), "Group 1 to " + std::to_string(c.destination + 1) + " copy (Equalizer)");
    }
    // At group 2 the same destination is the current group.
    EXPECT_EQ(objtest::takeMessage(s->setGroupIndex(2)), "<no error>");
    const size_t steps = undoTitles(client).size();
    ASSERT_EQ(objtest::takeMessage(command(eq, "copy-group", "Label;3")), "<no error>");
    EXPECT_EQ(undoTitles(client).size(), steps);
}

TEST_F(ParamGroupTest, ResetGroupReturnsTheCurrentGroupToItsDefaults) {
    build({"groupsel", "gain", "bands"});
    CParamGroupSelector* s = selector({"A;1", "B;2", "C;3"});
    // Both groups leave their defaults, so the test can tell a reset of group 1 from a reset of
    // every group.
    for (int32_t g : {0, 1}) {
        hostSet(audioParams[1], g, 0, {50.0});
        hostSet(audioParams[2], g, 0, {-1.0, -2.0});
    }
    CParamGroupController* plain = groupController("plain", "", {{{"bridge", "ui.gain-bridge"}}});
    CParamGroupController* eq = groupController("eq", "Equalizer", {{{"bridge", "ui.bands-bridge"}}});
    EXPECT_EQ(objtest::takeMessage(s->setGroupIndex(1)), "<no error>");
    ASSERT_EQ(objtest::takeMessage(command(plain, "reset-group")), "<no error>");
    // The wording depends on the title: an empty one gives "Group 2 reset", a given one leads with
    // it, "Equalizer (2) reset". Both count the group from one.
    EXPECT_EQ(undoTitles(client).back(), "Group 2 reset");
    ASSERT_EQ(objtest::takeMessage(command(eq, "reset-group")), "<no error>");
    EXPECT_EQ(undoTitles(client).back(), "Equalizer (2) reset");
    // shown() reads through the bridge, so this also checks that the reset came back to the editor
    // side.
    EXPECT_DOUBLE_EQ(shown("ui.gain-bridge", 1), 1.0);
    EXPECT_DOUBLE_EQ(shown("ui.bands-bridge", 1, 0), 5.0);
    EXPECT_DOUBLE_EQ(shown("ui.bands-bridge", 1, 1), 6.0);
    EXPECT_DOUBLE_EQ(value(audioParams[1], 0), 50.0) << "other groups keep their values";
}

TEST_F(ParamGroupTest, InheritedListsFollowTheChildOrder) {
    build({"groupsel", "gain", "bands", "mode"});
    selector({"A;1", "B;2"});
    groupController("eq", "", {{{"bridge", "ui.bands-bridge"}}});
    groupController("spectrum", "", {{{"bridge", "ui.mode-bridge"}}});
    // An empty bridge path falls through to the object, whose bridges are taken over:
    // "ui.spectrum" gives the mode and "ui.eq" the bands. A path that finds nothing and an object
    // that is no group controller add nothing. The last child names both, and its bridge wins. The
    // mode is then listed twice, as duplicates are kept.
    CParamGroupController* all = groupController(
        "all", "", {{{"bridge", "ui.gain-bridge"}}, {{"bridge", ""}, {"object", "ui.spectrum"}},
                    {{"object", "ui.eq"}}, {{"object", "ui.no-such"}}, {{"object", "ui.interface-client"}},
                    {{"object", "ui.later"}}, {{"bridge", "ui.mode-bridge"}, {"object", "ui.eq"}}});
    // Created after "all" has built its list, so its gain bridge isn't added there, and the
    // missing object was no error.
    groupController("later", "", {{{"bridge", "ui.gain-bridge"}}});
    std::vector<std::string> bridges;
    for (int32_t i = 0; i < all->bridges.count(); ++i) bridges.push_back(objtest::str(all->bridges[i]->get()->fullName));
    EXPECT_EQ(bridges, (std::vector<std::string>{"ui.gain-bridge", "ui.mode-bridge", "ui.bands-bridge", "ui.mode-bridge"}));
    // audioParams[3] is the mode, which "all" lists both through "ui.spectrum" and directly; the
    // copy still has to give the plain value.
    hostSet(audioParams[3], 0, 0, {4.0});
    ASSERT_EQ(objtest::takeMessage(command(all, "copy-group", "B;2")), "<no error>");
    EXPECT_DOUBLE_EQ(value(audioParams[3], 1), 4.0);
}

// A selector at no group: neither command writes anything (a reset of a negative group would
// reach every group).
TEST_F(ParamGroupTest, NoGroupChosenWritesNothing) {
    build({"groupsel", "gain"});
    CParamGroupSelector* s = selector({"A;1", "B;2", "C;3"});
    // The groups hold 40, 41 and 42, so a copy or a reset in any of them would show at the end.
    for (int32_t g : {0, 1, 2}) hostSet(audioParams[1], g, 0, {40.0 + g});
    CParamGroupController* c = groupController("ctl", "", {{{"bridge", "ui.gain-bridge"}}});
    Control k = control("knob", "ui.gain-bridge", {{"group-selector", "ui.groupsel"}});
    EXPECT_EQ(objtest::takeMessage(s->setGroupIndex(-1)), "<no error>");
    EXPECT_EQ(c->groupIndex, -1);
    const size_t steps = undoTitles(client).size();
    received();
    ASSERT_EQ(objtest::takeMessage(command(c, "reset-group")), "<no error>");
    ASSERT_EQ(objtest::takeMessage(command(c, "copy-group", "B;2")), "<no error>");
    // The control follows the selector to group -1 as well, so its wheel edit and its reset have
    // to be dropped like the commands of the controller.
    k.controller->wheelEdit(1.0, 0, 1, false);
    k.controller->resetElements(0, 1);
    EXPECT_EQ(undoTitles(client).size(), steps);
    EXPECT_EQ(count(received(), "update-param"), 0);
    for (int32_t g : {0, 1, 2}) EXPECT_DOUBLE_EQ(value(audioParams[1], g), 40.0 + g);
}

}  // namespace
}  // namespace paramgrouptest
}  // namespace qel::ifacetest
