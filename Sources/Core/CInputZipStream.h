// Input stream adapter that inflates a zlib stream read from another input stream.
#pragma once

#include <zlib.h>

#include <cstdint>

#include "Sources/Core/CInputStream.h"
#include "Sources/Core/ZipBlockCache.h"

namespace qel {

// Reads one zlib stream (RFC 1950) from its source in blocks of the buffer size. Bytes taken
// from the source but not used are not given back, so the source's position after the zlib
// stream is undefined: the zlib stream must be the last thing in its source.
// Closed from construction until open() succeeds. zlib's memory and the buffer come from the
// pooled allocator through the thread's zip block cache (ZipBlockCache.h), so consecutive
// streams reuse them. getData() answers null; readStreamed() is the base's (exactly count bytes).
// Thread rule: one thread at a time; nothing here locks.
class CInputZipStream : public CInputStream {
public:
    static constexpr int32_t kDefaultBufferSize = 32768;

    explicit CInputZipStream(int32_t bufferSize = kDefaultBufferSize);
    CInputZipStream(const CInputZipStream&) = delete;
    CInputZipStream& operator=(const CInputZipStream&) = delete;
    // Closes the stream; an error of that close goes to the debug log and is dropped.
    ~CInputZipStream() override;

    // Starts inflating from source (not owned; it must outlive the open stream). Takes the
    // first block from the source at once. An open stream is closed first. Without check, the
    // stream's Adler-32 trailer is read but neither computed nor compared.
    CError* open(CInputStream* source, bool check = true);
    // Always fails: a zip stream cannot skip.
    CError* consume(int32_t count) override;
    // Inflates exactly count bytes into destination (count <= 0 reads nothing). Fails when not
    // open, when the source ends inside the zlib stream, when the zlib stream ends before
    // count bytes, or when the data are corrupt.
    CError* read(void* destination, int32_t count) override;
    // Inflates the rest of the zlib stream and drops it, so that its Adler-32 trailer is
    // checked: up to maxExtra bytes may follow what was read (a reader takes exactly the length
    // it was promised); more fail with "Compressed data longer than expected.". Fails as read()
    // does.
    CError* readEnd(int64_t maxExtra = 0);
    // After the zlib stream has ended: the bytes taken from the source beyond its end (so the
    // stream itself ended that many bytes before the source's position); 0 before the end.
    int32_t unusedInput() const { return ended_ ? static_cast<int32_t>(zlib_.avail_in) : 0; }
    // Releases zlib's state. The stream counts as closed from the start of the call. Closing
    // a closed stream succeeds.
    CError* close();

private:
    // Refills the input buffer from the source; an exhausted source is the premature-end error.
    CError* refill();

    CZipBuffer buffer_;
    z_stream zlib_{};
    CInputStream* source_ = nullptr;
    bool ended_ = false;  // zlib reported the end of the stream
};

}  // namespace qel
