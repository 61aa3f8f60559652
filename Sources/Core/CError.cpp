// Error records: creation, location entries, text rendering and reporting to the debug log.
#include "Sources/Core/CError.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Sources/Core/CDebugLog.h"
#include "Sources/Core/CStringOps.h"

namespace qel {

namespace {

// Messages passed to the debug log are cut to this many bytes (the log's line buffer, less
// its terminator).
constexpr int32_t kLogMessageBytes = 1023;

// The text a message contributes: after the first blank of an "@id text" message (empty when
// nothing follows it); the whole message when it has no "@" or no blank.
CString messageText(const CString& message) {
    if (message.charAt(0) != '@') return message;
    const int32_t blank = findChar(message, ' ', 0);
    if (blank < 0) return message;
    return mid(message, blank + 1, -1);
}

template <class T>
CString decimalText(T value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof(digits) - 1, value).ptr;
    *end = 0;
    return CString(digits);
}

// The folder holding the project: this file's compiler name less "Sources/Core/CError.cpp".
// Empty when the build names files some other way (then sourcePath falls back on folders).
struct SourceRoot {
    const char* text = __FILE__;
    size_t length = 0;

    SourceRoot() {
        static constexpr char kOwnPath[] = "Sources/Core/CError.cpp";
        const size_t total = std::strlen(text);
        const size_t own = sizeof(kOwnPath) - 1;
        if (total >= own && std::strcmp(text + total - own, kOwnPath) == 0 &&
            (total == own || text[total - own - 1] == '/')) {
            length = total - own;
        }
    }
};

bool startsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

int32_t CError::count() const { return entries_.count(); }

const CString& CError::entry(int32_t index) const { return entries_[index]; }

void CError::destroy(CError* err) {
    if (err == nullptr) return;
    err->entries_.destroy();  // entries last first, then a heap block
    err->~CError();
    std::free(err);
}

CError* withSystemError(CError* err, int32_t code) {
    if (err != nullptr && err->systemError_ == 0) err->systemError_ = code;
    return err;
}

CError* appendError(CError* err, const CString& path, int32_t line, const CString& fullName,
                    const CString& message, const CString& a1, const CString& a2,
                    const CString& a3, const CString& a4, const CString& a5) {
    if (err == nullptr) {
        // Records come from the general-purpose heap, not the pool. Without a record there
        // is no way to report anything, and callers rely on a non-null result.
        void* block = std::malloc(sizeof(CError));
        if (block == nullptr) std::abort();
        err = new (block) CError();
    }
    if (!message.isEmpty()) {
        // Always exactly five arguments: "%6".."%9" find nothing and give nothing.
        const CString* const args[5] = {&a1, &a2, &a3, &a4, &a5};
        err->entries_.add(format(messageText(message), args, 5));
    }
    CString location(path);  // takes the path's width; wider parts widen it
    append(location, "( ");
    append(location, fromInt(line, 0, 10));
    if (fullName.isEmpty()) {
        append(location, " )");
    } else {
        append(location, " ) // ");
        append(location, fullName);
    }
    err->entries_.add(location);
    return err;
}

CString CErrorArg::toString() const {
    switch (kind_) {
        case Kind::String: return *string_;
        case Kind::CText: return CString(text_);
        case Kind::Signed: return decimalText(signed_);
        case Kind::Unsigned: return decimalText(unsigned_);
        case Kind::None: break;
    }
    return CString();
}

CError* appendErrorAt(CError* err, const char* sourceFile, int32_t line, const CErrorArg& fullName,
                      const CErrorArg& message, const CErrorArg& a1, const CErrorArg& a2,
                      const CErrorArg& a3, const CErrorArg& a4, const CErrorArg& a5) {
    return appendError(err, CString(sourcePath(sourceFile)), line, fullName.toString(),
                       message.toString(), a1.toString(), a2.toString(), a3.toString(),
                       a4.toString(), a5.toString());
}

const char* sourcePath(const char* sourceFile) {
    if (sourceFile == nullptr) return "";
    static const SourceRoot root;
    if (root.length > 0 && std::strncmp(sourceFile, root.text, root.length) == 0) {
        return sourceFile + root.length;
    }
    // Another naming scheme: start at the last folder that is a root of our sources.
    static constexpr const char* kRoots[] = {"Sources/", "Platform/", "Plugin/",
                                             "Zefta/",   "tools/",    "tests/"};
    const char* found = sourceFile;
    for (const char* p = sourceFile; *p != 0; ++p) {
        if (p != sourceFile && p[-1] != '/') continue;
        for (const char* name : kRoots) {
            if (startsWith(p, name)) found = p;
        }
    }
    return found;
}

int32_t errorToText(CError* err, CString& out, bool all) {
    out.assign(CString::sharedEmpty());
    if (err == nullptr) return 0;
    const int32_t count = all ? err->count() : (err->count() > 0 ? 1 : 0);
    for (int32_t i = 0; i < count; ++i) {
        append(out, err->entry(i));
        append(out, "\r\n");
    }
    CError::destroy(err);
    return 1;
}

void reportError(const CError* err) {
    if (err == nullptr || !debugLogEnabled()) return;
    for (int32_t i = 0; i < err->count(); ++i) {
        CString line(err->entry(i));
        if (line.isWide()) line.narrow();
        if (line.length() > kLogMessageBytes) line.setLength(kLogMessageBytes, true);
        writeLogLine(line);
    }
}

}  // namespace qel
