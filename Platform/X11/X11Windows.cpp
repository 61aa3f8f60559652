// Windows of the X11 backend (being built).
#include "Platform/WindowSystem.h"

#include <X11/Xlib.h>

#include <cerrno>

namespace qel::platform {

bool x11DisplayAvailable()
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    XCloseDisplay(display);
    return true;
}

WindowSystem& x11WindowSystem()
{
    return headlessWindowSystem();
}

}  // namespace qel::platform
