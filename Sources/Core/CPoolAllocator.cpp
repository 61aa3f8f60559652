// Process-wide pooled allocator: size classes over a shared store of free batches, per-thread
// caches, chunk refill, large blocks.
#include "Sources/Core/CPoolAllocator.h"
#include "Sources/Core/CPoolAllocatorDebug.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstdlib>
#include <cstring>

#include "Platform/PageMemory.h"
#include "Platform/Prefault.h"
#include "Platform/ProcessLifetime.h"
#include "Platform/ThreadExitHook.h"

namespace qel {
namespace {

// Block layout inside a chunk (stride = block size + 16):
//
//   chunk: [prev chunk ptr (8)] ... [batch link (8)][7][c] block 0 ... [batch link (8)][7][c] block 1 ...
//
// Every block has a 16-byte gap in front of it: its last byte is the class byte c, its first 8
// bytes (block - 16, 8-byte aligned) the batch link used while the block heads a free batch in
// the shared store. The first block starts at the 16-byte-aligned address 26..41 bytes after the
// chunk's start, so its gap never overlaps the chunk link. A chunk is count x stride + 41 bytes.
//
// A large block is one heap allocation of len + 25 bytes laid out as:
//
//   start ... [distance d (1)][len (8, unaligned)][255 (1)] block ...
//             ^ block - 10, start + d            ^ block - 1
constexpr uint64_t kLargeThreshold = 4080;  // requests above this are large blocks
constexpr uint64_t kHeadBytes = 25;
constexpr uint64_t kChunkHeadBytes = kHeadBytes + 16;

// Free blocks travel in batches: a thread takes a whole batch from the shared store when its
// cache of the class runs dry and gives one back when its cache overflows, so the shared heads
// are touched once per batch rather than once per block. Inside a batch and a thread cache the
// blocks are chained through their first 8 bytes (the body link); those chains are only ever
// read by the thread that owns them. The shared store of a class is a lock-free stack of
// batches chained through the batch link in the gap in front of each batch's first block, which
// a caller never writes: a pop may read the batch link of a block that another thread has just
// taken (the read value is then discarded by the failing CAS), and that read races with nothing.
// A batch's first block also holds the batch's block count in its bytes 8..11.
//
// Stack head word. A tagged pointer keeps the Treiber stack ABA-safe with a plain 64-bit CAS (a
// 128-bit CAS would need libatomic, which may fall back to a lock):
//   bits 4..47   the block address (blocks are 16-byte aligned; user-space addresses on x86-64
//                fit in 47 bits unless a mapping is explicitly requested above that);
//   bits 0..3, 48..63   a 20-bit counter bumped on every change of the head.
// A pop whose head was popped and pushed again in between sees a different counter and retries.
constexpr uint64_t kAddressMask = 0x0000'FFFF'FFFF'FFF0ull;
static_assert(sizeof(void*) == 8, "the tagged stack head assumes 64-bit pointers");

inline uint64_t packHead(void* block, uint64_t tag) {
    return reinterpret_cast<uintptr_t>(block) | (tag & 0xF) | ((tag >> 4) << 48);
}
inline uint8_t* headBlock(uint64_t head) {
    return reinterpret_cast<uint8_t*>(head & kAddressMask);
}
inline uint64_t headTag(uint64_t head) { return (head & 0xF) | ((head >> 48) << 4); }

inline std::atomic_ref<uint8_t*> batchLink(uint8_t* block) {
    return std::atomic_ref<uint8_t*>(*reinterpret_cast<uint8_t**>(block - 16));
}
inline uint8_t* bodyLink(const uint8_t* block) {
    uint8_t* next;
    std::memcpy(&next, block, sizeof next);
    return next;
}
inline void setBodyLink(uint8_t* block, uint8_t* next) { std::memcpy(block, &next, sizeof next); }
inline uint32_t batchCount(const uint8_t* first) {
    uint32_t count;
    std::memcpy(&count, first + 8, sizeof count);
    return count;
}
inline void setBatchCount(uint8_t* first, uint32_t count) {
    std::memcpy(first + 8, &count, sizeof count);
}

// Offset of the first 16-byte-aligned address at least 10 bytes into an allocation (10..25).
inline uint64_t blockOffset(const void* start) {
    return kHeadBytes - ((reinterpret_cast<uintptr_t>(start) + 9) % 16);
}

inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

struct alignas(64) PoolRecord {
    std::atomic<bool> refillLock{false};  // guards chunkList, chunkBlockCount, carveNext, carveLeft
    int32_t chunkLimit = 0;
    int32_t stride = 0;
    uint8_t classByte = 0;
    int32_t batchSize = 0;  // blocks a thread cache takes or gives back at once
    std::atomic<uint64_t> batches{0};  // tagged head of the stack of free batches, see packHead
    // Atomic only so that poolDebugClassInfo may read it while another thread refills.
    std::atomic<int32_t> chunkBlockCount{1};
    uint8_t* chunkList = nullptr;  // newest chunk; each chunk's first 8 bytes point to the older one
    // The newest chunk's blocks not handed out yet: the next one and how many are left. Blocks
    // are carved a batch at a time, so a new chunk's memory is first written when it is used.
    uint8_t* carveNext = nullptr;
    int32_t carveLeft = 0;
    // Blocks in the shared store (counted after each push and pop, so it may lag a moment).
    std::atomic<int32_t> storedBlocks{0};
    // Blocks the store keeps for real-time work once it has used the class (0: none).
    std::atomic<int32_t> reserveBlocks{0};
    std::atomic<int32_t> chunkCount{0};  // chunks taken from the heap
};

// A class that real-time work uses keeps this many batches in the shared store, refilled off
// its thread: enough for the blocks a graph change takes between two refills.
constexpr int32_t kReserveBatches = 8;

// Batch sizes keep a full thread cache of a class (two batches) at about 8 KB at most, within 4
// to 32 blocks.
constexpr int32_t batchSizeFor(int32_t blockSize) {
    return std::clamp(4096 / blockSize, 4, 32);
}

// Constant-initialised: ready before any dynamic static initialiser of the module runs, so
// static objects anywhere may allocate.
struct PoolTable {
    PoolRecord records[kPoolClassCount];
    constexpr PoolTable() {
        for (int c = 0; c < kPoolClassCount; ++c) {
            PoolRecord& r = records[c];
            r.classByte = static_cast<uint8_t>(c);
            r.stride = (c + 1) * 16 + 16;
            r.chunkLimit = r.stride >= 2048 ? 64 : 128;
            r.batchSize = batchSizeFor((c + 1) * 16);
        }
    }
};
constinit PoolTable g_pools;

// Set when a class that real-time work uses holds less than its reserve.
constinit std::atomic<bool> g_reservesLow{false};

// Pushes the batch that starts at first (its count already stored) onto r's shared store.
void pushBatch(PoolRecord& r, uint8_t* first) {
    // Read before the batch is published: once it is, another thread may pop it and reuse its
    // first block.
    const auto count = static_cast<int32_t>(batchCount(first));
    uint64_t head = r.batches.load(std::memory_order_relaxed);
    for (;;) {
        batchLink(first).store(headBlock(head), std::memory_order_relaxed);
        const uint64_t next = packHead(first, headTag(head) + 1);
        if (r.batches.compare_exchange_weak(head, next, std::memory_order_acq_rel,
                                            std::memory_order_relaxed)) {
            r.storedBlocks.fetch_add(count, std::memory_order_relaxed);
            return;
        }
    }
}

// Takes the newest batch off r's shared store; null when the store is empty.
uint8_t* popBatch(PoolRecord& r) {
    uint64_t head = r.batches.load(std::memory_order_acquire);
    for (;;) {
        uint8_t* first = headBlock(head);
        if (first == nullptr) return nullptr;
        const uint64_t next =
            packHead(batchLink(first).load(std::memory_order_relaxed), headTag(head) + 1);
        if (r.batches.compare_exchange_weak(head, next, std::memory_order_acq_rel,
                                            std::memory_order_acquire)) {
            r.storedBlocks.fetch_sub(static_cast<int32_t>(batchCount(first)), std::memory_order_relaxed);
            return first;
        }
    }
}

// A chunk at least this long is prefaulted when it is taken outside real-time work: its pages
// are made present in one system call, far cheaper than the fault per page that carving and
// using its blocks would take one by one. (A shorter one shares its pages with others.)
constexpr uint64_t kPrefaultChunkBytes = 8192;

bool inRealTimeWork();

// Chunks taken outside real-time work come from regions: areas of the system's large pages
// (where it has them on) that chunks of every class are cut from one after another. A plug-in
// instance's trees and graph are some megabytes of small blocks; from the heap, the pages under
// their chunks were first touched one at a time, each a trip into the system, and that was most
// of the time to create an instance. A region's large page is given whole at its first touch.
// Regions, like chunks, are returned only when the module is unloaded.
//
// The first region is an ordinary one, of small pages, and only as long as the module's start-up
// needs (some 60 KB) with room to spare: a large page is zeroed whole at its first touch, which
// would cost the host's load of the module more than all of its start-up. The instances' trees
// come from the large-page regions after it.
//
// A large-page region is made present whole when it is mapped, in one system call: its chunks
// then need none of their own (a large page is present whole after its first touch anyway, and
// asking again for each chunk cut from it was some hundreds of calls for nothing while an
// instance was made). The first region's chunks are made present one by one, as start-up takes
// them, since it is never used whole.
//
// Byte 8 of a chunk (never part of its first block's gap, see the layout above) says where the
// chunk came from. A region's bytes 8 to 15 hold its length.
enum : uint8_t { kChunkFromHeap = 0, kChunkFromRegion = 1 };
constexpr uint64_t kRegionBytes = uint64_t{2} << 20;
constexpr uint64_t kFirstRegionBytes = uint64_t{128} << 10;

struct ChunkRegions {
    std::atomic<bool> lock{false};
    uint8_t* newest = nullptr;  // each region's first 8 bytes point to the older one
    uint8_t* next = nullptr;    // the newest region's first byte not cut yet (16-byte aligned)
    uint64_t left = 0;          // bytes after next in the newest region
    bool newestWhole = false;   // the newest region is made present whole
};
constinit ChunkRegions g_regions;

// A chunk of `bytes` cut from the newest region; null when no region can be mapped. When the
// region has not that much left but at least `fewest` bytes, the chunk is the rest of it
// (`bytes` tells how long), else it comes from a new region: the rest of a region is not left
// unused because the chunk a class asks for next has grown past it. `present`: its pages are
// present already.
uint8_t* cutFromRegion(uint64_t& bytes, uint64_t fewest, bool& present) {
    present = false;
    bytes = (bytes + 15) & ~uint64_t{15};
    if (bytes > kRegionBytes - 16) return nullptr;
    uint8_t* fresh = nullptr;
    uint64_t freshLength = 0;
    while (g_regions.lock.exchange(true, std::memory_order_acquire)) cpuRelax();
    if (g_regions.left < bytes && g_regions.left >= fewest && g_regions.newest != nullptr)
        bytes = g_regions.left & ~uint64_t{15};
    if (g_regions.left < bytes) {
        const bool first = g_regions.newest == nullptr && bytes <= kFirstRegionBytes - 16;
        const uint64_t length = first ? kFirstRegionBytes : kRegionBytes;
        auto* region = static_cast<uint8_t*>(first ? platform::allocatePages(length)
                                                   : platform::allocateLargePageArea(length));
        if (region == nullptr) {
            g_regions.lock.store(false, std::memory_order_release);
            return nullptr;
        }
        // The blocks cut from a region are searched for live pointers as the heap's chunks were.
        platform::registerLeakSearchedArea(region, length);
        std::memcpy(region, &g_regions.newest, sizeof(uint8_t*));
        std::memcpy(region + 8, &length, sizeof length);
        g_regions.newest = region;
        g_regions.next = region + 16;
        g_regions.left = length - 16;
        g_regions.newestWhole = !first;
        if (!first) {
            fresh = region;
            freshLength = length;
        }
    }
    present = g_regions.newestWhole;
    uint8_t* chunk = g_regions.next;
    g_regions.next += bytes;
    g_regions.left -= bytes;
    g_regions.lock.store(false, std::memory_order_release);
    // Outside the lock: a thread that cuts from the region meanwhile only faults its pages in.
    if (fresh != nullptr) platform::prefaultMemory(fresh, freshLength);
    return chunk;
}

// Adds a new chunk of r as the chunk that blocks are carved from (the caller holds r's refill
// lock); false without memory.
bool takeChunk(PoolRecord& r) {
    const int32_t grown = r.chunkBlockCount.load(std::memory_order_relaxed);
    int32_t count = grown;
    const uint64_t stride = static_cast<uint64_t>(r.stride);
    uint64_t bytes = count * stride + kChunkHeadBytes;
    // Real-time work maps no region and pays no system call: its chunk comes from the heap and
    // its pages fault in as its blocks are used.
    const bool realTime = inRealTimeWork();
    bool present = false;
    // The rest of a region takes a chunk of a quarter of the blocks or more.
    const uint64_t fewest = std::max<int32_t>(count / 4, 1) * stride + kChunkHeadBytes;
    uint8_t* chunk = realTime ? nullptr : cutFromRegion(bytes, fewest, present);
    const uint8_t origin = chunk != nullptr ? kChunkFromRegion : kChunkFromHeap;
    if (chunk != nullptr) {
        count = static_cast<int32_t>(std::min<uint64_t>(count, (bytes - kChunkHeadBytes) / stride));
    } else {
        chunk = static_cast<uint8_t*>(std::malloc(bytes));
        if (chunk == nullptr) return false;
    }
    if (!present && bytes >= kPrefaultChunkBytes && !realTime) {
        platform::prefaultMemory(chunk, bytes);
    }
    std::memcpy(chunk, &r.chunkList, sizeof(uint8_t*));
    chunk[8] = origin;
    r.chunkList = chunk;
    r.chunkCount.fetch_add(1, std::memory_order_relaxed);
    r.carveNext = chunk + blockOffset(chunk) + 16;
    r.carveLeft = count;
    assert((reinterpret_cast<uintptr_t>(r.carveNext) & ~kAddressMask) == 0);
    if (grown < r.chunkLimit) r.chunkBlockCount.store(grown * 2, std::memory_order_relaxed);
    return true;
}

// Carves the next blocks of r's newest chunk (a new chunk when it has none left; the caller
// holds r's refill lock) and returns them as one chain of at most a batch in address order,
// count in the first block; null without memory.
uint8_t* carveBatch(PoolRecord& r) {
    if (r.carveLeft == 0 && !takeChunk(r)) return nullptr;
    const int32_t count = std::min(r.carveLeft, r.batchSize);
    const uint64_t stride = static_cast<uint64_t>(r.stride);
    uint8_t* first = r.carveNext;
    uint8_t* last = first + (count - 1) * stride;
    for (uint8_t* block = first; block <= last; block += stride) {
        block[-1] = r.classByte;
        setBodyLink(block, block != last ? block + stride : nullptr);
    }
    setBatchCount(first, static_cast<uint32_t>(count));
    r.carveNext = last + stride;
    r.carveLeft -= count;
    return first;
}

// Called when r's shared store was found empty. Carves the next blocks of r's newest chunk (or
// a new chunk from the heap) and returns them as one chain, count in the first block. A thread that finds another one refilling
// keeps popping and returns as soon as a batch comes out.
uint8_t* refillSizeClass(PoolRecord& r) {
    while (r.refillLock.exchange(true, std::memory_order_acquire)) {
        do {
            if (uint8_t* first = popBatch(r)) return first;
            cpuRelax();
        } while (r.refillLock.load(std::memory_order_relaxed));
    }
    // A refill may have finished between our empty pop and taking the lock.
    uint8_t* first = popBatch(r);
    if (first == nullptr) first = carveBatch(r);
    r.refillLock.store(false, std::memory_order_release);
    return first;
}

// Not in real-time work: the next blocks carved from r's chunks (a new chunk when none are
// left), leaving the shared store alone; null without memory.
uint8_t* carveFresh(PoolRecord& r) {
    while (r.refillLock.exchange(true, std::memory_order_acquire)) cpuRelax();
    uint8_t* first = carveBatch(r);
    r.refillLock.store(false, std::memory_order_release);
    return first;
}

// Tops r's shared store up to its reserve with blocks carved from r's chunks, pushed in batches
// of the class's batch size. Without memory it stops; the next refill tries again.
void fillReserve(PoolRecord& r) {
    const int32_t reserve = r.reserveBlocks.load(std::memory_order_relaxed);
    while (r.storedBlocks.load(std::memory_order_relaxed) < reserve) {
        while (r.refillLock.exchange(true, std::memory_order_acquire)) cpuRelax();
        uint8_t* batch = carveBatch(r);
        r.refillLock.store(false, std::memory_order_release);
        if (batch == nullptr) {
            g_reservesLow.store(true, std::memory_order_relaxed);
            return;
        }
        pushBatch(r, batch);
    }
}

// Real-time work's use of class r: the first gives the class a reserve to be filled.
inline void noteRealTimeUse(PoolRecord& r) {
    if (r.reserveBlocks.load(std::memory_order_relaxed) != 0) return;
    r.reserveBlocks.store(kReserveBatches * r.batchSize, std::memory_order_relaxed);
    g_reservesLow.store(true, std::memory_order_relaxed);
}

// The calling thread's free blocks of one class: a LIFO chain through the body links.
struct ClassCache {
    uint8_t* head;
    int32_t count;
    int32_t limit;  // 0 until the thread's cache is set up and again once it has been released
};

enum : uint8_t { kCacheUnused = 0, kCacheLive = 1, kCacheReleased = 2 };

// Trivially constructed and destructed, so it is usable at any time in the thread's life; a
// thread-exit hook hands its blocks back when the thread ends. (A thread_local destructor would
// do the same but keeps a plug-in module loaded while any thread that allocated lives.)
struct ThreadCache {
    ClassCache classes[kPoolClassCount];
    uint8_t state;
    bool realTime;  // poolSetRealTime
};
thread_local ThreadCache t_cache;

bool inRealTimeWork() { return t_cache.realTime; }

// Returns the calling thread's cached blocks to the shared store (each class's chain as one
// batch, at most two batch sizes long) and leaves the cache released: later calls on this
// thread, from thread-exit code that runs after this, go straight to the store.
void releaseThreadCache(void* /*cache*/) {
    ThreadCache& tc = t_cache;
    tc.state = kCacheReleased;
    for (int c = 0; c < kPoolClassCount; ++c) {
        ClassCache& cc = tc.classes[c];
        cc.limit = 0;
        if (cc.head == nullptr) continue;
        setBatchCount(cc.head, static_cast<uint32_t>(cc.count));
        pushBatch(g_pools.records[c], cc.head);
        cc.head = nullptr;
        cc.count = 0;
    }
}

constinit platform::ThreadExitHook g_cacheExitHook(&releaseThreadCache);

// First slow-path call of a thread: arms the release at thread exit and opens the caches. A
// thread whose release cannot be armed goes straight to the shared store.
void setUpThreadCache(ThreadCache& tc) {
    if (!platform::armThreadExitHook(g_cacheExitHook, &tc)) {
        tc.state = kCacheReleased;
        return;
    }
    for (int c = 0; c < kPoolClassCount; ++c) tc.classes[c].limit = 2 * g_pools.records[c].batchSize;
    tc.state = kCacheLive;
}

// Allocation when the thread's cache of class c is empty: one block from the next batch of the
// shared store (or a new chunk); the rest of the batch fills the cache.
__attribute__((noinline)) uint8_t* allocSlow(uint64_t c) {
    ThreadCache& tc = t_cache;
    if (tc.state == kCacheUnused) setUpThreadCache(tc);
    PoolRecord& r = g_pools.records[c];
    uint8_t* first = nullptr;
    const int32_t reserve = r.reserveBlocks.load(std::memory_order_relaxed);
    if (tc.realTime || reserve == 0) {
        first = popBatch(r);
        if (first == nullptr) first = refillSizeClass(r);
    } else {
        // Other work leaves the reserve to real-time work: it takes from the store only what
        // lies above the reserve, else blocks carved afresh.
        if (r.storedBlocks.load(std::memory_order_relaxed) >= reserve + r.batchSize) first = popBatch(r);
        if (first == nullptr) first = carveFresh(r);
    }
    if (tc.realTime &&
        r.storedBlocks.load(std::memory_order_relaxed) < r.reserveBlocks.load(std::memory_order_relaxed)) {
        g_reservesLow.store(true, std::memory_order_relaxed);
    }
    if (first == nullptr) return nullptr;
    const uint32_t count = batchCount(first);
    uint8_t* rest = count > 1 ? bodyLink(first) : nullptr;
    if (rest == nullptr) return first;
    ClassCache& cc = tc.classes[c];
    if (tc.state == kCacheLive) {
        cc.head = rest;
        cc.count = static_cast<int32_t>(count - 1);
    } else {
        setBatchCount(rest, count - 1);
        pushBatch(r, rest);
    }
    return first;
}

// Release when the thread's cache of class c is full (or not live): the older half of the cache
// goes back to the shared store as one batch.
__attribute__((noinline)) void freeSlow(uint8_t* block, uint8_t c) {
    ThreadCache& tc = t_cache;
    if (tc.state == kCacheUnused) setUpThreadCache(tc);
    PoolRecord& r = g_pools.records[c];
    ClassCache& cc = tc.classes[c];
    if (tc.state != kCacheLive) {
        setBatchCount(block, 1);
        pushBatch(r, block);
        return;
    }
    if (cc.count >= cc.limit) {
        // Keep the newest batchSize blocks (still warm in the cache); give back the rest.
        uint8_t* keepLast = cc.head;
        for (int32_t i = 1; i < r.batchSize; ++i) keepLast = bodyLink(keepLast);
        uint8_t* older = bodyLink(keepLast);
        setBodyLink(keepLast, nullptr);
        setBatchCount(older, static_cast<uint32_t>(cc.count - r.batchSize));
        pushBatch(r, older);
        cc.count = r.batchSize;
    }
    setBodyLink(block, cc.head);
    cc.head = block;
    ++cc.count;
}

void* allocLarge(uint64_t len) {
    if (len > SIZE_MAX - kHeadBytes) return nullptr;
    auto* start = static_cast<uint8_t*>(std::malloc(len + kHeadBytes));
    if (start == nullptr) return nullptr;
    // A large block is written soon after it is taken (buffers, tables): its pages are made
    // present at once, as a chunk's are.
    if (len >= kPrefaultChunkBytes && !inRealTimeWork()) platform::prefaultMemory(start, len + kHeadBytes);
    // Each of the first 16 bytes holds its own offset, so the byte that ends up at block - 10
    // tells freeBlock where the allocation starts.
    for (uint8_t i = 0; i < 16; ++i) start[i] = i;
    uint8_t* block = start + blockOffset(start);
    std::memcpy(block - 9, &len, sizeof len);
    block[-1] = kPoolLargeClass;
    return block;
}

uint64_t largeLength(const uint8_t* block) {
    uint64_t len;
    std::memcpy(&len, block - 9, sizeof len);
    return len;
}

// Returns the chunks to the heap when the module is unloaded. init_priority makes this the first
// dynamically initialised object of the module, hence the last one destroyed: every ordinary
// static object (whose destructor may still release blocks) is gone by then. The thread-exit
// hook is retired, the unloading thread's cache emptied and the records reset, so that a stray
// later call allocates afresh instead of touching released chunks.
struct PoolTeardown {
    PoolTeardown() {}
    ~PoolTeardown() {
        platform::retireThreadExitHook(g_cacheExitHook);
        ThreadCache& tc = t_cache;
        tc.state = kCacheReleased;
        for (ClassCache& cc : tc.classes) cc = ClassCache{nullptr, 0, 0};
        for (int c = kPoolClassCount - 1; c >= 0; --c) {
            PoolRecord& r = g_pools.records[c];
            uint8_t* chunk = r.chunkList;
            while (chunk != nullptr) {
                uint8_t* older;
                std::memcpy(&older, chunk, sizeof older);
                if (chunk[8] == kChunkFromHeap) std::free(chunk);
                chunk = older;
            }
            r.chunkList = nullptr;
            r.carveNext = nullptr;
            r.carveLeft = 0;
            r.batches.store(0, std::memory_order_relaxed);
            r.chunkBlockCount.store(1, std::memory_order_relaxed);
            r.storedBlocks.store(0, std::memory_order_relaxed);
            r.reserveBlocks.store(0, std::memory_order_relaxed);
            r.chunkCount.store(0, std::memory_order_relaxed);
        }
        uint8_t* region = g_regions.newest;
        while (region != nullptr) {
            uint8_t* older;
            uint64_t length;
            std::memcpy(&older, region, sizeof older);
            std::memcpy(&length, region + 8, sizeof length);
            platform::unregisterLeakSearchedArea(region, length);
            platform::freePages(region, length);
            region = older;
        }
        g_regions.newest = nullptr;
        g_regions.next = nullptr;
        g_regions.left = 0;
    }
};
__attribute__((init_priority(101))) PoolTeardown g_poolTeardown;

}  // namespace

void* allocBlock(uint64_t len) {
    if (len > kLargeThreshold) return allocLarge(len);
    const uint64_t c = len == 0 ? 0 : (len + 15) / 16 - 1;
    ThreadCache& tc = t_cache;
    if (tc.realTime) noteRealTimeUse(g_pools.records[c]);
    ClassCache& cc = tc.classes[c];
    if (uint8_t* block = cc.head) {
        cc.head = bodyLink(block);
        --cc.count;
        return block;
    }
    return allocSlow(c);
}

void freeBlock(void* block) {
    if (block == nullptr) return;
    auto* b = static_cast<uint8_t*>(block);
    const uint8_t c = b[-1];
    if (c == kPoolLargeClass) {
        const uint8_t distance = b[-10];
        std::free(b - 10 - distance);
        return;
    }
    ClassCache& cc = t_cache.classes[c];
    if (cc.count < cc.limit) {
        setBodyLink(b, cc.head);
        cc.head = b;
        ++cc.count;
        return;
    }
    freeSlow(b, c);
}

void* reallocBlock(void* block, uint64_t len) {
    if (block == nullptr) return allocBlock(len);
    const auto* old = static_cast<const uint8_t*>(block);
    const uint8_t c = old[-1];
    const uint64_t oldSize = c == kPoolLargeClass ? largeLength(old) : (c + 1u) * 16u;
    void* fresh = allocBlock(len);
    if (fresh == nullptr) return nullptr;  // the old block stays valid
    std::memcpy(fresh, block, std::min(oldSize, len));
    freeBlock(block);
    return fresh;
}

void* zlibAlloc(void* /*opaque*/, unsigned items, unsigned size) {
    // The product is taken in 64 bits: a 32-bit product could wrap and hand zlib a short block.
    return allocBlock(static_cast<uint64_t>(items) * size);
}

void zlibFree(void* /*opaque*/, void* address) { freeBlock(address); }

bool poolSetRealTime(bool on) {
    ThreadCache& tc = t_cache;
    const bool was = tc.realTime;
    tc.realTime = on;
    return was;
}

bool poolInRealTime() { return t_cache.realTime; }

bool poolReservesLow() { return g_reservesLow.load(std::memory_order_relaxed); }

void poolRefillReserves() {
    g_reservesLow.store(false, std::memory_order_relaxed);
    for (PoolRecord& r : g_pools.records) {
        if (r.reserveBlocks.load(std::memory_order_relaxed) != 0) fillReserve(r);
    }
}

void poolReserveFor(uint64_t len) {
    if (len > kLargeThreshold) return;
    PoolRecord& r = g_pools.records[len == 0 ? 0 : (len + 15) / 16 - 1];
    int32_t none = 0;
    r.reserveBlocks.compare_exchange_strong(none, kReserveBatches * r.batchSize, std::memory_order_relaxed);
    fillReserve(r);
}

PoolClassInfo poolDebugClassInfo(int c) {
    const PoolRecord& r = g_pools.records[c];
    return {r.chunkBlockCount.load(std::memory_order_relaxed), r.stride, r.chunkLimit,
            r.storedBlocks.load(std::memory_order_relaxed),
            r.reserveBlocks.load(std::memory_order_relaxed),
            r.chunkCount.load(std::memory_order_relaxed)};
}

PoolThreadCacheInfo poolDebugThreadCache(int c) {
    const ClassCache& cc = t_cache.classes[c];
    return {cc.count, cc.limit, g_pools.records[c].batchSize};
}

}  // namespace qel
