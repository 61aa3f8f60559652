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
//   [body: N bytes] [u32 N] [u32 check] ["hsta"]      <- the trailer
//   [anything a host pads after the state: not read]
//
// The trailer starts where the compressed chunk's zlib stream ends and is recognised by its
// own frame: the body's length N, the Adler-32 of the body and the tag "hsta" right after the
// body. A block that ends with its compressed chunk has no trailer (blocks written before
// there was one); bytes after the chunk that hold no whole trailer are a block cut short or
// damaged. A reader that knows nothing of the trailer stops at the end of the zlib stream and
// never looks at it.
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
    // Reads the trailer that the size bytes at data (those after the compressed chunk) begin
    // with. No bytes: no trailer, found stays false. Otherwise the bytes must begin with a
    // whole trailer frame, or the call fails; what follows the frame is not read. When the
    // body is of this version its records replace the fields and found is set; a body of
    // another version is skipped. A frame whose body does not read fails. Nothing is changed
    // on failure.
    CError* read(const uint8_t* data, int64_t size, bool& found);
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
