// System helpers: folder paths, posting to message targets, module folder, fatal-error report.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "Platform/Platform.h"
#include "Sources/Core/CString.h"

namespace qel {

class CError;

// Creates every missing folder of path. "\" and "/" both separate; a leading separator makes
// the path absolute, otherwise it is relative to the process's current directory. A run of
// separators after a folder name keeps two of them ("a///b" is walked as "a//b"), which the
// file system reads as one. Returns 1 when every folder exists afterwards, 0 when the path is
// empty or a folder cannot be created (a file of that name in the way included). Never changes
// the current directory. Any thread; does file I/O.
int32_t createDirectoryPath(const CString& path);

class CSystem {
public:
    // Posts message to the message target window with wparam 0 and lparam value (sign-extended).
    // Fails with "Post message error %1." carrying the platform's errno (EBADF when the target
    // has been destroyed, ENOBUFS when its queue is full). Any thread; never waits.
    static CError* sendEvent(platform::TargetHandle window, uint32_t message, int32_t value);
};

// Module start-up, once, before any stored item is read: keeps the folder of the module file
// (wide, "/" separators, final "/"). When the module path is unknown the folder stays as it was.
void initModulePath();
// The module folder kept by initModulePath; empty before it ran or when the path was unknown.
// Read-only after start-up, so any thread may read it.
const CString& getModuleFolder();

// The last-resort report of a failure that stops the module or an instance (any thread): the
// record to the debug log, the explanation and the details (every entry, CR LF separated, or
// "<no details>" for null) to the error output in one block, then the same in the fatal-error
// window (platform::showFatalErrorWindow), waited for until its user closes it; none in real-time
// work. Destroys the record: the caller's pointer must not be used afterwards.
void showFatalError(CError*& err);

// Text at the platform boundary (paths, clipboard): a string's characters (narrow: codes
// 0..255, wide: UTF-16 with surrogate pairs) as UTF-8; a lone surrogate half becomes U+FFFD.
std::string utf8FromString(const CString& text);
// UTF-8 to a wide string (UTF-16; code points above U+FFFF as surrogate pairs). A malformed
// byte becomes U+FFFD and decoding goes on; a 0 character ends the text.
CString wideFromUtf8(std::string_view text);

}  // namespace qel
