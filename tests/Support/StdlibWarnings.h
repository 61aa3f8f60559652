// Silences GCC's optimiser warnings that fire inside the standard library's own code at -O2/-O3
// (GCC 12: std::string concatenation and std::vector insertion after a brace-initialised vector
// report impossible sizes as -Wrestrict, -Warray-bounds, -Wstringop-overflow or
// -Wstringop-overread). Wrap only the test helper in which such a warning arises, never product
// code.
#pragma once

#if defined(__GNUC__) && !defined(__clang__)
#define QEL_STDLIB_FALSE_POSITIVES_BEGIN                                \
    _Pragma("GCC diagnostic push")                                      \
    _Pragma("GCC diagnostic ignored \"-Wrestrict\"")                    \
    _Pragma("GCC diagnostic ignored \"-Warray-bounds\"")                \
    _Pragma("GCC diagnostic ignored \"-Wstringop-overflow\"")           \
    _Pragma("GCC diagnostic ignored \"-Wstringop-overread\"")
#define QEL_STDLIB_FALSE_POSITIVES_END _Pragma("GCC diagnostic pop")
#else
#define QEL_STDLIB_FALSE_POSITIVES_BEGIN
#define QEL_STDLIB_FALSE_POSITIVES_END
#endif
