// Positioned input stream over one open file: no buffering, one system call per operation.
#include "Sources/Core/CFileReader.h"

#include <algorithm>

#include "Sources/Core/CError.h"
#include "Sources/Core/CSystem.h"

namespace qel {

// Turns stream names into system paths and forwards each reader operation to one platform file,
// where a non-zero error number becomes a CError. The file's own offset is the single position:
// read, readStreamed, consume and setPosition move it, and the next read continues from there. The
// stored name changes as the last step of a successful open() or close(), so a failing close() can
// still quote it.
std::string fileSystemPath(const CString& name) {
    // "\\" is ASCII, so it can be turned into "/" after the UTF-8 encoding.
    std::string path = utf8FromString(name);
    // Bytes of a multi-byte UTF-8 sequence are all 0x80 or above, so the match cannot hit part of
    // another character.
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

CFileReader::~CFileReader() {
    // A destructor cannot return the record, so it is reported and destroyed here; callers that
    // must react to a failure call close() themselves.
    if (CError* e = close()) {
        reportError(e);
        CError::destroy(e);
    }
}

CError* CFileReader::open(const CString& name, uint32_t flags) {
    if (file_.isOpen()) {
        // A failure to close the old file ends the call before the new one is tried.
        if (CError* e = close()) {
            return QEL_PASS(e);
        }
    }
    if (const int err = file_.open(fileSystemPath(name), platform::OpenMode::Read)) {
        // Quotes the parameter, as name_ does not hold the new name yet.
        return QEL_ERROR("@qelstr_CFileReader_open_OpenError Unable to open file '%1' for reading "
                         "(error %2, flags %3).",
                         name, err, flags);
    }
    name_ = name;
    return nullptr;
}

CError* CFileReader::close() {
    if (const int err = file_.close()) {
        return QEL_ERROR("@qelstr_CFileReader_close_CloseError Unable to close file '%1' after "
                         "reading (error %2).",
                         name_, err);
    }
    name_.assign(CString::sharedEmpty());
    return nullptr;
}

CError* CFileReader::consume(int32_t count) {
    int64_t position = 0;
    // The seek requires a place for the resulting offset; consume has no use for it.
    if (const int err = file_.seek(count, platform::SeekOrigin::Current, position)) {
        return QEL_ERROR("@qelstr_CFileReader_consume_PosError Unable to increment file's '%1' "
                         "consume position by %2 (error %3).",
                         name_, count, err);
    }
    return nullptr;
}

CError* CFileReader::read(void* destination, int32_t count) {
    size_t got = 0;
    // A negative count must not reach the cast, which would make it a huge size; got stays 0 and
    // the check below reports it.
    if (count >= 0) {
        if (const int err = file_.read(destination, static_cast<size_t>(count), got)) {
            return QEL_ERROR("@qelstr_CFileReader_read_ReadError Unable to read from file '%1' "
                             "(error %2).",
                             name_, err);
        }
    }
    // With 40 bytes left, a request for 100 fails with "required 100 bytes, read 40 bytes"; a
    // count of 0 succeeds.
    if (count < 0 || got != static_cast<size_t>(count)) {
        return QEL_ERROR("@qelstr_CFileReader_read_ReadBeyondEnd Unable to read from file '%1' "
                         "(required %2 bytes, read %3 bytes).",
                         name_, count, got);
    }
    return nullptr;
}

CError* CFileReader::readStreamed(void* destination, int32_t& count) {
    size_t got = 0;
    const size_t wanted = count > 0 ? static_cast<size_t>(count) : 0;
    if (const int err = file_.read(destination, wanted, got)) {
        return QEL_ERROR("@qelstr_CFileReader_readStreamed_ReadError Unable to read from file '%1' "
                         "(error %2).",
                         name_, err);
    }
    // The result fits, since wanted came from an int32_t: asking for 4096 with 10 bytes left sets
    // count to 10.
    count = static_cast<int32_t>(got);
    return nullptr;
}

CError* CFileReader::getPosition(uint64_t& position) {
    int64_t at = 0;
    if (const int err = file_.tell(at)) {
        return QEL_ERROR("@qelstr_CFileReader_getPosition_PosError Unable to get file's '%1' "
                         "reading position (error %2).",
                         name_, err);
    }
    // Assigned only on success, so a failure leaves the caller's variable untouched.
    position = static_cast<uint64_t>(at);
    return nullptr;
}

CError* CFileReader::setPosition(uint64_t position) {
    int64_t at = 0;
    if (const int err = file_.seek(static_cast<int64_t>(position), platform::SeekOrigin::Begin, at)) {
        return QEL_ERROR("@qelstr_CFileReader_setPosition_PosError Unable to set file's '%1' "
                         "reading position to %2 (error %3).",
                         name_, position, err);
    }
    return nullptr;
}

CError* CFileReader::getSize(uint64_t& size) {
    int64_t bytes = 0;
    if (const int err = file_.size(bytes)) {
        return QEL_ERROR("@qelstr_CFileReader_getSize_FileSizeError Unable to get file's '%1' size "
                         "(error %2).",
                         name_, err);
    }
    size = static_cast<uint64_t>(bytes);
    return nullptr;
}

}  // namespace qel
