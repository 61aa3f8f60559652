// The undo history view over a real interface client: the list and the button states follow
// the client's history, and undo, redo and a popup choice ask for one position each.
#include <string>
#include <vector>

#include "Sources/UI/Params/CValueList.h"
#include "Sources/UI/Presets/CHistory.h"
#include "tests/Interface/SendingFixture.h"

namespace qel::ifacetest {
namespace historytest {
namespace {

// Drives a CHistory node through a real client: a test writes titles and a position into the
// client, raises the history event, and reads back the view's list and buttons. In the other
// direction it runs view events and compares the messages that were sent. Each test begins with
// history(), which builds the nodes and empties the record of sent messages. receive() has to come
// before an undo or redo event, because the position asked for is counted from the client's
// current one.
class HistoryTest : public SendingFixture {
protected:
    // This static function hides the inherited one and googletest runs only this version, so the
    // base setup has to be called by hand.
    static void SetUpTestSuite() {
        SendingFixture::SetUpTestSuite();
        const viewtest::CreatorRow rows[] = {{"ui:history", &CHistory::create, &CHistory::buildClassTable}};
        viewtest::registerCreatorRows(rows);
    }
    CHistory* history() {
        build({});
        auto* h = static_cast<CHistory*>(makeNode(tree->main, "ui:history", "history",
                                                  {{"interface-client", "ui.interface-client"}}, [this](CObject* v) {
                                                      make(v, "ui:value-list-manual", "history-list");
                                                      // Plain core:object nodes are enough for the
                                                      // buttons, since the tests only read attributes from
                                                      // them.
                                                      for (const char* b : {"button-undo", "button-select", "button-redo"})
                                                          make(v, "core:object", b);
                                                  }));
        // Drops whatever was sent while the nodes were built, so a later takeSent() holds only
        // what the test caused.
        takeSent();
        return h;
    }
    // The client receives a history; "undo-history-changed" reaches the view.
    void receive(std::vector<const char*> titles, int32_t position) {
        client->undoTitles.clear();
        for (const char* t : titles) client->undoTitles.add(CString(t));
        // A position of -1 is stored as 0xFFFFFFFF, and the view is expected to show it as -1
        // again.
        client->undoPosition = static_cast<uint32_t>(position);
        EXPECT_EQ(objtest::takeMessage(client->sendEvent(CString("undo-history-changed"))), "<no error>");
    }
    static std::pair<int32_t, int32_t> disabled(CHistory* h) {
        // Undo comes first and redo second; 1 means disabled.
        return {h->buttonUndo->getAttrInt("is-disabled"), h->buttonRedo->getAttrInt("is-disabled")};
    }
    static void run(CObject* o, const char* event, const char* index = nullptr) {
        CAttributeMap p;
        if (index != nullptr) p.getOrInsertCStr("index").setFromText(index);
        EXPECT_EQ(objtest::takeMessage(o->runEventParams(CString(event), &p)), "<no error>");
    }
    using Names = std::vector<std::string>;
};

TEST_F(HistoryTest, ButtonStatesFollowTheHistory) {
    CHistory* h = history();
    const std::vector<const char*> three = {"Undo history start", "Gain", "Freq", "Q"};
    const struct {
        std::vector<const char*> titles;
        int32_t position;
        // Undo is off at position 0 and redo at the last title: with four titles, position 3 gives
        // {0, 1} and position 1 gives {0, 0}. Position -1 turns both off.
        std::pair<int32_t, int32_t> undoRedoDisabled;
    } cases[] = {
        {{}, 0, {1, 1}},
        {{"Undo history start"}, 0, {1, 1}},
        {three, 3, {0, 1}},
        {three, 0, {1, 0}},
        {three, 1, {0, 0}},
        {three, -1, {1, 1}},
    };
    // One view runs through all rows, so each row also checks that the state left by the row
    // before is replaced.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        receive(c.titles, c.position);
        // Stops the test on a wrong count, before valueAt() is asked for entries that may not
        // exist.
        ASSERT_EQ(h->historyList->count(), static_cast<int32_t>(c.titles.size()));
        for (size_t i = 0; i < c.titles.size(); ++i) EXPECT_EQ(str(h->historyList->valueAt(static_cast<int32_t>(i))), c.titles[i]);
        EXPECT_EQ(h->buttonSelect->getAttrInt("selected-item"), c.position);
        EXPECT_EQ(disabled(h), c.undoRedoDisabled);
    }
}

TEST_F(HistoryTest, UndoRedoAndThePopupAskForOnePosition) {
    CHistory* h = history();
    receive({"Undo history start", "Gain", "Freq", "Q"}, 3);
    run(h, "undo-clicked");
    // The undo above only sends a request for 3 - 1 = 2. This sets the position to 0, so the redo
    // asks for 0 + 1 = 1.
    receive({"Undo history start", "Gain", "Freq", "Q"}, 0);
    run(h, "redo-clicked");
    run(h, "popup-result", "2");
    run(h, "popup-result");  // no index: the start
    EXPECT_EQ(takeSent(), (Names{"set-undo-history-pos 2", "set-undo-history-pos 1", "set-undo-history-pos 2",
                                 "set-undo-history-pos 0"}));
}

}  // namespace
}  // namespace historytest
}  // namespace qel::ifacetest
