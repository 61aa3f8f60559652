// The delay line over a ring of kernel buffers, with cross-faded delay changes.
#pragma once

#include <cstdint>

#include "Sources/Core/CCheckedObject.h"
#include "Sources/Core/CPoolAllocator.h"
#include "Sources/Core/CSmallArray.h"
#include "Zefta/CZEFTAKernel.h"

namespace qel {

class CZEFTAContext;

// A ring of chunk buffers in the kernel context, written and read in segments of at most 256
// frames that never cross a chunk end or the end of a fade. The ring holds
// ceil((delay + 256) / chunk length) chunks (the larger of both delays while fading); chunks
// get their buffers when first written or read. A delay change on a running line cross-fades
// over `fadeLength` frames (raised cosine); a fresh line (after configure or reset) takes a new
// delay at once.
//
//   write:  [chunk 0][chunk 1]...[chunk n-1]   read at ring length + write pos - delay
//
// Audio thread; no lock; the kernel calls run at once on the calling thread.
class CModUtilDelay : public CCheckedObject {
public:
    CModUtilDelay() = default;
    ~CModUtilDelay() override;
    CModUtilDelay(const CModUtilDelay&) = delete;
    CModUtilDelay& operator=(const CModUtilDelay&) = delete;
    // From the pooled allocator: lines replaced on the audio thread (a new latency) take and
    // give back pool blocks.
    static void* operator new(std::size_t size) { return allocBlock(size); }
    static void operator delete(void* block) noexcept { freeBlock(block); }

    void configure(CZEFTAContext* context, int32_t chunkLength, int32_t fadeLength,
                   bool fillFromHeld);
    void reset();
    void setDelay(int32_t frames);
    // Delays count frames from input to output (the same handle works in place).
    void process(ZEFTAHandle input, ZEFTAHandle output, int32_t count);
    void resizeRing(int32_t chunkCount);

    int32_t chunkCount() const { return ring.count(); }

    CZEFTAContext* context = nullptr;
    int32_t chunkLength = 1024;
    int32_t fadeLength = 512;
    double fillValue = 0.0;
    ZEFTAHandle heldValue = kZEFTANoBuffer;
    bool fillFromHeld = false;
    int32_t ringLength = 0;
    bool fresh = true;
    CIntArray ring;  // chunk handles, -1 = no buffer yet
    int32_t writeChunk = 0;
    int32_t writePosition = 0;
    // The tap.
    int32_t delay = 0;
    int32_t previousDelay = 0;
    int32_t pendingDelay = -1;
    bool fading = false;
    ZEFTAHandle fadeState = kZEFTANoBuffer;
    int32_t fadeFramesLeft = 0;

private:
    void sizeRing();
    void startFade();
    void advanceFade(int32_t n);
    // Read handle at `d` frames behind the write position; gives the chunk a filled buffer
    // when it has none. offset receives the position inside the chunk.
    ZEFTAHandle readAt(int32_t d, int32_t& offset);
    void releaseChunks();
};

}  // namespace qel
