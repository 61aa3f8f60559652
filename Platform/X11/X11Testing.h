// Switches of the X11 window backend that only tests use.
#pragma once

namespace qel::platform::x11 {

// Whether connections opened from now on may send tiles through MIT-SHM (the default); off,
// they take the plain XPutImage path that a server without the extension (or on another
// machine) gets.
void setSharedMemoryAllowed(bool allowed);
// Whether the calling thread's connection sends tiles through MIT-SHM (false without one, or
// before its first tile).
bool usingSharedMemory();
// Shared-memory segments the process's connections have made for their tile pools so far.
unsigned long sharedMemorySegmentsMade();

}  // namespace qel::platform::x11
