// Corvantis.so with damaged, foreign or hand-edited stored items: each costs its user that
// setting only. The instance and its editor open as with no items at all, with the same picture
// and the same render, and the items stay as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/Support/CommandLines.h"
#include "tests/Support/TestPaths.h"
#include "tests/Support/TestTempRoot.h"
#include "tools/vsthost/UiScaleSetting.h"

namespace corvantisstoreditemstest {
namespace {

namespace fs = std::filesystem;
using qel::test::commandLines;

bool displayAvailable() {
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && display[0] != 0;
}

std::string fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A stored item: its chunk's type, whether the maker's store holds it, its default text (a
// text item) and a text its reader does not take (out of range).
struct Item {
    std::string name;
    std::string type;
    bool global;
    std::string def;
    std::string outOfRange;
};

// Every shared attribute of the interface description, with the text outside its
// "valid-values", then the items that the instance and the editor read themselves.
std::vector<Item> storedItems() {
    std::ifstream in(fs::path(::qel::test::sourceDir()) / "Content/UserInterface/ui.xml");
    const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    static const std::regex shared(
        R"re(<core:shared-attribute name="([^"]+)" is-global="(true|false)" attribute="[^"]+" def-value="([^"]*)"(?: valid-values="([^"]*)")?/>)re");
    std::vector<Item> items;
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), shared); it != std::sregex_iterator(); ++it) {
        // A number beyond the range, a name of no palette, a word of none.
        const std::string rule = (*it)[4];
        const std::string def = (*it)[3];
        const std::string outside = rule.find("..") != std::string::npos                  ? "100000"
                                    : rule.rfind("shared::", 0) == 0 || def == "Military" ? "Dark"
                                                                                          : "7";
        items.push_back({(*it)[1], "dstr", (*it)[2] == "true", (*it)[3], outside});
    }
    EXPECT_EQ(items.size(), 26u) << "the shared attributes of ui.xml no longer read as this test expects";
    const std::vector<Item> more = {
        {"denorm-enable", "dstr", true, "1", "5"},
        {"integration-time", "dstr", false, "2", "100000"},
        {"release-time", "dstr", false, "750", "100000"},
        {"peak-level-hold-time", "dstr", false, "1000", "-5"},
        {"winpos-main", "dstr", false, "", "-100000 -100000"},
        {"last-check-date", "dstr", false, "", "99999999"},
        {"compander-presets", "alst", false, "", ""},
        {"eqrange-presets", "alst", false, "", ""},
        {"glowrine-presets", "alst", false, "", ""},
        {"routing-presets", "alst", true, "", ""},
        {"shared-banks", "alst", false, "", ""},
        {"spectrum-presets", "alst", false, "", ""},
        {"default-preset", "aprs", false, "", ""},
        {"ccmap", "adat", false, "", ""},
    };
    items.insert(items.end(), more.begin(), more.end());
    return items;
}

// A compressed chunk of the given type whose body is one stream string.
std::string chunk(const std::string& type, const std::string& text) {
    std::string bytes = vsthost::UiScaleSetting::itemBytes(text);
    bytes.replace(0, 4, type);
    return bytes;
}

enum class Damage { wrongType, emptyText, garbage, outOfRange, damagedChunk };

// The item's file damaged that way; empty when the damage does not apply to the item (an empty
// list is a list that its user emptied, a range only where there is one).
std::string damaged(const Item& item, Damage damage) {
    switch (damage) {
        case Damage::wrongType: return chunk(item.type == "dstr" ? "adat" : "dstr", item.def.empty() ? "1" : item.def);
        case Damage::emptyText: return item.type == "dstr" ? chunk("dstr", "") : std::string();
        case Damage::garbage: return chunk(item.type, "#~\x01garbage\xff~#");
        case Damage::outOfRange: return item.outOfRange.empty() ? std::string() : chunk("dstr", item.outOfRange);
        case Damage::damagedChunk: {
            std::string bytes = chunk(item.type, item.def.empty() ? "x" : item.def);
            bytes[14] = '\0';
            bytes[15] = '\xff';
            return bytes;
        }
    }
    return {};
}

class CorvantisStoredItemsTest : public ::testing::Test {
protected:
    CorvantisStoredItemsTest()
        : m_root(::qel::test::testTempRoot() / ("corvantis_stored_items_" + std::to_string(::getpid()))) {}
    ~CorvantisStoredItemsTest() override { fs::remove_all(m_root); }

    // The editor's picture and the render's report with the data folders below folder.
    struct Run {
        std::string picture;
        std::vector<std::string> render;
        std::string editorOutput;
    };
    Run run(const fs::path& folder) const {
        fs::create_directories(folder);
        const std::string env = "env XDG_DATA_HOME='" + (folder / "user").string() + "' XDG_DATA_DIRS='" +
                                (folder / "common").string() + "' '" + ::qel::test::vsthostPath() + "' ";
        const std::string module = std::string("'") + ::qel::test::modulePath() + "'";
        Run out;
        const fs::path shot = folder / "editor.png";
        for (const std::string& line :
             commandLines(env + "editor " + module + " --screenshot '" + shot.string() + "' --after 1 2>&1; echo exit=$?")) {
            out.editorOutput += line + "\n";
        }
        out.picture = fileBytes(shot);
        // The render's report without its timing and file lines.
        static const std::regex timing(R"( in [0-9.]+ s, [0-9.]+ times real-time)");
        for (const std::string& line :
             commandLines(env + module + " --seconds 1 -o '" + (folder / "demo.wav").string() + "' 2>&1; echo exit=$?")) {
            if (line.rfind("wrote ", 0) != 0) out.render.push_back(std::regex_replace(line, timing, ""));
        }
        return out;
    }

    fs::path m_root;
};

TEST_F(CorvantisStoredItemsTest, EveryDamagedItemGivesItsDefaultAndStaysAsItWas) {
    if (!displayAvailable()) GTEST_SKIP() << "no X display";
    const std::vector<Item> items = storedItems();
    const Run clean = run(m_root / "clean");
    ASSERT_FALSE(clean.picture.empty()) << clean.editorOutput;
    ASSERT_FALSE(clean.render.empty());
    ASSERT_EQ(clean.render.back(), "exit=0");

    const struct {
        Damage damage;
        const char* name;
    } damages[] = {{Damage::wrongType, "wrong type"},
                   {Damage::emptyText, "empty text"},
                   {Damage::garbage, "garbage"},
                   {Damage::outOfRange, "out of range"},
                   {Damage::damagedChunk, "damaged chunk"}};
    int index = 0;
    for (const auto& d : damages) {
        SCOPED_TRACE(d.name);
        const fs::path folder = m_root / ("damage" + std::to_string(index++));
        std::map<fs::path, std::string> written;
        for (const Item& item : items) {
            const std::string bytes = damaged(item, d.damage);
            if (bytes.empty()) continue;
            const fs::path store = folder / "user/Tavrelo/Audio Plug-Ins" / (item.global ? "" : "Corvantis");
            fs::create_directories(store);
            std::ofstream(store / item.name, std::ios::binary) << bytes;
            written[store / item.name] = bytes;
        }
        const Run hurt = run(folder);
        EXPECT_NE(hurt.editorOutput.find("exit=0"), std::string::npos) << hurt.editorOutput;
        EXPECT_TRUE(hurt.picture == clean.picture) << "the editor differs from one with no items: " << folder;
        EXPECT_EQ(hurt.render, clean.render);
        for (const auto& [path, bytes] : written) EXPECT_EQ(fileBytes(path), bytes) << path;
    }
}

}  // namespace
}  // namespace corvantisstoreditemstest
