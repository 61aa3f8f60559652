// The trailer of the host state chunk: writing it, finding it at the end of a block, reading its records.
#include "Plugin/Wrapper/CHostStateTrailer.h"

#include <zlib.h>

#include <climits>
#include <cstdint>
#include <cmath>
#include <utility>

#include "Sources/Core/CByteBuffer.h"
#include "Sources/Core/CCompressedChunk.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CMemoryReader.h"
#include "Sources/Core/CMemoryWriteBuffer.h"

namespace qel {

namespace {

// Frames a small versioned record list so that it can be recognised from its own bytes, and reads
// it back. Writing gathers version and records in a memory buffer, because the length and the
// check can only be computed once the body is complete, and then appends body and footer. Reading
// runs the other way: read() tries positions until a footer fits, and readRecords() parses the
// body into a temporary object. With a program and an empty value list the body is 4 + 12 + 12 =
// 28 bytes, so the length field sits at offset 28 and the trailer takes 40.
constexpr uint32_t kTrailerTag = chunkId("hsta");
constexpr uint32_t kProgramTag = chunkId("prog");
constexpr uint32_t kHostValuesTag = chunkId("hval");
// Smallest stored entry of "hval": an empty stream string (its count) and a double.
constexpr int32_t kMinHostValueBytes = 4 + 8;

// Assembles the value byte by byte, so p may have any alignment; read() calls it at consecutive
// offsets. The casts come before the shifts because a promoted byte of 0x80 or more shifted by 24
// would run into the sign bit of int.
uint32_t readU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The inner call with Z_NULL returns Adler-32's starting value. Writer and reader both go through
// here, so their checks agree.
uint32_t checkOf(const uint8_t* data, int32_t size) {
    return static_cast<uint32_t>(
        adler32(adler32(0L, Z_NULL, 0), data, static_cast<uInt>(size)));
}

CError* damaged(const char* what) {
    return QEL_ERROR("@qelstr_CHostStateTrailer_find_Damaged Damaged host state trailer (%1).",
                     CString(what));
}

// One record: tag, length, then the bytes `fill` writes.
template <class Fill>
CError* writeRecord(COutputStream& stream, uint32_t tag, Fill fill) {
    // The length precedes the bytes in the stream but is known only after `fill` has run, hence
    // the buffer. A failing `fill` also leaves the stream without a half-written record.
    CMemoryWriteBuffer payload;
    if (CError* err = fill(payload)) return QEL_PASS(err);
    if (CError* err = stream.writeInt32(static_cast<int32_t>(tag))) return QEL_PASS(err);
    if (CError* err = stream.writeInt32(payload.size())) return QEL_PASS(err);
    if (CError* err = payload.writeTo(stream)) return QEL_PASS(err);
    return nullptr;
}

}  // namespace

CError* CHostStateTrailer::write(COutputStream& stream) const {
    CMemoryWriteBuffer body;
    if (CError* err = body.writeInt32(static_cast<int32_t>(kVersion))) return QEL_PASS(err);
    if (hasProgram) {
        CError* err = writeRecord(body, kProgramTag,
                                  [&](COutputStream& out) { return out.writeInt32(program); });
        if (err != nullptr) return QEL_PASS(err);
    }
    // Written even when the list is empty, as a record holding just a count of 0; "prog" is left
    // out when there is no program.
    CError* err = writeRecord(body, kHostValuesTag, [&](COutputStream& out) -> CError* {
        if (CError* e = out.writeInt32(static_cast<int32_t>(hostValues.size()))) return e;
        for (const HostValue& entry : hostValues) {
            if (CError* e = out.writeString(entry.name)) return e;
            if (CError* e = out.writeDouble(entry.value)) return e;
        }
        return nullptr;
    });
    if (err != nullptr) return QEL_PASS(err);
    CByteBuffer bytes;
    body.getData(bytes, true);
    if (CError* e = writeFramed(stream, bytes)) return QEL_PASS(e);
    return nullptr;
}

CError* CHostStateTrailer::writeFramed(COutputStream& stream, const CByteBuffer& body) {
    if (CError* err = stream.write(body.getData(), body.getLength())) return QEL_PASS(err);
    if (CError* err = stream.writeInt32(body.getLength())) return QEL_PASS(err);
    const uint32_t check = checkOf(body.getData(), body.getLength());
    if (CError* err = stream.writeInt32(static_cast<int32_t>(check))) return QEL_PASS(err);
    if (CError* err = stream.writeInt32(static_cast<int32_t>(kTrailerTag))) return QEL_PASS(err);
    return nullptr;
}

CError* CHostStateTrailer::read(const uint8_t* data, int64_t size, bool& found) {
    // Size is tested before the pointer, so a null pointer with no bytes means "no trailer" and
    // not damage.
    found = false;
    if (size <= 0) return nullptr;
    if (data == nullptr) return QEL_PASS(damaged("no bytes"));
    // The frame's length field follows the body: the first position whose field holds the
    // count of bytes before it, followed by the matching check and the tag, ends the body.
    // The body holds at least its version.
    for (int64_t at = 4; at + kFooterSize <= size && at <= INT32_MAX; ++at) {
        const uint8_t* footer = data + at;
        // The cheap comparisons come first: the checksum runs over all bytes before `at`, and
        // doing that at every position would make the search quadratic.
        if (readU32(footer) != static_cast<uint64_t>(at) || readU32(footer + 8) != kTrailerTag) continue;
        const auto bodySize = static_cast<int32_t>(at);
        if (checkOf(data, bodySize) != readU32(footer + 4)) continue;
        // Another layout: skipped whole.
        if (readU32(data) != kVersion) return nullptr;
        // Parsing into a fresh object keeps the fields intact if a record fails. It also resets
        // what the body lacks: without a "prog" record, hasProgram ends up false whatever it was
        // before.
        CHostStateTrailer read;
        if (CError* err = read.readRecords(data + 4, bodySize - 4)) return QEL_PASS(err);
        *this = std::move(read);
        found = true;
        return nullptr;
    }
    // Also the result for 1 to 15 bytes: the smallest frame is 4 + 12 = 16 bytes, so the loop body
    // never runs for them.
    return QEL_PASS(damaged("incomplete"));
}

CError* CHostStateTrailer::readRecords(const uint8_t* data, int32_t size) {
    CMemoryReader reader(data, size);
    // `left` counts the bytes not yet consumed, so size - left is the current offset. For a
    // 24-byte run of "prog" and an empty "hval", the payloads start at 8 (left 16) and at 20 (left
    // 4).
    for (int32_t left = size; left > 0;) {
        int32_t tag = 0;
        int32_t length = 0;
        if (CError* err = reader.readInt32(tag)) return QEL_PASS(err);
        if (CError* err = reader.readInt32(length)) return QEL_PASS(err);
        left -= 8;
        // Must come before the record reader is built, since that reader is given `length` bytes
        // to read from the body.
        if (length < 0 || length > left) return QEL_PASS(damaged("record length"));
        CMemoryReader record(data + (size - left), length);
        if (static_cast<uint32_t>(tag) == kProgramTag) {
            if (length != 4) return QEL_PASS(damaged("program"));
            if (CError* err = record.readInt32(program)) return QEL_PASS(err);
            hasProgram = true;
        } else if (static_cast<uint32_t>(tag) == kHostValuesTag) {
            int32_t count = 0;
            if (CError* err = record.readInt32(count)) return QEL_PASS(err);
            // Every entry takes bytes: a count the record cannot hold is refused before room
            // is made for it.
            if (count < 0 || count > (length - 4) / kMinHostValueBytes) {
                // A record of 28 bytes can hold (28 - 4) / 12 = 2 entries, so a count of 3 ends
                // here.
                return QEL_PASS(damaged("host value count"));
            }
            // A repeated "hval" record replaces the earlier list; the entries are not merged.
            hostValues.clear();
            hostValues.reserve(static_cast<size_t>(count));
            for (int32_t i = 0; i < count; ++i) {
                HostValue entry;
                if (CError* err = record.readString(entry.name)) return QEL_PASS(err);
                if (CError* err = record.readDouble(entry.value)) return QEL_PASS(err);
                // One infinite or NaN value rejects the whole trailer, so no such value reaches
                // the fields.
                if (!std::isfinite(entry.value)) return QEL_PASS(damaged("host value"));
                hostValues.push_back(std::move(entry));
            }
        }
        // Advances by the declared length, not by what was parsed. This is what skips unknown tags
        // and any bytes left over behind the entries of "hval".
        if (CError* err = reader.consume(length)) return QEL_PASS(err);
        left -= length;
    }
    return nullptr;
}

}  // namespace qel
