// Fuzz target: compressed chunks (with the host's and the application data's length limits) and
// the input zip stream read in pieces.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Sources/Core/CApplicationData.h"
#include "Sources/Core/CByteBuffer.h"
#include "Sources/Core/CCompressedChunk.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CInputZipStream.h"
#include "Sources/Core/CMemoryReader.h"

using namespace qel;

namespace {

void drop(CError* err) { CError::destroy(err); }

}  // namespace

// First byte: the mode; the rest: the stream. A chunk is read with the id it carries, so the
// fuzzer reaches the length and the zlib stream.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    const uint8_t* rest = data + 1;
    const auto length = static_cast<int32_t>(size - 1);
    CMemoryReader reader(rest, length);
    if (mode % 3 != 2) {
        uint32_t id = 0;
        for (int k = 0; k < 4 && k < length; ++k) id |= static_cast<uint32_t>(rest[k]) << (8 * k);
        CByteBuffer out;
        drop(readCompressedData(reader, out, id,
                                mode % 3 == 0 ? kMaxCompressedDataLength : kMaxAppDataLength));
        return 0;
    }
    // The zip stream alone, read in pieces whose sizes follow the mode byte, up to 1 MiB.
    CInputZipStream zip;
    if (CError* err = zip.open(&reader)) {
        drop(err);
        return 0;
    }
    std::vector<uint8_t> piece(static_cast<size_t>(1 + (mode >> 2) * 257));
    for (int32_t total = 0; total < (1 << 20); total += static_cast<int32_t>(piece.size())) {
        if (CError* err = zip.read(piece.data(), static_cast<int32_t>(piece.size()))) {
            drop(err);
            break;
        }
    }
    drop(zip.readEnd(1 << 20));
    drop(zip.close());
    return 0;
}
