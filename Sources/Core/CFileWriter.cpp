// Positioned output stream over one open file: no buffering, one system call per operation.
#include "Sources/Core/CFileWriter.h"

#include "Sources/Core/CError.h"
#include "Sources/Core/CFileReader.h"

namespace qel {

// Forwards writes, seeks and size queries to one platform file and turns its error numbers into
// CError records. Bytes land at the file's own offset, which open() moves to the end for appending
// and setPosition() can move later. Failures of open, write and close also pass through
// withSystemError with the raw number; those of the position and size calls do not. Code that must
// know whether closing succeeded calls close() itself, because the destructor only reports the
// error and destroys it.
CFileWriter::~CFileWriter() {
    if (CError* e = close()) {
        reportError(e);
        CError::destroy(e);
    }
}

CError* CFileWriter::open(const CString& name, uint32_t flags, bool append) {
    if (file_.isOpen()) {
        if (CError* e = close()) {
            return QEL_PASS(e);
        }
    }
    // Write mode would empty an existing file, so appending needs the mode that keeps its content.
    const platform::OpenMode mode = append ? platform::OpenMode::ReadWrite : platform::OpenMode::Write;
    if (const int err = file_.open(fileSystemPath(name), mode)) {
        // The number goes in twice: as text for the message and as a value for withSystemError.
        return withSystemError(QEL_ERROR("@qelstr_CFileWriter_open_Error Unable to open file '%1' for %2 "
                                         "(error %3, flags %4).",
                                         name, append ? "appending" : "rewriting", err, flags),
                               err);
    }
    // The end is looked up once, here: for a file of 500 bytes the first write starts at offset
    // 500, for a new one at 0.
    if (append) {
        uint64_t size = 0;
        if (CError* e = getSize(size)) {
            return QEL_PASS(e);
        }
        if (CError* e = setPosition(size)) {
            return QEL_PASS(e);
        }
    }
    // Stored last, so each failing path above returns without setting it.
    name_ = name;
    return nullptr;
}

CError* CFileWriter::close() {
    if (const int err = file_.close()) {
        return withSystemError(QEL_ERROR("@qelstr_CFileWriter_close_Error Unable to close file '%1' after "
                                         "writing (error %2).",
                                         name_, err),
                               err);
    }
    // Skipped when closing fails, so name_ then still holds the old name.
    name_.assign(CString::sharedEmpty());
    return nullptr;
}

CError* CFileWriter::write(const void* source, int32_t count) {
    // Checked before the cast below, which would turn -1 into the largest size_t; no write was
    // tried, hence the fixed 0 in the message. A count of 0 goes on to the platform write.
    if (count < 0) {
        return QEL_ERROR("@qelstr_CFileWriter_write_WriteErrorCount Unable to write to file '%1' "
                         "(required %2 bytes, written %3 bytes).",
                         name_, count, 0);
    }
    // The platform write delivers every byte or reports the system's error.
    if (const int err = file_.write(source, static_cast<size_t>(count))) {
        return withSystemError(QEL_ERROR("@qelstr_CFileWriter_write_WriteError Unable to write to file '%1' "
                                         "(error %2).",
                                         name_, err),
                               err);
    }
    return nullptr;
}

CError* CFileWriter::getPosition(uint64_t& position) {
    int64_t at = 0;
    if (const int err = file_.tell(at)) {
        return QEL_ERROR("@qelstr_CFileWriter_getPosition_Error Unable to get file writing "
                         "position for file '%1' (error %2).",
                         name_, err);
    }
    position = static_cast<uint64_t>(at);
    return nullptr;
}

CError* CFileWriter::setPosition(uint64_t position) {
    int64_t at = 0;
    // The position must fit in int64_t, the type the seek takes; the offset returned in at is not
    // used.
    if (const int err = file_.seek(static_cast<int64_t>(position), platform::SeekOrigin::Begin, at)) {
        return QEL_ERROR("@qelstr_CFileWriter_setPosition_Error Unable to set file writing "
                         "position for file '%1' (error %2).",
                         name_, err);
    }
    return nullptr;
}

CError* CFileWriter::getSize(uint64_t& size) {
    int64_t bytes = 0;
    if (const int err = file_.size(bytes)) {
        return QEL_ERROR("@qelstr_CFileWriter_getSize_Error Unable to get file size of file '%1' "
                         "(error %2).",
                         name_, err);
    }
    // Reached only on success, so size keeps its former value after an error.
    size = static_cast<uint64_t>(bytes);
    return nullptr;
}

}  // namespace qel
