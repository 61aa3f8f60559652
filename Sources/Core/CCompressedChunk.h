// Compressed chunk: the stored form of presets, banks, stored lists and application data items.
#pragma once

#include <cstdint>

namespace qel {

class CByteBuffer;
class CError;
class CInputStream;
class COutputStream;
class CString;

// Byte layout (all u32 little-endian):
//
//   +0   id       four ASCII letters in reading order ("aprs"); as a number the u32 read
//                 little-endian from them
//   +4   L        payload length in bytes
//   +8   check    Adler-32 (start value 1) of the four bytes at +4
//   +12  payload  one zlib stream (RFC 1950) at the default level, so it begins 78 9C
//
// Nothing follows the zlib stream: a reader takes more bytes from its stream than the chunk
// may hold, so a chunk is the last thing in its stream.
//
// Ids in use: "abnk" preset bank, "aprs" preset, "alst" stored list, "dstr" text item,
// "adat" owner-defined data item.

// The id of four letters, e.g. chunkId("aprs") == 1936879713.
constexpr uint32_t chunkId(const char (&letters)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(letters[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(letters[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(letters[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(letters[3])) << 24;
}

// Largest payload a reader accepts (256 MiB); a longer length field is rejected before any
// memory is sized by it.
constexpr uint32_t kMaxCompressedDataLength = 256u << 20;

// Writes one chunk holding data to stream. A failure leaves a partial chunk in the stream.
CError* writeCompressedData(COutputStream& stream, const CByteBuffer& data, uint32_t id);

// Writes one chunk holding data as the whole file path without ever truncating it: the chunk
// goes to tempPath (a file name in path's folder, so that the rename stays on one file
// system), which is closed and renamed over path. On failure the temporary file is removed
// and whatever was at path stays untouched.
CError* writeCompressedFile(const CString& path, const CString& tempPath, const CByteBuffer& data,
                            uint32_t id);

// Reads one chunk from stream into out. Fails when the id differs from id, when the length
// check fails, when the length is above kMaxCompressedDataLength, or when the zlib stream is
// short or corrupt. Exactly the promised length is read: a stream that holds more is cut there
// (up to maxLength more bytes are inflated and dropped, so that the stream's Adler-32 trailer
// is still checked). A length of 0 reads nothing past the head. Memory grows with the inflated data, not with the declared length. A failure before the
// length is accepted leaves out untouched; a later one leaves out empty. A chunk embedded in
// the module (a stream whose readsModuleData() is true) is its own constant data: its zlib
// stream's Adler-32 is not computed, the rest is checked all the same.
// maxLength lowers the accepted length for readers of small items (never above
// kMaxCompressedDataLength).
CError* readCompressedData(CInputStream& stream, CByteBuffer& out, uint32_t id,
                           uint32_t maxLength = kMaxCompressedDataLength);

// Reads one chunk from the start of the size bytes at data as readCompressedData does, and
// sets chunkSize to the chunk's own length (head and zlib stream, also for a length of 0), so
// that a reader can tell what follows it. chunkSize is 0 on failure.
CError* readCompressedDataAt(const uint8_t* data, int32_t size, CByteBuffer& out, uint32_t id,
                             int32_t& chunkSize);

}  // namespace qel
