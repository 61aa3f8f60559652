// Clipboard of the headless backend: one process-wide text store.
#include "Platform/Platform.h"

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
    std::lock_guard<std::mutex> hold(store().mutex);
    store().text = text;
}

std::string getClipboardText()
{
    std::lock_guard<std::mutex> hold(store().mutex);
    return store().text;
}

}  // namespace qel::platform
