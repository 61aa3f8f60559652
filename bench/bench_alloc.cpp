// Pooled allocator against glibc malloc/free: batches of mixed sizes, freed in mixed order.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "Sources/Core/CPoolAllocator.h"

namespace {

// Times allocating a batch of blocks and freeing them in shuffled order, once through the pool and
// once through malloc, on one thread and on four. Both sides replay one workload built before the
// timed loop, so that only the allocator differs.
constexpr size_t kBatch = 512;

// One fixed pseudo-random workload shared by both sides: sizes 16..4080 bytes and the order in
// which the batch is released.
struct Workload {
    std::vector<uint32_t> sizes;
    std::vector<uint32_t> freeOrder;
    Workload() : sizes(kBatch), freeOrder(kBatch) {
        uint32_t seed = 0x2545F491u;
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            // The low bits of a generator modulo 2^32 repeat with short periods, so they are
            // dropped before the remainders are taken.
            return seed >> 8;
        };
        // The remainder runs over 0..4064, so both 16 and 4080 can occur.
        for (uint32_t& size : sizes) size = 16 + next() % (4080 - 16 + 1);
        for (size_t i = 0; i < kBatch; ++i) freeOrder[i] = static_cast<uint32_t>(i);
        // Fisher-Yates shuffle: freeOrder stays a permutation, so each block is freed exactly once
        // per batch.
        for (size_t i = kBatch - 1; i > 0; --i) std::swap(freeOrder[i], freeOrder[next() % (i + 1)]);
    }
};

const Workload& workload() {
    // Initialised once even when four threads arrive together, and only read afterwards.
    static const Workload w;
    return w;
}

template <void* (*Alloc)(size_t), void (*Free)(void*)>
void runBatches(benchmark::State& state) {
    const Workload& w = workload();
    std::vector<void*> blocks(kBatch);
    for (auto _ : state) {
        for (size_t i = 0; i < kBatch; ++i) {
            auto* block = static_cast<unsigned char*>(Alloc(w.sizes[i]));
            block[0] = static_cast<unsigned char>(i);  // touch it, as a caller would
            blocks[i] = block;
        }
        benchmark::ClobberMemory();
        for (uint32_t index : w.freeOrder) Free(blocks[index]);
    }
    // One item is an allocation together with its free.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBatch);
}

void* poolAlloc(size_t len) { return qel::allocBlock(len); }
void poolFree(void* block) { qel::freeBlock(block); }
void* heapAlloc(size_t len) { return std::malloc(len); }
void heapFree(void* block) { std::free(block); }

void PoolAlloc1T_Ours(benchmark::State& state) { runBatches<poolAlloc, poolFree>(state); }
void PoolAlloc1T_Reference(benchmark::State& state) { runBatches<heapAlloc, heapFree>(state); }
void PoolAlloc4T_Ours(benchmark::State& state) { runBatches<poolAlloc, poolFree>(state); }
void PoolAlloc4T_Reference(benchmark::State& state) { runBatches<heapAlloc, heapFree>(state); }

BENCHMARK(PoolAlloc1T_Ours);
BENCHMARK(PoolAlloc1T_Reference);
// Rates are taken from wall-clock time, as the threads run in parallel.
BENCHMARK(PoolAlloc4T_Ours)->Threads(4)->UseRealTime();
BENCHMARK(PoolAlloc4T_Reference)->Threads(4)->UseRealTime();

}  // namespace
