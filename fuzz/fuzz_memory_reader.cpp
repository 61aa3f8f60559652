// Fuzz target: the memory reader's typed reads, in an order the input chooses.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Sources/Core/CByteBuffer.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CMemoryReader.h"
#include "Sources/Core/CString.h"

using namespace qel;

// First byte: n, the number of operations (up to 31); the next n bytes: the operations; the
// rest: the bytes read.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t n = data[0] & 31u;
    // Keeps the operation bytes inside the input and the length below from wrapping. A first byte
    // of 0x23 gives n = 3, so 4 bytes are the minimum, and exactly 4 leave the reader empty.
    if (size < 1 + n) return 0;
    const uint8_t* ops = data + 1;
    CMemoryReader reader(data + 1 + n, static_cast<int32_t>(size - 1 - n));
    // Must stay larger than the biggest count below, 232.
    std::vector<uint8_t> scratch(256);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t op = ops[i];
        // The low three bits of op choose the call, the upper five the count: 0x2B is case 3 with
        // 5 * 8 - 16 = 24 bytes.
        const int32_t count = static_cast<int32_t>(op >> 3) * 8 - 16;  // -16 .. 232
        CError* err = nullptr;
        int32_t i32 = 0;
        double f64 = 0;
        CString text;
        CByteBuffer chunk;
        uint64_t position = 0;
        switch (op & 7u) {
            case 0: err = reader.readInt32(i32); break;
            case 1: err = reader.readDouble(f64); break;
            case 2: err = reader.readString(text); break;
            case 3: err = reader.read(scratch.data(), count); break;
            case 4: {
                int32_t got = count;
                err = reader.readStreamed(scratch.data(), got);
                break;
            }
            case 5: err = reader.consume(count); break;
            case 6:
                err = reader.getPosition(position);
                // A negative count wraps in the unsigned sum: position 20 with -16 gives 4, but
                // position 0 gives 2^64 - 16.
                if (err == nullptr) err = reader.setPosition(position + static_cast<uint64_t>(count));
                break;
            default: err = reader.readCompressedData(chunk, 0x736e7261u); break;
        }
        // A failed operation doesn't end the loop, so later ones run on the same reader after an
        // error.
        CError::destroy(err);
    }
    return 0;
}
