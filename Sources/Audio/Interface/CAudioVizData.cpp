// Visualisation items: writing, reading, copying and the item-record reader.
#include "Sources/Audio/Interface/CAudioVizData.h"

#include <cstring>

#include "Sources/Audio/Interface/CVizItemPool.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CInputStream.h"
#include "Sources/Core/COutputStream.h"

namespace qel {

// ---- Common header -----------------------------------------------------------------------

CError* CAudioVizData::writeHeader(COutputStream& stream) const {
    // The kind is not among these fields, so whoever stores an item must record its kind
    // separately. The five fields take 4 + 4 + 4 + 8 + 4 = 24 bytes, which is kHeaderBytes, and
    // their order must stay the same as in readHeader().
    if (CError* e = stream.writeInt32(channel)) return QEL_PASS(e);
    if (CError* e = stream.writeInt32(group)) return QEL_PASS(e);
    if (CError* e = stream.writeInt32(element)) return QEL_PASS(e);
    if (CError* e = stream.writeDouble(time)) return QEL_PASS(e);
    if (CError* e = stream.writeInt32(exportSlot)) return QEL_PASS(e);
    return nullptr;
}

// Reads straight into the members. If the read of time fails, channel, group and element already
// hold the new values while exportSlot still has its old one, so an item that failed to read is a
// mixture.
CError* CAudioVizData::readHeader(CInputStream& stream) {
    if (CError* e = stream.readInt32(channel)) return QEL_PASS(e);
    if (CError* e = stream.readInt32(group)) return QEL_PASS(e);
    if (CError* e = stream.readInt32(element)) return QEL_PASS(e);
    if (CError* e = stream.readDouble(time)) return QEL_PASS(e);
    if (CError* e = stream.readInt32(exportSlot)) return QEL_PASS(e);
    return nullptr;
}

// Leaves kind alone, because the constructor that each clone() calls has already set it. A field
// added to the header has to be added here as well as in writeHeader() and readHeader().
void CAudioVizData::copyHeader(const CAudioVizData& other) {
    channel = other.channel;
    group = other.group;
    element = other.element;
    time = other.time;
    exportSlot = other.exportSlot;
}

CError* CAudioVizData::write(COutputStream& stream) const {
    if (CError* e = writeHeader(stream)) return QEL_PASS(e);
    return nullptr;
}

CError* CAudioVizData::read(CInputStream& stream) {
    if (CError* e = readHeader(stream)) return QEL_PASS(e);
    return nullptr;
}

CAudioVizData* CAudioVizData::clone() const {
    auto* copy = new CAudioVizData(kVizHeaderOnly);
    copy->copyHeader(*this);
    return copy;
}

// Supports the length checks made before allocating or skipping. Callers must treat -1 as unknown
// and not as a small number, which is why they test left >= 0 first.
int64_t CAudioVizData::bytesLeft(CInputStream& input) {
    auto* positioned = input.positioned();
    if (positioned == nullptr) return -1;
    CPosInputStream& stream = *positioned;
    uint64_t position = 0;
    uint64_t size = 0;
    if (CError* e = stream.getPosition(position)) {
        // The failure is turned into the -1 result, so the error object has no further owner and
        // is destroyed here.
        CError::destroy(e);
        return -1;
    }
    if (CError* e = stream.getSize(size)) {
        CError::destroy(e);
        return -1;
    }
    // Both numbers are unsigned, so a position beyond the size would wrap to a huge remainder;
    // that case reports 0 instead. Size 100 at position 60 gives 40, and at position 120 gives 0.
    return size >= position ? static_cast<int64_t>(size - position) : 0;
}

// Builds the new item completely before touching the old one. A kind that yields an object reads
// its own body, and bodyLength then plays no part; it is used only on the skip path at the end.
CError* CAudioVizData::readFromStream(CInputStream& stream, CAudioVizData*& item, CVizItemPool* pool) {
    int32_t itemKind = 0;
    int32_t bodyLength = 0;
    if (CError* e = stream.readInt32(itemKind)) return QEL_PASS(e);
    if (CError* e = stream.readInt32(bodyLength)) return QEL_PASS(e);

    CAudioVizData* made = nullptr;
    // The header-only kind never reaches the pool. It falls to the default case of the switch,
    // leaves made null and is skipped like an unknown kind. A null from take() leads to the same
    // skip path.
    if (pool != nullptr && itemKind != kVizHeaderOnly) {
        made = pool->take(itemKind);
    } else {
        switch (itemKind) {
            case kVizMeter: made = new CAudioVizDataMeter(); break;
            case kVizInfo: made = new CAudioVizDataInfo(); break;
            case kVizSpectrum: made = new CAudioVizDataSpectrum(); break;
            case kVizRGB: made = new CAudioVizDataRGB(); break;
            default: break;
        }
    }
    // Disposes of an item by the route that matches the pool argument. The item being replaced
    // also goes this way, so a caller that passes a pool gives its old item to that pool.
    const auto release = [pool](CAudioVizData* old) {
        if (pool != nullptr) {
            pool->recycle(old);
        } else {
            delete old;
        }
    };
    if (made != nullptr) {
        // On failure the half-read object is disposed of and the error passed on, with item still
        // pointing to the caller's previous object.
        if (CError* e = made->read(stream)) {
            release(made);
            return QEL_PASS(e);
        }
        // Only a fully read item gets this far, so the old one can now be given up.
        release(item);
        item = made;
        return nullptr;
    }

    // Unknown kinds (and the header-only kind) are skipped by their length, which must lie
    // within what the stream still holds.
    const auto length = static_cast<uint32_t>(bodyLength);
    const int64_t left = bytesLeft(stream);
    // A negative length becomes a value above 0x7FFFFFFF through the unsigned cast, so -1 arrives
    // as 0xFFFFFFFF and is refused. The same limit keeps the cast back to int32_t for consume()
    // exact. When left is -1 this limit is the only check.
    if (length > 0x7FFFFFFFu || (left >= 0 && static_cast<int64_t>(length) > left)) {
        return QEL_ERROR("@qelstr_CAudioVizData_readFromStream_LengthTooLarge Body length %1 "
                         "exceeds the %2 bytes left.",
                         static_cast<int64_t>(length), left);
    }
    if (length > 0) {
        // A failed skip returns before item is released, so the caller keeps its previous object
        // here too.
        if (CError* e = stream.consume(static_cast<int32_t>(length))) return QEL_PASS(e);
    }
    release(item);
    item = nullptr;
    return nullptr;
}

// ---- Meter ---------------------------------------------------------------------------------

CError* CAudioVizDataMeter::write(COutputStream& stream) const {
    if (CError* e = writeHeader(stream)) return QEL_PASS(e);
    if (CError* e = stream.writeDouble(value1)) return QEL_PASS(e);
    if (CError* e = stream.writeDouble(value2)) return QEL_PASS(e);
    return nullptr;
}

CError* CAudioVizDataMeter::read(CInputStream& stream) {
    if (CError* e = readHeader(stream)) return QEL_PASS(e);
    if (CError* e = stream.readDouble(value1)) return QEL_PASS(e);
    if (CError* e = stream.readDouble(value2)) return QEL_PASS(e);
    return nullptr;
}

CAudioVizData* CAudioVizDataMeter::clone() const {
    auto* copy = new CAudioVizDataMeter();
    copy->copyHeader(*this);
    copy->value1 = value1;
    copy->value2 = value2;
    return copy;
}

// ---- Info ----------------------------------------------------------------------------------

CError* CAudioVizDataInfo::write(COutputStream& stream) const {
    if (CError* e = writeHeader(stream)) return QEL_PASS(e);
    if (CError* e = stream.writeString(text)) return QEL_PASS(e);
    if (CError* e = stream.writeInt32(static_cast<int32_t>(value))) return QEL_PASS(e);
    return nullptr;
}

CError* CAudioVizDataInfo::read(CInputStream& stream) {
    if (CError* e = readHeader(stream)) return QEL_PASS(e);
    if (CError* e = stream.readString(text)) return QEL_PASS(e);
    // The stream call takes a signed integer, so the value passes through raw. The casts keep the
    // bit pattern: 0xFFFFFFFF is written as -1 and comes back as 0xFFFFFFFF.
    int32_t raw = 0;
    if (CError* e = stream.readInt32(raw)) return QEL_PASS(e);
    value = static_cast<uint32_t>(raw);
    return nullptr;
}

CAudioVizData* CAudioVizDataInfo::clone() const {
    auto* copy = new CAudioVizDataInfo();
    copy->copyHeader(*this);
    copy->text = text;  // same character width
    copy->value = value;
    return copy;
}

// ---- Spectrum ------------------------------------------------------------------------------

CAudioVizDataSpectrum::~CAudioVizDataSpectrum() { freeValues(); }

// Puts the item back to its initial storage state. m_values is never null: it points either to
// m_inline or to a block owned by this item.
void CAudioVizDataSpectrum::freeValues() {
    // The inline array is part of the object and must not be given to freeBlock().
    if (m_values != m_inline) freeBlock(m_values);
    m_values = m_inline;
    m_count = 0;
    m_capacity = kInlineValues;
}

bool CAudioVizDataSpectrum::reserve(int32_t capacity) {
    // Enough room already, so the block stays and only the count is dropped. With capacity 4,
    // reserve(3) allocates nothing.
    if (capacity <= m_capacity) {
        m_count = 0;
        return true;
    }
    // The old block goes before the new one is requested, so the two never exist together. If the
    // request fails, the item is left empty on its inline array, with capacity 4.
    freeValues();
    // The product is formed in 64 bits; a capacity of 0x20000000 gives 0x100000000 bytes, which 32
    // bits could not hold.
    auto* block = static_cast<double*>(allocBlock(static_cast<uint64_t>(capacity) * sizeof(double)));
    if (block == nullptr) return false;
    m_values = block;
    m_capacity = capacity;
    return true;
}

bool CAudioVizDataSpectrum::setCount(int32_t count) {
    if (count <= 0) {
        freeValues();
        return true;
    }
    // reserve() sets the count to 0 when it succeeds, so the new count is stored only afterwards.
    if (count > m_capacity && !reserve(count)) return false;
    m_count = count;
    return true;
}

CError* CAudioVizDataSpectrum::write(COutputStream& stream) const {
    if (CError* e = writeHeader(stream)) return QEL_PASS(e);
    if (CError* e = stream.writeInt32(m_count)) return QEL_PASS(e);
    if (m_count > 0) {
        // The values go out as one raw block in memory order, and read() takes them back the same
        // way.
        if (CError* e = stream.write(m_values, m_count * static_cast<int32_t>(sizeof(double))))
            return QEL_PASS(e);
    }
    if (CError* e = stream.writeDouble(sampleRate)) return QEL_PASS(e);
    if (CError* e = stream.writeInt32(static_cast<int32_t>(fftSize))) return QEL_PASS(e);
    if (CError* e = stream.writeInt32(static_cast<int32_t>(spectrumType))) return QEL_PASS(e);
    if (CError* e = stream.writeDouble(duration)) return QEL_PASS(e);
    return nullptr;
}

CError* CAudioVizDataSpectrum::read(CInputStream& stream) {
    if (CError* e = readHeader(stream)) return QEL_PASS(e);
    int32_t raw = 0;
    if (CError* e = stream.readInt32(raw)) return QEL_PASS(e);
    // The count must fit in what the stream still holds before anything is allocated.
    const auto count = static_cast<uint32_t>(raw);
    const int64_t left = bytesLeft(stream);
    // Computed in 64 bits from the unsigned count, so even 0xFFFFFFFF times 8 cannot overflow
    // before the check.
    const int64_t needed = static_cast<int64_t>(count) * 8;
    // The limit keeps the byte length within int32_t for the read below: 0x0FFFFFFF values need
    // 0x7FFFFFF8 bytes, and one more would need 0x80000000. A negative count in the stream becomes
    // a large unsigned one and fails here.
    if (count > 0x0FFFFFFFu || (left >= 0 && needed > left)) {
        return QEL_ERROR("@qelstr_CAudioVizDataSpectrum_read_CountTooLarge Spectrum value count "
                         "%1 exceeds the %2 bytes left.",
                         static_cast<int64_t>(count), left);
    }
    if (!setCount(static_cast<int32_t>(count))) {
        return QEL_ERROR("@qelstr_CAudioVizDataSpectrum_read_NoMemory Cannot allocate %1 "
                         "spectrum values.",
                         static_cast<int64_t>(count));
    }
    if (count > 0) {
        // The new values are uninitialised until this read succeeds, although the count is already
        // set.
        if (CError* e = stream.read(m_values, static_cast<int32_t>(needed))) return QEL_PASS(e);
    }
    if (CError* e = stream.readDouble(sampleRate)) return QEL_PASS(e);
    if (CError* e = stream.readInt32(raw)) return QEL_PASS(e);
    fftSize = static_cast<uint32_t>(raw);
    if (CError* e = stream.readInt32(raw)) return QEL_PASS(e);
    spectrumType = static_cast<uint32_t>(raw);
    if (CError* e = stream.readDouble(duration)) return QEL_PASS(e);
    return nullptr;
}

CAudioVizData* CAudioVizDataSpectrum::clone() const {
    auto* copy = new CAudioVizDataSpectrum();
    copy->copyHeader(*this);
    // The copy gets storage of its own, since both destructors free their block. If that storage
    // cannot be had, the copy carries no values but still receives the other fields.
    if (copy->setCount(m_count) && m_count > 0)
        std::memcpy(copy->m_values, m_values, static_cast<size_t>(m_count) * sizeof(double));
    copy->sampleRate = sampleRate;
    copy->fftSize = fftSize;
    copy->spectrumType = spectrumType;
    copy->duration = duration;
    return copy;
}

// ---- Colour --------------------------------------------------------------------------------

CError* CAudioVizDataRGB::write(COutputStream& stream) const {
    if (CError* e = writeHeader(stream)) return QEL_PASS(e);
    if (CError* e = stream.writeDouble(red)) return QEL_PASS(e);
    if (CError* e = stream.writeDouble(green)) return QEL_PASS(e);
    if (CError* e = stream.writeDouble(blue)) return QEL_PASS(e);
    return nullptr;
}

CError* CAudioVizDataRGB::read(CInputStream& stream) {
    if (CError* e = readHeader(stream)) return QEL_PASS(e);
    if (CError* e = stream.readDouble(red)) return QEL_PASS(e);
    if (CError* e = stream.readDouble(green)) return QEL_PASS(e);
    if (CError* e = stream.readDouble(blue)) return QEL_PASS(e);
    return nullptr;
}

CAudioVizData* CAudioVizDataRGB::clone() const {
    auto* copy = new CAudioVizDataRGB();
    copy->copyHeader(*this);
    copy->red = red;
    copy->green = green;
    copy->blue = blue;
    return copy;
}

}  // namespace qel
