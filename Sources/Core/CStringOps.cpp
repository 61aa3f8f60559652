// Operations on CString: formatting, matching, editing and number text.
#include "Sources/Core/CStringOps.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace qel {
namespace {

// Appends one character, growing by one as every character-wise builder here does; a narrow
// string widens first when the character does not fit a byte.
void putChar(CString& s, uint16_t c) {
    if (!s.isWide() && c > 255) s.widen();
    const int32_t at = s.length();
    s.setLength(at + 1, true);
    if (s.isWide())
        s.wideData()[at] = c;
    else
        s.narrowData()[at] = static_cast<char>(c);
}

// Copies count characters of src from start into dst (which has room), converting widths.
void copyChars(CString& dst, int32_t at, const CString& src, int32_t start, int32_t count) {
    if (count <= 0) return;
    if (dst.isWide() == src.isWide()) {
        const int32_t unit = dst.isWide() ? 2 : 1;
        const char* from = src.isWide() ? reinterpret_cast<const char*>(src.wideData())
                                        : src.narrowData();
        char* to = dst.isWide() ? reinterpret_cast<char*>(dst.wideData()) : dst.narrowData();
        std::memcpy(to + at * unit, from + start * unit, static_cast<size_t>(count) * unit);
    } else if (dst.isWide()) {
        uint16_t* to = dst.wideData() + at;
        for (int32_t i = 0; i < count; ++i) to[i] = src.charAt(start + i);
    } else {
        // Unused by the callers here (they widen dst first); keeps the low byte of each unit.
        char* to = dst.narrowData() + at;
        for (int32_t i = 0; i < count; ++i) to[i] = static_cast<char>(src.charAt(start + i));
    }
}

bool isWhite(uint16_t c) { return c == 9 || c == 10 || c == 13 || c == 32; }

int32_t digitValue(uint32_t c) {
    if (c >= '0' && c <= '9') return static_cast<int32_t>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<int32_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<int32_t>(c - 'a' + 10);
    return 99;
}

// What the integer parsers do with a text of integer form whose value does not fit.
enum class OutOfRange { Fail, Clamp };

// The integer grammar shared by the parsers, over n code units read through at(i). Decimal
// values must lie within int32 (down to -2147483648); hexadecimal digits may fill all 32 bits,
// read as the int32 of that bit pattern before the sign is applied ("0xFFFFFFFF" is -1). A
// value beyond that fails, or with Clamp gives INT32_MAX (INT32_MIN after a "-").
template <typename At>
int32_t parseUnits(At at, int32_t n, bool* ok, OutOfRange outOfRange = OutOfRange::Fail) {
    if (ok != nullptr) *ok = false;
    int32_t i = 0;
    const bool negative = n > 0 && at(0) == '-';
    if (negative) ++i;
    uint32_t radix = 10;
    if (i < n) {
        const uint32_t c = at(i);
        if (c == '#' || c == '$') {
            radix = 16;
            ++i;
        } else if (c == '0') {
            if (i + 1 == n) {
                if (ok != nullptr) *ok = true;
                return 0;
            }
            const uint32_t next = at(i + 1);
            i += (next == 'x' || next == 'X') ? 2 : 1;
            if (next == 'x' || next == 'X') radix = 16;
        }
    }
    if (i >= n) return 0;
    const uint64_t limit = radix == 16 ? 0xFFFFFFFFu : (negative ? 0x80000000u : 0x7FFFFFFFu);
    uint64_t value = 0;
    for (; i < n; ++i) {
        const int32_t d = digitValue(at(i));
        if (d >= static_cast<int32_t>(radix)) return 0;
        // Past the limit the value only has to stay past it: every further digit keeps it so.
        if (value <= limit) value = value * radix + static_cast<uint64_t>(d);
    }
    if (value > limit) {
        if (outOfRange == OutOfRange::Fail) return 0;
        if (ok != nullptr) *ok = true;
        return negative ? INT32_MIN : INT32_MAX;
    }
    if (ok != nullptr) *ok = true;
    const uint32_t bits = static_cast<uint32_t>(value);
    return static_cast<int32_t>(negative ? 0u - bits : bits);
}

// parseUnits over the characters of a string or a view; def on failure.
template <typename Text>
int32_t parseText(const Text& text, int32_t def, bool* ok, OutOfRange outOfRange) {
    bool parsed = false;
    const int32_t value = parseUnits([&text](int32_t i) -> uint32_t { return text.charAt(i); }, text.length(),
                                     &parsed, outOfRange);
    if (ok != nullptr) *ok = parsed;
    return parsed ? value : def;
}

constexpr double kPow10[21] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9, 1e10,
                               1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20};

}  // namespace

namespace {

// The placeholder scan; arg(i) returns argument i for 0 <= i < count.
template <typename Arg>
CString formatWithArgs(const CString& pattern, Arg arg, int32_t count) {
    CString out;
    const int32_t n = pattern.length();
    for (int32_t i = 0; i < n; ++i) {
        const uint16_t c = pattern.charAt(i);
        if (c != '%') {
            putChar(out, c);
            continue;
        }
        if (i + 1 >= n) break;
        const uint16_t d = pattern.charAt(++i);
        if (d == '%') {
            putChar(out, '%');
        } else if (d >= '1' && d <= '9') {
            const int32_t index = d - '1';
            if (index < count) append(out, arg(index));
        }
    }
    return out;
}

}  // namespace

CString format(const CString& pattern, const CString* const* args, int32_t count) {
    if (args == nullptr) count = 0;
    return formatWithArgs(pattern, [args](int32_t i) -> const CString& { return *args[i]; }, count);
}

CString format(const CString& pattern, const CStringArray& args) {
    return formatWithArgs(pattern, [&args](int32_t i) -> const CString& { return args[i]; },
                          args.count());
}

bool matchWildcard(const CString& text, const CString& pattern) {
    // Greedy scan with one backtrack point (the last "*" seen): a later "*" can absorb
    // anything an earlier one could, so only the last needs retrying.
    const int32_t tn = text.length();
    const int32_t pn = pattern.length();
    int32_t t = 0;
    int32_t p = 0;
    int32_t starP = -1;
    int32_t starT = 0;
    while (t < tn) {
        if (p < pn && pattern.charAt(p) == '*') {
            starP = ++p;
            starT = t;
        } else if (p < pn && (pattern.charAt(p) == '?' || pattern.charAt(p) == text.charAt(t))) {
            ++p;
            ++t;
        } else if (starP >= 0) {
            p = starP;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < pn && pattern.charAt(p) == '*') ++p;
    return p == pn;
}

int32_t findChar(const CString& text, int32_t c, int32_t start) {
    if (start < 0) start = 0;
    for (int32_t i = start; i < text.length(); ++i)
        if (text.charAt(i) == c) return i;
    return -1;
}

CString mid(const CString& text, int32_t start, int32_t count) {
    const int32_t n = text.length();
    if (start < 0) start = 0;
    if (start > n) start = n;
    if (count == -1 || count > n - start) count = n - start;
    CString out;
    if (count <= 0) return out;
    if (text.isWide()) out.widen();
    out.setLength(count, false);
    copyChars(out, 0, text, start, count);
    return out;
}

void split(const CString& text, CStringArray& parts, int32_t separator, bool skipEmpty) {
    parts.clear();
    const int32_t n = text.length();
    int32_t from = 0;
    while (from < n) {
        int32_t at = from;
        while (at < n && text.charAt(at) != separator) ++at;
        if (at == n) {
            parts.add(mid(text, from, n - from));
            return;
        }
        if (at > from)
            parts.add(mid(text, from, at - from));
        else if (!skipEmpty)
            parts.add(CString());
        from = at + 1;
        if (from == n && !skipEmpty) parts.add(CString());  // the text ended with a separator
    }
}

CString trimmed(const CString& text) {
    int32_t first = 0;
    int32_t end = text.length();
    while (first < end && isWhite(text.charAt(first))) ++first;
    while (end > first && isWhite(text.charAt(end - 1))) --end;
    return mid(text, first, end - first);
}

void append(CString& text, const CString& other) {
    if (&text == &other) {
        const CString copy(other);
        append(text, copy);
        return;
    }
    if (!text.isWide() && other.isWide()) text.widen();
    const int32_t at = text.length();
    text.setLength(at + other.length(), true);
    copyChars(text, at, other, 0, other.length());
}

void append(CString& text, const char* other) {
    if (other == nullptr || *other == 0) return;
    const int32_t at = text.length();
    const auto from = reinterpret_cast<uintptr_t>(other);
    const auto begin = reinterpret_cast<uintptr_t>(text.isWide() ? static_cast<const void*>(text.wideData())
                                                                  : static_cast<const void*>(text.narrowData()));
    const size_t count = std::strlen(other);
    if ((from >= begin && from < begin + static_cast<uintptr_t>(text.capacity())) ||
        count >= static_cast<size_t>(INT32_MAX / 4)) {
        // A text inside our own buffer would be released by setLength before it is copied
        // (and a huge one takes the general path).
        append(text, CString(other));
        return;
    }
    const auto n = static_cast<int32_t>(count);
    text.setLength(at + n, true);
    if (!text.isWide()) {
        std::memcpy(text.narrowData() + at, other, count);
    } else {
        uint16_t* to = text.wideData() + at;
        for (int32_t i = 0; i < n; ++i) to[i] = static_cast<unsigned char>(other[i]);
    }
}

void assignJoined(CString& out, const CString& first, char separator, const CString& second) {
    const char sep[2] = {separator, 0};
    if (out.isWide() || first.isWide() || second.isWide() || &out == &first || &out == &second) {
        CString joined(first);
        append(joined, sep);
        append(joined, second);
        out = joined;
        return;
    }
    const int32_t a = first.length();
    const int32_t b = second.length();
    out.setLength(a + 1 + b, false);
    char* to = out.narrowData();
    std::memcpy(to, first.narrowData(), static_cast<size_t>(a));
    to[a] = separator;
    std::memcpy(to + a + 1, second.narrowData(), static_cast<size_t>(b));
}

void replace(CString& text, int32_t position, int32_t count, const char* insert) {
    const int32_t n = text.length();
    if (position < 0) position = 0;
    if (position > n) position = n;
    if (count < 0) count = 0;
    const CString middle(insert);
    const int32_t restFrom = count >= n - position ? n : position + count;
    CString out;
    if (text.isWide()) out.widen();
    out.setLength(position + middle.length() + (n - restFrom), false);
    copyChars(out, 0, text, 0, position);
    copyChars(out, position, middle, 0, middle.length());
    copyChars(out, position + middle.length(), text, restFrom, n - restFrom);
    text.assign(out);
}

CString fromInt(int32_t value, int32_t minDigits, int32_t radix) {
    if (radix < 2 || radix > 36) radix = 10;
    if (minDigits < 0) minDigits = 0;
    if (minDigits > 38) minDigits = 38;
    char buf[48];
    int32_t len = 0;
    // int64 so that -2147483648 has an absolute value.
    int64_t a = value < 0 ? -static_cast<int64_t>(value) : value;
    while (a > 0) {
        const int32_t digit = static_cast<int32_t>(a % radix);
        buf[len++] = static_cast<char>(digit < 10 ? '0' + digit : digit + 55);
        a /= radix;
    }
    if (len == 0) buf[len++] = '0';
    while (len < minDigits) buf[len++] = '0';
    if (value < 0) buf[len++] = '-';
    for (int32_t i = 0, j = len - 1; i < j; ++i, --j) {
        const char t = buf[i];
        buf[i] = buf[j];
        buf[j] = t;
    }
    buf[len] = 0;
    return CString(buf);
}

CString fromDouble(double x, int32_t decimals) {
    const int32_t n = decimals < 0 ? 0 : (decimals > 20 ? 20 : decimals);
    const double r = roundToInt(x * kPow10[n]);
    if (std::isnan(r)) return CString("nan");
    if (std::isinf(r)) return CString(r < 0 ? "-inf" : "inf");

    // Digits of |r|: through int64 below 2^63, else the (integral) double written exactly.
    char digits[400];
    char* end;
    bool negative;
    if (std::fabs(r) < 9223372036854775808.0) {
        const int64_t v = static_cast<int64_t>(r);
        negative = v < 0;
        const uint64_t u = negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
        end = std::to_chars(digits, digits + sizeof digits, u).ptr;
    } else {
        negative = r < 0;
        end = std::to_chars(digits, digits + sizeof digits, std::fabs(r), std::chars_format::fixed, 0).ptr;
    }
    const int32_t len = static_cast<int32_t>(end - digits);

    char out[440];
    int32_t o = 0;
    if (negative) out[o++] = '-';
    if (n == 0) {
        std::memcpy(out + o, digits, len);
        o += len;
    } else if (len <= n) {
        out[o++] = '0';
        out[o++] = '.';
        for (int32_t i = len; i < n; ++i) out[o++] = '0';
        std::memcpy(out + o, digits, len);
        o += len;
    } else {
        std::memcpy(out + o, digits, len - n);
        o += len - n;
        out[o++] = '.';
        std::memcpy(out + o, digits + len - n, n);
        o += n;
    }
    out[o] = 0;
    return CString(out);
}

int32_t parseIntText(const char* text, bool* ok) {
    if (text == nullptr) {
        if (ok != nullptr) *ok = false;
        return 0;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    return parseUnits([bytes](int32_t i) -> uint32_t { return bytes[i]; },
                      static_cast<int32_t>(std::strlen(text)), ok);
}

int32_t parseIntTextWide(const uint16_t* text, bool* ok) {
    if (text == nullptr) {
        if (ok != nullptr) *ok = false;
        return 0;
    }
    int32_t n = 0;
    while (text[n] != 0) ++n;
    return parseUnits([text](int32_t i) -> uint32_t { return text[i]; }, n, ok);
}

int32_t toInt(const CString& text, int32_t def, bool* ok) { return parseText(text, def, ok, OutOfRange::Fail); }

int32_t toInt(const CStringView& text, int32_t def, bool* ok) { return parseText(text, def, ok, OutOfRange::Fail); }

int32_t toIntClamped(const CString& text, int32_t def, bool* ok) {
    return parseText(text, def, ok, OutOfRange::Clamp);
}

int32_t toIntClamped(const CStringView& text, int32_t def, bool* ok) {
    return parseText(text, def, ok, OutOfRange::Clamp);
}

double roundToInt(double x) {
    // Exactly "half away from zero" on the double's value: x - trunc(x) is exact, so a fraction
    // is never rounded on its way to the comparison. floor(x + 0.5) would be off for
    // 0.49999999999999994 and for odd integers above 2^52, and so is std::round in the MinGW-w64
    // runtime, which computes it that way.
    const double whole = std::trunc(x);
    return std::fabs(x - whole) >= 0.5 ? whole + std::copysign(1.0, x) : whole;
}

CIndexValue roundToIndexValue(double x) {
    CIndexValue v;
    v.value = roundToInt(x);
    return v;
}

}  // namespace qel
