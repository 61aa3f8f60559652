// The debug log: the line-oriented diagnostic file; its path is a build setting, empty (off) in the product.
#pragma once

namespace qel {

class CString;

// Appends one line plus CR LF to the log file (a wide line is narrowed to the low byte of each
// character). With an empty log path nothing happens: no file is created or deleted. The
// first line written after load (or after setDebugLogPath) deletes the old file first, so a
// run starts a fresh log. A file that cannot be opened loses the line silently.
// Any thread; lines are written whole, one at a time. Does file I/O when a path is set.
void writeLogLine(const CString& line);

// printf-style diagnostic line (8-bit format, 8-bit text and number arguments), cut to
// 1023 bytes. For conditions worth recording that do not fail the operation.
void debugLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// As debugLog, with " // " and the 8-bit copy of name appended when name is not empty
// (normally the full name of the object concerned); the line is cut to 2047 bytes.
void debugLogNamed(const CString& name, const char* format, ...) __attribute__((format(printf, 2, 3)));

// True while a log path is set. Any thread, never waits: lets a caller skip building lines
// that would not be written.
bool debugLogEnabled();

// Development and tests: replaces the build-time log path (null or "" turns the log off) and
// re-arms the delete-before-first-write flag, as a fresh load with that setting would.
// Not for use while other threads are logging.
void setDebugLogPath(const char* path);

}  // namespace qel
