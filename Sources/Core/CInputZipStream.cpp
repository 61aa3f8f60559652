// Input stream adapter that inflates a zlib stream read from another input stream.
#include "Sources/Core/CInputZipStream.h"

#include "Sources/Core/CError.h"
#include "Sources/Core/ZipBlockCache.h"

namespace qel {

CInputZipStream::CInputZipStream(int32_t bufferSize)
    : buffer_(bufferSize > 0 ? bufferSize : kDefaultBufferSize) {}

CInputZipStream::~CInputZipStream() {
    if (CError* e = close()) {
        reportError(e);
        CError::destroy(e);
    }
}

CError* CInputZipStream::consume(int32_t /*count*/) {
    return QEL_ERROR("@qelstr_CInputZipStream_consume_Unsupported Consuming is not supported in zip streams.");
}

CError* CInputZipStream::refill() {
    int32_t got = buffer_.getLength();
    if (CError* e = source_->readStreamed(buffer_.getData(), got)) {
        return QEL_PASS(e);
    }
    if (got <= 0) {
        return QEL_ERROR("@qelstr_CInputZipStream_read_EOF Premature end of file.");
    }
    zlib_.next_in = buffer_.getData();
    zlib_.avail_in = static_cast<uInt>(got);
    return nullptr;
}

CError* CInputZipStream::open(CInputStream* source, bool check) {
    if (source_ != nullptr) {
        source_ = nullptr;
        const int rc = inflateEnd(&zlib_);
        if (rc != Z_OK) {
            return QEL_ERROR("@qelstr_CInputZipStream_close_inflateEnd zlib inflateEnd error %1 (%2).", rc,
                             zlib_.msg);
        }
    }
    zlib_ = z_stream{};
    zlib_.zalloc = zlibCachedAlloc;
    zlib_.zfree = zlibCachedFree;
    ended_ = false;
    if (buffer_.getData() == nullptr) {
        // A buffer the allocator could not supply is reported as zlib reports its own memory.
        return QEL_ERROR("@qelstr_CInputZipStream_open_inflateInit zlib inflateInit error %1 (%2).",
                         Z_MEM_ERROR, "");
    }
    // The first block is taken now, as zlib may look at it; an empty source is left to
    // read(), which reports the premature end.
    int32_t got = buffer_.getLength();
    if (CError* e = source->readStreamed(buffer_.getData(), got)) {
        return QEL_PASS(e);
    }
    zlib_.next_in = buffer_.getData();
    zlib_.avail_in = got > 0 ? static_cast<uInt>(got) : 0;
    const int rc = inflateInit(&zlib_);
    if (rc != Z_OK) {
        return QEL_ERROR("@qelstr_CInputZipStream_open_inflateInit zlib inflateInit error %1 (%2).", rc,
                         zlib_.msg);
    }
    if (!check) inflateValidate(&zlib_, 0);
    source_ = source;
    return nullptr;
}

CError* CInputZipStream::read(void* destination, int32_t count) {
    if (source_ == nullptr) {
        return QEL_ERROR("@qelstr_CInputZipStream_read_NoStream Input stream not specified.");
    }
    if (count <= 0) {
        return nullptr;
    }
    zlib_.next_out = static_cast<Bytef*>(destination);
    zlib_.avail_out = static_cast<uInt>(count);
    while (zlib_.avail_out > 0) {
        if (ended_) {
            // Without this check inflate would be called again and again without progress.
            const int64_t produced = count - static_cast<int64_t>(zlib_.avail_out);
            return QEL_ERROR("@qelstr_CInputZipStream_read_StreamEnd Compressed data ended early (%1 of %2 bytes).",
                             produced, count);
        }
        if (zlib_.avail_in == 0) {
            if (CError* e = refill()) {
                return QEL_PASS(e);
            }
        }
        const int rc = inflate(&zlib_, Z_SYNC_FLUSH);
        if (rc == Z_STREAM_END) {
            ended_ = true;
        } else if (rc != Z_OK) {
            return QEL_ERROR("@qelstr_CInputZipStream_read_inflate zlib inflate error %1 (%2).", rc,
                             zlib_.msg);
        }
    }
    return nullptr;
}

CError* CInputZipStream::readEnd(int64_t maxExtra) {
    if (source_ == nullptr) {
        return QEL_ERROR("@qelstr_CInputZipStream_read_NoStream Input stream not specified.");
    }
    // The rest of the stream is inflated into a scratch block and dropped, so that its Adler-32
    // trailer is checked: data beyond what was read are allowed, damage anywhere is not.
    uint8_t scratch[4096];
    int64_t extra = 0;
    while (!ended_) {
        zlib_.next_out = scratch;
        zlib_.avail_out = sizeof scratch;
        if (zlib_.avail_in == 0) {
            if (CError* e = refill()) {
                return QEL_PASS(e);
            }
        }
        const int rc = inflate(&zlib_, Z_SYNC_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            return QEL_ERROR("@qelstr_CInputZipStream_read_inflate zlib inflate error %1 (%2).", rc,
                             zlib_.msg);
        }
        extra += static_cast<int64_t>(sizeof scratch - zlib_.avail_out);
        if (extra > maxExtra) {
            return QEL_ERROR("@qelstr_CInputZipStream_readEnd_MoreData Compressed data longer than expected.");
        }
        ended_ = rc == Z_STREAM_END;
    }
    return nullptr;
}

CError* CInputZipStream::close() {
    if (source_ == nullptr) {
        return nullptr;
    }
    source_ = nullptr;
    const int rc = inflateEnd(&zlib_);
    if (rc != Z_OK) {
        return QEL_ERROR("@qelstr_CInputZipStream_close_inflateEnd zlib inflateEnd error %1 (%2).", rc,
                         zlib_.msg);
    }
    return nullptr;
}

}  // namespace qel
