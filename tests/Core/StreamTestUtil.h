// Helpers shared by the stream tests: error records and strings as std::string.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Platform/Platform.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CString.h"
#include "tests/Support/TestTempRoot.h"

namespace qel::test {

// Characters as bytes (a unit above 255 becomes '?').
inline std::string toStd(const CString& s) {
    std::string out;
    for (int32_t i = 0; i < s.length(); ++i) {
        const uint16_t c = s.charAt(i);
        out += c > 0xFF ? '?' : static_cast<char>(c);
    }
    return out;
}

inline std::vector<uint16_t> units(const CString& s) {
    std::vector<uint16_t> out;
    for (int32_t i = 0; i < s.length(); ++i) {
        out.push_back(s.charAt(i));
    }
    return out;
}

// Consumes the record; every entry, one per element.
inline std::vector<std::string> takeEntries(CError* e) {
    std::vector<std::string> out;
    if (e == nullptr) {
        return out;
    }
    for (int32_t i = 0; i < e->count(); ++i) {
        out.push_back(toStd(e->entry(i)));
    }
    CError::destroy(e);
    return out;
}

// Consumes the record; its first entry (the message), or "" for no record.
inline std::string takeMessage(CError* e) {
    const std::vector<std::string> entries = takeEntries(e);
    return entries.empty() ? std::string() : entries[0];
}

// A fresh folder below the test temp folder, removed with everything in it at the end.
class TempFolder {
public:
    TempFolder() {
        static int counter = 0;
        path_ = testTempRootText() + "qel_streams_" + std::to_string(platform::currentThreadId()) + "_" +
                std::to_string(platform::monotonicMs()) + "_" + std::to_string(counter++);
        EXPECT_EQ(platform::createDirectoryPath(path_), 0) << "cannot make the test's folder " << path_;
    }
    ~TempFolder() { removeTree(path_); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    static void removeTree(const std::string& path) {
        std::vector<platform::FolderEntry> entries;
        if (platform::listFolder(path, entries) == 0) {
            for (const platform::FolderEntry& e : entries) {
                if (e.isDirectory) {
                    removeTree(path + "/" + e.name);
                } else {
                    platform::removeFile(path + "/" + e.name);
                }
            }
        }
        platform::removeDirectory(path);
    }

    std::string path_;
};

}  // namespace qel::test
