// The preset menus' dynamic list over a real interface client and audio instance: the bank menu
// and its sub-lists, titles and unavailable routing presets, activation, and the re-read after
// a write of the stored list by anyone.
#include <memory>
#include <string>
#include <vector>

#include "Sources/Audio/Params/CAudioPreset.h"
#include "Sources/Audio/Params/CAudioPresetBank.h"
#include "Sources/Core/CApplicationData.h"
#include "Sources/UI/Presets/CDynListPresets.h"
#include "Sources/UI/Presets/CStoredPresetList.h"
#include "tests/Interface/SendingFixture.h"

namespace qel::ifacetest {
namespace dynlistpresetstest {
namespace {

using Names = std::vector<std::string>;

// Counts the "dynamic-list-updated" announcements of the list it listens to.
class UpdateCounter : public CObject {
public:
    static CObject* create(CClassTable* table) { return createObject<UpdateCounter>(table); }
    // The event name "heard" is the one the fixture hands to listenObject. The cast in the handler
    // holds because this table is registered only together with UpdateCounter::create.
    static void buildClassTable(CClassTable* table) {
        CObject::buildClassTable(table);
        table->setEvent("heard", [](CObject* o) -> CError* {
            ++static_cast<UpdateCounter*>(o)->updates;
            return nullptr;
        });
    }
    int updates = 0;
};

// Tests call build first, since store and list need the instance and the tree. The expectations
// compare menu texts from items and the names of requests from takeSent, which is also called on
// its own to drop the traffic of the setup.
class DynListPresetsTest : public SendingFixture {
protected:
    static void SetUpTestSuite() {
        SendingFixture::SetUpTestSuite();
        const viewtest::CreatorRow rows[] = {
            {"ui:dynlist-presets", &CDynListPresets::create, &CDynListPresets::buildClassTable},
            {"test:update-counter", &UpdateCounter::create, &UpdateCounter::buildClassTable},
        };
        viewtest::registerCreatorRows(rows);
    }
    // Stores "name: preset preset ..." banks as the list item (entries "ms-pairs" set on the
    // presets named in midSide).
    void store(const char* item, bool global, std::vector<std::pair<const char*, Names>> spec,
               const std::string& midSide = "") {
        CStoredPresetList::Banks banks;
        for (const auto& [name, presets] : spec) {
            banks.push_back(std::make_unique<CAudioPresetBank>());
            banks.back()->name = CString(name);
            for (const std::string& p : presets) {
                CAudioPreset* preset = banks.back()->addPreset();
                preset->name = CString(p.c_str());
                // With the default empty name no preset in these tests matches, so none gets the
                // entry.
                if (p == midSide) {
                    CAudioParam* pairs = param(instance, "plugin.modMain.io-params.ms-pairs", "audio.modMain.io-params.ms-pairs");
                    // The pairs are set on the live parameter of the instance and then saved into
                    // the preset; the parameter keeps these values afterwards.
                    setValues(pairs, 0, 0, {0.0, 1.0});
                    pairs->saveElements(preset->findOrInsertEntry(CString("ms-pairs")), nullptr, -1, 0);
                }
            }
        }
        EXPECT_EQ(objtest::takeMessage(CStoredPresetList::write(CString(item), global, banks, nullptr)), "<no error>");
    }
    // attrs name the interface client ("interface-client" "ui.interface-client") when needed.
    CDynListPresets* list(const char* name, viewtest::Attrs attrs) {
        auto* l = static_cast<CDynListPresets*>(makeNode(tree->ui, "ui:dynlist-presets", name, attrs, [](CObject*) {}));
        // Named after the list so that one test can hold several lists under "ui"; the counter
        // member always refers to the latest. Listening starts once the list is fully set up, so
        // announcements made during its setup are not counted.
        counter = static_cast<UpdateCounter*>(make(tree->ui, "test:update-counter", (std::string(name) + "-counter").c_str()));
        counter->listenObject(l->fullName, CString("dynamic-list-updated"), CString("heard"));
        return l;
    }
    static Names items(CDynList* l, int32_t listId) {
        CStringArray out;
        l->fetchItems(listId, out);
        Names names;
        for (int32_t i = 0; i < out.count(); ++i) {
            // The "-" marks items for which findOrLoadItem returns true. In these tests those are
            // the message for an unknown list id and the presets titled "(n/a)".
            std::string name = l->findOrLoadItem(listId, i) ? "-" : "";
            names.push_back(name.append(str(out[i])));
        }
        return names;
    }
    // Both numbers are sent as text. An index or list id without a preset must also pass without
    // an error, so a test recognises such a call only by the request that is missing from
    // takeSent.
    static void activate(CObject* l, const char* listId, const char* index) {
        CAttributeMap p;
        p.getOrInsertCStr("list-id").setFromText(listId);
        p.getOrInsertCStr("index").setFromText(index);
        EXPECT_EQ(objtest::takeMessage(l->runEventParams(CString("activate-preset"), &p)), "<no error>");
    }
    UpdateCounter* counter = nullptr;
};

TEST_F(DynListPresetsTest, BankMenuAndItsSubLists) {
    build({});
    store("shared-banks", false, {{"First", {"k482:Default", "Plain"}}, {"Second", {"k482:Warm"}}});
    CDynListPresets* l = list("main", {{"interface-client", "ui.interface-client"}, {"param-registry", "plugin.param-registry"}, {"store-name", "shared-banks"},
                               {"is-show-banks", "true"}, {"is-mid-side", "true"}});
    takeSent();
    // With banks shown, list 0 is the menu of banks, list 1 the session, list 2 the factory
    // presets, and stored bank n is list 3 + n. Two stored banks therefore end at list 4, and list
    // 5 yields a single error item.
    EXPECT_EQ(items(l, 0), (Names{"Session Bank", "Factory ROM", "First", "Second"}));
    EXPECT_EQ(static_cast<int32_t>(items(l, 1).size()), l->sessionNames.count());
    EXPECT_GT(l->sessionNames.count(), 0);
    EXPECT_EQ(l->getDefaultIndex(1), l->currentIndex);
    EXPECT_EQ(l->getDefaultIndex(0), -1);
    // The stored names carry a prefix up to the colon, which the menu leaves out: "k482:Default"
    // appears as "Default".
    EXPECT_EQ(items(l, 3), (Names{"Default", "Plain"}));
    EXPECT_EQ(items(l, 4), (Names{"Warm"}));
    EXPECT_EQ(items(l, 5), (Names{"-Invalid list identifier 5"}));
    const struct {
        // Parent -1 leads to list 0 whatever the item. Item i of list 0 opens list i + 1, so item
        // 3, "Second", opens list 4. Preset lists have no sub-lists and return -1.
        int32_t parent, item, sub;
    } subs[] = {{-1, 7, 0}, {0, 0, 1}, {0, 3, 4}, {1, 0, -1}, {3, 0, -1}};
    for (const auto& s : subs) EXPECT_EQ(l->getSubListId(s.parent, s.item), s.sub) << s.parent << " " << s.item;

    // The first three calls each produce one request, in this order, and each kind of list uses a
    // different one. The rest name no preset: a row past the end, an entry of the bank menu itself
    // and an unknown list.
    activate(l, "1", "0");
    activate(l, "2", "0");
    activate(l, "3", "1");
    activate(l, "3", "2");  // one past the bank's presets
    activate(l, "0", "0");
    activate(l, "9", "0");
    // A factory preset is one request (it also makes the program of its number current).
    EXPECT_EQ(takeSent(), (Names{"set-current-program", "activate-factory-preset", "activate-preset"}));

    // A write of the item by anyone re-reads it and announces the change.
    const int before = counter->updates;
    // The list refreshes inside the write, with no pump in between, and exactly once. A bank
    // without presets still gets its place in the menu.
    store("shared-banks", false, {{"Only", {}}});
    // Drops whatever the write caused, so that the request sent by release stands alone in the
    // last check.
    takeSent();
    EXPECT_EQ(counter->updates, before + 1);
    EXPECT_EQ(items(l, 0), (Names{"Session Bank", "Factory ROM", "Only"}));
    l->release();
    EXPECT_EQ(takeSent(), Names{"unlisten-registry"});
}

TEST_F(DynListPresetsTest, RoutingMenuOfTheFirstBankMarksPresetsNotAvailable) {
    build({});
    // Stored as global data, which the lists below must match with "is-global-data". Their
    // attributes leave "is-show-banks" out, so list 0 is the first bank itself and "Unused" must
    // not appear.
    store("routing-presets", true, {{"", {"QLIO:Default Stereo", "QLIO:Mid-Side Stereo"}}, {"Unused", {"QLIO:X"}}},
          "QLIO:Mid-Side Stereo");
    for (const bool midSide : {false, true}) {
        SCOPED_TRACE(midSide);
        // Both passes read the same stored item and differ only in "is-mid-side". The names differ
        // because the first list is still in the tree when the second is made.
        CDynListPresets* l = list(midSide ? "with" : "without", {{"interface-client", "ui.interface-client"}, {"param-registry", "plugin.param-registry"}, {"store-name", "routing-presets"},
                                   {"is-global-data", "true"}, {"is-check-routing-compatibility", "true"},
                                   {"is-mid-side", midSide ? "true" : "false"}});
        takeSent();
        // The preset holding "ms-pairs" stays in the menu when mid-side is off; it is only marked
        // and retitled, so the indexes of the presets do not shift.
        EXPECT_EQ(items(l, 0), midSide ? (Names{"Default Stereo", "Mid-Side Stereo"})
                                       : (Names{"Default Stereo", "-(n/a) Mid-Side Stereo"}));
        EXPECT_EQ(items(l, 1), Names{});
        EXPECT_EQ(l->getSubListId(0, 0), -1);
        // Index 1 is the mid-side preset, and the request goes out in both passes, also where the
        // menu marks it.
        activate(l, "7", "1");  // the list id is not read with banks hidden
        EXPECT_EQ(takeSent(), Names{"activate-preset"});
    }
}

TEST_F(DynListPresetsTest, WithoutAStoredItem) {
    build({});
    takeSent();
    // Neither an interface client nor a registry is named, so the session list is empty and there
    // is nobody to send a request to. The two fixed entries of the bank menu are there regardless.
    CDynListPresets* shown = list("shown", {{"store-name", "shared-banks"}, {"is-show-banks", "true"}});
    EXPECT_EQ(items(shown, 0), (Names{"Session Bank", "Factory ROM"}));
    EXPECT_EQ(items(shown, 1), Names{});
    activate(shown, "1", "0");  // not listening: nothing goes out
    EXPECT_EQ(takeSent(), Names{});
    CDynListPresets* hidden = list("hidden", {{"store-name", "shared-banks"}});
    // With banks hidden and nothing stored, the list is simply empty; no error item takes its
    // place.
    EXPECT_EQ(items(hidden, 0), Names{});
}

}  // namespace
}  // namespace dynlistpresetstest
}  // namespace qel::ifacetest
