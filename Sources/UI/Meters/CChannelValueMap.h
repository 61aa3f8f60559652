// CChannelValueMap: which bands of which channels (or channels of which bands) receive data.
#pragma once

#include <cstdint>
#include <map>

namespace qel {

// Key -> (subkey -> {active, time}). A level meter listener keeps two that mirror each other
// (band then channel slot, and channel slot then band). GUI thread only.
class CChannelValueMap {
public:
    struct Pair {
        bool isActive = false;
        double time = 0.0;  // seconds on the UI clock
    };
    using Entry = std::map<int32_t, Pair>;

    // The entry of key; an absent key is inserted with no pairs.
    Entry& findOrInsert(int32_t key) { return keys[key]; }

    // True when key has at least one counted pair and every counted pair is active. A pair
    // counts when filter is null or its subkey is complete (unfiltered) in filter. Inserts an
    // absent key (and absent filter keys) without pairs.
    bool isComplete(int32_t key, CChannelValueMap* filter) {
        bool counted = false;
        for (const auto& [subkey, pair] : findOrInsert(key)) {
            if (filter != nullptr && !filter->isComplete(subkey, nullptr)) continue;
            if (!pair.isActive) return false;
            counted = true;
        }
        return counted;
    }

    // Creates the key and the pair when missing.
    void set(int32_t key, int32_t subkey, bool isActive, double time) { keys[key][subkey] = Pair{isActive, time}; }
    void clear() { keys.clear(); }

    std::map<int32_t, Entry> keys;
};

}  // namespace qel
