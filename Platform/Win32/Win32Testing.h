// Switches of the Win32 backend that only tests use.
#pragma once

#include <string>

namespace qel::platform::win32 {

// The folders userDataFolder() and commonDataFolder() give from now on in place of the shell's,
// each in our form (a final "/" is added when missing); an empty string gives the shell's folder
// again. Windows has no per-process way to move its known folders (the environment does it for
// the XDG folders of the Linux backend), so tests that need fresh application-data folders set
// them here.
void setDataFoldersForTesting(const std::string& user, const std::string& common);

}  // namespace qel::platform::win32
