// Delay line: segmented ring processing, ring sizing and the delay cross-fade.
#include "Sources/Audio/Graph/CModUtilDelay.h"

#include <algorithm>

#include "Sources/Core/CError.h"
#include "Zefta/CZEFTAContext.h"
#include "Sources/Audio/Graph/GraphKernel.h"
#include "Zefta/CZEFTAKernelTable.h"

namespace qel {

namespace {
// Delays a stream by copying it into a ring of chunks, created on first use, and reading it back a
// set number of frames behind the write position. Until process has run after a reset, setDelay
// takes effect at once; later it cross-fades from the old read position to the new one, with at
// most one further change waiting. sizeRing follows these changes, so that the ring's length
// allows for both read positions.
constexpr int32_t kSegmentMax = 256;
}  // namespace

CModUtilDelay::~CModUtilDelay() {
    releaseChunks();
    if (context != nullptr) {
        if (fadeState != kZEFTANoBuffer) context->releaseBuffer(fadeState);
        if (heldValue != kZEFTANoBuffer) context->releaseBuffer(heldValue);
    }
}

void CModUtilDelay::releaseChunks() {
    for (int32_t i = 0; i < ring.count(); ++i) {
        if (ring[i] != kZEFTANoBuffer && context != nullptr) context->releaseBuffer(ring[i]);
        ring[i] = kZEFTANoBuffer;
    }
}

void CModUtilDelay::configure(CZEFTAContext* ctx, int32_t chunk, int32_t fade, bool fromHeld) {
    // The chunks and the held value go back through the context they were taken from, so both
    // releases come before context is replaced.
    releaseChunks();
    if (context != nullptr && heldValue != kZEFTANoBuffer) context->releaseBuffer(heldValue);
    heldValue = kZEFTANoBuffer;
    context = ctx;
    chunkLength = std::max(chunk, 1);
    // At least 1: with 0 frames left in a fade, process would work in pieces of 0 frames and never
    // finish.
    fadeLength = std::max(fade, 1);
    fillFromHeld = fromHeld;
    fillValue = 0.0;
    if (fillFromHeld) {
        heldValue = takeGraphBuffer(context, 8);
        if (double* p = context->resolve(heldValue)) *p = 0.0;
    }
    // With the count at 0, sizeRing is sure to rebuild; an unchanged count would skip resizeRing
    // and leave ringLength on the old chunkLength.
    ring.setCount(0);
    ringLength = 0;
    delay = 0;
    previousDelay = 0;
    pendingDelay = -1;
    fading = false;
    reset();
    sizeRing();
}

void CModUtilDelay::reset() {
    releaseChunks();
    writeChunk = 0;
    writePosition = 0;
    fresh = true;
    // A running fade is dropped: the waiting delay applies at once, or else the fade's target
    // stays.
    if (fading) {
        fading = false;
        if (pendingDelay >= 0) delay = pendingDelay;
        pendingDelay = -1;
        sizeRing();
    }
}

// The extra kSegmentMax frames keep a piece being written from overwriting frames the same piece
// still has to read. Delay 1000 with chunks of 512 needs 1256 frames, so 3 chunks.
void CModUtilDelay::sizeRing() {
    int32_t needed = delay + kSegmentMax;
    if (fading) needed = std::max(needed, previousDelay + kSegmentMax);
    const int32_t count = (needed + chunkLength - 1) / chunkLength;
    if (count != ring.count()) resizeRing(count);
}

void CModUtilDelay::resizeRing(int32_t count) {
    // Keeps the chunks behind the write position in order, newest last: after the resize the
    // write chunk has index 0, so chunk (writeChunk - j) moves to index (count - j) mod count.
    const int32_t old = ring.count();
    // Growing from 3 chunks to 5 with writeChunk 1 moves chunks 1, 0 and 2 to places 0, 4 and 3;
    // places 1 and 2 get a buffer when first used.
    CIntArray moved;
    moved.setCount(count);
    for (int32_t i = 0; i < count; ++i) moved[i] = kZEFTANoBuffer;
    for (int32_t j = 0; j < old; ++j) {
        const int32_t from = ((writeChunk - j) % old + old) % old;
        if (j < count) {
            moved[(count - j) % count] = ring[from];
        } else if (ring[from] != kZEFTANoBuffer && context != nullptr) {
            context->releaseBuffer(ring[from]);
        }
    }
    ring.setCount(count);
    for (int32_t i = 0; i < count; ++i) ring[i] = moved[i];
    ringLength = count * chunkLength;
    writeChunk = 0;
}

void CModUtilDelay::setDelay(int32_t frames) {
    frames = std::max(frames, 0);
    if (fading) {
        // The latest request wins, and asking for the running fade's own target cancels a waiting
        // one.
        pendingDelay = frames == delay ? -1 : frames;
        return;
    }
    if (frames == delay) return;
    if (fresh) {
        delay = frames;
        sizeRing();
        return;
    }
    previousDelay = delay;
    // Set before sizeRing runs, which counts previousDelay only while fading.
    fading = true;
    delay = frames;
    pendingDelay = -1;
    sizeRing();
    startFade();
}

void CModUtilDelay::startFade() {
    fadeFramesLeft = fadeLength;
    if (fadeState != kZEFTANoBuffer) context->releaseBuffer(fadeState);
    fadeState = takeGraphBuffer(context, 24);
    runGraphKernel(context, &kZEFTA_xfadei, fadeLength, 0.0, &fadeState, 1);
}

void CModUtilDelay::advanceFade(int32_t n) {
    // process caps n at fadeFramesLeft, so a fade ends exactly on equality and the count can't go
    // below 0.
    if (fadeFramesLeft != n) {
        fadeFramesLeft -= n;
        return;
    }
    if (pendingDelay >= 0) {
        previousDelay = delay;
        delay = pendingDelay;
        pendingDelay = -1;
        sizeRing();
        startFade();
    } else {
        fading = false;
        sizeRing();
    }
}

ZEFTAHandle CModUtilDelay::readAt(int32_t d, int32_t& offset) {
    const int32_t count = ring.count();
    // Adding ringLength keeps r from going negative for delays within the ring. With 3 chunks of
    // 512, writeChunk 0, writePosition 100 and d 1000, r is 636: chunk 1, offset 124.
    int32_t r = ringLength + writeChunk * chunkLength + writePosition - d;
    int32_t chunk = 0;
    if (r >= 0 && r < 2 * ringLength) {
        // A delay the ring holds (every one the line sets): one wrap and one division.
        if (r >= ringLength) r -= ringLength;
        chunk = r / chunkLength;
        offset = r - chunk * chunkLength;
    } else {
        chunk = ((r / chunkLength) % count + count) % count;
        offset = ((r % chunkLength) + chunkLength) % chunkLength;
    }
    if (ring[chunk] == kZEFTANoBuffer) {
        ring[chunk] = takeGraphBuffer(context, chunkLength * 8);
        if (fillFromHeld && heldValue != kZEFTANoBuffer) {
            context->call2(&kZEFTA_filld, chunkLength, ring[chunk], heldValue);
        } else {
            runGraphKernel(context, &kZEFTA_fillc, chunkLength, fillValue, &ring[chunk], 1);
        }
    }
    return zeftaAdvance(ring[chunk], offset);
}

void CModUtilDelay::process(ZEFTAHandle input, ZEFTAHandle output, int32_t count) {
    if (count < 1 || context == nullptr || ring.count() == 0) return;
    int32_t done = 0;
    while (done < count) {
        fresh = false;
        int32_t readOffset = 0;
        const ZEFTAHandle readNow = readAt(delay, readOffset);
        // Neither the write nor a read may cross a chunk end. With chunks of 512, writePosition
        // 100 and readOffset 124, 480 frames split into 256, 132, 24 and 68.
        int32_t n = std::min({count - done, kSegmentMax, chunkLength - writePosition,
                              chunkLength - readOffset});
        ZEFTAHandle readPrev = kZEFTANoBuffer;
        if (fading) {
            int32_t prevOffset = 0;
            readPrev = readAt(previousDelay, prevOffset);
            n = std::min({n, chunkLength - prevOffset, fadeFramesLeft});
        }
        // Still missing here means that neither read of this piece falls into the chunk, so it
        // needs no fill.
        if (ring[writeChunk] == kZEFTANoBuffer) ring[writeChunk] = takeGraphBuffer(context, chunkLength * 8);
        // The input goes in before the output is read: a delay shorter than n, 0 included, reads
        // frames of this very piece.
        context->call2(&kZEFTA_copy, n, zeftaAdvance(ring[writeChunk], writePosition),
                       zeftaAdvance(input, done));
        if (fading) {
            context->makeCall(&kZEFTA_xfade, n, 0.0, zeftaAdvance(output, done), fadeState,
                              readNow, readPrev);
            // This may resize the ring and set writeChunk to 0, so the wrap below must take
            // ring.count() afresh.
            advanceFade(n);
        } else {
            context->call2(&kZEFTA_copy, n, zeftaAdvance(output, done), readNow);
        }
        writePosition += n;
        if (writePosition >= chunkLength) {
            writePosition = 0;
            writeChunk = (writeChunk + 1) % ring.count();
        }
        done += n;
    }
}

}  // namespace qel
