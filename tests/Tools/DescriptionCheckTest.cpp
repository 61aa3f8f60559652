// The interface description's name check over the product's own sources: the description as it
// stands passes, and each kind of misspelt name in the main window fails with its file and line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/treec/DescriptionCheck.h"

namespace {

namespace fs = std::filesystem;

// The UI sources in the order the build joins them.
std::vector<std::string> userInterfaceSources() {
    const fs::path dir = fs::path(QEL_SOURCE_DIR) / "Content/UserInterface";
    std::vector<std::string> out{(dir / "ui.xml").string()};
    for (const char* folder : {"templates", "windows"}) {
        std::vector<std::string> files;
        for (const auto& entry : fs::directory_iterator(dir / folder)) {
            if (entry.path().extension() == ".xml") files.push_back(entry.path().string());
        }
        std::sort(files.begin(), files.end());
        out.insert(out.end(), files.begin(), files.end());
    }
    out.push_back((dir / "main-window.xml").string());
    return out;
}

class DescriptionCheck : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(treec::loadDescriptionInputs(QEL_SOURCE_DIR, userInterfaceSources(), inputs, error)) << error;
    }
    treec::SourceFile& mainWindow() { return inputs.uiSources.back(); }

    treec::DescriptionInputs inputs;
};

TEST_F(DescriptionCheck, TheProductsDescriptionResolves) {
    const treec::DescriptionReport report = treec::checkDescription(inputs);
    std::string all;
    for (const std::string& line : report.errors) all += line + "\n";
    EXPECT_TRUE(report.errors.empty()) << all;
}

TEST_F(DescriptionCheck, AMisspeltNameFailsAtItsLine) {
    struct Case {
        const char* from;
        const char* to;
        const char* reason;  // part of the diagnostic
        bool isError;
    };
    const Case cases[] = {
        {"color=\"Knob\"", "color=\"Knbo\"", "the colour 'Knbo'", true},
        {"image-set=\"shared::is.knob\"", "image-set=\"shared::is.knbo\"", "'shared::is.knbo'", true},
        {"bridge=\"ui.outgain-bridge\"", "bridge=\"ui.outgian-bridge\"", "'ui.outgian-bridge'", true},
        {"image-set-range=\"LabelBG\"", "image-set-range=\"LabelGB\"", "no range 'LabelGB'", true},
        {"font-name=\"shared::font.micro\"", "font-name=\"shared::font.mikro\"", "'shared::font.mikro'", true},
        {"viz-name=\"plugin.modMain.modMeterOut\"", "viz-name=\"plugin.modMain.modMeterOot\"",
         "'plugin.modMain.modMeterOot'", true},
        {"label-tag=\"ui:ruler-label\"", "label-tag=\"ui:ruler-lable\"", "'ui:ruler-lable'", true},
        {"<ui:readout ", "<ui:raedout ", "type tag 'ui:raedout'", true},
        {"state-name=\"show\"", "state-name=\"shwo\"", "'shwo' is never switched", true},
        {"run-event-target=\"^\"", "run-event-target=\"^nowhere\"", "'^nowhere'", false},
    };
    const std::string original = mainWindow().xml;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        const size_t at = original.find(c.from);
        ASSERT_NE(at, std::string::npos);
        mainWindow().xml = original;
        mainWindow().xml.replace(at, std::string(c.from).size(), c.to);
        // The element that holds the name starts on this line or above it.
        const size_t line = 1 + static_cast<size_t>(std::count(original.begin(), original.begin() + static_cast<ptrdiff_t>(at), '\n'));

        const treec::DescriptionReport report = treec::checkDescription(inputs);
        const std::vector<std::string>& found = c.isError ? report.errors : report.warnings;
        const auto hit = std::find_if(found.begin(), found.end(), [&](const std::string& s) {
            return s.find(c.reason) != std::string::npos;
        });
        ASSERT_NE(hit, found.end());
        EXPECT_EQ(hit->rfind(mainWindow().name, 0), 0u) << *hit;
        const size_t reported = std::stoul(hit->substr(mainWindow().name.size() + 1));
        EXPECT_LE(reported, line) << *hit;
        EXPECT_GE(reported + 8, line) << *hit;
        if (!c.isError) {
            EXPECT_TRUE(report.errors.empty()) << report.errors.front();
        }
    }
}

}  // namespace
