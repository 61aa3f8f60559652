// Palettes: body reading, series look-up, fallback colour, in-place ramps, writing.
#include <gtest/gtest.h>

#include "Sources/Core/CMemoryReader.h"
#include "Sources/Graphics/CPalette.h"
#include "tests/Graphics/GraphicsTestUtil.h"

namespace qel::test {
namespace cpalettetest {
namespace {

void addColour(Body& b, const std::string& name, double opacity, uint8_t value) {
    // The 768 bytes are three channels of 256 ramp positions. All hold the same value, so reading
    // red(0) is enough to identify the entry.
    b.str(name).f64(opacity).fill(768, value);
}

// "Alarm" has 32 members whose shades are their index; "Default" is a grey ramp 0..69.
std::vector<uint8_t> paletteBody() {
    // Each name carries its shade because sorting is by text: "Alarm|10" comes before "Alarm|2",
    // so the position in the list no longer gives the index.
    std::vector<std::pair<std::string, int>> names;
    for (int i = 0; i < 32; ++i) names.push_back({"Alarm|" + std::to_string(i), i});
    std::sort(names.begin(), names.end());
    Body b;
    // 34 colours: the 32 "Alarm" members, "Default" and "Panel". They are added in name order,
    // which the byte-for-byte comparison in WriteReproducesSortedBody depends on.
    b.u32(1).u32(34);
    for (const auto& [name, v] : names) addColour(b, name, 1.0, static_cast<uint8_t>(v));
    b.str("Default").f64(1.0);
    // Channels are stored one after another, not interleaved. Integer division gives 0 at p = 0,
    // 34 at p = 128 and 69 at p = 255.
    for (int k = 0; k < 3; ++k)
        for (int p = 0; p < 256; ++p) b.bytes.push_back(static_cast<uint8_t>(p * 69 / 255));
    addColour(b, "Panel", 0.5, 200);
    // "Panel" is listed as a series of 4 although only a plain colour of that name exists, which
    // sets up the name clash tested in SeriesLookupAndFallback.
    b.u32(2).str("Alarm").u32(32).str("Panel").u32(4);
    return b.bytes;
}

TEST(CPalette, SeriesLookupAndFallback) {
    const auto body = paletteBody();
    CPalette pal;
    ASSERT_EQ(pal.loadFromMemory(body.data(), static_cast<int32_t>(body.size())), nullptr);
    const CString alarm("Alarm");
    // Position 1.0 must give the last member, 31, since there is no member 32.
    const std::pair<double, int> cases[] = {{0.5, 16}, {1.0, 31}, {0.0, 0}};
    for (auto [pos, member] : cases) {
        const CColor* c = pal.findColor(alarm, pos);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->red(0), member) << pos;
    }
    // -0.5 gives -16, which no member has: the fallback ("Default").
    EXPECT_EQ(pal.findColor(alarm, -0.5), pal.fallbackColor());
    EXPECT_EQ(pal.findColor(CString("Nope"), 0), pal.fallbackColor());
    EXPECT_EQ(pal.fallbackColor()->red(255), 69);
    EXPECT_EQ(pal.fallbackColor()->opacity, 1.0);
    // A name that is a colour and a series answers as the colour.
    EXPECT_EQ(pal.findColor(CString("Panel"), 1.0)->red(0), 200);
    // Embedded (memory) ramps are kept in place.
    EXPECT_TRUE(pal.findColor(CString("Panel"), 0)->isShared());
    // The ramp points into the caller's buffer, so body has to outlive pal. Declaring body first
    // ensures that, as locals are destroyed in reverse order.
    EXPECT_GE(pal.findColor(CString("Panel"), 0)->ramp(), body.data());
}

TEST(CPalette, WriteReproducesSortedBody) {
    const auto body = paletteBody();
    CPalette pal;
    ASSERT_EQ(pal.loadFromMemory(body.data(), static_cast<int32_t>(body.size())), nullptr);
    VectorWriter out;
    ASSERT_EQ(pal.write(out), nullptr);
    EXPECT_EQ(out.bytes, body);
}

TEST(CPalette, DuplicatesVersionsAndDamage) {
    Body b;
    b.u32(1).u32(3);
    addColour(b, "Default", 1.0, 1);
    addColour(b, "X", 1.0, 2);
    addColour(b, "X", 0.25, 3);
    b.u32(0);
    CPalette pal;
    ASSERT_EQ(pal.loadFromMemory(b.bytes.data(), static_cast<int32_t>(b.bytes.size())), nullptr);
    // Of the two "X" entries the later one wins as a whole, with both its ramp and its opacity.
    EXPECT_EQ(pal.findColor(CString("X"), 0)->red(0), 3);
    EXPECT_EQ(pal.findColor(CString("X"), 0)->opacity, 0.25);

    const auto v2 = Body().u32(2).bytes;
    ASSERT_EQ(pal.loadFromMemory(v2.data(), 4), nullptr);
    // The colours of the previous load are dropped even though version 2 is not read and no error
    // is returned.
    EXPECT_TRUE(pal.colors.empty());

    auto cut = paletteBody();
    // 200 bytes end inside the first colour's 768-byte ramp.
    cut.resize(200);
    const std::string err = firstEntry(pal.loadFromMemory(cut.data(), 200));
    EXPECT_NE(err.find("Premature end"), std::string::npos) << err;

    // No colours and one series "S" whose member count is the largest 32-bit value. The load must
    // report an error.
    const auto badSeries = Body().u32(1).u32(0).u32(1).str("S").u32(0xFFFFFFFF).bytes;
    EXPECT_NE(firstEntry(pal.loadFromMemory(badSeries.data(),
                                            static_cast<int32_t>(badSeries.size()))),
              "");
}

}  // namespace
}  // namespace cpalettetest
}  // namespace qel::test
