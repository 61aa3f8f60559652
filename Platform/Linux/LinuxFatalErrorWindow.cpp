// The fatal-error window on Linux: the desktop's dialog program, waited for until the user closes it.
#include "Platform/FatalErrorWindow.h"

#include "Platform/ChildProcess.h"
#include "Platform/Platform.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <vector>

namespace qel::platform {

namespace {

// How often the wait looks whether the dialog has ended.
constexpr uint32_t kPollMs = 20;

// Set while a fatal-error window is open in this process (one at a time, as on Windows, where
// the second registration of the window class fails).
std::atomic<bool> g_showing{false};

bool hasDisplay()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != 0)
            return true;
    }
    return false;
}

// The argument vector of the first dialog program on PATH (empty when there is none) and what
// it reads on its standard input. No shell and no markup parser sees the texts. zenity shows
// the text in its text window, whose selection copies with Ctrl+Insert as well as Ctrl+C (the
// text tells its user to press Ctrl+Insert; the label of its error window copies with Ctrl+C
// only).
std::vector<std::string> dialogArguments(const std::string& title, const std::string& text, std::string& input)
{
    input.clear();
    if (findOnPath("zenity")) {
        input = text;
        return {"zenity", "--text-info", "--width=600", "--height=420", "--title=" + title};
    }
    if (findOnPath("kdialog"))
        return {"kdialog", "--title", title, "--error", text};
    return {};
}

}  // namespace

int showFatalErrorWindow(const std::string& title, const std::string& explanation,
                         const std::string& details)
{
    if (!hasDisplay())
        return ENXIO;
    // The details come with the record's CR LF line ends, which the dialogs show as two breaks.
    std::string text = explanation + "\n\n";
    for (size_t i = 0; i < details.size(); ++i) {
        if (details[i] == '\r' && i + 1 < details.size() && details[i + 1] == '\n')
            continue;
        text += details[i];
    }
    std::string input;
    const std::vector<std::string> argv = dialogArguments(title, text, input);
    if (argv.empty())
        return ENOENT;
    if (g_showing.exchange(true))
        return EBUSY;
    int rc = 0;
    {
        ChildProcess dialog;
        rc = dialog.start(argv, input);
        if (rc == 0) {
            while (!dialog.poll())
                sleepMs(kPollMs);
        }
    }
    g_showing.store(false);
    return rc;
}

}  // namespace qel::platform
