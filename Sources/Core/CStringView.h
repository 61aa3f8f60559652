// CStringView: a borrowed run of characters of a CString (either width), read in place.
#pragma once

#include <cstdint>

#include "Sources/Core/CString.h"

namespace qel {

// A pointer, a length and a width over characters that some CString holds; nothing is copied
// and nothing is allocated. The view is valid only while that string lives and keeps its
// storage (no setLength, widen or assignment in between). The characters are not terminated:
// a view may end in the middle of its string. Characters are read unsigned, as CString does.
// Any thread, on text that thread owns.
class CStringView {
public:
    constexpr CStringView() = default;
    // The whole text.
    explicit CStringView(const CString& text)
        : m_data(text.isWide() ? static_cast<const void*>(text.wideData()) : text.narrowData()),
          m_length(text.length()),
          m_wide(text.isWide()) {}
    // count characters of text from start, clamped as mid() clamps: start to 0 .. length,
    // count -1 or past the end runs to the end, count <= 0 is empty.
    CStringView(const CString& text, int32_t start, int32_t count) : CStringView(text) {
        *this = sub(start, count);
    }

    int32_t length() const { return m_length; }
    bool isEmpty() const { return m_length == 0; }
    bool isWide() const { return m_wide; }
    // Character i (0 <= i < length()) as an unsigned code unit.
    uint16_t charAt(int32_t i) const {
        return m_wide ? static_cast<const uint16_t*>(m_data)[i]
                      : static_cast<const unsigned char*>(m_data)[i];
    }

    // The part of this view from start, clamped like the constructor above.
    CStringView sub(int32_t start, int32_t count = -1) const;
    // Index of the first character at or after start whose code equals c, or -1 (as findChar;
    // a negative start counts from 0).
    int32_t find(uint16_t c, int32_t start = 0) const;

    // CString::compare(a, the string this view would copy into), without the copy: ordinal
    // three-way result (-1, 0, 1) by code unit, any mix of widths, a proper prefix is smaller.
    // Like CString::compare the text ends at its first 0 unit.
    static int compare(const CString& a, const CStringView& b);

private:
    const void* m_data = nullptr;  // const char* (narrow) or const uint16_t* (wide)
    int32_t m_length = 0;
    bool m_wide = false;
};

}  // namespace qel
