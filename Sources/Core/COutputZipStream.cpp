// Output stream adapter that deflates everything written to it into another output stream.
#include "Sources/Core/COutputZipStream.h"

#include "Sources/Core/CError.h"
#include "Sources/Core/ZipBlockCache.h"

namespace qel {

COutputZipStream::COutputZipStream(int32_t bufferSize)
    : buffer_(bufferSize > 0 ? bufferSize : kDefaultBufferSize) {}

COutputZipStream::~COutputZipStream() {
    if (CError* e = close()) {
        reportError(e);
        CError::destroy(e);
    }
}

void COutputZipStream::resetOutput() {
    zlib_.next_out = buffer_.getData();
    zlib_.avail_out = static_cast<uInt>(buffer_.getLength());
}

CError* COutputZipStream::open(COutputStream* target, int32_t level) {
    if (CError* e = close()) {
        return QEL_PASS(e);
    }
    zlib_ = z_stream{};
    zlib_.zalloc = zlibCachedAlloc;
    zlib_.zfree = zlibCachedFree;
    // A buffer the allocator could not supply is reported as zlib reports its own memory.
    const int rc = buffer_.getData() != nullptr ? deflateInit(&zlib_, level) : Z_MEM_ERROR;
    if (rc != Z_OK) {
        return QEL_ERROR("@qelstr_COutputZipStream_open_deflateInit zlib deflateInit error %1 (%2).",
                         rc, zlib_.msg);
    }
    resetOutput();
    target_ = target;
    return nullptr;
}

CError* COutputZipStream::write(const void* source, int32_t count) {
    if (target_ == nullptr) {
        return QEL_ERROR("@qelstr_COutputZipStream_write_NoStream Output stream not specified.");
    }
    zlib_.next_in = static_cast<Bytef*>(const_cast<void*>(source));
    zlib_.avail_in = count > 0 ? static_cast<uInt>(count) : 0;
    // The buffer is emptied as soon as it fills, so deflate always has room and input:
    // it cannot stall with Z_BUF_ERROR.
    while (zlib_.avail_in > 0) {
        const int rc = deflate(&zlib_, Z_NO_FLUSH);
        if (rc != Z_OK) {
            return QEL_ERROR("@qelstr_COutputZipStream_write_deflate zlib deflate error %1 (%2).", rc,
                             zlib_.msg);
        }
        if (zlib_.avail_out == 0) {
            if (CError* e = target_->write(buffer_.getData(), buffer_.getLength())) {
                return QEL_PASS(e);
            }
            resetOutput();
        }
    }
    return nullptr;
}

CError* COutputZipStream::close() {
    if (target_ == nullptr) {
        return nullptr;
    }
    COutputStream* target = target_;
    target_ = nullptr;

    CError* err = nullptr;
    for (;;) {
        const int rc = deflate(&zlib_, Z_FINISH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            err = QEL_ERROR("@qelstr_COutputZipStream_close_deflate zlib deflate error %1 (%2).", rc,
                            zlib_.msg);
            break;
        }
        const int32_t filled = buffer_.getLength() - static_cast<int32_t>(zlib_.avail_out);
        if (rc == Z_STREAM_END || zlib_.avail_out == 0) {
            if (CError* e = target->write(buffer_.getData(), filled)) {
                err = QEL_PASS(e);
                break;
            }
            resetOutput();
        }
        if (rc == Z_STREAM_END) {
            break;
        }
    }
    // zlib's state is released on every path, so a failed close leaks nothing.
    const int rc = deflateEnd(&zlib_);
    if (err == nullptr && rc != Z_OK) {
        err = QEL_ERROR("@qelstr_COutputZipStream_close_deflateEnd zlib deflateEnd error %1 (%2).", rc,
                        zlib_.msg);
    }
    return err;
}

}  // namespace qel
