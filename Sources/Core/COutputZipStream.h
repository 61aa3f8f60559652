// Output stream adapter that deflates everything written to it into another output stream.
#pragma once

#include <zlib.h>

#include <cstdint>

#include "Sources/Core/COutputStream.h"
#include "Sources/Core/ZipBlockCache.h"

namespace qel {

// Bytes written here leave as one zlib stream (RFC 1950: 2-byte header, deflate data,
// Adler-32 trailer) in blocks of the buffer size, so a file target sees one system call per
// block. Closed from construction until open() succeeds; close() finishes the zlib stream.
// zlib's memory and the buffer come from the pooled allocator through the thread's zip block
// cache (ZipBlockCache.h), so consecutive streams reuse them.
// Thread rule: one thread at a time; nothing here locks.
class COutputZipStream : public COutputStream {
public:
    static constexpr int32_t kDefaultBufferSize = 32768;

    explicit COutputZipStream(int32_t bufferSize = kDefaultBufferSize);
    COutputZipStream(const COutputZipStream&) = delete;
    COutputZipStream& operator=(const COutputZipStream&) = delete;
    // Closes the stream; an error of that close goes to the debug log and is dropped.
    ~COutputZipStream() override;

    // Starts a zlib stream into target (not owned; it must outlive the open stream) at the
    // given level (-1 is zlib's default, 0..9 as zlib). An open stream is closed first.
    CError* open(COutputStream* target, int32_t level);
    // Deflates count bytes; full buffers go to the target. Fails when not open.
    CError* write(const void* source, int32_t count) override;
    // Finishes the zlib stream, writes what is left to the target and releases zlib's state
    // (on every path). The stream counts as closed from the start of the call. Closing a
    // closed stream succeeds.
    CError* close();

private:
    void resetOutput();

    CZipBuffer buffer_;
    z_stream zlib_{};
    COutputStream* target_ = nullptr;
};

}  // namespace qel
