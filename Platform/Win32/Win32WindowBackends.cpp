// The window backends of the Windows build for now: the headless one only. No X server is ever
// reached from Windows, so the X11 backend is never selected and stands for the headless one.
#include "Platform/WindowSystem.h"

namespace qel::platform {

WindowSystem& x11WindowSystem() { return headlessWindowSystem(); }

bool x11DisplayAvailable() { return false; }

}  // namespace qel::platform
