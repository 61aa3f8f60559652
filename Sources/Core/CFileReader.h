// Positioned input stream over one open file: no buffering, one system call per operation.
#pragma once

#include <cstdint>
#include <string>

#include "Platform/Platform.h"
#include "Sources/Core/CInputStream.h"
#include "Sources/Core/CString.h"

namespace qel {

// The system path of a stream file name: the text's characters (narrow: codes 0..255,
// wide: UTF-16) as UTF-8, every backslash turned into a slash. A lone surrogate half
// becomes U+FFFD.
std::string fileSystemPath(const CString& name);

// Every failure is a CError whose message names the file by the name given to open().
// Error numbers in messages are errno values. getData() answers null: no bytes in memory.
// Thread rule: one thread at a time, normally a local object of the operation needing the file.
class CFileReader : public CPosInputStream {
public:
    CFileReader() = default;
    CFileReader(const CFileReader&) = delete;
    CFileReader& operator=(const CFileReader&) = delete;
    // Closes the file; a close failure goes to the debug log.
    ~CFileReader() override;

    // Opens an existing file for reading. flags: bits 0 and 1 ask for exclusive access on
    // systems that have share modes (none here); every caller passes 0. A stream that still
    // holds a file closes it first. On failure the stream stays closed and its name unchanged;
    // on success the name is stored exactly as given (width and backslashes kept).
    CError* open(const CString& name, uint32_t flags);
    // Releases the file (the handle is invalid even when closing fails) and, on success or
    // when nothing was open, clears the name.
    CError* close();

    bool isOpen() const { return file_.isOpen(); }
    const CString& getName() const { return name_; }

    // Moves by count bytes from the current position (negative: backwards); passing the end
    // is not an error here, the next read reports it.
    CError* consume(int32_t count) override;
    // Exactly count bytes or an error; the bytes delivered before a short read are consumed.
    CError* read(void* destination, int32_t count) override;
    // Up to count bytes; count becomes the number delivered (0 at the end, not an error).
    // A negative count reads nothing. On failure count is unchanged.
    CError* readStreamed(void* destination, int32_t& count) override;
    CError* getPosition(uint64_t& position) override;
    // Absolute; a position past the end is accepted.
    CError* setPosition(uint64_t position) override;
    CError* getSize(uint64_t& size) override;

private:
    platform::File file_;
    CString name_;
};

}  // namespace qel
