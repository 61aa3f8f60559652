// Escaping of outside names for bracket markup (see the header).
#include "Sources/UI/Text/TextMarkupEscape.h"

#include "Sources/Core/CStringOps.h"

namespace qel {
namespace {

// Both functions scan the text once for "[" and copy it in runs, with start marking the first
// character not yet copied. escapeAt tells them whether a bracket is already escaped, and a text
// that needs no change is returned as it came.
constexpr int32_t kEscapeLength = 6;  // strlen(kTextMarkupEscape)

// True when the escape sequence starts at index.
bool escapeAt(const CString& text, int32_t index) {
    if (index < 0 || index + kEscapeLength > text.length()) return false;
    for (int32_t i = 0; i < kEscapeLength; ++i) {
        if (text.charAt(index + i) != static_cast<unsigned char>(kTextMarkupEscape[i])) return false;
    }
    return true;
}

}  // namespace

CString escapeTextMarkup(const CString& text) {
    static_assert(kEscapeLength == sizeof("[/SUP]") - 1);
    CString result;
    if (text.isWide()) result.widen();
    int32_t start = 0;
    bool changed = false;
    for (int32_t i = 0; i < text.length(); ++i) {
        if (text.charAt(i) != '[') continue;
        // An escaped "[" (with its sequence) is passed over whole.
        if (escapeAt(text, i + 1)) {
            // Lands on the sequence's last character; the loop's own step then leaves it.
            i += kEscapeLength;
            continue;
        }
        // The run includes the bracket itself: "a[b" gives "a[", the sequence, then "b".
        append(result, mid(text, start, i + 1 - start));
        append(result, kTextMarkupEscape);
        start = i + 1;
        changed = true;
    }
    if (!changed) return text;
    append(result, mid(text, start, -1));
    return result;
}

CString unescapeTextMarkup(const CString& text) {
    CString result;
    if (text.isWide()) result.widen();
    int32_t start = 0;
    bool changed = false;
    for (int32_t i = 0; i < text.length(); ++i) {
        if (text.charAt(i) != '[' || !escapeAt(text, i + 1)) continue;
        append(result, mid(text, start, i + 1 - start));
        // The next run starts behind the sequence: for a bracket at 1, at index 8.
        start = i + 1 + kEscapeLength;
        i += kEscapeLength;
        changed = true;
    }
    if (!changed) return text;
    append(result, mid(text, start, -1));
    return result;
}

}  // namespace qel
