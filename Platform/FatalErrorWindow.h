// The fatal-error window: the last-resort message when the module or an instance cannot start.
#pragma once

#include <string>

namespace qel::platform {

// Shows `title`, the `explanation` and below it the `details` (every line the user may need to
// copy and send) in a window on top of the others, and returns once the user has closed it:
// the calling thread waits as long as the user reads, never for anything else. Returns 0 after
// the window was shown; at once, with nothing shown, ENXIO without a display (Linux: neither
// DISPLAY nor WAYLAND_DISPLAY is set), ENOENT without a program to show it (Linux: neither
// "zenity" nor "kdialog" is on PATH), EBUSY while another fatal-error window is open (on any
// thread), or the system's failure. Texts are UTF-8; nothing reads them as markup or as a
// command. Any thread but a real-time one.
//
// Linux: the desktop's dialog program, as the file chooser runs it (an argument vector, no
// shell), "zenity --error" or else "kdialog --error". Windows: a topmost window of its own
// class ("ErrorWindowClass") with the explanation above a read-only details field, whose
// message loop runs on the calling thread until the window is closed.
int showFatalErrorWindow(const std::string& title, const std::string& explanation,
                         const std::string& details);

}  // namespace qel::platform
