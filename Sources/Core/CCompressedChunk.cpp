// Compressed chunk: the stored form of presets, banks, stored lists and application data items.
#include "Sources/Core/CCompressedChunk.h"

#include <zlib.h>

#include <algorithm>

#include "Platform/Platform.h"
#include "Sources/Core/CByteBuffer.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CFileReader.h"
#include "Sources/Core/CFileWriter.h"
#include "Sources/Core/CInputStream.h"
#include "Sources/Core/CInputZipStream.h"
#include "Sources/Core/CMemoryReader.h"
#include "Sources/Core/COutputStream.h"
#include "Sources/Core/COutputZipStream.h"
#include "Sources/Core/CPoolAllocator.h"

namespace qel {

namespace {

constexpr int32_t kZipBufferSize = 32768;

uint32_t lengthCheck(const uint8_t (&field)[4]) {
    return static_cast<uint32_t>(adler32(1, field, sizeof field));
}

// First room given to a payload; it doubles as inflated data arrive, up to the declared length.
constexpr int32_t kFirstPayloadRoom = 65536;

// Inflates exactly length bytes from zip into out. The length is outside data, so memory
// follows the data that arrive instead of the length: a short stream under a large length
// costs no more than what it inflates to (at most twice that). On failure out is empty.
CError* inflateInto(CInputZipStream& zip, CByteBuffer& out, int32_t length) {
    if (length <= CByteBuffer::kInlineBytes) {
        out.allocate(length);
        return zip.read(out.getData(), length);
    }
    out.clear();
    uint8_t* block = nullptr;
    int32_t room = 0;
    while (room < length) {
        const int32_t filled = room;
        room = static_cast<int32_t>(
            std::min<int64_t>(length, std::max<int64_t>(kFirstPayloadRoom, int64_t{room} * 2)));
        auto* grown = static_cast<uint8_t*>(reallocBlock(block, static_cast<uint64_t>(room)));
        if (grown == nullptr) {
            freeBlock(block);
            return QEL_ERROR("@qelstr_CInputStream_readCompressedData_Alloc Out of memory when "
                             "reading compressed data (%1 bytes).",
                             room);
        }
        block = grown;
        if (CError* e = zip.read(block + filled, room - filled)) {
            freeBlock(block);
            return e;
        }
    }
    out.adopt(block, length);
    return nullptr;
}

}  // namespace

CError* writeCompressedData(COutputStream& stream, const CByteBuffer& data, uint32_t id) {
    if (CError* e = stream.writeInt32(static_cast<int32_t>(id))) {
        return QEL_PASS(e);
    }
    const auto length = static_cast<uint32_t>(data.getLength());
    const uint8_t field[4] = {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                              static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 24)};
    if (CError* e = stream.write(field, sizeof field)) {
        return QEL_PASS(e);
    }
    if (CError* e = stream.writeInt32(static_cast<int32_t>(lengthCheck(field)))) {
        return QEL_PASS(e);
    }
    // On a failure below, the zip stream's destructor closes it and logs a second error.
    COutputZipStream zip(kZipBufferSize);
    if (CError* e = zip.open(&stream, Z_DEFAULT_COMPRESSION)) {
        return QEL_PASS(e);
    }
    if (CError* e = zip.write(data.getData(), data.getLength())) {
        return QEL_PASS(e);
    }
    if (CError* e = zip.close()) {
        return QEL_PASS(e);
    }
    return nullptr;
}

CError* writeCompressedFile(const CString& path, const CString& tempPath, const CByteBuffer& data,
                            uint32_t id) {
    CFileWriter writer;
    CError* err = writer.open(tempPath, 0, false);
    const bool created = err == nullptr;
    if (err == nullptr) err = writeCompressedData(writer, data, id);
    if (created) {
        // A write failure the system reports only at close counts: the temporary file would be
        // incomplete.
        CError* closeErr = writer.close();
        if (err == nullptr) {
            err = closeErr;
        } else {
            CError::destroy(closeErr);
        }
    }
    if (err == nullptr) {
        const int rc = platform::renameOver(fileSystemPath(tempPath), fileSystemPath(path));
        if (rc != 0) {
            err = withSystemError(
                QEL_ERROR("@qelstr_CCompressedChunk_writeCompressedFile_Rename Cannot replace '%1' (error %2).",
                          path, rc),
                rc);
        }
    }
    if (err == nullptr) return nullptr;
    // Only our own temporary file is removed.
    if (created) platform::removeFile(fileSystemPath(tempPath));
    return err;
}

namespace {

// readCompressedData; with unused, the zlib stream is read to its end also for a length of 0,
// and unused receives the count of bytes taken from stream beyond that end.
CError* readChunk(CInputStream& stream, CByteBuffer& out, uint32_t id, uint32_t maxLength,
                  int32_t* unused) {
    maxLength = std::min(maxLength, kMaxCompressedDataLength);
    int32_t found = 0;
    if (CError* e = stream.readInt32(found)) {
        return QEL_PASS(e);
    }
    if (static_cast<uint32_t>(found) != id) {
        return QEL_ERROR("@qelstr_CInputStream_readCompressedData_InvalidData Invalid ID encountered "
                         "when reading compressed data (expected %1, read %2).",
                         id, static_cast<uint32_t>(found));
    }
    uint8_t field[4] = {};
    if (CError* e = stream.read(field, sizeof field)) {
        return QEL_PASS(e);
    }
    int32_t stored = 0;
    if (CError* e = stream.readInt32(stored)) {
        return QEL_PASS(e);
    }
    const uint32_t computed = lengthCheck(field);
    if (static_cast<uint32_t>(stored) != computed) {
        return QEL_ERROR("@qelstr_CInputStream_readCompressedData_HeadCRC Invalid CRC encountered "
                         "when reading compressed data (expected %1, read %2).",
                         static_cast<uint32_t>(stored), computed);
    }
    const uint32_t length = static_cast<uint32_t>(field[0]) | static_cast<uint32_t>(field[1]) << 8 |
                            static_cast<uint32_t>(field[2]) << 16 |
                            static_cast<uint32_t>(field[3]) << 24;
    // The length is outside data: it must not size a buffer before it is found sane. This
    // also rejects every length with the top bit set.
    if (length > maxLength) {
        return QEL_ERROR("@qelstr_CInputStream_readCompressedData_Length Invalid length encountered "
                         "when reading compressed data (%1, limit %2).",
                         length, maxLength);
    }
    // A payload of length 0 holds nothing to inflate; whatever follows the head is not read
    // unless the chunk's end is asked for.
    if (length == 0) {
        out.clear();
        if (unused == nullptr) return nullptr;
    }

    CInputZipStream zip(kZipBufferSize);
    // The module's own embedded chunks skip the stream's Adler-32: some hundred kilobytes of
    // preset data inflated at each instance's creation, which no one outside the module wrote.
    CError* err = zip.open(&stream, !stream.readsModuleData());
    if (err != nullptr) {
        return QEL_PASS(err);
    }
    if ((err = inflateInto(zip, out, static_cast<int32_t>(length))) != nullptr ||
        (err = zip.readEnd(maxLength)) != nullptr) {
        err = QEL_PASS(err);
        if (CError* second = zip.close()) {
            reportError(second);
            CError::destroy(second);
        }
        return err;
    }
    if (unused != nullptr) *unused = zip.unusedInput();
    if ((err = zip.close()) != nullptr) {
        return QEL_PASS(err);
    }
    return nullptr;
}

}  // namespace

CError* readCompressedData(CInputStream& stream, CByteBuffer& out, uint32_t id,
                           uint32_t maxLength) {
    return readChunk(stream, out, id, maxLength, nullptr);
}

CError* readCompressedDataAt(const uint8_t* data, int32_t size, CByteBuffer& out, uint32_t id,
                             int32_t& chunkSize) {
    chunkSize = 0;
    CMemoryReader reader(data, size);
    int32_t unused = 0;
    if (CError* err = readChunk(reader, out, id, kMaxCompressedDataLength, &unused)) {
        return QEL_PASS(err);
    }
    uint64_t position = 0;
    if (CError* err = reader.getPosition(position)) return QEL_PASS(err);
    chunkSize = static_cast<int32_t>(position) - unused;
    return nullptr;
}

}  // namespace qel

namespace qel {

CError* COutputStream::writeCompressedData(const CByteBuffer& data, uint32_t id) {
    return qel::writeCompressedData(*this, data, id);
}

CError* CInputStream::readCompressedData(CByteBuffer& out, uint32_t id) {
    return qel::readCompressedData(*this, out, id);
}

}  // namespace qel
