// Test support: the folder below which every test makes its temporary folders, always absolute.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace qel::test {

// GoogleTest's temporary folder (TEST_TMPDIR, TMPDIR, else the system's), made absolute
// against the working folder. A relative folder would reach the stores as a relative
// XDG_DATA_HOME, which the platform layer ignores as the base-directory rules require, and
// the test would then read and write the user's own data. When no absolute form can be had,
// the test fails and gets a folder that nothing can make, so that it writes nowhere.
inline std::filesystem::path testTempRoot() {
    std::error_code ec;
    std::filesystem::path root = std::filesystem::absolute(::testing::TempDir(), ec);
    if (ec || !root.is_absolute()) {
        ADD_FAILURE() << "no absolute form of the temporary folder \"" << ::testing::TempDir()
                      << "\": " << ec.message();
        return "/proc/self/no-temporary-folder";
    }
    return root.lexically_normal();
}

// testTempRoot() in the path form of our platform layer: "/" separators, a final "/".
inline std::string testTempRootText() {
    std::string text = testTempRoot().generic_string();
    if (text.empty() || text.back() != '/') text += '/';
    return text;
}

}  // namespace qel::test
