// Visualisation items: a common header (channel, group, element, time, export slot) and a body per kind.
#pragma once

#include <cstdint>

#include "Sources/Core/CCheckedObject.h"
#include "Sources/Core/CPoolAllocator.h"
#include "Sources/Core/CString.h"

namespace qel {

class CError;
class CInputStream;
class COutputStream;
class CVizItemPool;

// Kinds of visualisation items; the kind travels in front of the body, never inside it.
enum : int32_t {
    kVizMeter = 0,
    kVizInfo = 1,
    kVizHeaderOnly = 2,
    kVizSpectrum = 3,
    kVizRGB = 4,
};

// One unit of display data from the audio side to the editor. Bytes of a body (integers
// little-endian, f64 as 8 IEEE bytes):
//
//   0 channel u32 | 4 group u32 | 8 element u32 | 12 time f64 | 20 export slot i32 | 24 kind's fields
//
// An item has one owner at a time (producer, collector, export node, editor reader) and
// carries no lock. Items come from the pooled allocator.
class CAudioVizData : public CCheckedObject {
public:
    static constexpr int32_t kHeaderBytes = 24;

    CAudioVizData() = default;
    explicit CAudioVizData(int32_t itemKind) : kind(itemKind) {}
    ~CAudioVizData() override = default;

    static void* operator new(std::size_t size) { return allocBlock(size); }
    static void operator delete(void* block) noexcept { freeBlock(block); }

    // Writes the header, then the kind's fields; stops at the first failing write.
    virtual CError* write(COutputStream& stream) const;
    // Reads the same fields in the same order; fields read before a failure keep their values.
    virtual CError* read(CInputStream& stream);

    // A new item of the same class with copies of every field.
    virtual CAudioVizData* clone() const;

    // Reads one item record (u32 kind, u32 body length, body). Kinds 0, 1, 3 and 4 become an
    // item that replaces (and deletes) *item; any other kind skips the body by its length and
    // clears *item. On failure *item is left as it was. A count or length that exceeds the
    // bytes left in the stream fails before anything is allocated or skipped. With a pool the
    // new item is taken from it and the replaced one handed back to it instead of deleted.
    static CError* readFromStream(CInputStream& stream, CAudioVizData*& item, CVizItemPool* pool = nullptr);

    // Bytes left in a stream (size minus position), -1 when the stream cannot tell.
    static int64_t bytesLeft(CInputStream& stream);

    int32_t kind = kVizHeaderOnly;
    int32_t channel = 0;
    int32_t group = 0;
    int32_t element = 0;
    double time = 0.0;
    int32_t exportSlot = -1;

protected:
    CError* writeHeader(COutputStream& stream) const;
    CError* readHeader(CInputStream& stream);
    void copyHeader(const CAudioVizData& other);
};

// Two readings of one meter unit (body 40 bytes).
class CAudioVizDataMeter : public CAudioVizData {
public:
    CAudioVizDataMeter() : CAudioVizData(kVizMeter) {}
    CError* write(COutputStream& stream) const override;
    CError* read(CInputStream& stream) override;
    CAudioVizData* clone() const override;

    double value1 = 0.0;
    double value2 = 0.0;
};

// A text and a value (body 32 + text bytes).
class CAudioVizDataInfo : public CAudioVizData {
public:
    CAudioVizDataInfo() : CAudioVizData(kVizInfo) {}
    CError* write(COutputStream& stream) const override;
    CError* read(CInputStream& stream) override;
    CAudioVizData* clone() const override;

    CString text;
    uint32_t value = 0;
};

// One spectrum: count values (4 inside the item, more in a pooled block), the sample rate,
// the analysis block size, the spectrum type and the averaging time (body 52 + 8 x count).
class CAudioVizDataSpectrum : public CAudioVizData {
public:
    static constexpr int32_t kInlineValues = 4;

    CAudioVizDataSpectrum() : CAudioVizData(kVizSpectrum) {}
    ~CAudioVizDataSpectrum() override;
    CAudioVizDataSpectrum(const CAudioVizDataSpectrum&) = delete;
    CAudioVizDataSpectrum& operator=(const CAudioVizDataSpectrum&) = delete;

    CError* write(COutputStream& stream) const override;
    CError* read(CInputStream& stream) override;
    CAudioVizData* clone() const override;

    // Replaces the values by count uninitialised ones (inside the item up to 4); false when a
    // larger block cannot be had (the item then holds none). A count that the current block
    // holds keeps the block, so a reused item of the same or a smaller size allocates nothing.
    bool setCount(int32_t count);
    // Set-up thread: a block for at least capacity values (the values are lost, the count is
    // 0), so that later counts up to it allocate nothing. False without memory.
    bool reserve(int32_t capacity);
    int32_t capacity() const { return m_capacity; }
    int32_t count() const { return m_count; }
    double* values() { return m_values; }
    const double* values() const { return m_values; }
    bool isInline() const { return m_values == m_inline; }

    double sampleRate = 0.0;
    uint32_t fftSize = 0;
    uint32_t spectrumType = 0;
    double duration = 0.0;

private:
    void freeValues();

    int32_t m_count = 0;
    int32_t m_capacity = kInlineValues;
    double m_inline[kInlineValues] = {};
    double* m_values = m_inline;
};

// Three colour components (body 48 bytes).
class CAudioVizDataRGB : public CAudioVizData {
public:
    CAudioVizDataRGB() : CAudioVizData(kVizRGB) {}
    CError* write(COutputStream& stream) const override;
    CError* read(CInputStream& stream) override;
    CAudioVizData* clone() const override;

    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
};

}  // namespace qel
