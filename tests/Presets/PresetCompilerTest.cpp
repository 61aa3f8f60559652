// presetc's checks against the product's parameter definitions: what a preset source may name
// and hold, and what it writes.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Plugin/FactoryTable.h"
#include "Sources/Audio/Params/CAudioPresetBank.h"
#include "Sources/Core/CCompressedChunk.h"
#include "Sources/Core/CMemoryReader.h"
#include "kPresetTestTrees.h"
#include "tests/Presets/PresetTestSupport.h"
#include "tests/Support/SharedTreeStartup.h"
#include "tests/Support/TempAppDataFolders.h"
#include "tests/Support/TestPaths.h"
#include "tools/presetc/PresetCompiler.h"

namespace qel {
namespace presetcompilertest {
namespace {

using presettest::str;

// Feeds small preset sources to presetc's compiler and checks either the refusal message or the
// bytes written. The suite set-up starts the shared tree, reads the registry descriptions from
// SharedData.xml and builds one compiler, which the tests share through the static members. The
// refusal test compares messages with their file and line. The writing test decompresses the
// output and reads it back with CAudioPresetBank, so the compiler is held to the plug-in's own
// reader.
class PresetCompilerChecks : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The folders are made before the start-up and deleted after its stop, so the temporary
        // application data outlives the running tree.
        folders = new test::TempAppDataFolders;
        startup.start(kFactoryTable, kPresetTestTrees, "preset_compiler_log.txt");
        std::ifstream in(std::string(::qel::test::sourceDir()) + "/Content/SharedData.xml");
        // Braces, because parentheses around two such iterators would declare a function. The
        // default-constructed iterator marks the end of the stream.
        const std::string xml{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::vector<presetc::RegistryDesc> registries;
        std::string error;
        ASSERT_TRUE(presetc::readRegistries("SharedData.xml", xml, registries, error)) << error;
        compiler = new presetc::PresetCompiler(std::move(registries));
    }
    static void TearDownTestSuite() {
        delete compiler;
        startup.stop();
        delete folders;
    }

    // A source whose line 3 is `line` inside one preset titled "T" of the registry.
    static std::string oneSet(const char* registry, const std::string& line,
                              const char* kind = "list") {
        return std::string("<presets kind=\"") + kind + "\" registry=\"" + registry +
               "\" name=\"" + (std::string(kind) == "bank" ? "B" : "") +
               "\">\n<preset title=\"T\">\n" + line + "\n</preset>\n</presets>\n";
    }

    // The bank of a compiled list ("alst": count 1, then the bank).
    static void readList(const std::vector<uint8_t>& chunk, CAudioPresetBank& bank) {
        CMemoryReader in(chunk.data(), static_cast<int32_t>(chunk.size()));
        CByteBuffer body;
        // The chunk id is part of the check: a list must come as "alst", while a bank is read back
        // as "abnk" further below.
        ASSERT_EQ(readCompressedData(in, body, chunkId("alst")), nullptr);
        CMemoryReader reader(body.getData(), body.getLength());
        int32_t count = 0;
        // The count stands before the bank, and both reads advance the same reader, so their order
        // is fixed.
        ASSERT_EQ(reader.readInt32(count), nullptr);
        ASSERT_EQ(count, 1);
        ASSERT_EQ(bank.read(reader), nullptr);
    }

    static inline test::SharedTreeStartup startup;
    static inline test::TempAppDataFolders* folders = nullptr;
    static inline presetc::PresetCompiler* compiler = nullptr;
};

TEST_F(PresetCompilerChecks, RefusesWhatThePluginWouldNotRead) {
    struct Case {
        const char* registry;
        const char* line;
        const char* expected;  // part of the message
        // 0 where no line is promised; then only the file prefix of the message is checked.
        int line_number;
    };
    const std::vector<Case> cases = {
        {"QLCP", R"(<set param="comp1-treshold" value="-20"/>)",
         "unknown parameter 'comp1-treshold'", 3},
        {"QLCP", R"(<set param="comp1-threshold" value="-60"/>)", "out of range -54 .. 0", 3},
        {"QLCP", R"(<set param="comp1-ratio" value="25:1"/>)", "'comp1-ratio' value 0.04", 3},
        {"QLCP", R"(<set param="comp1-ratio" stored="1.5"/>)", "out of range", 3},
        {"QLCP", R"(<set param="comp1-threshold" value="loud"/>)", "parsing error", 3},
        {"QLCP", R"(<set param="comp1-threshold" stored="-20dB"/>)", "'-20dB' is not a number", 3},
        {"QLCP", R"(<set param="disable" stored="0.5"/>)", "takes whole values", 3},
        {"QLCP", R"(<set param="disable" foreign="true" stored="1"/>)",
         "is defined in the shared tree", 3},
        {"QLCP", R"(<set param="disable"/>)", "needs one of value or stored", 3},
        {"QLCP", "<set param=\"disable\" value=\"1\"/>\n<set param=\"disable\" value=\"0\"/>",
         "'disable' set twice", 4},
        {"QLCP", R"(<value param="disable" value="1"/>)", "unexpected element <value>", 3},
        {"QLIO", R"(<set param="in-routing" value="1,2,0"/>)",
         "holds 8 elements per group; 3 given", 3},
        {"k482", R"(<set param="oversampling" value="2;3"/>)", "holds one group; 2 given", 3},
        {"k482", R"(<set param="modCorvantis.compander-params.disable" value="1"/>)",
         "belongs to registry QLCP, not k482", 3},
        {"k482", R"(<set param="bypass-enable" value="1"/>)", "is not stored in presets", 3},
        {"QLXX", R"(<set param="disable" value="1"/>)", "unknown registry 'QLXX'", 1},
        {"QLCP", R"(<set param="disable" value="1">)", "", 0},  // malformed XML
    };
    for (const Case& c : cases) {
        const std::string source = oneSet(c.registry, c.line);
        // Fresh for each case, so the emptiness check below speaks of this compilation alone.
        std::vector<uint8_t> out;
        std::string error;
        EXPECT_FALSE(compiler->compile("p.xml", source, out, error)) << c.line;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.line << " -> " << error;
        if (c.line_number > 0) {
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test, for example for "p.xml:3: error: ".
            EXPECT_EQ(error.rfind("p.xml:" + std::to_string(c.line_number) + ": error: ", 0), 0u)
                << error;
        } else {
            EXPECT_EQ(error.rfind("p.xml:", 0), 0u) << error;
        }
        EXPECT_TRUE(out.empty());
    }

    // Two refusals that oneSet cannot express, as it writes a single preset and never names a
    // list.
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_FALSE(compiler->compile(
        "p.xml", "<presets kind=\"list\" registry=\"QLCP\"><preset title=\"A\"/><preset title=\"A\"/></presets>",
        out, error));
    EXPECT_NE(error.find("title 'A' used twice"), std::string::npos) << error;
    EXPECT_FALSE(compiler->compile("p.xml", "<presets kind=\"list\" registry=\"QLCP\" name=\"x\"/>",
                                   out, error));
    EXPECT_NE(error.find("a stored list's bank has no name"), std::string::npos) << error;
}

TEST_F(PresetCompilerChecks, WritesConvertedValuesAndFillsMembers) {
    // Display values go through the converters (ratio N:1 as 1/N, ms as seconds); a single
    // group of a per-group selector is repeated into each group of its defaults; "storable"
    // adds every storable member of the spectrum registry at its default.
    const std::string source =
        "<presets kind=\"list\" registry=\"QLSP\">\n"
        "<preset title=\"Fast\" fill=\"storable\">\n"
        "<set param=\"avgtime\" value=\"250\"/>\n"
        "</preset>\n"
        "</presets>\n";
    std::vector<uint8_t> out;
    std::string error;
    ASSERT_TRUE(compiler->compile("s.xml", source, out, error)) << error;
    CAudioPresetBank bank;
    readList(out, bank);
    // Stops the test before the first preset is taken from a bank that was not read.
    ASSERT_EQ(bank.presetCount(), 1);
    const CAudioPreset& p = *bank.preset(0);
    EXPECT_EQ(str(p.name), "QLSP:Fast");
    EXPECT_EQ(p.entryCount(), 15);  // mode-name and the fourteen analyser and display settings
    // 250 ms is stored as 0.25 s; the comparison leaves room for rounding in the conversion.
    EXPECT_DOUBLE_EQ(presettest::single(p, "avgtime"), 0.25);
    // The source does not set this one, so the 5 comes from the fill with defaults.
    EXPECT_EQ(presettest::single(p, "block-size"), 5.0);

    const std::string ratio = oneSet("QLCP", R"(<set param="comp1-ratio" value="4:1"/>)");
    ASSERT_TRUE(compiler->compile("r.xml", ratio, out, error)) << error;
    CAudioPresetBank ratios;
    readList(out, ratios);
    // 1/4 has an exact binary form, so plain equality holds.
    EXPECT_EQ(presettest::single(*ratios.preset(0), "comp1-ratio"), 0.25);
    // Without the fill attribute, just the parameter that the source sets is written.
    EXPECT_EQ(ratios.preset(0)->entryCount(), 1);

    const std::string selector =
        oneSet("k482", R"(<set param="modCorvantis.glowrine" value="4"/>)", "bank");
    ASSERT_TRUE(compiler->compile("b.xml", selector, out, error)) << error;
    // A bank chunk holds the bank directly, with no count in front, so readList does not fit here.
    CMemoryReader in(out.data(), static_cast<int32_t>(out.size()));
    CByteBuffer body;
    ASSERT_EQ(readCompressedData(in, body, chunkId("abnk")), nullptr);
    CMemoryReader reader(body.getData(), body.getLength());
    CAudioPresetBank master;
    ASSERT_EQ(master.read(reader), nullptr);
    EXPECT_EQ(str(master.name), "B");
    // The source gives one 4; the result holds eight groups of one element, each 4.
    EXPECT_EQ(presettest::readBlock(*master.preset(0), "modCorvantis.glowrine").groups,
              std::vector<std::vector<double>>(8, std::vector<double>{4.0}));
}

}  // namespace
}  // namespace presetcompilertest
}  // namespace qel
