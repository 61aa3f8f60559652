// CLockFreeRing: a bounded queue of pointers between threads that never waits and never allocates.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

#include "Sources/Core/CPoolAllocator.h"

namespace qel {

// A fixed ring of `capacity` cells (a power of two, at least 2), each with its own sequence
// number, for any number of pushing and popping threads at once:
//
//   push: claim cell (tail) when its sequence equals tail, store value, sequence = tail + 1
//   pop:  claim cell (head) when its sequence equals head + 1, take value,
//         sequence = head + capacity (free for the push one lap later)
//
// Every operation is a few atomic loads and one compare-exchange: it never blocks, never
// allocates, and fails at once when the ring is full (push) or empty (pop). The cells come from
// the pooled allocator in the constructor, on a set-up thread; the destructor frees them and
// leaves what they still point to to the owner (drain it first).
template <typename T>
class CLockFreeRing {
public:
    explicit CLockFreeRing(size_t capacity) {
        size_t size = 2;
        while (size < capacity) size <<= 1;
        m_mask = size - 1;
        m_cells = static_cast<Cell*>(allocBlock(size * sizeof(Cell)));
        for (size_t i = 0; i < size; ++i) new (&m_cells[i]) Cell(i);
    }
    ~CLockFreeRing() {
        for (size_t i = 0; i <= m_mask; ++i) m_cells[i].~Cell();
        freeBlock(m_cells);
    }
    CLockFreeRing(const CLockFreeRing&) = delete;
    CLockFreeRing& operator=(const CLockFreeRing&) = delete;

    static void* operator new(std::size_t size) { return allocBlock(size); }
    static void operator delete(void* block) noexcept { freeBlock(block); }

    // Any thread; never waits or allocates. False, with nothing stored, when the ring is full.
    bool push(T* value) {
        size_t tail = m_tail.load(std::memory_order_relaxed);
        for (;;) {
            Cell& cell = m_cells[tail & m_mask];
            const size_t sequence = cell.sequence.load(std::memory_order_acquire);
            const auto lag = static_cast<intptr_t>(sequence) - static_cast<intptr_t>(tail);
            if (lag == 0) {
                if (m_tail.compare_exchange_weak(tail, tail + 1, std::memory_order_relaxed)) {
                    cell.value = value;
                    cell.sequence.store(tail + 1, std::memory_order_release);
                    return true;
                }
            } else if (lag < 0) {
                return false;  // the cell of this lap has not been popped yet: full
            } else {
                tail = m_tail.load(std::memory_order_relaxed);
            }
        }
    }

    // Any thread; never waits or allocates. The oldest value, or null when the ring is empty.
    T* pop() {
        size_t head = m_head.load(std::memory_order_relaxed);
        for (;;) {
            Cell& cell = m_cells[head & m_mask];
            const size_t sequence = cell.sequence.load(std::memory_order_acquire);
            const auto lag = static_cast<intptr_t>(sequence) - static_cast<intptr_t>(head + 1);
            if (lag == 0) {
                if (m_head.compare_exchange_weak(head, head + 1, std::memory_order_relaxed)) {
                    T* value = cell.value;
                    cell.sequence.store(head + m_mask + 1, std::memory_order_release);
                    return value;
                }
            } else if (lag < 0) {
                return nullptr;  // nothing pushed into this cell yet: empty
            } else {
                head = m_head.load(std::memory_order_relaxed);
            }
        }
    }

    size_t capacity() const { return m_mask + 1; }
    // Any thread: the values pushed and not popped yet, as the two ends stood a moment ago (a
    // push or pop under way may or may not be counted).
    size_t sizeEstimate() const {
        const size_t head = m_head.load(std::memory_order_relaxed);
        const size_t tail = m_tail.load(std::memory_order_relaxed);
        return tail > head ? tail - head : 0;
    }

private:
    struct Cell {
        explicit Cell(size_t index) : sequence(index) {}
        std::atomic<size_t> sequence;
        T* value = nullptr;
    };

    Cell* m_cells = nullptr;
    size_t m_mask = 0;
    // Pushers and poppers each on their own cache line.
    [[maybe_unused]] char m_gap0[64] = {};
    std::atomic<size_t> m_tail{0};
    [[maybe_unused]] char m_gap1[64] = {};
    std::atomic<size_t> m_head{0};
};

}  // namespace qel
