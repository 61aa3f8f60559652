// Visualisation items and packets: exact body sizes, the record reader and its bounds, copies.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Sources/Audio/Interface/CAudioVizCollector.h"
#include "Sources/Audio/Interface/CAudioVizData.h"
#include "Sources/Core/CByteBuffer.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CMemoryReader.h"
#include "Sources/Core/CMemoryWriteBuffer.h"
#include "tests/Core/ObjectTestUtil.h"

namespace qel {
namespace vizdatatest {
namespace {

using Bytes = std::vector<uint8_t>;

// Serialises the item's body alone, without the kind and length that recordOf puts in front.
// EXPECT is used because gtest's ASSERT macros only compile in functions returning void, so a
// failed write is reported and the helper still returns its bytes.
Bytes bodyOf(const CAudioVizData& item) {
    CMemoryWriteBuffer out;
    EXPECT_EQ(item.write(out), nullptr);
    CByteBuffer bytes;
    out.getData(bytes, true);
    return Bytes(bytes.getData(), bytes.getData() + bytes.getLength());
}

Bytes recordOf(const CAudioVizData& item) {
    CMemoryWriteBuffer out;
    EXPECT_EQ(writeVizItemRecord(out, item), nullptr);
    CByteBuffer bytes;
    out.getData(bytes, true);
    return Bytes(bytes.getData(), bytes.getData() + bytes.getLength());
}

// Appends v lowest byte first, whatever the host's byte order: 0x08000000 becomes 00 00 00 08.
// Hand-built records use it for their kind, length and count words.
void put(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

TEST(VizDataTest, BodySizesPerKind) {
    CAudioVizDataMeter meter;
    CAudioVizDataRGB rgb;
    CAudioVizData header;
    CAudioVizDataInfo info;
    CAudioVizDataSpectrum empty;
    CAudioVizDataSpectrum spectrum;
    // Must succeed before the loop below, which writes 1025 values through values().
    ASSERT_TRUE(spectrum.setCount(1025));
    for (int32_t i = 0; i < 1025; ++i) spectrum.values()[i] = i;
    EXPECT_EQ(bodyOf(meter).size(), 40u);
    EXPECT_EQ(bodyOf(rgb).size(), 48u);
    EXPECT_EQ(bodyOf(header).size(), 24u);
    EXPECT_EQ(bodyOf(info).size(), 32u);
    // The fixed part of a spectrum is 52 bytes. Each value adds a double, so 1025 values give 52 +
    // 8 * 1025 = 8252.
    EXPECT_EQ(bodyOf(empty).size(), 52u);
    EXPECT_EQ(bodyOf(spectrum).size(), 8252u);

    // Header layout: channel, group, element, time, export slot.
    meter.channel = 3;
    meter.group = 1;
    meter.element = 2;
    meter.time = 0.5;
    meter.exportSlot = -1;
    meter.value1 = 0.25;
    const Bytes body = bodyOf(meter);
    EXPECT_EQ(body[0], 3);
    EXPECT_EQ(body[4], 1);
    EXPECT_EQ(body[8], 2);
    double time = 0;
    // The time starts at offset 12, after three 4-byte integers, which is not a multiple of 8.
    // Copying the bytes avoids a misaligned double read.
    std::memcpy(&time, body.data() + 12, 8);
    EXPECT_EQ(time, 0.5);
    EXPECT_EQ(Bytes(body.begin() + 20, body.begin() + 24), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
    double first = 0;
    std::memcpy(&first, body.data() + 24, 8);
    EXPECT_EQ(first, 0.25);
}

TEST(VizDataTest, RecordsRoundTripAndUnknownKindsAreSkipped) {
    CAudioVizDataInfo info;
    // The literal is split because a hex escape takes every hex digit that follows, so an "e"
    // directly after \x9F would become part of the escape.
    info.text.setUtf8("Gr\xC3\xBC\xC3\x9F" "e");
    info.value = 77;
    Bytes stream = recordOf(info);
    put(stream, 2);  // header-only kind: skipped by its length
    put(stream, 24);
    stream.insert(stream.end(), 24, 0);
    put(stream, 9);  // unknown kind, empty body
    put(stream, 0);
    // Built once the stream is complete: the length is fixed here, and a later append could move
    // the vector's storage.
    CMemoryReader reader(stream.data(), static_cast<int32_t>(stream.size()));

    CAudioVizData* item = nullptr;
    ASSERT_EQ(CAudioVizData::readFromStream(reader, item), nullptr);
    auto* back = dynamic_cast<CAudioVizDataInfo*>(item);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->text, info.text);
    EXPECT_EQ(back->value, 77u);
    ASSERT_EQ(CAudioVizData::readFromStream(reader, item), nullptr);
    // A null error with a null item means the record was skipped. The item from the first read was
    // passed in, so the null also shows that the call cleared it.
    EXPECT_EQ(item, nullptr);
    ASSERT_EQ(CAudioVizData::readFromStream(reader, item), nullptr);
    EXPECT_EQ(item, nullptr);
    uint64_t position = 0;
    ASSERT_EQ(reader.getPosition(position), nullptr);
    // Ending exactly at the end proves that both skips consumed their whole records: 8 + 24 bytes,
    // then 8 + 0.
    EXPECT_EQ(position, stream.size());
}

TEST(VizDataTest, ReaderRefusesCountsBeyondTheBytesLeft) {
    CAudioVizDataMeter previous;
    // The clone is owned by this test. It is passed to three failing reads, must survive each one,
    // and is deleted at the end.
    CAudioVizData* item = previous.clone();

    // A spectrum whose stream ends inside its values: the caller keeps its item.
    CAudioVizDataSpectrum spectrum;
    ASSERT_TRUE(spectrum.setCount(8));
    Bytes cut = recordOf(spectrum);
    // Keeps the 8-byte record prefix, the 24-byte header, the 4-byte count and 20 bytes of values,
    // so the data stops halfway through the third of eight doubles.
    cut.resize(8 + 24 + 4 + 20);
    CMemoryReader cutReader(cut.data(), static_cast<int32_t>(cut.size()));
    CError* err = CAudioVizData::readFromStream(cutReader, item);
    EXPECT_NE(err, nullptr);
    CError::destroy(err);
    EXPECT_NE(dynamic_cast<CAudioVizDataMeter*>(item), nullptr);

    // A count that lies (2^27 values in a short record) fails before any allocation.
    Bytes lying;
    put(lying, 3);
    put(lying, 60);
    lying.insert(lying.end(), 24, 0);
    put(lying, 0x08000000u);
    lying.insert(lying.end(), 24, 0);
    CMemoryReader lyingReader(lying.data(), static_cast<int32_t>(lying.size()));
    err = CAudioVizData::readFromStream(lyingReader, item);
    // rfind with position 0 can only match at the start, so this is a prefix test that leaves the
    // rest of the message free to change.
    EXPECT_EQ(objtest::takeMessage(err).rfind("Spectrum value count 134217728 exceeds", 0), 0u);

    // A skip length past the end of the stream is refused, not read past.
    Bytes skip;
    put(skip, 7);
    put(skip, 1000);
    skip.insert(skip.end(), 10, 0);
    CMemoryReader skipReader(skip.data(), static_cast<int32_t>(skip.size()));
    err = CAudioVizData::readFromStream(skipReader, item);
    EXPECT_NE(err, nullptr);
    CError::destroy(err);
    EXPECT_NE(item, nullptr);
    delete item;
}

TEST(VizDataTest, SpectrumStorageAndCopies) {
    CAudioVizDataSpectrum spectrum;
    ASSERT_TRUE(spectrum.setCount(4));
    // Four values still fit in the item itself; the fifth forces a separate block.
    EXPECT_TRUE(spectrum.isInline());
    ASSERT_TRUE(spectrum.setCount(5));
    EXPECT_FALSE(spectrum.isInline());
    for (int32_t i = 0; i < 5; ++i) spectrum.values()[i] = 10.0 + i;
    spectrum.channel = 1;
    spectrum.group = 2;
    spectrum.element = 3;
    spectrum.sampleRate = 44100.0;
    spectrum.fftSize = 2048;

    auto* copy = static_cast<CAudioVizDataSpectrum*>(spectrum.clone());
    EXPECT_NE(copy->values(), spectrum.values());
    // Emptying the source before checking the copy shows that the copy has its own values, not a
    // view of the source's block.
    ASSERT_TRUE(spectrum.setCount(0));
    EXPECT_EQ(copy->count(), 5);
    EXPECT_EQ(copy->values()[4], 14.0);
    EXPECT_EQ(copy->channel, 1);
    EXPECT_EQ(copy->group, 2);
    EXPECT_EQ(copy->element, 3);
    EXPECT_EQ(copy->fftSize, 2048u);

    // Reading a 3-value spectrum into an item that held 5 keeps the block for later items (a
    // recycled item allocates nothing for the same or a smaller count); a larger count replaces
    // it, and a count of 0 frees it.
    CAudioVizDataSpectrum three;
    ASSERT_TRUE(three.setCount(3));
    // read() takes a bare body, so the bytes come from bodyOf, not recordOf.
    const Bytes body = bodyOf(three);
    CMemoryReader reader(body.data(), static_cast<int32_t>(body.size()));
    const double* block = copy->values();
    ASSERT_EQ(copy->read(reader), nullptr);
    EXPECT_EQ(copy->count(), 3);
    EXPECT_EQ(copy->values(), block);
    EXPECT_EQ(copy->capacity(), 5);
    ASSERT_TRUE(copy->setCount(9));
    EXPECT_EQ(copy->capacity(), 9);
    // reserve() resets the count but never shrinks here: four values would fit inline, yet the
    // block of nine stays. Going back to inline storage takes setCount(0).
    ASSERT_TRUE(copy->reserve(4));
    EXPECT_EQ(copy->count(), 0);
    EXPECT_EQ(copy->capacity(), 9);
    ASSERT_TRUE(copy->setCount(0));
    EXPECT_TRUE(copy->isInline());
    EXPECT_EQ(copy->capacity(), CAudioVizDataSpectrum::kInlineValues);
    delete copy;
}

}  // namespace
}  // namespace vizdatatest
}  // namespace qel
