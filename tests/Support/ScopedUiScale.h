// Test support: the UI scale that the in-process module reads at its next start-up, for one
// scope. On Linux the command-line host gives it through a private data folder
// (vsthost::UiScaleSetting); on Windows, whose shell folders no variable moves, the "ui-scale"
// item is written into the user folder the process has now (the test's temporary one) and the
// folder's own item, or none, is put back at the end.
#pragma once

#include <string>

#include "tools/vsthost/UiScaleSetting.h"
#if defined(_WIN32)
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "Platform/Platform.h"
#endif

namespace qel::test {

#if defined(_WIN32)
class ScopedUiScale {
public:
    // False with `error` set when the item cannot be written.
    bool apply(double scale, std::string& error) {
        const std::filesystem::path folder =
            std::filesystem::path(platform::userDataFolder()) / "Tavrelo/Audio Plug-Ins/Corvantis";
        m_item = folder / "ui-scale";
        if (std::ifstream old(*m_item, std::ios::binary); old) {
            m_old = std::string(std::istreambuf_iterator<char>(old), std::istreambuf_iterator<char>());
        }
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        char text[32];
        const auto written = std::to_chars(text, text + sizeof text, scale);
        const std::string bytes = vsthost::UiScaleSetting::itemBytes(std::string(text, written.ptr));
        std::ofstream item(*m_item, std::ios::binary | std::ios::trunc);
        item.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        item.close();
        if (ec || !item) {
            error = "cannot write the UI scale into " + folder.string();
            return false;
        }
        return true;
    }
    ~ScopedUiScale() {
        if (!m_item) return;
        if (m_old) {
            std::ofstream item(*m_item, std::ios::binary | std::ios::trunc);
            item.write(m_old->data(), static_cast<std::streamsize>(m_old->size()));
        } else {
            std::error_code ec;
            std::filesystem::remove(*m_item, ec);
        }
    }

private:
    std::optional<std::filesystem::path> m_item;
    std::optional<std::string> m_old;
};
#else
using ScopedUiScale = vsthost::UiScaleSetting;
#endif

}  // namespace qel::test
