// Text from outside (preset, bank, channel and group names, pasted text) made literal before it
// is put into a text of bracket markup.
#pragma once

#include "Sources/Core/CString.h"

namespace qel {

// The markup has no escape character: a "[" is drawn as text only when the bracket pair it
// opens forms no known tag. escapeTextMarkup therefore follows every "[" by the tag "[/SUP]"
// (kTextMarkupEscape): the pair opened by the first "[" then reads "[/SUP", which is no tag, so
// the "[" is drawn; the following "[/SUP]" is consumed and draws nothing. The escaped name
// shows exactly its characters, can neither set a style nor pull in an image, and never
// begins with the disabled marker "[N/A]" nor equals the separator text. The one trace is that
// superscript, if the surrounding text had switched it on, ends at a "[" of the name.
//
// Escaping is idempotent: a "[" already followed by the sequence is left alone, so a text that
// passes two builders is not escaped twice. unescapeTextMarkup gives the name back (every
// "[" + "[/SUP]" becomes "["). Both keep the text's width and allocate only the result.
inline constexpr const char* kTextMarkupEscape = "[/SUP]";

CString escapeTextMarkup(const CString& text);
CString unescapeTextMarkup(const CString& text);

}  // namespace qel
