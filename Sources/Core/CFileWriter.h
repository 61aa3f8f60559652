// Positioned output stream over one open file: no buffering, one system call per operation.
#pragma once

#include <cstdint>

#include "Platform/Platform.h"
#include "Sources/Core/COutputStream.h"
#include "Sources/Core/CString.h"

namespace qel {

// Every failure is a CError whose message names the file by the name given to open().
// Error numbers in messages are errno values. Callers batch their writes (a memory write
// buffer or a zip stream): each write is one system call.
// Thread rule: one thread at a time, normally a local object of the operation needing the file.
class CFileWriter : public CPosOutputStream {
public:
    CFileWriter() = default;
    CFileWriter(const CFileWriter&) = delete;
    CFileWriter& operator=(const CFileWriter&) = delete;
    // Closes the file; a close failure goes to the debug log.
    ~CFileWriter() override;

    // Opens name (see fileSystemPath) for writing. Without append the file is created or
    // truncated to length 0; with append it is created when missing, kept otherwise, and
    // writing continues at its end. flags as for CFileReader::open (callers pass 0).
    // A stream that still holds a file closes it first. On failure the name is unchanged;
    // when only the move to the end fails the file stays open without a name, and close()
    // releases it.
    CError* open(const CString& name, uint32_t flags, bool append);
    // Releases the file (the handle is invalid even when closing fails, and a write failure
    // the system reports only at close is returned here) and, on success or when nothing was
    // open, clears the name.
    CError* close();

    bool isOpen() const { return file_.isOpen(); }
    const CString& getName() const { return name_; }

    // Exactly count bytes or an error.
    CError* write(const void* source, int32_t count) override;
    CError* getPosition(uint64_t& position) override;
    // Absolute; a position past the end is accepted (the gap reads as zeros once written).
    CError* setPosition(uint64_t position) override;
    CError* getSize(uint64_t& size) override;

private:
    platform::File file_;
    CString name_;
};

}  // namespace qel
