// A raised-cosine fade of the chunks a process pushes to its consumers, in or out.
#pragma once

#include <cstdint>

#include "Sources/Audio/Graph/CLinkSegment.h"
#include "Zefta/CZEFTAKernel.h"

namespace qel {

class CZEFTAContext;

// Fades the output of the processes that point at it (CAudioProcessBase::outputFade) in from
// silence or out to silence over `length` frames, counted per channel key from the first chunk
// of that key. A process switch that changes its alternative fades the chain it leaves out and
// the chain it selects in over the same frames; their consumers sum both, so they hear one
// continuous raised-cosine blend. After the fade a fade in passes chunks on unchanged and a
// fade out pushes silence. Audio thread; kernel buffers only (no heap allocation).
class COutputFade {
public:
    COutputFade() = default;
    ~COutputFade() { stop(); }
    COutputFade(const COutputFade&) = delete;
    COutputFade& operator=(const COutputFade&) = delete;

    // Starts a fade over `length` frames (at least 1); a running one is dropped first.
    void start(CZEFTAContext* context, int32_t length, bool fadeIn);
    // Ends the fade and releases its states.
    void stop();
    bool active() const { return m_context != nullptr; }
    // The chunk to push in place of `handle` (count frames of channel `key`). Takes over the
    // caller's reference to handle and returns one reference to the result.
    ZEFTAHandle apply(int32_t key, ZEFTAHandle handle, int32_t count);

private:
    CZEFTAContext* m_context = nullptr;
    int32_t m_length = 0;
    bool m_fadeIn = true;
    int32_t m_done[CLinkSegment::kMaxKeys] = {};
    ZEFTAHandle m_states[CLinkSegment::kMaxKeys] = {};
};

}  // namespace qel
