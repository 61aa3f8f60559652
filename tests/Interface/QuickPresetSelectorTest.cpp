// The quick preset selector over a real interface client and audio instance: the popup items
// of the shared and the user list, the result parameters, stepping through the combined list,
// the forced title, and activation of the chosen preset.
#include <memory>
#include <string>
#include <vector>

#include "Sources/Audio/Params/CAudioPreset.h"
#include "Sources/Audio/Params/CAudioPresetBank.h"
#include "Sources/Core/CApplicationData.h"
#include "Sources/UI/Params/CUIParam.h"
#include "Sources/UI/Presets/CQuickPresetSelector.h"
#include "Sources/UI/Presets/CStoredPresetList.h"
#include "tests/Interface/SendingFixture.h"

namespace qel::ifacetest {
namespace quickpresetselectortest {
namespace {

using Names = std::vector<std::string>;

void storeList(const char* item, std::vector<Names> banks) {
    CStoredPresetList::Banks list;
    for (const Names& presets : banks) {
        list.push_back(std::make_unique<CAudioPresetBank>());
        for (const std::string& p : presets) list.back()->addPreset()->name = CString(p.c_str());
    }
    EXPECT_EQ(objtest::takeMessage(CStoredPresetList::write(CString(item), true, list, nullptr)), "<no error>");
}

class QuickPresetSelectorTest : public SendingFixture {
protected:
    static void SetUpTestSuite() {
        SendingFixture::SetUpTestSuite();
        const viewtest::CreatorRow rows[] = {
            {"ui:quick-preset-selector", &CQuickPresetSelector::create, &CQuickPresetSelector::buildClassTable},
        };
        viewtest::registerCreatorRows(rows);
    }
    CQuickPresetSelector* selector(const char* forcedTitle = "") {
        build({"preset-name"});
        auto* s = static_cast<CQuickPresetSelector*>(makeNode(
            tree->main, "ui:quick-preset-selector", "quick",
            {{"interface-client", "ui.interface-client"},
             {"param-registry", "plugin.param-registry"},
             {"store-name", "quick-shared"},
             {"store-name-user", "quick-user"},
             {"is-global-data", "true"},
             {"forced-title", forcedTitle},
             {"forced-title-filter", "Off*"},
             {"is-x-button-allowed", "true"}},
            [this](CObject* v) { make(v, "ui:ui-param", "ui-param-title", {{"bridge", "ui.preset-name-bridge"}}); }));
        takeSent();
        return s;
    }
    void showTitle(CQuickPresetSelector* s, const char* text) {
        s->titleParam()->setValueText(0, CString(text));
        takeSent();
    }
    static Names items(CQuickPresetSelector* s) {
        CStringArray out;
        s->fetchItems(0, out);
        Names names;
        for (int32_t i = 0; i < out.count(); ++i) names.push_back(str(out[i]));
        return names;
    }
    static std::string result(CQuickPresetSelector* s, int32_t position) {
        CAttributeMap p;
        EXPECT_EQ(s->getItemParams(0, position, &p), nullptr);
        auto* list = p.find("selected-list");
        auto* index = p.find("selected-index");
        if (list == nullptr || index == nullptr) return "-";
        return str(list->value.toString()) + " " + str(index->value.toString());
    }
    static void choose(CQuickPresetSelector* s, const char* list, const char* index) {
        CAttributeMap p;
        if (list != nullptr) p.getOrInsertCStr("selected-list").setFromText(list);
        p.getOrInsertCStr("selected-index").setFromText(index);
        EXPECT_EQ(objtest::takeMessage(s->runEventParams(CString("popup-result"), &p)), "<no error>");
    }
};

TEST_F(QuickPresetSelectorTest, PopupItemsAndTheirResults) {
    storeList("quick-shared", {{"k482:Off", "k482:Default"}, {"k482:Hidden"}});
    CQuickPresetSelector* s = selector();
    EXPECT_EQ(items(s), (Names{"Off", "Default"}));
    EXPECT_EQ(result(s, 1), "preset-list 1");

    storeList("quick-user", {{"k482:Mine", "Plain"}});  // only the user item is written
    takeSent();
    EXPECT_EQ(items(s), (Names{"Off", "Default", CQuickPresetSelector::kSeparator, "Mine", "Plain"}));
    const struct {
        int32_t position;
        const char* params;
    } cases[] = {{0, "preset-list 0"}, {2, "preset-list-user -1"}, {3, "preset-list-user 0"}, {4, "preset-list-user 1"}, {-1, "-"}};
    for (const auto& c : cases) EXPECT_EQ(result(s, c.position), c.params) << c.position;

    choose(s, "preset-list-user", "1");
    choose(s, nullptr, "1");             // an absent list is the shared one
    choose(s, "preset-list-user", "-1");  // the separator
    choose(s, "preset-list", "2");        // past the first bank
    choose(s, "preset-list", "x");
    EXPECT_EQ(takeSent(), (Names{"activate-preset", "activate-preset"}));
}

TEST_F(QuickPresetSelectorTest, SteppingWrapsThroughTheCombinedTitles) {
    storeList("quick-shared", {{"k482:A", "k482:B"}});
    storeList("quick-user", {{"k482:C", "k482:B"}});
    CQuickPresetSelector* s = selector();
    // Combined titles: A B (shared), C B (user).
    const struct {
        int32_t current;
        const char* title;
        int32_t step;
        int32_t position;
    } cases[] = {
        {-1, "B", 1, 2},  // from the first "B"
        {3, "B", 1, 0},   // the current entry still shows the title: from there, wrapping
        {2, "B", -1, 0},  // the current entry shows another title: from the first "B"
        {0, "A", -1, 3},  // back past the start
        {-1, "Z", 1, 1},  // no entry shows the title: from 0
        {-1, "Z", -1, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.title) + " " + std::to_string(c.current) + " " + std::to_string(c.step));
        showTitle(s, c.title);
        s->currentPosition = c.current;
        ASSERT_EQ(objtest::takeMessage(s->selectNextItem(c.step, true)), "<no error>");
        EXPECT_EQ(s->currentPosition, c.position);
        EXPECT_EQ(takeSent(), Names{"activate-preset"});
    }
}

TEST_F(QuickPresetSelectorTest, EmptyListsStepWithoutActivating) {
    CQuickPresetSelector* s = selector();
    EXPECT_EQ(items(s), Names{});
    ASSERT_EQ(objtest::takeMessage(s->selectNextItem(-1, true)), "<no error>");
    EXPECT_EQ(s->currentPosition, -1);
    ASSERT_EQ(objtest::takeMessage(s->selectNextItem(1, true)), "<no error>");
    EXPECT_EQ(s->currentPosition, 0);
    EXPECT_EQ(takeSent(), Names{});
}

TEST_F(QuickPresetSelectorTest, ForcedTitleReplacesFilteredTexts) {
    const struct {
        const char* forced;
        const char* text;
        const char* title;
    } cases[] = {{"Spectrum", "Off", "Spectrum"}, {"Spectrum", "Offline", "Spectrum"}, {"Spectrum", "Default", "Default"},
                 {"", "Off", "Off"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.forced) + "/" + c.text);
        CQuickPresetSelector* s = selector(c.forced);
        showTitle(s, c.text);
        EXPECT_EQ(str(s->getAttrString("title")), c.title);
    }
}

}  // namespace
}  // namespace quickpresetselectortest
}  // namespace qel::ifacetest
