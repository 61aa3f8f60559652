// The trailer of the host state chunk: what a host's saved state holds beyond the preset or bank body.
#pragma once

#include <cstdint>
#include <vector>

#include "Sources/Core/CString.h"

namespace qel {

class CByteBuffer;
class CError;
class COutputStream;

// Host state chunk with its trailer (integers little-endian):
//
//   [16 zero bytes] [compressed chunk "aprs" or "abnk"]
//   [body: N bytes] [u32 N] [u32 check] ["hsta"]      <- the trailer, the block's last bytes
//
// The trailer closes the block and is found from its end: the last four bytes are the tag
// "hsta", before them the body's length N and the Adler-32 of the body. A block whose end
// does not show the tag, a length that fits and the matching check has no trailer (blocks
// written before there was one). The compressed chunk's reader stops at the end of its zlib
// stream, so a reader that knows nothing of the trailer never looks at it.
//
// Body: u32 version (1), then records up to the end of the body, each
//
//   u32 tag, u32 length L, L bytes
//     "prog"  int32: the current program (bank blocks only)
//     "hval"  int32 count, then per entry: stream string (the host parameter's "ext-name")
//             and double (its normalised host value)
//
// A reader skips records of tags it does not know, so later writers may add records; a body
// of another version is ignored whole. A body that checks out but does not read is damage.
class CHostStateTrailer {
public:
    static constexpr uint32_t kVersion = 1;
    // Length, check and tag after the body.
    static constexpr int32_t kFooterSize = 12;

    struct HostValue {
        CString name;
        double value = 0.0;
    };

    // Appends the trailer (body and footer) to stream.
    CError* write(COutputStream& stream) const;
    // Looks for a trailer at the end of the `size` bytes at data. When one checks out, size
    // becomes the count of bytes before it; when its body is of this version, its records
    // replace the fields and `found` is set. A trailer that checks out but whose body does not
    // read fails, and then nothing is changed.
    CError* find(const uint8_t* data, int64_t& size, bool& found);
    // Appends body as a trailer: body, its length, its check, the tag.
    static CError* writeFramed(COutputStream& stream, const CByteBuffer& body);

    bool hasProgram = false;
    int32_t program = 0;
    std::vector<HostValue> hostValues;

private:
    // Reads the records of a body (version already checked) into the fields.
    CError* readRecords(const uint8_t* data, int32_t size);
};

}  // namespace qel
