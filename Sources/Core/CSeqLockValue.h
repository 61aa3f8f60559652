// CSeqLockValue: a small plain record that one writer publishes and any thread reads without a lock.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace qel {

// A trivially copyable T kept in atomic words behind a sequence number:
//
//   store: sequence odd, words (release), sequence even (release)
//   tryLoad: sequence (acquire, even), words (acquire), sequence again: unchanged = a whole value
//
// A reader that saw any word of a store in progress also sees the odd sequence it followed, so
// a torn value is never returned. Every access is atomic (no data race for the sanitizers).
//
// Threads: writers are serialised by the caller (one at a time, e.g. under the owner's lock)
// and never wait; readers on any thread never wait, never allocate and never write: tryLoad
// fails while a store runs, and the caller decides what to do then (try again, or later).
template <typename T>
class CSeqLockValue {
    static_assert(std::is_trivially_copyable_v<T>, "CSeqLockValue holds plain records only");

public:
    CSeqLockValue() { store(T{}); }
    explicit CSeqLockValue(const T& value) { store(value); }
    CSeqLockValue(const CSeqLockValue&) = delete;
    CSeqLockValue& operator=(const CSeqLockValue&) = delete;

    // Writer (serialised by the caller); never waits, never allocates.
    void store(const T& value) {
        uint64_t words[kWords] = {};
        std::memcpy(words, &value, sizeof(T));
        const uint32_t sequence = m_sequence.load(std::memory_order_relaxed);
        m_sequence.store(sequence + 1, std::memory_order_relaxed);
        for (size_t i = 0; i < kWords; ++i) m_words[i].store(words[i], std::memory_order_release);
        m_sequence.store(sequence + 2, std::memory_order_release);
    }

    // Any thread; never waits. False (value untouched) when a store ran meanwhile on each of
    // `attempts` tries.
    bool tryLoad(T& value, int32_t attempts = 4) const {
        for (int32_t attempt = 0; attempt < attempts; ++attempt) {
            const uint32_t before = m_sequence.load(std::memory_order_acquire);
            if ((before & 1u) != 0) continue;
            uint64_t words[kWords];
            for (size_t i = 0; i < kWords; ++i) words[i] = m_words[i].load(std::memory_order_acquire);
            if (m_sequence.load(std::memory_order_relaxed) != before) continue;
            std::memcpy(&value, words, sizeof(T));
            return true;
        }
        return false;
    }

private:
    static constexpr size_t kWords = (sizeof(T) + sizeof(uint64_t) - 1) / sizeof(uint64_t);

    std::atomic<uint32_t> m_sequence{0};
    std::atomic<uint64_t> m_words[kWords] = {};
};

}  // namespace qel
