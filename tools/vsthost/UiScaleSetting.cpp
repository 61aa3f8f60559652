// The UI scale a hosted plug-in reads at start-up, given for one run of the host.
#include "tools/vsthost/UiScaleSetting.h"

#include <zlib.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace vsthost {

namespace {

// Where the product store keeps its items below the data folder.
[[maybe_unused]] constexpr const char* kStoreFolder = "Tavrelo/Audio Plug-Ins/Corvantis";

void putU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

#if !defined(_WIN32)
std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

void restore(const char* name, const std::optional<std::string>& value) {
    if (value) {
        ::setenv(name, value->c_str(), 1);
    } else {
        ::unsetenv(name);
    }
}

// The user's data folder as the plug-in would find it ("" when there is none).
std::string userDataFolder() {
    if (const char* value = std::getenv("XDG_DATA_HOME"); value != nullptr && value[0] == '/') {
        return value;
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') return "";
    return std::string(home) + "/.local/share";
}
#endif

}  // namespace

std::string UiScaleSetting::itemBytes(const std::string& text) {
    // Item body: a stream string (u32 byte count, UTF-8). Chunk: id "dstr", u32 length of the
    // body, Adler-32 of those four length bytes, then the body as one zlib stream. All
    // little-endian.
    std::string body;
    putU32(body, static_cast<uint32_t>(text.size()));
    body += text;
    std::string out = "dstr";
    std::string length;
    putU32(length, static_cast<uint32_t>(body.size()));
    out += length;
    putU32(out, static_cast<uint32_t>(
                    adler32(1, reinterpret_cast<const Bytef*>(length.data()), 4)));
    uLongf packedSize = compressBound(static_cast<uLong>(body.size()));
    std::string packed(packedSize, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
              reinterpret_cast<const Bytef*>(body.data()), static_cast<uLong>(body.size()),
              Z_DEFAULT_COMPRESSION);
    packed.resize(packedSize);
    return out + packed;
}

bool UiScaleSetting::apply(double scale, std::string& error) {
    if (!(scale > 0.0 && scale <= 8.0)) {
        error = "the UI scale must be above 0 and at most 8";
        return false;
    }
#if defined(_WIN32)
    // The plug-in finds the application-data folder through the shell, not the environment:
    // there is no private folder to give it for one run.
    error = "a UI scale for one run is not available on Windows (the plug-in reads the user's "
            "stored \"ui-scale\")";
    return false;
#else
    // Absolute whatever TMPDIR holds: the plug-in ignores a relative XDG_DATA_HOME and would
    // read the user's own folder instead.
    std::error_code tempError;
    const std::filesystem::path temp =
        std::filesystem::absolute(std::filesystem::temp_directory_path(tempError), tempError);
    std::string pattern = (temp / "vsthost-data-XXXXXX").string();
    if (tempError || ::mkdtemp(pattern.data()) == nullptr) {
        error = "cannot create a private data folder in " + temp.string();
        return false;
    }
    m_folder = pattern;
    const std::filesystem::path store = std::filesystem::path(m_folder) / kStoreFolder;
    std::error_code ec;
    std::filesystem::create_directories(store, ec);
    // Locale-free, shortest form that reads back as the same number ("1.25").
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, scale);
    std::ofstream item(store / "ui-scale", std::ios::binary | std::ios::trunc);
    const std::string bytes = itemBytes(std::string(text, written.ptr));
    item.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    item.close();
    if (ec || !item) {
        error = "cannot write the UI scale into " + store.string();
        return false;
    }
    m_oldHome = environment("XDG_DATA_HOME");
    m_oldDirs = environment("XDG_DATA_DIRS");
    const std::string user = userDataFolder();
    const std::string oldDirs = m_oldDirs.value_or("/usr/local/share:/usr/share");
    const std::string dirs = user.empty() ? oldDirs : user + ":" + oldDirs;
    ::setenv("XDG_DATA_HOME", m_folder.c_str(), 1);
    ::setenv("XDG_DATA_DIRS", dirs.c_str(), 1);
    m_applied = true;
    return true;
#endif
}

UiScaleSetting::~UiScaleSetting() {
#if !defined(_WIN32)
    if (m_applied) {
        restore("XDG_DATA_HOME", m_oldHome);
        restore("XDG_DATA_DIRS", m_oldDirs);
    }
#endif
    if (!m_folder.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }
}

}  // namespace vsthost
