// Error records: the failure value of every fallible operation, built up into a trace.
#pragma once

#include <concepts>
#include <cstdint>
#include <type_traits>

#include "Sources/Core/CString.h"
#include "Sources/Core/CStringArray.h"

namespace qel {

// A failure travelling up the call chain. Every fallible operation returns CError*, null
// on success. Entry 0 is the raiser's message (when it gave one), then one location entry
// per level that passed the record on, innermost first:
//
//   0  Post message error 1400.
//   1  Sources/Core/CSystem.cpp( 1095 )
//   2  Sources/UI/Views/CUIEventBridge.cpp( 153 ) // plugin.main
//
// Ownership: the record belongs to whoever holds the pointer; exactly one call consumes
// it: CError::destroy, errorToText or showFatalError. reportError does not consume it.
// Thread rule: a record belongs to the call chain carrying it and is never shared.
// The record itself lives on the general-purpose heap; its entries and entry storage come
// from the pooled allocator.
class CError {
public:
    CError(const CError&) = delete;
    CError& operator=(const CError&) = delete;

    // Deletes every entry (last first), the entry storage and the record. Null is a no-op.
    static void destroy(CError* err);

    // Number of entries (message and location entries together).
    int32_t count() const;
    // Entry at index 0..count()-1.
    const CString& entry(int32_t index) const;
    // The system's code for the failure that raised the record (an errno value: the platform
    // layer gives every system's codes as errno values), 0 when no system call failed.
    int32_t systemError() const { return systemError_; }

private:
    friend CError* withSystemError(CError* err, int32_t code);
    friend CError* appendError(CError*, const CString&, int32_t, const CString&, const CString&,
                               const CString&, const CString&, const CString&, const CString&,
                               const CString&);
    CError() = default;
    ~CError() = default;

    // Entry storage: count, four inline slots, items, capacity; growth 2c + 1.
    CStringArray entries_;
    // errno value of the failed system call that raised the record; 0 when none did.
    int32_t systemError_ = 0;
};

// Records code (an errno value) as err's system error unless it already holds one (the
// innermost failure names the reason); returns err. Used at a raise after a failed system call:
//   return withSystemError(QEL_ERROR("... (error %2).", path, code), code);
CError* withSystemError(CError* err, int32_t code);

// Appends to err (or to a new record when err is null) the message entry when message is not
// empty, then always the location entry "path( line )" or "path( line ) // fullName".
// A message "@qelstr_Class_method_Tag text" enters the record as "text" only; "%1".."%5"
// take a1..a5, "%%" gives "%", "%6".."%9" give nothing. The shared empty string stands for an
// absent full name, message or argument. Never returns null; never fails.
CError* appendError(CError* err, const CString& path, int32_t line, const CString& fullName,
                    const CString& message, const CString& a1, const CString& a2,
                    const CString& a3, const CString& a4, const CString& a5);

// One text value handed to appendErrorAt: a string, an 8-bit C text (null counts as absent),
// an integer (written as decimal text) or nothing. It only refers to its source, so it must
// not outlive the call it is built for.
class CErrorArg {
public:
    CErrorArg() : kind_(Kind::None), signed_(0) {}
    CErrorArg(const CString& text) : kind_(Kind::String), string_(&text) {}
    CErrorArg(const char* text) : kind_(Kind::CText), text_(text) {}
    template <std::integral T>
    CErrorArg(T value) {
        if constexpr (std::is_signed_v<T>) {
            kind_ = Kind::Signed;
            signed_ = value;
        } else {
            kind_ = Kind::Unsigned;
            unsigned_ = value;
        }
    }

    // The value as a string (decimal text for numbers, empty for nothing).
    CString toString() const;

private:
    enum class Kind : uint8_t { None, String, CText, Signed, Unsigned };
    Kind kind_;
    union {
        const CString* string_;
        const char* text_;
        int64_t signed_;
        uint64_t unsigned_;
    };
};

// appendError with the location taken from a compiler file name (__FILE__), shown relative
// to the source root ("Sources/Core/CFileStream.cpp"), and with arguments of any CErrorArg
// kind. Normally used through the macros below.
CError* appendErrorAt(CError* err, const char* sourceFile, int32_t line, const CErrorArg& fullName,
                      const CErrorArg& message = {}, const CErrorArg& a1 = {},
                      const CErrorArg& a2 = {}, const CErrorArg& a3 = {},
                      const CErrorArg& a4 = {}, const CErrorArg& a5 = {});

// The part of a compiler file name from the source root on: the file's path below the
// project folder when it lies inside it, else from the last folder named Sources, Platform,
// Plugin, Zefta, tools or tests; the whole text when none is found. Points into sourceFile.
const char* sourcePath(const char* sourceFile);

// Consumes the record: out becomes every entry (all) or only entry 0, each followed by
// CR LF, widened when an entry is wide. Returns 1 when a record was given, 0 for null
// (out is then empty).
int32_t errorToText(CError* err, CString& out, bool all);

// Writes every entry to the debug log, one line each (8-bit copy, cut to 1023 bytes).
// The record stays with the caller, who destroys it afterwards. Null is a no-op.
void reportError(const CError* err);

}  // namespace qel

// Raise: a new record with a message and up to five arguments, at this source line.
//   return QEL_ERROR("@qelstr_CFileStream_open_Open Cannot open '%1' (error %2).", path, code);
#define QEL_ERROR(...) ::qel::appendErrorAt(nullptr, __FILE__, __LINE__, ::qel::CErrorArg(), __VA_ARGS__)
// Raise from an object method: the location entry ends in " // " and the object's full name.
#define QEL_ERROR_NAMED(fullName, ...) \
    ::qel::appendErrorAt(nullptr, __FILE__, __LINE__, (fullName), __VA_ARGS__)
// Pass on: append this source line's location entry to a callee's record.
//   if (CError* e = stream.read(...)) return QEL_PASS(e);
#define QEL_PASS(err) ::qel::appendErrorAt((err), __FILE__, __LINE__, ::qel::CErrorArg())
#define QEL_PASS_NAMED(err, fullName) ::qel::appendErrorAt((err), __FILE__, __LINE__, (fullName))
// Pass on with a message of this level (message entry, then this location).
#define QEL_PASS_MESSAGE(err, ...) \
    ::qel::appendErrorAt((err), __FILE__, __LINE__, ::qel::CErrorArg(), __VA_ARGS__)
#define QEL_PASS_MESSAGE_NAMED(err, fullName, ...) \
    ::qel::appendErrorAt((err), __FILE__, __LINE__, (fullName), __VA_ARGS__)
