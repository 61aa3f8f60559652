// Keyed item sets of non-numeric parameter values: string and raw byte items and their stream form.
#include "Sources/Audio/Params/CAudioParamData.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Sources/Audio/Params/ParamStreamBounds.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CInputStream.h"
#include "Sources/Core/COutputStream.h"
#include "Sources/Core/CStringOps.h"

namespace qel {

// ---- String item ---------------------------------------------------------------------------

CAudioParamDataItem* CAudioParamDataItemString::clone() const {
    // The caller owns the copy. `addItem` and `assign` put it into a slot of their own set, so two
    // sets do not share an item.
    return new CAudioParamDataItemString(text);
}

CError* CAudioParamDataItemString::save(COutputStream& stream) const {
    if (CError* err = stream.writeString(text)) return QEL_PASS(err);
    return nullptr;
}

CError* CAudioParamDataItemString::load(CInputStream& stream) {
    if (CError* err = stream.readString(text)) return QEL_PASS(err);
    return nullptr;
}

// ---- Raw item ------------------------------------------------------------------------------

CAudioParamDataItem* CAudioParamDataItemRaw::clone() const {
    auto* copy = new CAudioParamDataItemRaw();
    copy->bytes.assign(bytes.getData(), bytes.getLength());
    return copy;
}

// The length goes first, and an empty item consists of the length alone; `load` stops after a zero
// length to match.
CError* CAudioParamDataItemRaw::save(COutputStream& stream) const {
    const int32_t length = bytes.getLength();
    if (CError* err = stream.writeInt32(length)) return QEL_PASS(err);
    if (length > 0) {
        if (CError* err = stream.write(bytes.getData(), length)) return QEL_PASS(err);
    }
    return nullptr;
}

CError* CAudioParamDataItemRaw::load(CInputStream& stream) {
    int32_t length = 0;
    if (CError* err = stream.readInt32(length)) return QEL_PASS(err);
    // Dropped before the length is checked, so a bad length leaves the item empty instead of with
    // its former bytes.
    bytes.clear();
    // A length with the top bit set reads as negative and fails here, as does one larger than
    // the bytes left; nothing is sized before that check.
    if (CError* err = checkStreamCount(stream, length, 1)) return QEL_PASS(err);
    if (length == 0) return nullptr;
    // When the stream knows how much is left, the length has just been checked against it and one
    // allocation will do. A length within the inline size is also read in one go, even if the
    // stream's size is unknown.
    if (streamBytesLeft(stream) >= 0 || length <= CByteBuffer::kInlineBytes) {
        uint8_t* target = bytes.allocate(length);
        if (CError* err = stream.read(target, length)) {
            bytes.clear();
            return QEL_PASS(err);
        }
        return nullptr;
    }
    // Size unknown: grow with the data that actually arrives.
    constexpr int32_t kStep = 65536;
    uint8_t* block = nullptr;
    int32_t done = 0;
    // A length of 150000 is read as 65536, 65536 and 18928 bytes, the block growing to 65536,
    // 131072 and 150000. A false length thus costs at most one step more than the data that
    // arrived.
    while (done < length) {
        const int32_t part = std::min(kStep, length - done);
        block =
            static_cast<uint8_t*>(block ? reallocBlock(block, static_cast<uint64_t>(done) + part)
                                        : allocBlock(static_cast<uint64_t>(part)));
        if (CError* err = stream.read(block + done, part)) {
            // The block belongs to no buffer until `adopt` takes it over, so it has to be freed by
            // hand here.
            freeBlock(block);
            return QEL_PASS(err);
        }
        done += part;
    }
    bytes.adopt(block, length);
    return nullptr;
}

// ---- Item set ------------------------------------------------------------------------------

int32_t CAudioParamData::keyOf(double value) {
    // Converting NaN or a number outside the range of `int32_t` is undefined in C++, so both are
    // dealt with before the cast. 3000000000.0 gives INT32_MAX, and NaN gives 0, a key `addItem`
    // does not hand out in a new set.
    if (std::isnan(value)) return 0;
    const double rounded = roundToInt(value);
    if (rounded >= 2147483647.0) return INT32_MAX;
    if (rounded <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(rounded);
}

const CByteBuffer& CAudioParamData::emptyRaw() {
    // A static object, so the reference handed out does not depend on any set staying alive.
    static const CByteBuffer empty;
    return empty;
}

// The slot takes ownership of the item, and an item already stored under the key is replaced.
void CAudioParamData::put(int32_t key, CAudioParamDataItem* item) {
    items_.findOrInsert(key)->value.reset(item);
}

int32_t CAudioParamData::addItem(CAudioParamDataItem* item) {
    // Keys only come from this counter and from load, so the slot is normally free.
    const int32_t key = ++lastKey_;
    put(key, item);
    return key;
}

int32_t CAudioParamData::addString(const CString& text) {
    return addItem(new CAudioParamDataItemString(text));
}

int32_t CAudioParamData::addRaw() { return addItem(new CAudioParamDataItemRaw()); }

const CAudioParamDataItem* CAudioParamData::getItem(int32_t key) const {
    const auto* node = items_.find(key);
    return node ? node->value.get() : nullptr;
}

CAudioParamDataItem* CAudioParamData::getItem(int32_t key) {
    auto* node = items_.find(key);
    return node ? node->value.get() : nullptr;
}

const CString& CAudioParamData::getString(int32_t key) const {
    // A missing key and an item of another type both give the shared empty string, so the caller
    // can't tell them from a stored empty text.
    const auto* item = dynamic_cast<const CAudioParamDataItemString*>(getItem(key));
    return item ? item->text : CString::sharedEmpty();
}

const CByteBuffer& CAudioParamData::findItem(int32_t key) const {
    const auto* item = dynamic_cast<const CAudioParamDataItemRaw*>(getItem(key));
    return item ? item->bytes : emptyRaw();
}

int32_t CAudioParamData::copyItemFrom(int32_t key, const CAudioParamData& source) {
    const CAudioParamDataItem* item = source.getItem(key);
    if (item == nullptr) return 0;
    return addItem(item->clone());
}

int32_t CAudioParamData::copyItemOrEmpty(int32_t key, const CAudioParamData& source,
                                         int32_t dtype) {
    // Unlike `copyItemFrom` this yields a key in every case: without a source item a new empty one
    // is made, raw for `kParamItemRaw` and a string for any other `dtype`.
    if (const CAudioParamDataItem* item = source.getItem(key)) return addItem(item->clone());
    if (dtype == kParamItemRaw) return addRaw();
    return addItem(new CAudioParamDataItemString());
}

// `lastKey_` stays as it is, so a removed key is not given out again: after keys 1 and 2, removing
// 2 makes the next one 3.
void CAudioParamData::removeItem(int32_t key) {
    if (auto* node = items_.find(key)) items_.erase(node);
}

void CAudioParamData::clear() {
    items_.clear();
    // Numbering starts over at 1, so a key kept from before the call may later name a different
    // item.
    lastKey_ = 0;
}

void CAudioParamData::assign(const CAudioParamData& source) {
    // Without this test, assigning a set to itself would empty it before the copy.
    if (&source == this) return;
    items_.clear();
    lastKey_ = source.lastKey_;
    // The copies keep their keys, so numbers that refer to items of the source find the same
    // content here.
    for (const auto& node : source.items_) put(node.key, node.value->clone());
}

CError* CAudioParamData::save(COutputStream& stream) const {
    if (CError* err = stream.writeInt32(items_.count())) return QEL_PASS(err);
    for (const auto& node : items_) {
        const CAudioParamDataItem* item = node.value.get();
        if (CError* err = stream.writeInt32(node.key)) return QEL_PASS(err);
        if (CError* err = stream.writeInt32(item->getType())) return QEL_PASS(err);
        if (CError* err = item->save(stream)) return QEL_PASS(err);
    }
    return nullptr;
}

CError* CAudioParamData::load(CInputStream& stream) {
    clear();
    int32_t count = 0;
    if (CError* err = stream.readInt32(count)) return QEL_PASS(err);
    // A zero or negative count is no error and leaves the set empty.
    if (count <= 0) return nullptr;
    // Each item takes at least its key, type and 4-byte payload length.
    if (CError* err = checkStreamCount(stream, count, 12)) return QEL_PASS(err);
    for (int32_t i = 0; i < count; ++i) {
        int32_t key = 0;
        int32_t type = 0;
        if (CError* err = stream.readInt32(key)) return QEL_PASS(err);
        // Keeps the counter at the largest key read, so later additions can't hit a loaded item.
        // Keys 3, 9 and 5 leave it at 9, and the next `addItem` returns 10.
        lastKey_ = std::max(lastKey_, key);
        if (CError* err = stream.readInt32(type)) return QEL_PASS(err);
        CAudioParamDataItem* item = nullptr;
        if (type == kParamItemString) {
            item = new CAudioParamDataItemString();
        } else if (type == kParamItemRaw) {
            item = new CAudioParamDataItemRaw();
        } else {
            // The payload size of an unknown type can't be told, so the items after it can't be
            // reached and loading ends.
            return QEL_ERROR(
                "@qelstr_CAudioParamData_load_UnknownType Unknown data type %1 "
                "encountered",
                type);
        }
        // Stored before its payload is read, so the set owns the item when `load` fails and
        // nothing has to be freed here. After an error the items read so far remain. If a key
        // occurs twice, the later item replaces the earlier one.
        put(key, item);
        if (CError* err = item->load(stream)) return QEL_PASS(err);
    }
    return nullptr;
}

}  // namespace qel
