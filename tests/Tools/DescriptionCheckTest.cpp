// The interface description's name check over the product's own sources: the description as it
// stands passes, and each kind of misspelt name fails with its file and line (in a small source
// joined after the product's, which names what the product defines).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/Support/TestPaths.h"
#include "tools/treec/DescriptionCheck.h"

namespace descriptionchecktest {
namespace {

namespace fs = std::filesystem;

// The UI sources in the order the build joins them.
std::vector<std::string> userInterfaceSources() {
    const fs::path dir = fs::path(::qel::test::sourceDir()) / "Content/UserInterface";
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
        ASSERT_TRUE(
            treec::loadDescriptionInputs(::qel::test::sourceDir(), userInterfaceSources(), inputs, error))
            << error;
    }
    void addProbe() {
        inputs.uiSources.push_back(treec::SourceFile{
            "probe.xml",
            "<root>\n"
            "  <ui:ui-event-bridge name=\"ui\">\n"
            "    <ui:view name=\"probe\" color=\"Knob\" line-color=\"/Text /Band1\" text-color=\"/Band{n}\">\n"
            "      <ui:view-state name=\"show\" state-name=\"show\"/>\n"
            "      <ui:knob-labels name=\"labels\" image-set=\"shared::is.knob\"\n"
            "                      image-set-range=\"LabelBG\"/>\n"
            "      <ui:readout name=\"readout\" bridge=\"ui.outgain-bridge\"\n"
            "                  font-name=\"shared::font.micro\"/>\n"
            "      <ui:level-meter-listener name=\"listener\" viz-name=\"plugin.modMain.modMeterOut\"/>\n"
            "      <ui:ruler name=\"ruler\" label-tag=\"ui:ruler-label\"/>\n"
            "      <ui:view-command name=\"command\" run-event-target=\"^\"/>\n"
            "      <core:shared-attribute name=\"scheme\" attribute=\"palette-name\" def-value=\"Military\"\n"
            "                             valid-values=\"shared::pal.*\"/>\n"
            "      <ui:state-switch name=\"switch\" target=\"^readout\">\n"
            "        <ui:state-data name=\"on\" state-target=\"^readout\" state-attrs=\"is-hidden\"\n"
            "                       is-hidden=\"true\" if=\"ui.outgain-bridge=0|ui.quality-bridge[1]!=2 3\"/>\n"
            "      </ui:state-switch>\n"
            "    </ui:view>\n"
            "  </ui:ui-event-bridge>\n"
            "</root>\n"});
    }
    // The probe: one source more, after the product's.
    treec::SourceFile& probe() { return inputs.uiSources.back(); }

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
        {"/Band1\"", "/Bnad1\"", "the colour 'Bnad1'", true},
        {"/Band{n}\"", "/Bnad{n}\"", "the colour 'Bnad{n}'", true},
        {"image-set=\"shared::is.knob\"", "image-set=\"shared::is.knbo\"", "'shared::is.knbo'", true},
        {"bridge=\"ui.outgain-bridge\"", "bridge=\"ui.outgian-bridge\"", "'ui.outgian-bridge'", true},
        {"image-set-range=\"LabelBG\"", "image-set-range=\"LabelGB\"", "no range 'LabelGB'", true},
        {"font-name=\"shared::font.micro\"", "font-name=\"shared::font.mikro\"", "'shared::font.mikro'", true},
        {"viz-name=\"plugin.modMain.modMeterOut\"", "viz-name=\"plugin.modMain.modMeterOot\"",
         "'plugin.modMain.modMeterOot'", true},
        {"viz-name=\"plugin.modMain.modMeterOut\"", "viz-name=\"plugin.modMain.modMeterOot-sec\"",
         "'plugin.modMain.modMeterOot'", true},
        {"label-tag=\"ui:ruler-label\"", "label-tag=\"ui:ruler-lable\"", "'ui:ruler-lable'", true},
        {"<ui:readout ", "<ui:raedout ", "type tag 'ui:raedout'", true},
        {"image-set=\"shared::is.knob\"", "image-set=\"{*/ui.style button-image-set}\"", "range 'LabelBG'", false},
        {"state-name=\"show\"", "state-name=\"shwo\"", "'shwo' is never switched", true},
        {"font-name=\"shared::font.micro\"", "font-name=\"shared::font.micro\" is-edit-box-on-dbl-click=\"true\"",
         "'is-edit-box-on-dbl-click' is read by no code", true},
        {"run-event-target=\"^\"", "run-event-target=\"^nowhere\"", "'^nowhere'", false},
        {"if=\"ui.outgain-bridge=0", "if=\"ui.outgian-bridge == 0", "'ui.outgian-bridge'", true},
        {"|ui.quality-bridge[1]!=", "|ui.qualty-bridge[1]!=", "'ui.qualty-bridge'", true},
        {"valid-values=\"shared::pal.*\"", "valid-values=\"shared::pla.*\"", "'shared::pla.*'", true},
        {"def-value=\"Military\"", "def-value=\"Dark\"", "'def-value' names 'shared::pal.Dark'", true},
    };
    addProbe();
    ASSERT_TRUE(treec::checkDescription(inputs).errors.empty());
    const std::string original = probe().xml;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        const size_t at = original.find(c.from);
        ASSERT_NE(at, std::string::npos);
        probe().xml = original;
        probe().xml.replace(at, std::string(c.from).size(), c.to);
        // The element that holds the name starts on this line or the one above.
        const size_t line = 1 + static_cast<size_t>(std::count(original.begin(), original.begin() + static_cast<ptrdiff_t>(at), '\n'));

        const treec::DescriptionReport report = treec::checkDescription(inputs);
        const std::vector<std::string>& found = c.isError ? report.errors : report.warnings;
        const auto hit = std::find_if(found.begin(), found.end(), [&](const std::string& s) {
            return s.rfind(probe().name, 0) == 0 && s.find(c.reason) != std::string::npos;
        });
        ASSERT_NE(hit, found.end());
        const size_t reported = std::stoul(hit->substr(probe().name.size() + 1));
        EXPECT_LE(reported, line) << *hit;
        EXPECT_GE(reported + 1, line) << *hit;
        if (!c.isError) {
            EXPECT_TRUE(report.errors.empty()) << report.errors.front();
        }
    }
}

}  // namespace
}  // namespace descriptionchecktest
