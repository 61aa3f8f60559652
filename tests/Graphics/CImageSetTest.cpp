// Image sets and fonts: body reading, ids and ranges, versions, reloading, data-set loading.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "Sources/Core/CMemoryReader.h"
#include "Sources/Graphics/CBrushSet.h"
#include "Sources/Graphics/CFont.h"
#include "Sources/Graphics/CImageSet.h"
#include "Sources/Graphics/CPalette.h"
#include "tests/Graphics/GraphicsTestUtil.h"

namespace qel::test {
namespace cimagesettest {
namespace {

// A stored one-variant layer of w x 1 opaque pixels at ramp position `ramp`.
void addLayer(Body& b, int w, uint8_t ramp) {
    std::vector<uint8_t> px;
    // Four bytes per pixel: the first holds the ramp position and the last the alpha, so w = 2 and
    // ramp = 10 give 10, 0, 0, 255 twice.
    for (int i = 0; i < w; ++i) px.insert(px.end(), {ramp, 0, 0, 255});
    CImageLayer layer;
    layer.encode(1.0, 0, px.data(), w, 1, 32, 0, 0, 0, 0, 0, 2, true);
    VectorWriter out;
    // A null result means success. EXPECT only records a failure, so whatever bytes were written
    // are still appended.
    EXPECT_EQ(layer.write(out), nullptr);
    b.raw(out.bytes);
}

// One image record for imageSetBody. Tests give records different widths and read them back as
// dataWidth to tell which record was kept.
struct ImageSpec {
    int id;
    int width;
};

// Builds a version 1 body: the range count, each range as name, first and last id, then the image
// count and the images. Nothing is sorted or checked, so duplicate names and ids reach the reader
// exactly as listed.
std::vector<uint8_t> imageSetBody(const std::vector<std::tuple<std::string, int, int>>& ranges,
                                  const std::vector<ImageSpec>& images) {
    Body b;
    b.u32(1).u32(static_cast<uint32_t>(ranges.size()));
    for (const auto& [name, first, last] : ranges) b.str(name).i32(first).i32(last);
    b.u32(static_cast<uint32_t>(images.size()));
    for (const ImageSpec& img : images) {
        // The 1 is the number of layers, matching the single addLayer call that follows.
        b.i32(img.id).u32(1);
        addLayer(b, img.width, 10);
    }
    return b.bytes;
}

TEST(CDataSet, Ids) {
    // The first two ids are pinned as plain numbers, while the last two are compared with what
    // makeId returns.
    EXPECT_EQ(CPalette().getId(), 0x65746C70u);
    EXPECT_EQ(CBrushSet().getId(), 0x68737262u);
    EXPECT_EQ(CImageSet().getId(), CDataSet::makeId("imgs"));
    EXPECT_EQ(CFont().getId(), CDataSet::makeId("font"));
}

TEST(CImageSet, KnobLikeSetIsSparse) {
    std::vector<ImageSpec> images;
    for (int id = 0; id <= 84; ++id) images.push_back({id, 3});
    images.push_back({100, 4});
    const auto body = imageSetBody({{"", 0, 84}, {"LabelBG", 100, 100}}, images);
    CImageSet set;
    ASSERT_EQ(set.loadFromMemory(body.data(), static_cast<int32_t>(body.size())), nullptr);
    // imageCount is the highest id plus one, not the number of records: ids up to 100 give 101.
    EXPECT_EQ(set.imageCount(), 101);
    int present = 0;
    for (int id = 0; id < 101; ++id) present += set.image(id) ? 1 : 0;
    // Ids 0 to 84 make 85 images and id 100 makes 86. Slots 85 to 99 stay null.
    EXPECT_EQ(present, 86);
    // An id in the gap, a negative id and the id one past the end all answer null, so callers must
    // test the pointer.
    EXPECT_EQ(set.image(90), nullptr);
    EXPECT_EQ(set.image(-1), nullptr);
    EXPECT_EQ(set.image(101), nullptr);
    ASSERT_NE(set.findRange(CString("LabelBG")), nullptr);
    EXPECT_EQ(set.findRange(CString("LabelBG"))->first, 100);
    EXPECT_EQ(set.findRange(CString("labelbg")), nullptr);  // case-sensitive
    // An empty string is an ordinary range name and can be looked up like the others.
    EXPECT_EQ(set.findRange(CString(""))->last, 84);

    // Loading again gives exactly the second body, not a merge.
    const auto second = imageSetBody({{"Pushed", 1, 1}}, {{1, 5}});
    ASSERT_EQ(set.loadFromMemory(second.data(), static_cast<int32_t>(second.size())), nullptr);
    // The only image has id 1, so the count is 2 with slot 0 empty. Slots left from the first body
    // would keep it at 101.
    EXPECT_EQ(set.imageCount(), 2);
    EXPECT_EQ(set.ranges.size(), 1u);
    EXPECT_EQ(set.image(1)->layers[0]->dataWidth, 5);
}

TEST(CImageSet, DuplicatesKeepTheLaterRecord) {
    const auto body = imageSetBody({{"A", 1, 2}, {"A", 3, 4}}, {{2, 3}, {2, 6}});
    CImageSet set;
    ASSERT_EQ(set.loadFromMemory(body.data(), static_cast<int32_t>(body.size())), nullptr);
    EXPECT_EQ(set.findRange(CString("A"))->first, 3);
    EXPECT_EQ(set.image(2)->layers[0]->dataWidth, 6);

    // Writing reproduces the order rules: ranges by name, images by id.
    VectorWriter out;
    ASSERT_EQ(set.write(out), nullptr);
    // The first eight bytes are the version and the range count. A count of 1 shows that the
    // second "A" replaced the first instead of being stored beside it.
    EXPECT_EQ(std::vector<uint8_t>(out.bytes.begin(), out.bytes.begin() + 8),
              (Body().u32(1).u32(1).bytes));
}

TEST(CImageSet, VersionsAndDamage) {
    CImageSet set;
    // An unknown version is not an error: the load returns null and the set has no images.
    const auto v2 = Body().u32(2).u32(1).bytes;
    ASSERT_EQ(set.loadFromMemory(v2.data(), static_cast<int32_t>(v2.size())), nullptr);
    EXPECT_EQ(set.imageCount(), 0);

    std::string err = firstEntry(set.loadFromMemory(nullptr, 0));
    EXPECT_NE(err.find("Premature end"), std::string::npos) << err;

    // Version 1, no ranges, one image with id -3 and no layers.
    const auto negative = Body().u32(1).u32(0).u32(1).i32(-3).u32(0).bytes;
    err = firstEntry(set.loadFromMemory(negative.data(), static_cast<int32_t>(negative.size())));
    EXPECT_EQ(err, "Invalid image id -3.");

    // A body cut inside its second image keeps the first.
    auto cut = imageSetBody({}, {{0, 2}, {1, 2}});
    // Images come last in the body, so dropping three bytes damages only the record of id 1.
    cut.resize(cut.size() - 3);
    EXPECT_NE(firstEntry(set.loadFromMemory(cut.data(), static_cast<int32_t>(cut.size()))), "");
    EXPECT_NE(set.image(0), nullptr);
    EXPECT_EQ(set.image(1), nullptr);
}

TEST(CDataSet, FileBodiesAreCopied) {
    const auto body = imageSetBody({}, {{0, 2}});
    const std::string path = ::testing::TempDir() + "imageset_file_test.is";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before loadFromResource opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(body.data()), static_cast<std::streamsize>(body.size()));
    CImageSet set;
    ASSERT_EQ(set.loadFromResource(CString(path.c_str())), nullptr);
    ASSERT_NE(set.image(0), nullptr);
    EXPECT_EQ(set.image(0)->layers[0]->dataWidth, 2);
    EXPECT_NE(set.image(0)->layers[0]->block(), nullptr);
    std::remove(path.c_str());
    EXPECT_NE(firstEntry(set.loadFromResource(CString("/nonexistent/none.is"))), "");
}

TEST(CFont, BodyAndVersion) {
    CFont font;
    font.ascent = 14;
    font.descent = 3;
    font.ascentTrim = 3;
    auto glyph = std::make_unique<CImage>();
    glyph->layers.push_back(std::make_unique<CImageLayer>());
    const uint8_t px[] = {0, 0, 0, 200, 0, 0, 0, 255};
    glyph->layers[0]->encode(1.0, 0, px, 2, 1, 32, -1, -12, 0, 0, 10.0, 1, true);
    // A glyph's number is its index in images, so number 8710 needs 8711 slots. The rest stay
    // null, which is why glyph(8364) is null below.
    font.images.resize(8711);
    font.images[8710] = std::move(glyph);
    VectorWriter out;
    ASSERT_EQ(font.write(out), nullptr);

    CFont read;
    ASSERT_EQ(read.loadFromMemory(out.bytes.data(), static_cast<int32_t>(out.bytes.size())), nullptr);
    EXPECT_EQ(read.imageCount(), 8711);
    EXPECT_EQ(read.ascent, 14);
    EXPECT_EQ(read.ascentTrim, 3);
    ASSERT_NE(read.glyph(8710), nullptr);
    EXPECT_EQ(read.glyph(8710)->advance, 10.0);
    EXPECT_EQ(read.glyph(8710)->offsetY, -12);
    EXPECT_EQ(read.glyph(8364), nullptr);

    // Unlike a palette, which a version 2 body empties, a font keeps its earlier metrics and
    // glyphs.
    const auto v2 = Body().u32(2).bytes;
    ASSERT_EQ(read.loadFromMemory(v2.data(), 4), nullptr);
    EXPECT_EQ(read.ascent, 14);
    EXPECT_NE(read.glyph(8710), nullptr);
}

}  // namespace
}  // namespace cimagesettest
}  // namespace qel::test
