// System helpers: folder paths, posting to message targets, module folder, fatal-error report.
#include "Sources/Core/CSystem.h"

#include <vector>

#include "Platform/FatalErrorWindow.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CFileReader.h"
#include "Sources/Core/CPoolAllocator.h"

// The fatal-error report is on in the product; a build may pass -DQEL_FATAL_ERROR_WINDOW=0 to
// only log and drop the record.
#ifndef QEL_FATAL_ERROR_WINDOW
#define QEL_FATAL_ERROR_WINDOW 1
#endif

namespace qel {

namespace {

constexpr bool kFatalErrorWindow = QEL_FATAL_ERROR_WINDOW != 0;

// Where users send the details of a fatal error.
constexpr const char* kSupportEmail = "support@tavrelo.example";

constexpr const char* kFatalErrorTitle = "Tavrelo Application Message";

std::string fatalErrorExplanation() {
    std::string text = "An issue has happened when executing Tavrelo application.";
    text += "\n\n";
    text += "If this issue persists please contact Tavrelo support staff as soon as possible. "
            "Please copy the following information to the clipboard by selecting its text and "
            "pressing Ctrl+Insert, and send it via e-mail to ";
    text += kSupportEmail;
    text += ". Use Shift+Insert to insert information from the clipboard into your e-mail message.";
    return text;
}

// Whether the calling thread does real-time work now (poolSetRealTime answers what it was).
bool inRealTimeWork() {
    const bool realTime = poolSetRealTime(false);
    poolSetRealTime(realTime);
    return realTime;
}

// Folder of the module file; a constant-initialised string, written once at start-up.
__attribute__((init_priority(105))) CString g_moduleFolder;  // module global order, see CString.cpp

void appendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Decodes the UTF-8 sequence at text[i]; advances i past it. A malformed sequence (bad lead,
// missing continuation, overlong form, surrogate, above U+10FFFF) yields U+FFFD and consumes
// one byte.
uint32_t decodeUtf8(std::string_view text, size_t& i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    int extra = 0;
    uint32_t c = 0;
    uint32_t min = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1, c = lead & 0x1F, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2, c = lead & 0x0F, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3, c = lead & 0x07, min = 0x10000;
    } else {
        ++i;
        return 0xFFFD;
    }
    if (text.size() - i <= static_cast<size_t>(extra)) {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        c = (c << 6) | (b & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += static_cast<size_t>(extra) + 1;
    return c;
}

bool isSeparator(uint16_t c) { return c == '\\' || c == '/'; }

}  // namespace

std::string utf8FromString(const CString& text) {
    std::string out;
    const int32_t length = text.length();
    out.reserve(static_cast<size_t>(length));
    for (int32_t i = 0; i < length; ++i) {
        uint32_t c = text.charAt(i);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && text.charAt(i + 1) >= 0xDC00 &&
            text.charAt(i + 1) <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text.charAt(i + 1) - 0xDC00u);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        appendUtf8(out, c);
    }
    return out;
}

CString wideFromUtf8(std::string_view text) {
    std::vector<uint16_t> units;
    units.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const uint32_t c = decodeUtf8(text, i);
        if (c == 0) break;
        if (c >= 0x10000) {
            units.push_back(static_cast<uint16_t>(0xD800 + ((c - 0x10000) >> 10)));
            units.push_back(static_cast<uint16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            units.push_back(static_cast<uint16_t>(c));
        }
    }
    CString out;
    out.widen();
    out.setLength(static_cast<int32_t>(units.size()), false);
    for (size_t k = 0; k < units.size(); ++k) out.wideData()[k] = units[k];
    return out;
}

int32_t createDirectoryPath(const CString& path) {
    if (path.isEmpty()) return 0;
    // Walk the characters as the caller wrote them: a separator run opens with "/", further
    // separators of the run are skipped; each folder name is tested and created in turn.
    CString prefix;
    if (path.isWide()) prefix.widen();
    const int32_t length = path.length();
    int32_t run = 0;
    int32_t i = 0;
    auto appendRange = [&prefix](const CString& from, int32_t start, int32_t count) {
        const int32_t old = prefix.length();
        prefix.setLength(old + count, true);
        for (int32_t k = 0; k < count; ++k) {
            const uint16_t c = from.charAt(start + k);
            if (prefix.isWide()) {
                prefix.wideData()[old + k] = c;
            } else {
                prefix.narrowData()[old + k] = static_cast<char>(c);
            }
        }
    };
    static const CString slash("/");
    while (i < length) {
        if (isSeparator(path.charAt(i))) {
            if (run == 0) appendRange(slash, 0, 1);
            ++run;
            ++i;
            continue;
        }
        int32_t end = i;
        while (end < length && !isSeparator(path.charAt(end))) ++end;
        appendRange(path, i, end - i);
        // Existence is asked of the file system (stat), never by entering the folder: the
        // current directory belongs to the whole host process.
        const std::string folder = fileSystemPath(prefix);
        if (!platform::isDirectory(folder) && platform::createDirectory(folder) != 0 &&
            !platform::isDirectory(folder)) {
            // A file in the way or a missing permission fails; a folder that another
            // thread created meanwhile counts as present.
            return 0;
        }
        appendRange(slash, 0, 1);
        run = 0;
        i = end < length ? end + 1 : end;
    }
    return 1;
}

CError* CSystem::sendEvent(platform::TargetHandle window, uint32_t message, int32_t value) {
    if (const int err = platform::post(window, message, 0, static_cast<int64_t>(value))) {
        return QEL_ERROR("@qelstr_CSystem_sendEvent_PostMessage Post message error %1.", err);
    }
    return nullptr;
}

void initModulePath() {
    const std::string path = platform::modulePath();
    const size_t slash = path.rfind('/');
    if (path.empty() || slash == std::string::npos) return;
    g_moduleFolder = wideFromUtf8(std::string_view(path).substr(0, slash + 1));
}

const CString& getModuleFolder() { return g_moduleFolder; }

void showFatalError(CError*& err) {
    CError* record = err;
    if (record) reportError(record);
    if constexpr (!kFatalErrorWindow) {
        CError::destroy(record);
        return;
    }
    CString details;
    if (!errorToText(record, details, true)) details.assignText("<no details>");  // consumes
    // Headless form of the window: title, explanation and details in one write, so reports
    // from several threads never interleave. The details keep their CR LF line ends.
    std::string block = kFatalErrorTitle;
    block += '\n';
    block += fatalErrorExplanation();
    block += "\n\n";
    std::string text = utf8FromString(details);
    // writeDebugLine ends the block itself.
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) {
        text.resize(text.size() - 2);
    }
    block += text;
    platform::writeDebugLine(block);
    // The window waits for the user; real-time work (an audio thread's process call) never
    // shows one.
    if (!inRealTimeWork()) {
        platform::showFatalErrorWindow(kFatalErrorTitle, fatalErrorExplanation(), text);
    }
}

}  // namespace qel
