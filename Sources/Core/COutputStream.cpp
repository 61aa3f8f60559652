// Abstract output streams: the typed writers.
#include "Sources/Core/COutputStream.h"

#include <bit>

#include "Sources/Core/CError.h"
#include "Sources/Core/CString.h"

namespace qel {

namespace {

void storeLe32(uint8_t* b, uint32_t v) {
    b[0] = static_cast<uint8_t>(v);
    b[1] = static_cast<uint8_t>(v >> 8);
    b[2] = static_cast<uint8_t>(v >> 16);
    b[3] = static_cast<uint8_t>(v >> 24);
}

bool isSurrogateHalf(uint32_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

// Bytes of UTF-8 for one code unit (0 for a surrogate half).
int32_t utf8Length(uint32_t c) {
    if (c < 0x80) {
        return 1;
    }
    if (c < 0x800) {
        return 2;
    }
    return isSurrogateHalf(c) ? 0 : 3;
}

// Number of characters taken from text: up to the first 0, or its length.
int32_t usedLength(const CString& text) {
    const int32_t length = text.length();
    for (int32_t i = 0; i < length; ++i) {
        if (text.charAt(i) == 0) {
            return i;
        }
    }
    return length;
}

}  // namespace

CError* COutputStream::writeInt32(int32_t value) {
    uint8_t b[4];
    storeLe32(b, static_cast<uint32_t>(value));
    if (CError* e = write(b, 4)) {
        return QEL_PASS(e);
    }
    return nullptr;
}

CError* COutputStream::writeDouble(double value) {
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    uint8_t b[8];
    storeLe32(b, static_cast<uint32_t>(bits));
    storeLe32(b + 4, static_cast<uint32_t>(bits >> 32));
    if (CError* e = write(b, 8)) {
        return QEL_PASS(e);
    }
    return nullptr;
}

// Two passes over the text: the first sizes the UTF-8 form for the count, the second encodes
// through a 128-byte staging buffer straight into this stream, so nothing is allocated.
CError* COutputStream::writeString(const CString& text) {
    const int32_t length = usedLength(text);
    int64_t total = 0;
    for (int32_t i = 0; i < length; ++i) {
        total += utf8Length(text.charAt(i));
    }
    // A text is at most 2^31 - 1 units of at most 3 bytes; the wire count is 32 bits, so a
    // form longer than that could not be written faithfully (readers stop at 61440 anyway).
    if (total > INT32_MAX) {
        return QEL_ERROR("@qelstr_COutputStream_writeString_TooLong String length %1 too long in "
                         "writeString().",
                         total);
    }
    if (CError* e = writeInt32(static_cast<int32_t>(total))) {
        return QEL_PASS(e);
    }
    uint8_t staging[128];
    int32_t used = 0;
    for (int32_t i = 0; i < length; ++i) {
        if (used > static_cast<int32_t>(sizeof(staging)) - 3) {
            if (CError* e = write(staging, used)) {
                return QEL_PASS(e);
            }
            used = 0;
        }
        const uint32_t c = text.charAt(i);
        if (c < 0x80) {
            staging[used++] = static_cast<uint8_t>(c);
        } else if (c < 0x800) {
            staging[used++] = static_cast<uint8_t>(0xC0 | c >> 6);
            staging[used++] = static_cast<uint8_t>(0x80 | (c & 0x3F));
        } else if (!isSurrogateHalf(c)) {
            staging[used++] = static_cast<uint8_t>(0xE0 | c >> 12);
            staging[used++] = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
            staging[used++] = static_cast<uint8_t>(0x80 | (c & 0x3F));
        }
    }
    if (used > 0) {
        if (CError* e = write(staging, used)) {
            return QEL_PASS(e);
        }
    }
    return nullptr;
}

}  // namespace qel
