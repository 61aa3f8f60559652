// Preset bodies: writing, all-or-nothing reading with bounded counts, resources and name tags.
#include "Sources/Audio/Params/CAudioPreset.h"

#include <utility>

#include "Sources/Audio/Params/ParamStreamBounds.h"
#include "Sources/Core/CCompressedChunk.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CInputStream.h"
#include "Sources/Core/CMemoryReader.h"
#include "Sources/Core/CMemoryWriteBuffer.h"
#include "Sources/Core/COutputStream.h"
#include "Sources/Core/CResourceReader.h"
#include "Sources/Core/CStringOps.h"

namespace qel {

namespace {

// Smallest encoding of one entry: an empty key (u32 0) and an empty block (u32 0).
constexpr int64_t kMinEntryBytes = 8;
// From a stream that cannot tell its remaining size, a block longer than this is read in
// steps of kReadStep bytes, so a damaged length never sizes memory beyond the data that
// actually arrives.
constexpr int32_t kDirectReadLimit = 64 * 1024;
constexpr int32_t kReadStep = 4096;

// Reads exactly length bytes into block (replacing its contents). The caller has checked
// length against the bytes left when the stream knows them.
CError* readBlock(CInputStream& stream, int32_t length, CByteBuffer& block) {
    if (length <= kDirectReadLimit || streamBytesLeft(stream) >= 0) {
        uint8_t* data = block.allocate(length);
        if (length == 0) return nullptr;
        if (data == nullptr) {
            return QEL_ERROR("@qelstr_CAudioPreset_read_Alloc Out of memory for a value block of "
                             "%1 bytes.",
                             length);
        }
        if (CError* e = stream.read(data, length)) {
            block.clear();
            return QEL_PASS(e);
        }
        return nullptr;
    }
    CMemoryWriteBuffer collected;
    uint8_t step[kReadStep];
    for (int32_t left = length; left > 0;) {
        const int32_t n = left < kReadStep ? left : kReadStep;
        if (CError* e = stream.read(step, n)) return QEL_PASS(e);
        if (CError* e = collected.write(step, n)) return QEL_PASS(e);
        left -= n;
    }
    collected.getData(block, true);
    return nullptr;
}

void copyBlock(CByteBuffer& to, const CByteBuffer& from) {
    to.assign(from.getData(), from.getLength());
}

}  // namespace

CAudioPreset::CAudioPreset() : entries_(new EntryMap()) {}

CAudioPreset::~CAudioPreset() {
    delete entries_;
}

const CByteBuffer* CAudioPreset::findEntry(const CString& key) const {
    const EntryMap::Node* node = entries().find(key);
    return node != nullptr ? &node->value : nullptr;
}

void CAudioPreset::assign(const CAudioPreset& other) {
    if (&other == this) return;
    name = other.name;
    if (other.shared_ != nullptr) {
        entries_->clear();
        shared_ = other.shared_;
        return;
    }
    shared_ = nullptr;
    entries_->copyFrom(*other.entries_, copyBlock);
}

void CAudioPreset::shareEntries(const CAudioPreset& source) {
    if (&source == this) return;
    name = source.name;
    entries_->clear();
    shared_ = &source.entries();
}

void CAudioPreset::clear() {
    shared_ = nullptr;
    entries_->clear();
}

CByteBuffer& CAudioPreset::findOrInsertEntry(const CString& key) {
    if (shared_ != nullptr) {
        entries_->copyFrom(*shared_, copyBlock);
        shared_ = nullptr;
    }
    return entries_->findOrInsert(key)->value;
}

CError* CAudioPreset::write(COutputStream& stream) const {
    if (CError* e = stream.writeString(name)) return QEL_PASS(e);
    if (CError* e = stream.writeInt32(entryCount())) return QEL_PASS(e);
    for (const EntryMap::Node& entry : entries()) {
        if (CError* e = stream.writeString(entry.key)) return QEL_PASS(e);
        const int32_t length = entry.value.getLength();
        if (CError* e = stream.writeInt32(length)) return QEL_PASS(e);
        if (length > 0) {
            if (CError* e = stream.write(entry.value.getData(), length)) return QEL_PASS(e);
        }
    }
    return nullptr;
}

CError* CAudioPreset::readBody(CInputStream& stream) {
    if (CError* e = stream.readString(name)) return QEL_PASS(e);
    int32_t count = 0;
    if (CError* e = stream.readInt32(count)) return QEL_PASS(e);
    if (count <= 0) return nullptr;  // a count with the top bit set counts as none
    if (CError* e = checkStreamCount(stream, count, kMinEntryBytes, kMaxPresetEntries)) {
        return QEL_PASS(e);
    }
    CString key;
    for (int32_t i = 0; i < count; ++i) {
        if (CError* e = stream.readString(key)) return QEL_PASS(e);
        int32_t length = 0;
        if (CError* e = stream.readInt32(length)) return QEL_PASS(e);
        if (length < 0) {
            return QEL_ERROR("@qelstr_CAudioPreset_read_BlockLength Invalid value block length "
                             "%1 for entry '%2'.",
                             static_cast<uint32_t>(length), key);
        }
        if (CError* e = checkStreamCount(stream, length, 1)) return QEL_PASS(e);
        // A key that occurs twice keeps the block of its last occurrence. A new key moves into
        // its node (key is read afresh next time).
        CByteBuffer& block = entries_->findOrInsertAscending(std::move(key))->value;
        if (CError* e = readBlock(stream, length, block)) return QEL_PASS(e);
    }
    return nullptr;
}

CError* CAudioPreset::read(CInputStream& stream) {
    CAudioPreset scratch;
    if (CError* e = scratch.readBody(stream)) return QEL_PASS(e);
    swap(scratch);
    return nullptr;
}

CError* CAudioPreset::readResource(const CString& resourceName) {
    CResourceReader reader;
    if (CError* e = reader.open(resourceName)) return QEL_PASS(e);
    CByteBuffer body;
    if (CError* e = reader.readCompressedData(body, chunkId("aprs"))) return QEL_PASS(e);
    CMemoryReader memory(body.getData(), body.getLength());
    if (CError* e = read(memory)) return QEL_PASS(e);
    return nullptr;
}

CError* CAudioPreset::checkRegistryId(const CString& registryId) const {
    CString tag;
    CString title;
    splitName(name, tag, title);
    if (tag == registryId) return nullptr;
    return QEL_ERROR("@qelstr_CAudioPreset_checkRegistryId_Incompatible Incompatible preset.");
}

void CAudioPreset::splitName(const CString& fullName, CString& tag, CString& title) {
    const int32_t colon = findChar(fullName, ':', 0);
    if (colon < 0) {
        CString whole(fullName);  // fullName may be tag or title
        tag = CString();
        title = std::move(whole);
        return;
    }
    CString before = mid(fullName, 0, colon);
    CString after = mid(fullName, colon + 1, -1);
    tag = std::move(before);
    title = std::move(after);
}

void CAudioPreset::swap(CAudioPreset& other) {
    std::swap(name, other.name);
    std::swap(entries_, other.entries_);
    std::swap(shared_, other.shared_);
}

}  // namespace qel
