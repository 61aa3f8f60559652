// Test support: Corvantis.so loaded once per suite and driven through the command-line host's
// library, each test with its own temporary application-data folders.
#pragma once

#include <gtest/gtest.h>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <process.h>
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "tests/Support/ScopedEnv.h"
#include "tests/Support/TestPaths.h"
#include "tests/Support/TestTempRoot.h"
#include "tools/vsthost/HostedPlugin.h"

namespace qel::test {

// Per-channel buffers of one sample type and the pointer arrays a process call takes.
template <typename Sample>
struct Buffers {
    Buffers(int32_t channels, int32_t frames)
        : data(static_cast<size_t>(channels), std::vector<Sample>(static_cast<size_t>(frames))) {
        for (auto& channel : data) pointers.push_back(channel.data());
    }
    std::vector<std::vector<Sample>> data;
    std::vector<Sample*> pointers;
};

// A test signal: a sine on every channel, a different frequency per channel.
template <typename Sample>
void fillSignal(Buffers<Sample>& in, int64_t start, double rate) {
    for (size_t c = 0; c < in.data.size(); ++c) {
        for (size_t i = 0; i < in.data[c].size(); ++i) {
            const double t = static_cast<double>(start + static_cast<int64_t>(i)) / rate;
            in.data[c][i] = static_cast<Sample>(0.25 * std::sin(2.0 * std::numbers::pi * (220.0 * (c + 1)) * t));
        }
    }
}

// The module stays loaded for the whole suite, so every instance shares one start-up; each
// test keeps the application data in its own temporary folders. (On Windows the module reads
// its folders from the shell, which no variable moves: the tests share the Wine prefix's.)
class CorvantisModuleTest : public ::testing::Test {
protected:
#if defined(_WIN32)
    static void SetUpTestSuite() { s_module = ::LoadLibraryA(::qel::test::modulePath()); }
    static void TearDownTestSuite() {
        if (s_module != nullptr) ::FreeLibrary(static_cast<HMODULE>(s_module));
        s_module = nullptr;
    }
    static int processId() { return ::_getpid(); }
#else
    static void SetUpTestSuite() { s_module = dlopen(::qel::test::modulePath(), RTLD_NOW | RTLD_LOCAL); }
    static void TearDownTestSuite() {
        if (s_module != nullptr) dlclose(s_module);
        s_module = nullptr;
    }
    static int processId() { return ::getpid(); }
#endif

    CorvantisModuleTest()
        : m_root(::qel::test::testTempRoot() /
                 ("corvantis_host_" + std::to_string(processId()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name())),
          m_home("XDG_DATA_HOME", (m_root / "user").string()),
          m_dirs("XDG_DATA_DIRS", (m_root / "common").string()) {}
    ~CorvantisModuleTest() override { std::filesystem::remove_all(m_root); }

    std::unique_ptr<vsthost::HostedPlugin> load(const vsthost::HostConfig& config = vsthost::HostConfig()) {
        std::string error;
        auto plugin = vsthost::HostedPlugin::load(::qel::test::modulePath(), config, error);
        EXPECT_NE(plugin, nullptr) << error;
        return plugin;
    }

    // An instance configured for 44.1 kHz and blocks of 512, resumed; null (and a failure) when
    // it does not load.
    std::unique_ptr<vsthost::HostedPlugin> running() {
        auto plugin = load();
        if (plugin == nullptr) return nullptr;
        std::string error;
        EXPECT_TRUE(plugin->configure(44100.0, 512, false, error)) << error;
        plugin->resume();
        return plugin;
    }

    static inline void* s_module = nullptr;
    std::filesystem::path m_root;
    ScopedEnv m_home;
    ScopedEnv m_dirs;
};

}  // namespace qel::test
