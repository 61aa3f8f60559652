// Test support: a "\r\n" line break as ::testing::internal::GetCapturedStderr() returns it.
// GoogleTest reads the captured stream back in text mode, which on Windows turns "\r\n" into
// "\n"; the bytes written were "\r\n" on either system.
#pragma once

#include <string>

namespace qel::test {

#if defined(_WIN32)
inline const std::string kCapturedCrLf = "\n";
#else
inline const std::string kCapturedCrLf = "\r\n";
#endif

}  // namespace qel::test
