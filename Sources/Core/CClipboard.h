// Plain-text clipboard access in the framework's string type.
#pragma once

#include "Sources/Core/CString.h"

namespace qel {

// Sets out to the clipboard's text as a wide string (up to a 0 character), or to the empty
// string when the clipboard holds no text. Any thread.
void getClipboardText(CString& out);
// Replaces the clipboard's contents with text; a narrow text's bytes are the characters
// U+0000..U+00FF. Any thread.
void setClipboardText(const CString& text);

}  // namespace qel
