// Abstract input streams: the base operations and the typed readers.
#include "Sources/Core/CInputStream.h"

#include <bit>
#include <cstring>

#include "Sources/Core/CError.h"
#include "Sources/Core/CPoolAllocator.h"
#include "Sources/Core/CString.h"

namespace qel {

namespace {

// Texts up to this many bytes are read straight into the string (and decoded through a stack
// copy when they are not plain ASCII); longer ones pass through one pooled block.
constexpr int32_t kDirectStringBytes = 256;

uint32_t loadLe32(const uint8_t* b) {
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
           static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}

// The length of the leading run of bytes 1..0x7F (ASCII without a character 0), eight bytes
// at a time where they all belong to it.
int32_t asciiPrefix(const uint8_t* bytes, int32_t count) {
    constexpr uint64_t kOnes = 0x0101010101010101u;
    constexpr uint64_t kHighs = 0x8080808080808080u;
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t w;
        std::memcpy(&w, bytes + i, sizeof w);
        // A set top bit, or a 0 byte (whose borrow sets the top bit of (w - ones) & ~w).
        if (((w | ((w - kOnes) & ~w)) & kHighs) != 0) break;
    }
    while (i < count && bytes[i] != 0 && bytes[i] <= 0x7F) ++i;
    return i;
}

// Decodes UTF-8 bytes into out (emptied, narrow, with room for count characters), which turns
// wide at the first character above 255. Lead bytes that cannot start a sequence are skipped,
// continuation bytes are taken by their low six bits unchecked, a sequence cut short by the
// end of the data ends the text, and so does a character 0.
void decodeUtf8(const uint8_t* bytes, int32_t count, CString& out) {
    // Plain ASCII up to the end or to a character 0 (names, keys, most texts) decodes to itself.
    const int32_t ascii = asciiPrefix(bytes, count);
    if (ascii == count || bytes[ascii] == 0) {
        out.setLength(ascii, false);
        std::memcpy(out.narrowData(), bytes, static_cast<size_t>(ascii));
        return;
    }
    out.setLength(count, false);
    int32_t written = 0;
    int32_t i = 0;
    while (i < count) {
        const uint32_t lead = bytes[i];
        int32_t more;
        uint32_t c;
        if (lead <= 0x7F) {
            more = 0;
            c = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            more = 1;
            c = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            more = 2;
            c = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            more = 3;
            c = lead & 0x07;
        } else {
            ++i;
            continue;
        }
        if (more > count - i - 1) {
            break;
        }
        for (int32_t k = 1; k <= more; ++k) {
            c = c << 6 | (bytes[i + k] & 0x3Fu);
        }
        i += more + 1;
        if (c == 0) {
            break;
        }
        if (c > 0xFF && !out.isWide()) {
            out.setLength(written, true);
            out.widen();
            out.setLength(count, true);
        }
        if (out.isWide()) {
            out.wideData()[written++] = static_cast<uint16_t>(c);
        } else {
            out.narrowData()[written++] = static_cast<char>(c);
        }
    }
    out.setLength(written, true);
}

}  // namespace

const uint8_t* CInputStream::getData() {
    return nullptr;
}

CError* CInputStream::readStreamed(void* destination, int32_t& count) {
    if (CError* e = read(destination, count)) {
        return QEL_PASS(e);
    }
    return nullptr;
}

CError* CInputStream::readInt32(int32_t& value) {
    uint8_t b[4];
    if (CError* e = read(b, 4)) {
        return QEL_PASS(e);
    }
    value = static_cast<int32_t>(loadLe32(b));
    return nullptr;
}

CError* CInputStream::readDouble(double& value) {
    uint8_t b[8];
    if (CError* e = read(b, 8)) {
        return QEL_PASS(e);
    }
    const uint64_t bits = static_cast<uint64_t>(loadLe32(b)) | static_cast<uint64_t>(loadLe32(b + 4)) << 32;
    value = std::bit_cast<double>(bits);
    return nullptr;
}

CError* CInputStream::readString(CString& out) {
    if (out.isWide()) {
        out.setLength(0, false);
        out.narrow();
    }
    int32_t rawCount = 0;
    if (CError* e = readInt32(rawCount)) {
        out.setLength(0, false);
        return QEL_PASS(e);
    }
    // The count is unsigned on the wire: a set top bit is a huge count, not an empty text.
    const uint32_t count = static_cast<uint32_t>(rawCount);
    if (count > kMaxStringBytes) {
        out.setLength(0, false);
        return QEL_ERROR("@qelstr_CInputStream_readString_StringDataTooLong String length %1 too "
                         "long in readString().",
                         count);
    }
    if (count == 0) {
        out.setLength(0, false);
        return nullptr;
    }
    const int32_t n = static_cast<int32_t>(count);
    if (n <= kDirectStringBytes) {
        // Read straight into out; a text that is plain ASCII up to its end or to a character 0
        // (names, keys, most texts) is then complete. Others are decoded from a copy.
        out.setLength(n, false);
        auto* bytes = reinterpret_cast<uint8_t*>(out.narrowData());
        if (CError* e = read(bytes, n)) {
            out.setLength(0, false);
            return QEL_PASS(e);
        }
        const int32_t ascii = asciiPrefix(bytes, n);
        if (ascii == n || bytes[ascii] == 0) {
            out.setLength(ascii, true);
            return nullptr;
        }
        uint8_t copy[kDirectStringBytes];
        std::memcpy(copy, bytes, static_cast<size_t>(n));
        out.setLength(0, false);
        decodeUtf8(copy, n, out);
        return nullptr;
    }
    out.setLength(0, false);
    uint8_t* bytes = static_cast<uint8_t*>(allocBlock(count));
    if (bytes == nullptr) {
        return QEL_ERROR("@qelstr_CInputStream_readString_Alloc Out of memory for a string of %1 "
                         "bytes in readString().",
                         count);
    }
    CError* e = read(bytes, n);
    if (e == nullptr) {
        decodeUtf8(bytes, n, out);
    }
    freeBlock(bytes);
    return e != nullptr ? QEL_PASS(e) : nullptr;
}

}  // namespace qel
