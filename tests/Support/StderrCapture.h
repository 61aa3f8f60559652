// Test support: what the process writes to stderr (fd 2) while a capture lives.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace qel::test {

// Redirects fd 2 into `path` (its folder is made) until text() or the destructor.
class StderrCapture {
public:
    explicit StderrCapture(const std::filesystem::path& path) : m_path(path.string()) {
        std::filesystem::create_directories(path.parent_path());
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        FILE* file = std::fopen(m_path.c_str(), "w");
        ::dup2(::fileno(file), STDERR_FILENO);
        std::fclose(file);
    }
    ~StderrCapture() { restore(); }
    std::string text() {
        restore();
        std::ifstream in(m_path);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    void restore() {
        if (m_saved < 0) return;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }
    std::string m_path;
    int m_saved = -1;
};

}  // namespace qel::test
