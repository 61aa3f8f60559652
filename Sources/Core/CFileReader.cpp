// Positioned input stream over one open file: no buffering, one system call per operation.
#include "Sources/Core/CFileReader.h"

#include "Sources/Core/CError.h"

namespace qel {

namespace {

void appendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::string fileSystemPath(const CString& name) {
    std::string path;
    const int32_t length = name.length();
    path.reserve(static_cast<size_t>(length));
    for (int32_t i = 0; i < length; ++i) {
        uint32_t c = name.charAt(i);
        if (c == '\\') {
            c = '/';
        } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && name.charAt(i + 1) >= 0xDC00 &&
                   name.charAt(i + 1) <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (name.charAt(i + 1) - 0xDC00u);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        appendUtf8(path, c);
    }
    return path;
}

CFileReader::~CFileReader() {
    if (CError* e = close()) {
        reportError(e);
        CError::destroy(e);
    }
}

CError* CFileReader::open(const CString& name, uint32_t flags) {
    if (file_.isOpen()) {
        if (CError* e = close()) {
            return QEL_PASS(e);
        }
    }
    if (const int err = file_.open(fileSystemPath(name), platform::OpenMode::Read)) {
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
    if (const int err = file_.seek(count, platform::SeekOrigin::Current, position)) {
        return QEL_ERROR("@qelstr_CFileReader_consume_PosError Unable to increment file's '%1' "
                         "consume position by %2 (error %3).",
                         name_, count, err);
    }
    return nullptr;
}

CError* CFileReader::read(void* destination, int32_t count) {
    size_t got = 0;
    if (count >= 0) {
        if (const int err = file_.read(destination, static_cast<size_t>(count), got)) {
            return QEL_ERROR("@qelstr_CFileReader_read_ReadError Unable to read from file '%1' "
                             "(error %2).",
                             name_, err);
        }
    }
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
