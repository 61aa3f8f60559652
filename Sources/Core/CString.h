// The framework's string: narrow or wide text, 36 bytes inline, longer texts in pooled blocks.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qel {

// Storage rules:
//  - the text is always terminated (a 0 byte or a 0 unit at index length());
//  - a text needs length + 1 bytes (narrow) or 2 x length + 2 bytes (wide); up to 36 bytes live
//    in the inline buffer, so 35 narrow or 17 wide characters never allocate;
//  - once a string has moved to a heap block it keeps one until it is destroyed (it never goes
//    back to the inline buffer, even when it shrinks);
//  - narrow characters are read unsigned; narrowing keeps the low byte of each unit.
// A string has no lock: it belongs to one thread, or to the structure (and lock) holding it.
// No operation reports a failure.
class CString {
public:
    static constexpr int32_t kInlineBytes = 36;

    // Empty narrow string on the inline buffer. constexpr, so a static CString is constant-
    // initialised and usable from any static initialiser.
    constexpr CString() noexcept
        : m_inline{}, m_data(m_inline), m_capacity(0), m_length(0), m_wide(0) {}
    // Narrow string holding the bytes of text unchanged; null gives the empty string.
    explicit CString(const char* text);
    // Same width and characters as source.
    CString(const CString& source);
    // Steals source's heap block (source is left empty on its inline buffer); an inline source
    // is copied.
    CString(CString&& source) noexcept;
    ~CString();

    CString& operator=(const CString& source) { return assign(source); }
    // Steals source's heap block when it has one (releasing ours); otherwise assigns.
    CString& operator=(CString&& source) noexcept;

    // Named constructors.
    static CString fromCStr(const char* text) { return CString(text); }
    static CString copy(const CString& source) { return CString(source); }

    // Makes this string equal to source, in source's width. Self-assignment leaves it unchanged.
    CString& assign(const CString& source);
    // As assign(fromCStr(text)): the string becomes narrow. Null gives the empty string.
    CString& assignText(const char* text);

    // The destructor; with bit 0 of flags set, also returns this object's own block to the
    // pooled allocator (the object must have come from it, e.g. through operator new below).
    void destroy(uint32_t flags);

    // Sets the length to n (>= 0) and writes the terminator. A heap block grows to need + slack
    // (slack 8 narrow, 16 wide) when too small and shrinks to exactly need when at least twice
    // need; the inline buffer moves to a heap block of need + slack past 36 bytes. With keep the
    // first min(old, n) characters survive a reallocation; without it their content is undefined.
    void setLength(int32_t n, bool keep);
    // Narrow -> wide in place (call only on a narrow string).
    void widen();
    // Wide -> narrow in place, keeping the low byte of each unit; never reallocates.
    void narrow();
    // Replaces the content with decoded UTF-8: narrow while every character is below 256,
    // otherwise wide (values above 0xFFFF keep their low 16 bits). Stray bytes are skipped; a
    // decoded 0 or a sequence cut short by the terminator ends the text. Null gives empty.
    void setUtf8(const char* text);

    // Ordinal three-way comparison (-1, 0, 1) by code-unit value, any mix of widths. Two narrow
    // texts that differ in their first byte (most keys of a map search) are told apart here.
    static int compare(const CString& a, const CString& b) {
        if ((a.m_wide | b.m_wide) == 0) {
            const auto x = static_cast<const unsigned char*>(a.m_data)[0];
            const auto y = static_cast<const unsigned char*>(b.m_data)[0];
            if (x != y) return x < y ? -1 : 1;
            if (x == 0) return 0;
        }
        return compareRest(a, b);
    }
    // True when this string holds exactly the (unsigned) bytes of text, whatever its width.
    // Null text is treated as empty.
    bool equalsText(const char* text) const;

    // The shared empty string (narrow, length 0): lives for the whole module life, never modified.
    static const CString& sharedEmpty();

    // Accessors.
    int32_t length() const { return m_length; }
    bool isEmpty() const { return m_length == 0; }
    bool isWide() const { return m_wide != 0; }
    // True once the text lives in a heap block (then capacity() is that block's size).
    bool isOnHeap() const { return m_data != m_inline; }
    int32_t capacity() const { return isOnHeap() ? m_capacity : kInlineBytes; }
    // Character i (0 <= i <= length()) as an unsigned code unit, in either width.
    uint16_t charAt(int32_t i) const {
        return m_wide ? static_cast<const uint16_t*>(m_data)[i]
                      : static_cast<const unsigned char*>(m_data)[i];
    }
    // Raw storage; use the narrow view only while !isWide() and the wide one only while isWide().
    char* narrowData() { return static_cast<char*>(m_data); }
    const char* narrowData() const { return static_cast<const char*>(m_data); }
    uint16_t* wideData() { return static_cast<uint16_t*>(m_data); }
    const uint16_t* wideData() const { return static_cast<const uint16_t*>(m_data); }

    // A CString made with new comes from the pooled allocator, so destroy(1) may release it.
    static void* operator new(std::size_t size);
    static void operator delete(void* block) noexcept;
    // Placement forms stay available (the class-specific forms above would hide them).
    static void* operator new(std::size_t, void* where) noexcept { return where; }
    static void operator delete(void*, void*) noexcept {}

    friend bool operator==(const CString& a, const CString& b) { return compare(a, b) == 0; }
    friend bool operator<(const CString& a, const CString& b) { return compare(a, b) < 0; }
    friend bool operator==(const CString& a, const char* text) { return a.equalsText(text); }

private:
    void resetToInline();
    // compare past the first byte of two narrow texts that share it; any widths otherwise.
    static int compareRest(const CString& a, const CString& b);

    // Field order is part of the type's contract: inline buffer, data pointer, capacity,
    // length, wide flag.
    char m_inline[kInlineBytes];
    void* m_data;        // m_inline or a pooled heap block
    int32_t m_capacity;  // heap block size in bytes; meaningful only while isOnHeap()
    int32_t m_length;    // characters, terminator excluded
    uint8_t m_wide;      // 0 narrow, 1 wide
};

}  // namespace qel
