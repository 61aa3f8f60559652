// The preset manager window over a real interface client and audio instance: the bank and
// preset rows, the button table, the bank and preset commands with their store writes, the
// answers of the audio side (captures, stale answers), and the file commands.
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Sources/Audio/Params/CAudioPreset.h"
#include "Sources/Audio/Params/CAudioPresetBank.h"
#include "Sources/Core/CApplicationData.h"
#include "Sources/Core/CClassTable.h"
#include "Sources/UI/Presets/CPresetFile.h"
#include "Sources/UI/Presets/CPresetManager.h"
#include "Sources/UI/Presets/CStoredPresetList.h"
#include "Sources/UI/Text/CTextView.h"
#include "tests/Interface/SendingFixture.h"
#include "tests/Support/ScopedEnv.h"
#include "tests/Support/TempAppDataFolders.h"

namespace qel::ifacetest {
namespace presetmanagertest {
namespace {

using Names = std::vector<std::string>;
using BankSpec = std::vector<std::pair<const char*, Names>>;

// Each preset carries a "note" entry with its own name as the content. A captured state has no
// such entry, so a test can tell an original preset from a replaced one even when both have the
// same name.
CStoredPresetList::Banks makeBanks(const BankSpec& spec) {
    CStoredPresetList::Banks banks;
    for (const auto& [name, presets] : spec) {
        auto bank = std::make_unique<CAudioPresetBank>();
        bank->name = CString(name);
        for (const std::string& p : presets) {
            CAudioPreset* preset = bank->addPreset();
            preset->name = CString(p.c_str());
            preset->findOrInsertEntry(CString("note")).assign(p.data(), static_cast<int32_t>(p.size()));
        }
        banks.push_back(std::move(bank));
    }
    return banks;
}

// The stored list as bank name: preset names.
Names storedList(const char* item = "shared-banks") {
    // Reads the store and not the memory of the window, so a change shows here once it has been
    // written. An empty bank gives "Two:", and a bank without a name gives a line that begins with
    // the colon.
    CStoredPresetList::Banks banks;
    EXPECT_EQ(objtest::takeMessage(CStoredPresetList::read(CString(item), false, banks, false)), "<no error>");
    Names out;
    for (const auto& bank : banks) {
        std::string line = str(bank->name) + ":";
        for (int32_t i = 0; i < bank->presetCount(); ++i) {
            line += ' ';
            line += str(bank->preset(i)->name);
        }
        out.push_back(line);
    }
    return out;
}

// Receives the error events the window raises (as the template's view commands would) with
// their "title-message".
class ErrorProbe : public CObject {
public:
    // The position of a name in this list is the template argument of its handler, so a new event
    // needs just a new entry here.
    static constexpr const char* kEvents[] = {"error-bank-load",   "error-bank-save", "error-preset-load",
                                              "error-preset-save", "error-preset-type", "error-list-save",
                                              "error-file-dialog"};
    static CObject* create(CClassTable* table) { return createObject<ErrorProbe>(table); }
    static void buildClassTable(CClassTable* table) {
        CObject::buildClassTable(table);
        // Creates one handler per entry. A handler is a plain function that isn't told which event
        // called it, so the index in its type has to carry that.
        setRows(table, std::make_index_sequence<std::size(kEvents)>());
    }
    // Lines in the order of arrival; shown() of the fixture takes them out.
    Names shown;

private:
    template <size_t I>
    static CError* heard(CObject* o, CAttributeMap* p) {
        std::string line = kEvents[I];
        // The message is added only when the event brought one, so a bare event name in an
        // expectation also states that no "title-message" came.
        if (auto* m = p != nullptr ? p->find("title-message") : nullptr) line += " " + str(m->value.toString());
        static_cast<ErrorProbe*>(o)->shown.push_back(line);
        return nullptr;
    }
    template <size_t... I>
    static void setRows(CClassTable* table, std::index_sequence<I...>) {
        (table->setEventParams(kEvents[I], &heard<I>), ...);
    }
};

class PresetManagerTest : public SendingFixture {
protected:
    static void SetUpTestSuite() {
        SendingFixture::SetUpTestSuite();
        const viewtest::CreatorRow rows[] = {
            {"ui:preset-manager", &CPresetManager::create, &CPresetManager::buildClassTable},
            {"ui:textview", &CTextView::create, &CTextView::buildClassTable},
            {"test:error-probe", &ErrorProbe::create, &ErrorProbe::buildClassTable},
        };
        viewtest::registerCreatorRows(rows);
    }
    void TearDown() override {
        std::error_code ignored;
        // Runs after every test, including those that never made the folder; the error code form
        // reports through its argument instead of throwing.
        std::filesystem::remove_all(folder(), ignored);
        SendingFixture::TearDown();
    }
    // The process id keeps test programs that run side by side out of each other's files. The
    // closing slash is needed, as file names are appended directly.
    static std::string folder() { return "/tmp/qel-preset-manager-" + std::to_string(::getpid()) + "/"; }

    // A window as the main template lays it out (without a bank list for the routing form).
    CPresetManager* window(bool withBankList = true, const char* registry = "plugin.param-registry") {
        build({});
        // The probe comes before the window, as the commands added below reach it through
        // "ui.probe".
        probe = static_cast<ErrorProbe*>(make(tree->ui, "test:error-probe", "probe"));
        auto* w = static_cast<CPresetManager*>(makeNode(
            tree->main, "ui:preset-manager", "presets-window",
            {{"interface-client", "ui.interface-client"},
             {"param-registry", registry},
             {"store-name", "shared-banks"},
             {"bank-list-path", "c.banks.frame.list"},
             {"preset-list-path", "c.presets.frame.list"},
             {"bank-buttons-path", "c.banks.buttons"},
             {"preset-buttons-path", "c.presets.buttons"},
             {"defbankname", "Bank"},
             {"defpresetname", "Preset"},
             {"filename-prefix", "Corvantis_"}},
            [&](CObject* v) {
                CObject* c = make(v, "ui:view", "c");
                for (const char* part : {"banks", "presets"}) {
                    // Leaves out the whole "banks" part, so the bank list and bank button paths of
                    // the window lead nowhere.
                    if (!withBankList && std::string(part) == "banks") continue;
                    CObject* p = make(c, "ui:view", part);
                    CObject* frame = make(p, "ui:view", "frame");
                    make(frame, "ui:value-list-manual", "value-list");
                    // The rows come from the value list beside the view. "allow-no-paragraphs" is
                    // what lets the tests clear the selection with row -1.
                    make(frame, "ui:textview", "list", {{"text-source", "^value-list"}, {"text-source-single-value", "-1"}, {"no-items-title", "<no items>"}, {"is-paragraph-selectable", "true"}, {"allow-no-paragraphs", "true"}});
                    CObject* buttons = make(p, "ui:view", "buttons");
                    const bool banks = std::string(part) == "banks";
                    for (const std::string& b : banks ? Names{"add", "delete", "load", "save"}
                                                      : Names{"add", "delete", "replace", "load", "save", "activate", "set-default"}) {
                        make(buttons, "ui:view", b.c_str());
                    }
                }
            }));
        for (const char* e : ErrorProbe::kEvents) {
            // Each command runs the event of the same name on the probe. "title-message" has to be
            // forwarded explicitly, or the probe would record the event name without its text.
            CObject* command = make(probe, "core:object", e, {{"run-event", e}, {"run-event-target", "ui.probe"},
                                                              {"run-event-forward-params", "title-message"}});
            w->addCommand(CString(e), command);
        }
        // Drops what the window sent while it was set up, so a test sees the messages of its own
        // commands.
        takeSent();
        return w;
    }
    static Names rows(CTextView* list) {
        Names out;
        for (int32_t i = 0; i < list->wrapper->paragraphCount(); ++i) out.push_back(str(list->wrapper->getParagraph(i).text));
        return out;
    }
    // Sets the selection directly in the list and then runs "preset-update", so that the window
    // refreshes its preset rows and buttons. Rows 0 and 1 are the session and factory banks; user
    // banks begin at row 2.
    static void selectBank(CPresetManager* w, int32_t row) {
        w->bankList->wrapper->selectParagraph(row);
        run(w, "preset-update");
    }
    static void selectPreset(CPresetManager* w, int32_t row) {
        w->presetList->wrapper->selectParagraph(row);
        run(w, "preset-update");
    }
    static void run(CObject* o, const char* event, std::vector<std::pair<const char*, const char*>> params = {}) {
        CAttributeMap p;
        for (const auto& [k, v] : params) p.getOrInsertCStr(k).setFromText(v);
        // Even a command that fails returns no error here: failures reach the user through the
        // error events, which shown() collects.
        EXPECT_EQ(objtest::takeMessage(o->runEventParams(CString(event), &p)), "<no error>") << event;
    }
    // Swapping empties the record, so each call returns what came since the one before.
    Names shown() {
        Names out;
        out.swap(probe->shown);
        return out;
    }
    // Names come out in the order of this table, which the expected strings have to follow. A
    // button that the layout lacks is null and is left out.
    static std::string disabledButtons(CPresetManager* w) {
        std::string out;
        const std::pair<const char*, CView*> buttons[] = {
            {"bank-add", w->bankAdd},       {"bank-delete", w->bankDelete},       {"bank-load", w->bankLoad},
            {"bank-save", w->bankSave},     {"preset-add", w->presetAdd},         {"preset-delete", w->presetDelete},
            {"preset-replace", w->presetReplace}, {"preset-load", w->presetLoad}, {"preset-save", w->presetSave},
            {"preset-activate", w->presetActivate}, {"preset-set-default", w->presetSetDefault},
        };
        for (const auto& [name, view] : buttons) {
            if (view != nullptr && view->isDisabled) out += std::string(out.empty() ? "" : " ") + name;
        }
        return out;
    }
    // Writes past the window, as another window would; an open window then reads the list again.
    static void store(const BankSpec& spec) {
        EXPECT_EQ(objtest::takeMessage(CStoredPresetList::write(CString("shared-banks"), false, makeBanks(spec), nullptr)),
                  "<no error>");
    }

    // Made by window(), so shown() can be used from then on.
    ErrorProbe* probe = nullptr;
};

TEST_F(PresetManagerTest, FirstFillRowsAndButtonTable) {
    store({{"Mine", {"k482:Warm", "k482:Bright"}}, {"Empty", {}}});
    CPresetManager* w = window();
    EXPECT_EQ(rows(w->bankList), (Names{"Session Bank", "Factory ROM", "Mine", "Empty"}));
    EXPECT_EQ(w->bankRow(), 0);
    EXPECT_NE(w->registryListenerId, 0u);
    EXPECT_EQ(str(w->registryId), "k482");
    const int32_t sessionCount = w->sessionNames.count();
    // Checked first so that the comparison of the row counts below can't pass with two empty
    // lists.
    ASSERT_GT(sessionCount, 0);
    EXPECT_EQ(static_cast<int32_t>(rows(w->presetList).size()), sessionCount);
    // In the session bank the active row marks the current program; a user bank has none and gives
    // -1 below.
    EXPECT_EQ(w->presetList->wrapper->activeParagraph, w->currentProgram);

    const struct {
        int32_t bank;
        int32_t preset;
        // The buttons expected to be disabled. A fixed bank can't be deleted or changed, but its
        // presets can be saved and activated. The empty user bank of the last case still takes add
        // and load, which need no selected preset.
        const char* disabled;
    } cases[] = {
        {0, 0, "bank-delete preset-add preset-delete preset-replace"},
        // The test registry has no factory bank: nothing to select there.
        {1, 0, "bank-delete preset-add preset-delete preset-replace preset-load preset-save preset-activate preset-set-default"},
        {2, 1, ""},
        {3, -1, "preset-delete preset-replace preset-save preset-activate preset-set-default"},
    };
    for (const auto& c : cases) {
        // Bank and preset as one number: 21 is bank 2 with preset 1, and 29 is bank 3 with no
        // preset.
        SCOPED_TRACE(c.bank * 10 + c.preset);
        selectBank(w, c.bank);
        selectPreset(w, c.preset);
        EXPECT_EQ(disabledButtons(w), c.disabled);
    }
    selectBank(w, 2);
    // The rows leave out the "k482:" tag that the stored names carry.
    EXPECT_EQ(rows(w->presetList), (Names{"Warm", "Bright"}));
    EXPECT_EQ(w->presetList->wrapper->activeParagraph, -1);
}

TEST_F(PresetManagerTest, RoutingCheckMarksUserPresetsNotAvailable) {
    CPresetManager* w = window(false, "");
    CStoredPresetList::Banks banks = makeBanks({{"", {"QLIO:Plain", "QLIO:Pairs"}}});
    CAudioParam* pairs = param(instance, "plugin.modMain.io-params.ms-pairs", "audio.modMain.io-params.ms-pairs");
    setValues(pairs, 0, 0, {0.0, 1.0});
    // Puts the pairs into the second preset alone, so this entry is what sets "Pairs" apart from
    // "Plain" in the check.
    pairs->saveElements(banks[0]->preset(1)->findOrInsertEntry(CString("ms-pairs")), nullptr, -1, 0);
    // A write by anyone reaches the window through its bridge.
    EXPECT_EQ(objtest::takeMessage(CStoredPresetList::write(CString("shared-banks"), false, banks, nullptr)), "<no error>");
    takeSent();
    EXPECT_EQ(rows(w->presetList), (Names{"Plain", "Pairs"}));
    // The check is switched on first and then off, so the second pass shows that both the prefix
    // and the disabled state are taken back.
    for (const bool check : {true, false}) {
        SCOPED_TRACE(check);
        w->isCheckRouting = check;
        run(w, "preset-update");
        EXPECT_EQ(rows(w->presetList), check ? (Names{"Plain", "(n/a) Pairs"}) : (Names{"Plain", "Pairs"}));
        EXPECT_EQ(w->presetList->wrapper->getParagraph(1).isDisabled, check);
    }
}

TEST_F(PresetManagerTest, CapturesInsertAppendAndReplace) {
    store({{"Mine", {"k482:A", "k482:B", "k482:C", "k482:D"}}});
    CPresetManager* w = window();
    selectBank(w, 2);
    selectPreset(w, 2);
    // With "is-insert" the new preset goes in front of the selected row 2, between B and C, and
    // becomes the selected row.
    run(w, "preset-add", {{"is-insert", "true"}});
    // The list is read after takeSent(), by which time the answer to the request has been handled
    // and stored.
    EXPECT_EQ(takeSent(), (Names{"request-preset"}));
    // The new preset gets the default name "Preset" with the tag of the registry.
    EXPECT_EQ(storedList(), (Names{"Mine: k482:A k482:B k482:Preset k482:C k482:D"}));
    EXPECT_EQ(w->presetRow(), 2);
    EXPECT_TRUE(w->pendingRequests.empty());

    // Without "is-insert" the preset goes to the end, although row 2 is selected: six presets, so
    // the new row is 5.
    run(w, "preset-add");
    takeSent();
    EXPECT_EQ(storedList(), (Names{"Mine: k482:A k482:B k482:Preset k482:C k482:D k482:Preset"}));
    EXPECT_EQ(w->presetRow(), 5);

    selectPreset(w, 0);
    run(w, "preset-replace");
    takeSent();
    // Replacing keeps the name and the place, so the list of names looks the same as before; the
    // entries checked below show the difference.
    EXPECT_EQ(storedList(), (Names{"Mine: k482:A k482:B k482:Preset k482:C k482:D k482:Preset"}));
    // The replaced preset now holds the plug-in's state, not its old entries.
    CStoredPresetList::Banks banks;
    ASSERT_EQ(CStoredPresetList::read(CString("shared-banks"), false, banks, false), nullptr);
    EXPECT_EQ(banks[0]->preset(0)->findEntry(CString("note")), nullptr);
    EXPECT_NE(banks[0]->preset(1)->findEntry(CString("note")), nullptr);
    // A replaced preset keeps its name, so no rename is left waiting.
    EXPECT_FALSE(w->presetRenamePending);
}

TEST_F(PresetManagerTest, StaleAnswersAndVanishedSelectionsChangeNothing) {
    store({{"Mine", {"k482:A", "k482:B"}}});
    CPresetManager* w = window();
    selectBank(w, 2);
    selectPreset(w, 1);

    // An answer that comes after a re-read of the list (the test connector answers at once,
    // so the request is filed by hand): a bank that moved is found by its name, a bank that
    // another window deleted takes nothing.
    CAudioPreset answer;
    answer.name = CString("k482:Captured");
    CPresetManager::Request moved;
    // The request notes both the place and the name of its bank. "Mine" is user bank 0 when the
    // request is filed and user bank 1 after the store() below, so the place alone would put the
    // answer into "New".
    moved.intoUserBank = true;
    moved.userBank = 0;
    moved.userBankName = CString("Mine");
    w->pendingRequests[100] = moved;
    CPresetManager::Request gone = moved;
    // No bank has this name in the new list, and the old place 0 must not be used in its stead.
    gone.userBankName = CString("Gone");
    w->pendingRequests[101] = gone;
    store({{"New", {}}, {"Mine", {"k482:A", "k482:B"}}});
    takeSent();
    w->onPresetData(100, answer);
    w->onPresetData(101, answer);
    w->onPresetData(102, answer);  // no such request
    takeSent();
    // The preset gets the default name and not the "k482:Captured" of the answer.
    EXPECT_EQ(storedList(), (Names{"New:", "Mine: k482:A k482:B k482:Preset"}));
    // The request whose bank is gone has to be removed as well, or it would wait for ever.
    EXPECT_TRUE(w->pendingRequests.empty());
    // A list with a single preset makes any unwanted change by the next steps easy to see.
    store({{"Other", {"k482:X"}}});
    takeSent();

    // A replace whose selected preset vanished ends its request without storing.
    selectBank(w, 2);
    selectPreset(w, 0);
    run(w, "preset-replace");
    // Clears the selection between the request and its answer, so the replace finds no target when
    // the data arrives.
    w->presetList->wrapper->selectParagraph(-1);
    takeSent();
    EXPECT_EQ(storedList(), (Names{"Other: k482:X"}));
    EXPECT_TRUE(w->pendingRequests.empty());

    // Activation without a chosen row sends nothing, in every bank.
    for (int32_t bank : {0, 1, 2}) {
        selectBank(w, bank);
        w->presetList->wrapper->selectParagraph(-1);
        run(w, "preset-activate");
    }
    EXPECT_EQ(takeSent(), Names{});
    selectBank(w, 0);
    selectPreset(w, 0);
    run(w, "preset-activate");
    selectBank(w, 1);
    selectPreset(w, 0);
    run(w, "preset-activate");
    selectBank(w, 2);
    selectPreset(w, 0);
    run(w, "preset-activate");
    // A factory preset is one request (it also makes the program of its number current).
    EXPECT_EQ(takeSent(), (Names{"set-current-program", "activate-factory-preset", "activate-preset"}));
}

TEST_F(PresetManagerTest, BankAndPresetEditing) {
    store({{"One", {"k482:A", "B"}}, {"Two", {}}});
    CPresetManager* w = window();
    // Row 3 is "Two", the second user bank, so the insertion puts the new bank between "One" and
    // "Two" and selects it at row 3.
    selectBank(w, 3);
    run(w, "bank-add", {{"is-insert", "true"}});
    takeSent();
    EXPECT_EQ(storedList(), (Names{"One: k482:A B", "Bank:", "Two:"}));
    EXPECT_EQ(w->bankRow(), 3);
    // The session row has no place among the user banks, so an insertion there goes in front of
    // the first of them. The plain "bank-add" after it appends: user bank 4 is row 6.
    selectBank(w, 0);
    run(w, "bank-add", {{"is-insert", "true"}});
    run(w, "bank-add");
    takeSent();
    EXPECT_EQ(storedList(), (Names{"Bank:", "One: k482:A B", "Bank:", "Two:", "Bank:"}));
    EXPECT_EQ(w->bankRow(), 6);

    // Renames take the list's paragraph text; a user preset keeps its tag.
    selectBank(w, 3);
    selectPreset(w, 1);
    // Changes the row as typing would; the rename command then reads the text from there.
    w->presetList->wrapper->setParagraphText(1, CString("Typed"));
    run(w, "preset-rename");
    w->presetList->wrapper->setParagraphText(0, CString("New A"));
    w->presetList->wrapper->selectParagraph(0);
    run(w, "preset-rename");
    w->bankList->wrapper->setParagraphText(3, CString("Renamed"));
    run(w, "bank-rename");
    takeSent();
    // "B" had no tag, so its new name is stored with an empty one, as ":Typed", while "New A"
    // keeps "k482".
    EXPECT_EQ(storedList(), (Names{"Bank:", "Renamed: k482:New A :Typed", "Bank:", "Two:", "Bank:"}));

    // Preset row 0 is still selected from the rename above, so this deletes "New A" before its
    // whole bank goes.
    run(w, "preset-delete");
    run(w, "bank-delete");  // deletes the selected bank row 3
    takeSent();
    EXPECT_EQ(storedList(), (Names{"Bank:", "Bank:", "Two:", "Bank:"}));
    // Session and factory rows are neither renamed nor deleted.
    selectBank(w, 1);
    run(w, "bank-delete");
    run(w, "bank-rename");
    takeSent();
    EXPECT_EQ(storedList(), (Names{"Bank:", "Bank:", "Two:", "Bank:"}));
}

TEST_F(PresetManagerTest, WithoutABankListTheFirstUserBankIsUsed) {
    CPresetManager* w = window(false);
    // There is no user bank yet, but adding and loading stay enabled. The bank buttons don't
    // appear, as this layout has none.
    EXPECT_EQ(disabledButtons(w), "preset-delete preset-replace preset-save preset-activate preset-set-default");
    run(w, "preset-add");
    takeSent();
    // The first preset creates the bank it needs. That bank has no name, hence the line that
    // begins with a colon.
    EXPECT_EQ(storedList(), (Names{": k482:Preset"}));
    EXPECT_EQ(rows(w->presetList), (Names{"Preset"}));
}

TEST_F(PresetManagerTest, UserPresetAsDefaultGoesToTheStoreOfTheWindow) {
    store({{"Mine", {"k482:A"}}});
    CPresetManager* w = window();
    selectBank(w, 2);
    selectPreset(w, 0);
    run(w, "preset-set-default");
    CByteBuffer bytes;
    // The same key and type that the plug-in control reads its default preset from, so setting a
    // default here is enough for the control to send it on.
    g_localData.readValue(CString("default-preset"), bytes, chunkId("aprs"), false);
    CAudioPreset preset;
    CMemoryReader reader(bytes.getData(), bytes.getLength());
    ASSERT_EQ(objtest::takeMessage(preset.read(reader)), "<no error>");
    // The full name with its tag is stored, not the shorter text of the row.
    EXPECT_EQ(str(preset.name), "k482:A");
}

TEST_F(PresetManagerTest, BankAndPresetFilesRoundTrip) {
    std::filesystem::create_directories(folder());
    store({{"Mine", {"k482:A", "k482:B"}}});
    CPresetManager* w = window();
    const std::string path = folder();
    selectBank(w, 2);
    selectPreset(w, 1);
    // The "perform" events take the folder and the file name as parameters, so the test gets by
    // without a file dialog.
    run(w, "perform-bank-save", {{"path", path.c_str()}, {"filename", "mine.cbf"}});
    run(w, "perform-preset-save", {{"path", path.c_str()}, {"filename", "b.cpf"}});
    // Loading the bank inserts it below the selected one; the preset lands below the selection.
    run(w, "perform-bank-load", {{"path", path.c_str()}, {"filename", "mine.cbf"}});
    // The bank was selected at row 2, so the loaded copy lands at row 3 and is selected.
    EXPECT_EQ(w->bankRow(), 3);
    selectBank(w, 3);
    selectPreset(w, 0);
    run(w, "perform-preset-load", {{"path", path.c_str()}, {"filename", "b.cpf"}});
    takeSent();
    // The loaded "B" went to place 1, below "A"; the bank had a "B" there already, so the name
    // appears twice.
    EXPECT_EQ(storedList(), (Names{"Mine: k482:A k482:B", "Mine: k482:A k482:B k482:B"}));
    EXPECT_EQ(shown(), Names{});

    // The session bank is asked for and written when the audio side answers.
    selectBank(w, 0);
    run(w, "perform-bank-save", {{"path", path.c_str()}, {"filename", "session.cbf"}});
    // The window holds just the names of the session presets, so it has to ask the audio side for
    // their content before it can write the file.
    EXPECT_EQ(takeSent(), Names{"request-bank"});
    CAudioPresetBank session;
    // The tag given here has to fit the presets in the file: a bank with another tag is refused,
    // as the next test shows.
    EXPECT_EQ(objtest::takeMessage(CPresetFile::loadBank(CString((path + "session.cbf").c_str()), CString("k482"), session)),
              "<no error>");
    EXPECT_EQ(session.presetCount(), w->sessionNames.count());
    EXPECT_TRUE(w->pendingRequests.empty());
}

TEST_F(PresetManagerTest, RefusedFilesAndFailedWritesAreShown) {
    std::filesystem::create_directories(folder());
    const std::string path = folder();
    {
        CAudioPresetBank foreign;
        foreign.name = CString("Foreign");
        // This tag differs from the "k482" of the window's registry, which is the reason for the
        // refusal; the file itself is well formed.
        foreign.addPreset()->name = CString("QLCP:Soft");
        ASSERT_EQ(CPresetFile::saveBank(CString((path + "foreign.cbf").c_str()), foreign), nullptr);
        CAudioPreset other;
        other.name = CString("QLCP:Soft");
        ASSERT_EQ(CPresetFile::savePreset(CString((path + "foreign.cpf").c_str()), other), nullptr);
        std::ofstream(path + "damaged.cbf") << "not a chunk";
    }
    store({{"Mine", {"k482:A"}}});
    CPresetManager* w = window();
    selectBank(w, 2);
    selectPreset(w, 0);
    const struct {
        const char* event;
        const char* file;
        const char* shown;
    } cases[] = {
        {"perform-bank-load", "foreign.cbf", "error-bank-load"},
        {"perform-bank-load", "damaged.cbf", "error-bank-load"},
        {"perform-bank-load", "missing.cbf", "error-bank-load"},
        {"perform-preset-load", "foreign.cpf", "error-preset-load"},
        {"perform-preset-load", "damaged.cbf", "error-preset-load"},
    };
    // The error event follows the command and not the content of the file: "damaged.cbf" gives the
    // bank error or the preset error, depending on what tried to load it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        run(w, c.event, {{"path", path.c_str()}, {"filename", c.file}});
        // Exactly one error per file, and none of them brings a message.
        EXPECT_EQ(shown(), Names{c.shown});
    }
    takeSent();
    // A refused file leaves no part of itself in the list.
    EXPECT_EQ(storedList(), (Names{"Mine: k482:A"}));

    // A failed save names the file the user chose and says why in words, the system's words for
    // the call that failed, never the temporary file beside it; nothing is left behind.
    std::filesystem::create_directories(path + "taken.cbf");
    // The expected reasons are the system's texts for the error numbers: a folder that is missing,
    // a file used as a folder, a folder in place of the file, and a write past the limit.
    const struct {
        std::string folder;
        const char* file;
        const char* why;
        bool sizeLimited;  // a process file size limit: the folder takes the file, its writes fail
    } failures[] = {{path + "none/", "x.cbf", "No such file or directory", false},
                    {path + "damaged.cbf/", "x.cbf", "Not a directory", false},
                    {path, "taken.cbf", "Is a directory", false},
                    {path, "large.cbf", "File too large", true}};
    for (const auto& f : failures) {
        SCOPED_TRACE(f.why);
        // Kept so that the limit can be put back right after the save. It holds for the whole
        // process, the test program included.
        rlimit before{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
        void (*signalBefore)(int) = SIG_DFL;
        if (f.sizeLimited) {
            // The limit makes a write fail with EFBIG (and raise SIGXFSZ, ignored here), the
            // reason only the failed call knows.
            signalBefore = std::signal(SIGXFSZ, SIG_IGN);
            rlimit small = before;
            // Lowers the soft limit alone. The hard limit stays as it was, so the process can
            // raise the soft one again without special rights. A bank file is larger than these 16
            // bytes, so its write fails.
            small.rlim_cur = 16;
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        }
        run(w, "perform-bank-save", {{"path", f.folder.c_str()}, {"filename", f.file}});
        if (f.sizeLimited) {
            // Restored before the expectations, so nothing else the test program writes runs into
            // the limit.
            setrlimit(RLIMIT_FSIZE, &before);
            std::signal(SIGXFSZ, signalBefore);
        }
        // The text names the full path as the user gave it, with no extra separator, as each
        // folder already ends in a slash.
        EXPECT_EQ(shown(), Names{"error-bank-save The file '" + f.folder + f.file + "' could not be saved: " + f.why + "."});
        // Writing stopped part way in the last case, and even then no partial file may stand under
        // the chosen name.
        EXPECT_FALSE(std::filesystem::exists(path + "large.cbf"));
    }
    size_t files = 0;
    // Counts leftover working files by their endings. They would lie beside the target, so looking
    // through this one folder is enough.
    for (const auto& entry : std::filesystem::directory_iterator(path)) files += entry.path().extension() == ".tmp" || entry.path().extension() == ".probe" ? 1 : 0;
    EXPECT_EQ(files, 0u);
}

TEST_F(PresetManagerTest, WithoutAFileChooserTheDialogSaysSo) {
    CPresetManager* w = window();
    // With this search path neither program can be found, whatever is installed on the machine
    // that runs the test.
    test::ScopedEnv path("PATH", "/nonexistent");
    run(w, "bank-load");
    // The message may come some time after the command has returned, so the test runs several
    // rounds before it looks.
    for (int i = 0; i < 8; ++i) takeSent();
    EXPECT_EQ(shown(), (Names{"error-file-dialog No file chooser is installed (zenity or kdialog); Debian's package zenity provides one."}));
}

TEST_F(PresetManagerTest, AFailedListWriteIsShown) {
    // Gives the test data folders of its own, as it is about to make the store unusable.
    test::TempAppDataFolders folders;
    store({{"Mine", {"k482:A"}}});
    CPresetManager* w = window();
    const std::string blocker = folders.path() + "/file";
    // A plain file where the data folder should be: no folder can be created below it, so the
    // write fails even for a user with full rights.
    std::ofstream(blocker) << "x";
    test::ScopedEnv home("XDG_DATA_HOME", blocker.c_str());
    // The stores were already in use under the old path, so they are reset after the variable has
    // changed to make them take up the new one.
    test::TempAppDataFolders::resetStores();
    run(w, "bank-add");
    EXPECT_EQ(shown(), (Names{"error-list-save The preset list could not be written: The list 'shared-banks' could not "
                              "be written (see the log for the reason)."}));
    // The lists are refilled only by a successful write; the change stays in memory and goes
    // out with the next one.
    EXPECT_EQ(rows(w->bankList).size(), 3u);
    // The bank is kept although it could not be stored, so the user's change isn't lost.
    EXPECT_EQ(w->userBanks.size(), 2u);
}

}  // namespace
}  // namespace presetmanagertest
}  // namespace qel::ifacetest
