// Storage rules of CString: inline/heap buffers, widths, UTF-8 decoding and ordinal comparison.
#include "Sources/Core/CString.h"

#include <climits>
#include <cstring>

#include "Sources/Core/CPoolAllocator.h"

namespace qel {
namespace {

constexpr int64_t kNarrowSlack = 8;
constexpr int64_t kWideSlack = 16;

// Never destroyed: static destructors anywhere may still hand out the shared empty string.
union SharedEmptyHolder {
    CString value;
    constexpr SharedEmptyHolder() : value() {}
    ~SharedEmptyHolder() {}
};
// Module globals are built in a fixed order (init_priority, see Plugin/Module/ModuleLifetime.h);
// the priority also fixes when the destructor is registered, hence the reverse order at unload.
__attribute__((init_priority(103))) constinit SharedEmptyHolder g_sharedEmpty;

}  // namespace

CString::CString(const char* text) : CString() { assignText(text); }

CString::CString(const CString& source) : CString() {
    if (!source.isOnHeap()) {
        // A text on the inline buffer fits ours: one copy of the fixed-size buffer.
        std::memcpy(m_inline, source.m_inline, kInlineBytes);
        m_length = source.m_length;
        m_wide = source.m_wide;
        return;
    }
    if (source.m_wide) m_wide = 1;  // empty, so only the flag changes
    setLength(source.m_length, false);
    std::memcpy(m_data, source.m_data, static_cast<size_t>(source.m_length) << m_wide);
}

CString::CString(CString&& source) noexcept : CString() {
    if (source.isOnHeap()) {
        m_data = source.m_data;
        m_capacity = source.m_capacity;
        m_length = source.m_length;
        m_wide = source.m_wide;
        source.resetToInline();
    } else {
        std::memcpy(m_inline, source.m_inline, kInlineBytes);
        m_length = source.m_length;
        m_wide = source.m_wide;
    }
}

CString::~CString() {
    if (isOnHeap()) freeBlock(m_data);
}

CString& CString::operator=(CString&& source) noexcept {
    if (this == &source) return *this;
    if (!source.isOnHeap()) return assign(source);
    if (isOnHeap()) freeBlock(m_data);
    m_data = source.m_data;
    m_capacity = source.m_capacity;
    m_length = source.m_length;
    m_wide = source.m_wide;
    source.resetToInline();
    return *this;
}

void CString::resetToInline() {
    m_data = m_inline;
    m_capacity = 0;
    m_length = 0;
    m_wide = 0;
    m_inline[0] = 0;
}

CString& CString::assign(const CString& source) {
    if (this == &source) return *this;
    if (!isOnHeap() && !source.isOnHeap()) {
        // Both texts on their inline buffers: one copy of the fixed-size buffer.
        std::memcpy(m_inline, source.m_inline, kInlineBytes);
        m_length = source.m_length;
        m_wide = source.m_wide;
        return *this;
    }
    if (m_wide != source.m_wide) {
        setLength(0, false);
        if (source.m_wide) {
            widen();
        } else {
            narrow();
        }
    }
    setLength(source.m_length, false);
    std::memcpy(m_data, source.m_data, static_cast<size_t>(source.m_length) << m_wide);
    return *this;
}

CString& CString::assignText(const char* text) {
    if (text == nullptr) text = "";
    // A text inside our own buffer would be released by setLength before it is copied.
    const auto at = reinterpret_cast<uintptr_t>(text);
    const auto begin = reinterpret_cast<uintptr_t>(m_data);
    if (at >= begin && at < begin + static_cast<uintptr_t>(capacity())) {
        CString temp(text);
        return *this = static_cast<CString&&>(temp);
    }
    const auto len = static_cast<int32_t>(std::strlen(text));
    if (m_wide) {
        setLength(0, false);
        narrow();
    }
    setLength(len, false);
    std::memcpy(m_data, text, static_cast<size_t>(len));
    return *this;
}

void CString::destroy(uint32_t flags) {
    this->~CString();
    if (flags & 1u) freeBlock(this);
}

void CString::setLength(int32_t n, bool keep) {
    if (n < 0) n = 0;  // lengths are never negative; guards the terminator write below
    const int64_t need = m_wide ? 2 * int64_t{n} + 2 : int64_t{n} + 1;
    const int64_t slack = m_wide ? kWideSlack : kNarrowSlack;
    if (isOnHeap()) {
        int64_t newSize = 0;
        if (need > m_capacity) {
            newSize = need + slack;
        } else if (m_capacity >= 2 * need) {
            newSize = need;
        }
        if (newSize != 0) {
            if (keep) {
                m_data = reallocBlock(m_data, static_cast<uint64_t>(newSize));
            } else {
                freeBlock(m_data);
                m_data = allocBlock(static_cast<uint64_t>(newSize));
            }
            m_capacity = static_cast<int32_t>(newSize);
        }
    } else if (need > kInlineBytes) {
        const int64_t newSize = need + slack;
        void* block = allocBlock(static_cast<uint64_t>(newSize));
        if (keep) {
            std::memcpy(block, m_inline, static_cast<size_t>(m_length + 1) << m_wide);
        }
        m_data = block;
        m_capacity = static_cast<int32_t>(newSize);
    }
    m_length = n;
    if (m_wide) {
        wideData()[n] = 0;
    } else {
        narrowData()[n] = 0;
    }
}

void CString::widen() {
    const int64_t need = 2 * int64_t{m_length} + 2;
    const auto* src = static_cast<const unsigned char*>(m_data);
    if (isOnHeap()) {
        if (need > m_capacity) {
            m_data = reallocBlock(m_data, static_cast<uint64_t>(need));
            m_capacity = static_cast<int32_t>(need);
            src = static_cast<const unsigned char*>(m_data);
        }
    } else if (need > kInlineBytes) {
        m_data = allocBlock(static_cast<uint64_t>(need));  // src still reads the inline buffer
        m_capacity = static_cast<int32_t>(need);
    }
    // Downwards, terminator first: unit i covers bytes 2i and 2i + 1, never a byte still unread.
    uint16_t* dst = wideData();
    for (int32_t i = m_length; i >= 0; --i) dst[i] = src[i];
    m_wide = 1;
}

void CString::narrow() {
    // Upwards: byte i lies at or below unit i, which has already been read.
    const uint16_t* src = wideData();
    auto* dst = reinterpret_cast<unsigned char*>(m_data);
    for (int32_t i = 0; i <= m_length; ++i) dst[i] = static_cast<unsigned char>(src[i] & 0xFF);
    m_wide = 0;
}

void CString::setUtf8(const char* text) {
    setLength(0, false);
    if (m_wide) narrow();
    if (text == nullptr) return;

    const auto* p = reinterpret_cast<const unsigned char*>(text);
    // Plain ASCII (names, keys, most texts) decodes to itself: sized once and copied.
    size_t ascii = 0;
    while (p[ascii] != 0 && p[ascii] < 0x80) ++ascii;
    if (p[ascii] == 0 && ascii <= static_cast<size_t>(INT32_MAX) - 2) {
        setLength(static_cast<int32_t>(ascii), false);
        std::memcpy(m_data, text, ascii);
        return;
    }
    int32_t out = 0;
    for (;;) {
        const uint32_t lead = *p;
        if (lead == 0) break;
        uint32_t value;
        int extra;
        if (lead < 0x80) {
            value = lead;
            extra = 0;
        } else if ((lead & 0xE0) == 0xC0) {
            value = lead & 0x1F;
            extra = 1;
        } else if ((lead & 0xF0) == 0xE0) {
            value = lead & 0x0F;
            extra = 2;
        } else if ((lead & 0xF8) == 0xF0) {
            value = lead & 0x07;
            extra = 3;
        } else {
            ++p;  // stray continuation byte or invalid lead: skipped
            continue;
        }
        ++p;
        // Continuation bytes are taken by their low six bits unchecked, but never past the
        // terminator: a text that ends inside a sequence ends before that sequence.
        bool cut = false;
        for (int k = 0; k < extra; ++k, ++p) {
            if (*p == 0) {
                cut = true;
                break;
            }
            value = (value << 6) | (*p & 0x3Fu);
        }
        if (cut || value == 0) break;

        if (!m_wide && value > 0xFF) widen();
        if (out == m_length) setLength(m_length + 32, true);
        if (m_wide) {
            wideData()[out] = static_cast<uint16_t>(value & 0xFFFF);
        } else {
            narrowData()[out] = static_cast<char>(value);
        }
        ++out;
    }
    setLength(out, true);
}

int CString::compareRest(const CString& a, const CString& b) {
    if (!a.m_wide && !b.m_wide) {
        // strcmp compares as unsigned char; the first bytes are equal and not 0.
        const int r = std::strcmp(a.narrowData() + 1, b.narrowData() + 1);
        return (r > 0) - (r < 0);
    }
    for (int32_t i = 0;; ++i) {
        const uint16_t x = a.charAt(i);
        const uint16_t y = b.charAt(i);
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
}

bool CString::equalsText(const char* text) const {
    const auto* t = reinterpret_cast<const unsigned char*>(text != nullptr ? text : "");
    if (!m_wide) {
        // The first byte decides most mismatches without a call.
        const auto* s = static_cast<const unsigned char*>(m_data);
        if (s[0] != t[0]) return false;
        return t[0] == 0 || std::strcmp(narrowData() + 1, reinterpret_cast<const char*>(t) + 1) == 0;
    }
    const uint16_t* s = wideData();
    for (int32_t i = 0;; ++i) {
        if (s[i] != t[i]) return false;
        if (t[i] == 0) return true;
    }
}

const CString& CString::sharedEmpty() { return g_sharedEmpty.value; }

void* CString::operator new(std::size_t size) { return allocBlock(size); }

void CString::operator delete(void* block) noexcept { freeBlock(block); }

}  // namespace qel
