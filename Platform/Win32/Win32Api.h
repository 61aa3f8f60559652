// The Windows headers as the Win32 backend includes them, and its small conversions: UTF-8
// paths to and from the system's UTF-16, system error codes to errno values.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <process.h>

#include <string>
#include <string_view>

namespace qel::platform::win32 {

// UTF-8 to UTF-16 and back; invalid sequences become U+FFFD.
std::wstring widen(std::string_view text);
std::string narrow(std::wstring_view text);

// A path of ours ("/" separators) in the system's form ("\\" separators), UTF-16.
std::wstring systemPath(std::string_view path);
// A system path in our form.
std::string ourPath(std::wstring_view path);

// The errno value nearest to a system error code (GetLastError); EIO for codes without one.
int errnoFromSystem(DWORD code);
inline int lastErrno() { return errnoFromSystem(::GetLastError()); }

}  // namespace qel::platform::win32
