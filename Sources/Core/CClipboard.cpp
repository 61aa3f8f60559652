// Plain-text clipboard access in the framework's string type, over the platform's UTF-8 clipboard.
#include "Sources/Core/CClipboard.h"

#include "Platform/Platform.h"
#include "Sources/Core/CSystem.h"

namespace qel {

void getClipboardText(CString& out) {
    out.assign(CString::sharedEmpty());
    const std::string text = platform::getClipboardText();
    if (text.empty()) return;
    out = wideFromUtf8(text);
}

void setClipboardText(const CString& text) {
    platform::setClipboardText(utf8FromString(text));
}

}  // namespace qel
