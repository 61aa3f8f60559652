// Test support: the fatal-error window seen and closed for the test, as its user would.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "Platform/Win32/Win32Testing.h"
#else
#include <sys/stat.h>
#include <unistd.h>

#include "tests/Support/ScopedEnv.h"
#include "tests/Support/TestTempRoot.h"
#endif

namespace qel::test {

// What one fatal-error window showed: its title, and its text as the user reads it (the
// explanation, a blank line, the details), with "\n" line ends.
struct ShownFatalError {
    std::string title;
    std::string text;
};

#if defined(_WIN32)

// Every fatal-error window of this process is read and closed as soon as it shows.
class FatalErrorWindowWatch {
public:
    FatalErrorWindowWatch() {
        platform::win32::setFatalErrorWindowShownForTesting([this](uint64_t window) { take(window); });
    }
    ~FatalErrorWindowWatch() { platform::win32::setFatalErrorWindowShownForTesting({}); }
    FatalErrorWindowWatch(const FatalErrorWindowWatch&) = delete;
    FatalErrorWindowWatch& operator=(const FatalErrorWindowWatch&) = delete;

    std::vector<ShownFatalError> shown() const {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_shown;
    }

private:
    static std::string textOf(HWND hwnd) {
        if (hwnd == nullptr) return {};
        std::wstring wide(static_cast<size_t>(::GetWindowTextLengthW(hwnd)) + 1, L'\0');
        wide.resize(static_cast<size_t>(::GetWindowTextW(hwnd, wide.data(), static_cast<int>(wide.size()))));
        std::string utf8(static_cast<size_t>(::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                                                   nullptr, 0, nullptr, nullptr)),
                         '\0');
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(),
                              static_cast<int>(utf8.size()), nullptr, nullptr);
        std::string out;
        for (char c : utf8) {
            if (c != '\r') out += c;
        }
        return out;
    }
    void take(uint64_t window) {
        HWND hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(window));
        ShownFatalError seen{textOf(hwnd), textOf(::FindWindowExW(hwnd, nullptr, L"STATIC", nullptr)) + "\n\n" +
                                               textOf(::FindWindowExW(hwnd, nullptr, L"EDIT", nullptr))};
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            m_shown.push_back(std::move(seen));
        }
        ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
    }

    mutable std::mutex m_mutex;
    std::vector<ShownFatalError> m_shown;
};

#else

// A stand-in for the desktop's dialog program, the only program on PATH, with a display named:
// each run writes its arguments to a file of its own and ends, as a user who closes the dialog
// at once. `tool` is the program it stands in for ("zenity" or "kdialog").
class FatalErrorWindowWatch {
public:
    explicit FatalErrorWindowWatch(const std::string& tool = "zenity")
        : m_folder(::qel::test::testTempRoot() /
                   ("corvantis_dialog_" + std::to_string(::getpid()) + "_" + std::to_string(s_next++))),
          m_tool(tool),
          m_path("PATH", m_folder.string()),
          m_display("DISPLAY", ":97"),
          m_wayland("WAYLAND_DISPLAY", nullptr) {
        std::filesystem::create_directories(m_folder);
        writeTool(m_folder / tool, "");
    }
    ~FatalErrorWindowWatch() { std::filesystem::remove_all(m_folder); }
    FatalErrorWindowWatch(const FatalErrorWindowWatch&) = delete;
    FatalErrorWindowWatch& operator=(const FatalErrorWindowWatch&) = delete;

    const std::filesystem::path& folder() const { return m_folder; }

    // Writes a stand-in program `path` that records its arguments (NUL-separated, one file per
    // run, "call.<pid>") and its standard input ("input.<pid>", written first) and then runs
    // `then` (shell commands) before it ends.
    void writeTool(const std::filesystem::path& path, const std::string& then) const {
        {
            std::ofstream script(path);
            // The folder quoted for the shell, written piece by piece (GCC 12 at -O3 warns wrongly
            // of an overlapping copy in a literal plus a string).
            std::ostringstream quoted;
            quoted << '\'' << m_folder.string() << '\'';
            const std::string folder = quoted.str();
            script << "#!/bin/sh\n/bin/cat > " << folder << "/input.$$\n"
                   << "printf '%s\\000' \"$@\" > " << folder << "/call.$$.part\n"
                   << "/bin/mv " << folder << "/call.$$.part " << folder << "/call.$$\n"
                   << then << "\n";
        }
        ::chmod(path.c_str(), 0755);
    }

    // The arguments of every run so far (without the program name).
    std::vector<std::vector<std::string>> calls() const {
        std::vector<std::vector<std::string>> out;
        for (const Call& call : recorded()) out.push_back(call.args);
        return out;
    }

    // The windows shown so far, read from the stand-in's arguments and input as its program
    // reads them: zenity's text window shows its input, kdialog's error window its argument.
    std::vector<ShownFatalError> shown() const {
        std::vector<ShownFatalError> out;
        for (const Call& call : recorded()) {
            const std::vector<std::string>& args = call.args;
            ShownFatalError seen;
            for (size_t i = 0; i < args.size(); ++i) {
                if (m_tool == "zenity") {
                    if (args[i].rfind("--title=", 0) == 0) seen.title = args[i].substr(8);
                    if (args[i] == "--text-info") seen.text = call.input;
                } else if (i + 1 < args.size()) {
                    if (args[i] == "--title") seen.title = args[i + 1];
                    if (args[i] == "--error") seen.text = args[i + 1];
                }
            }
            out.push_back(std::move(seen));
        }
        return out;
    }

private:
    struct Call {
        std::vector<std::string> args;
        std::string input;
    };
    static std::string fileText(const std::filesystem::path& path) {
        std::ifstream file(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    }
    std::vector<Call> recorded() const {
        std::vector<Call> out;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("call.", 0) != 0 || name.ends_with(".part")) continue;
            const std::string bytes = fileText(entry.path());
            Call call;
            size_t begin = 0;
            for (size_t end = bytes.find('\0'); end != std::string::npos; end = bytes.find('\0', begin)) {
                call.args.push_back(bytes.substr(begin, end - begin));
                begin = end + 1;
            }
            call.input = fileText(m_folder / ("input." + name.substr(5)));
            out.push_back(std::move(call));
        }
        return out;
    }

    static inline int s_next = 0;
    std::filesystem::path m_folder;
    std::string m_tool;
    ScopedEnv m_path;
    ScopedEnv m_display;
    ScopedEnv m_wayland;
};

#endif

}  // namespace qel::test
