// Operations on CString: placeholder formatting, wildcard matching, substrings, trimming,
// appending, searching and replacing, and the locale-free conversions between numbers and text.
#pragma once

#include <cstdint>

#include "Sources/Core/CString.h"
#include "Sources/Core/CStringArray.h"
#include "Sources/Core/CStringView.h"

namespace qel {

// Every operation accepts strings of either width and any mix of widths; characters are
// compared by their code value. A new result has the width of its source unless stated
// otherwise; an empty result is a plain empty narrow string. No operation allocates more
// than the strings it builds, none locks, none fails except the integer parsers (through
// their success flag). Any thread, on strings that thread owns.

// ---- Formatting --------------------------------------------------------------------------

// The pattern with its placeholders filled from args[0 .. count-1] (entries may not be null):
//   "%1".."%9"  argument digit-1, appended as is (widening the result when it is wide);
//               nothing when the list is shorter;
//   "%%"        one "%";
//   "%" + any other character (including "0"): both characters dropped;
//   "%" at the end of the pattern: dropped.
// The result starts narrow and widens when a wide argument or a pattern character above 255
// is appended.
CString format(const CString& pattern, const CString* const* args, int32_t count);
// As above with the entries of args.
CString format(const CString& pattern, const CStringArray& args);

// ---- Matching and searching --------------------------------------------------------------

// True when the whole of text matches pattern: "*" any run of characters (none included),
// "?" exactly one character, every other character itself (case-sensitive, across widths).
// Runs in O(length(text) x length(pattern)) time without recursion.
bool matchWildcard(const CString& text, const CString& pattern);

// Index of the first character at or after start whose code equals c (an 8-bit code 0..255,
// so a wide unit above 255 never matches), or -1; -1 too when start >= length. The terminator
// is not searched. A negative start counts from 0.
int32_t findChar(const CString& text, int32_t c, int32_t start);

// ---- Substrings and editing --------------------------------------------------------------

// Empties parts (deleting its strings), then appends the pieces of text between characters
// whose code equals separator, in order, each in the text's width. With skipEmpty, empty
// pieces (two separators in a row, a leading or a trailing one) are left out; without it
// each gives an empty string. An empty text gives no piece either way.
void split(const CString& text, CStringArray& parts, int32_t separator, bool skipEmpty);

// count characters from start, in the source's width. count -1, or a count reaching past the
// end, runs to the end; nothing left (count <= 0) gives the empty string. start is clamped
// to 0 .. length.
CString mid(const CString& text, int32_t start, int32_t count);

// The text without leading and trailing white space: exactly TAB, LF, CR and blank (a no-break
// space 160 is not white). An empty or all-white text gives the empty string.
CString trimmed(const CString& text);

// Appends other to text in place. A narrow text widens first when other is wide; a wide text
// stores a narrow other's bytes zero-extended.
void append(CString& text, const CString& other);
// As append with CString::fromCStr(other); null appends nothing.
void append(CString& text, const char* other);
// out = first + separator + second, sized once where all three are narrow and out is neither
// of the others (names and paths); otherwise as assigning first and appending the rest.
void assignJoined(CString& out, const CString& first, char separator, const CString& second);

// Replaces count characters at position by the 8-bit text (bytes widened when the string is
// wide); the string keeps its width. position is clamped to 0 .. length, a negative count
// counts as 0, a count past the end removes the rest, a null text inserts nothing.
void replace(CString& text, int32_t position, int32_t count, const char* insert);

// ---- Number text -------------------------------------------------------------------------

// Digits of value in radix, at least minDigits of them (zero padded after the sign:
// -5 with 4 digits gives "-0005"), letters "A".."Z" for digits from 10. Narrow result.
// radix outside 2..36 counts as 10; minDigits is clamped to 0..38; -2147483648 is written
// in full.
CString fromInt(int32_t value, int32_t minDigits, int32_t radix);

// x with exactly `decimals` digits after a ".", no "." when decimals is 0: the product
// x x 10^decimals (in double precision) rounded half away from zero, then the point placed
// `decimals` digits from the right; at least one digit before the point; "-" only when the
// rounded value is not zero; never an exponent, "+" or digit grouping. Narrow result.
// decimals is clamped to 0..20. When |x| x 10^decimals reaches 2^63 the product (already
// an integer) is written exactly in the same layout; NaN gives "nan", infinities "inf" and
// "-inf".
CString fromDouble(double x, int32_t decimals);

// Integer text: an optional "-" first; then "0x", "0X", "#" or "$" and hexadecimal digits
// (either case), or "0" alone, or decimal digits (leading zeros allowed: "007" is 7). No
// blanks, no "+", nothing after the digits. A decimal value must fit int32 ("-2147483648" is
// the lowest); hexadecimal digits may fill 32 bits and give the int32 of that bit pattern
// ("0xFFFFFFFF" is -1), the sign applied last. A larger value fails like any other bad text,
// never wraps. On failure returns 0. ok may be null; otherwise it is set to success or
// failure. A null text fails.
int32_t parseIntText(const char* text, bool* ok = nullptr);
// As parseIntText on a zero-terminated UTF-16 text (units above 255 are never digits).
int32_t parseIntTextWide(const uint16_t* text, bool* ok = nullptr);
// As parseIntText on the whole string (either width); on failure returns def.
int32_t toInt(const CString& text, int32_t def, bool* ok = nullptr);
// As toInt on the characters of a view, read in place (allocates nothing).
int32_t toInt(const CStringView& text, int32_t def, bool* ok = nullptr);
// As toInt, but a text of integer form whose value lies beyond what toInt accepts succeeds
// with the nearest int32: INT32_MAX, or INT32_MIN after a "-". For readers that clamp what
// they read to a range of their own, so that a huge number lands on its nearest end.
int32_t toIntClamped(const CString& text, int32_t def, bool* ok = nullptr);
int32_t toIntClamped(const CStringView& text, int32_t def, bool* ok = nullptr);

// ---- Rounding ----------------------------------------------------------------------------

// x rounded half away from zero, as an integral double (callers truncate it to int32).
// Exact for every double: 0.49999999999999994 gives 0 and odd integers above 2^52 stay.
double roundToInt(double x);

// The rounding of roundToInt packed in the framework's four-field value record.
struct CIndexValue {
    double value = 0.0;
    const void* pointer = nullptr;
    int32_t field2 = 0;
    int32_t field3 = 0;
};
CIndexValue roundToIndexValue(double x);

}  // namespace qel
