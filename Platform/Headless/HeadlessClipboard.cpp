// Clipboard: one process-wide text store, and the X CLIPBOARD selection when the calling
// thread's windows live on an X server (served from the pump).
#include "Platform/Platform.h"
#include "Platform/WindowSystem.h"

#include <mutex>

namespace qel::platform {

namespace {

struct ClipboardStore {
    std::mutex mutex;
    std::string text;
};

ClipboardStore& store()
{
    static ClipboardStore instance;
    return instance;
}

}  // namespace

void setClipboardText(const std::string& text)
{
    backendSetClipboardText(text);
    std::lock_guard<std::mutex> hold(store().mutex);
    store().text = text;
}

std::string getClipboardText()
{
    std::string owned;
    if (backendGetClipboardText(owned))
        return owned;
    std::lock_guard<std::mutex> hold(store().mutex);
    return store().text;
}

}  // namespace qel::platform
