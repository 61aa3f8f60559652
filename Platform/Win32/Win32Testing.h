// Switches of the Win32 backend that only tests use.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace qel::platform::win32 {

// The folders userDataFolder() and commonDataFolder() give from now on in place of the shell's,
// each in our form (a final "/" is added when missing); an empty string gives the shell's folder
// again. Windows has no per-process way to move its known folders (the environment does it for
// the XDG folders of the Linux backend), so tests that need fresh application-data folders set
// them here.
void setDataFoldersForTesting(const std::string& user, const std::string& common);

// openURL hands a web address to `open` (verb "open", the address as UTF-16) in place of the
// shell, which would start a browser; its result is read as the shell's (above 32: success).
// An empty function gives the shell again.
void setShellOpenForTesting(std::function<intptr_t(const std::wstring& verb, const std::wstring& file)> open);

// Called on the calling thread once a fatal-error window shows (the HWND as an integer), before
// its message loop runs: a test reads the window and posts it WM_CLOSE, as a user closes it.
// An empty function: nobody is called.
void setFatalErrorWindowShownForTesting(std::function<void(uint64_t window)> shown);

}  // namespace qel::platform::win32
