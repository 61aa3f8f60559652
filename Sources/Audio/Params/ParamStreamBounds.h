// Bounds on counts and lengths read from parameter data sets: nothing outgrows the bytes left.
#pragma once

#include <algorithm>
#include <cstdint>

namespace qel {

class CError;
class CInputStream;

// Bytes left before the end of a stream of known size (a positioned stream), or -1 when the
// stream cannot tell (a compressed stream); then readers grow in steps as data arrives.
int64_t streamBytesLeft(CInputStream& stream);

// Message of a data set key that names no item of the set it refers to.
CError* missingItemError(int32_t key);

// Checks a count read from a data set: a negative count, or one beyond the int32 range, fails
// with "Invalid count %1 in data set."; a count whose smallest encoding (count x unitBytes)
// exceeds the bytes left in a stream of known size fails with "Count %1 exceeds the %2 bytes
// left in the data set."; a count above limit (what the field can mean) fails with "Count %1
// exceeds the limit %2 of the data set.". Returns null when the count may be read (the caller
// adds its location entry).
CError* checkStreamCount(CInputStream& stream, int64_t count, int64_t unitBytes,
                         int64_t limit = INT32_MAX);

// Largest number of doubles (or keys) a reader sizes at once when the stream cannot tell how
// many bytes are left: larger blocks are read in steps of this size.
inline constexpr int32_t kStreamReadStep = 4096;

// Reads n values one by one with readOne(index) -> CError*, after making room with
// resize(newCount): all at once when the stream's size is known (the caller has checked the
// count with checkStreamCount), else in steps of kStreamReadStep, so that room only follows
// data that arrives. Returns the first error unchanged.
template <class Resize, class ReadOne>
CError* readInSteps(CInputStream& stream, int32_t n, Resize&& resize, ReadOne&& readOne) {
    const int32_t step = streamBytesLeft(stream) >= 0 ? std::max(n, 1) : kStreamReadStep;
    for (int32_t done = 0; done < n;) {
        const int32_t part = std::min(step, n - done);
        resize(done + part);
        for (int32_t i = done; i < done + part; ++i) {
            if (CError* err = readOne(i)) return err;
        }
        done += part;
    }
    return nullptr;
}

}  // namespace qel
