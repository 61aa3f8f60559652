// Input side of a process: links (segments, head chunks, delay items), forwards, input ports and output links.
#pragma once

#include <cstdint>

#include "Sources/Audio/Graph/CChannelChunk.h"
#include "Sources/Audio/Graph/CLinkSegment.h"
#include "Sources/Core/CSmallArray.h"

namespace qel {

class CAudioProcessBase;
class CProcessDelayItem;
class CZEFTAContext;

// One source feeding an input port: an output link of another process, a forward, or the host
// feed. The reader reads segment 0; the writer fills the current (newest) segment. A link that
// is no longer alive still delivers its pending chunks and is dropped once it has none.
// Owns its segments, delay items and alignment table.
class CProcessLink {
public:
    static constexpr int32_t kMaxKeys = CLinkSegment::kMaxKeys;

    CProcessLink(double offset, int32_t port, CZEFTAContext* ctx, int32_t* counter);
    ~CProcessLink();
    CProcessLink(const CProcessLink&) = delete;
    CProcessLink& operator=(const CProcessLink&) = delete;
    // From the pooled allocator: a thread that builds and drops links and segments takes its
    // blocks from its own free lists instead of the heap.
    static void* operator new(std::size_t size) { return allocBlock(size); }
    static void operator delete(void* block) noexcept { freeBlock(block); }

    // The segment a writer fills from now on: empty segments are dropped from the newest end;
    // a segment all of whose rings hold data is kept and a new one appended after it.
    CLinkSegment* acquireSegment(double rate);
    // Refreshes the head chunk slots of segment 0 and the available frames.
    void refreshHeads();
    // Destroys segment 0 and lets the reader go on with the next (segment switched set).
    void dropFirstSegment();
    // Frames pending for a key in all segments.
    int32_t pendingFramesOf(int32_t key) const;

    // What every round reads comes first: the state, the segment read from, the segments and
    // the head chunks.
    bool alive = true;
    bool segmentSwitched = true;
    int32_t available = 0;
    int32_t ringCount = 0;
    CLinkSegment* first = nullptr;  // segments[0], beside the state
    double timeOffset;
    int32_t sourcePort;
    CZEFTAContext* context;
    CPtrArrayOf<CLinkSegment> segments;  // owned, oldest first
    CChannelChunk* headChunks[kMaxKeys] = {};
    double sampleRate = 44100.0;
    int32_t* changeCounter;
    CLinkSegment* current = nullptr;
    CProcessDelayItem* delayItems[kMaxKeys] = {};
    // While aligning: the handle of the alignment chunk put in front of each key's ring (-1
    // none), so that the latency alignment that follows leaves those chunks undelayed.
    bool aligning = false;
    int32_t alignTable[kMaxKeys] = {};
};

// A port passing everything it receives on to an input port of another process.
struct CPortForward {
    CAudioProcessBase* target = nullptr;
    int32_t targetPort = 0;
    CProcessLink* link = nullptr;
    CLinkSegment* segment = nullptr;
};

// An output link of a process: consumer, its input port, this process's output port, and the
// consumer's link (unset for a composite, whose providers hold the real links).
struct COutputLink {
    CAudioProcessBase* consumer;
    int32_t consumerPort;
    int32_t outputPort;
    CProcessLink* link;
};

// The mixed-channel records of an input port, one per channel of the port: at most
// kCapacity, the channel numbers 0 to 15 of the sources' port. The first kInline live in the
// record itself; the others in a pooled block taken when the port first has more channels
// (reserve) and never moved after, as the port's channel slots point at them.
class CMixedChannels {
public:
    static constexpr int32_t kCapacity = 16;
    static constexpr int32_t kInline = 4;

    CMixedChannels() = default;
    ~CMixedChannels() { freeBlock(m_more); }
    CMixedChannels(const CMixedChannels&) = delete;
    CMixedChannels& operator=(const CMixedChannels&) = delete;

    // Record k (below the count reserved).
    CChannelChunk& operator[](int32_t k) { return k < kInline ? m_inline[k] : m_more[k - kInline]; }
    const CChannelChunk& operator[](int32_t k) const { return k < kInline ? m_inline[k] : m_more[k - kInline]; }
    // Room for count records (at most kCapacity); false without memory, when only kInline are
    // there.
    bool reserve(int32_t count);
    // Every record as a fresh one.
    void reset();

private:
    CChannelChunk m_inline[kInline];
    CChannelChunk* m_more = nullptr;  // kCapacity - kInline records, once reserved
};

// An input port: its links and the channels a round shows the process.
class CProcessInputPort {
public:
    static constexpr int32_t kMaxChannels = CMixedChannels::kCapacity;
    static constexpr int32_t kMaxForwards = 64;

    explicit CProcessInputPort(int32_t n);
    ~CProcessInputPort();
    CProcessInputPort(const CProcessInputPort&) = delete;
    CProcessInputPort& operator=(const CProcessInputPort&) = delete;
    // From the pooled allocator: a thread that builds and drops links and segments takes its
    // blocks from its own free lists instead of the heap.
    static void* operator new(std::size_t size) { return allocBlock(size); }
    static void operator delete(void* block) noexcept { freeBlock(block); }

    // The counts that every round reads come first, beside the links.
    int32_t number;
    bool alive = false;
    int32_t channelCount = 0;
    int32_t changeCounter = 0;
    CPtrArrayOf<CProcessLink> links;  // owned
    // At most kMaxForwards; most ports have none or one (kept inline), so a port holds no room
    // for the rest.
    CSmallArray<CPortForward> forwards;
    // Per channel of this round: the head chunk of its single source, or mixed[k].
    CChannelChunk* channelChunks[kMaxChannels] = {};
    // Per channel: key = channel number, group, latency, the sum's handle, frames = source count.
    CMixedChannels mixed;
    CSmallArray<CChannelChunk**> sourceSlots;  // grouped by channel in channel order
};

}  // namespace qel
