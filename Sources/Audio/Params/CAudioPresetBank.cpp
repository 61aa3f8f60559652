// Bank bodies: owned preset arrays, writing, all-or-nothing reading and resources.
#include "Sources/Audio/Params/CAudioPresetBank.h"

#include <utility>

#include "Sources/Audio/Params/ParamStreamBounds.h"
#include "Sources/Core/CByteBuffer.h"
#include "Sources/Core/CCompressedChunk.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CInputStream.h"
#include "Sources/Core/CMemoryReader.h"
#include "Sources/Core/COutputStream.h"
#include "Sources/Core/CResourceReader.h"

namespace qel {

namespace {

// Smallest encoding of one preset body: an empty name (u32 0) and a zero count (u32 0).
constexpr int64_t kMinPresetBytes = 8;

}  // namespace

CAudioPresetBank::~CAudioPresetBank() {
    // The array holds plain pointers and does not free what they point to, so the presets are
    // deleted here. This is also how a scratch bank in read frees its contents.
    resize(0);
}

void CAudioPresetBank::resize(int32_t count) {
    if (count < 0) count = 0;
    // Surplus presets go from the end, each slot dropped before its preset is deleted.
    while (presets_.count() > count) {
        CAudioPreset* last = presets_[presets_.count() - 1];
        presets_.setCount(presets_.count() - 1);
        delete last;
    }
    while (presets_.count() < count) presets_.add(new CAudioPreset());
}

CAudioPreset* CAudioPresetBank::addPreset() {
    CAudioPreset* preset = new CAudioPreset();
    presets_.add(preset);
    return preset;
}

void CAudioPresetBank::assign(const CAudioPresetBank& other) {
    if (&other == this) return;
    name = other.name;
    // Resizing first gives both banks the same count, so index i is valid on each side in the loop
    // below.
    resize(other.presetCount());
    for (int32_t i = 0; i < other.presetCount(); ++i) presets_[i]->assign(*other.presets_[i]);
}

void CAudioPresetBank::shareFrom(const CAudioPresetBank& source) {
    if (&source == this) return;
    name = source.name;
    resize(source.presetCount());
    for (int32_t i = 0; i < source.presetCount(); ++i) presets_[i]->shareEntries(*source.presets_[i]);
}

CError* CAudioPresetBank::write(COutputStream& stream) const {
    if (CError* e = stream.writeString(name)) return QEL_PASS(e);
    // The count goes before the bodies because nothing marks the end of the list: read relies on
    // it to know when to stop. An empty bank is its name followed by 0.
    if (CError* e = stream.writeInt32(presets_.count())) return QEL_PASS(e);
    for (const CAudioPreset* preset : presets_) {
        if (CError* e = preset->write(stream)) return QEL_PASS(e);
    }
    return nullptr;
}

CError* CAudioPresetBank::read(CInputStream& stream) {
    // Everything is read into this scratch bank. An early return destroys it together with the
    // presets read so far, and this bank has not been touched.
    CAudioPresetBank scratch;
    if (CError* e = stream.readString(scratch.name)) return QEL_PASS(e);
    int32_t count = 0;
    if (CError* e = stream.readInt32(count)) return QEL_PASS(e);
    if (count < 0) {
        // The count is shown unsigned, so a stored -1 appears as 4294967295.
        return QEL_ERROR("@qelstr_CAudioPresetBank_read_Count Invalid preset count %1 in bank.",
                         static_cast<uint32_t>(count));
    }
    // With 80 bytes left, at most 80 / 8 = 10 presets can follow, so a count of 11 fails here
    // before any preset is allocated.
    if (CError* e = checkStreamCount(stream, count, kMinPresetBytes, kMaxBankPresets)) {
        return QEL_PASS(e);
    }
    for (int32_t i = 0; i < count; ++i) {
        // The preset joins scratch before it is read, so one that fails halfway is freed with the
        // others.
        if (CError* e = scratch.addPreset()->read(stream)) return QEL_PASS(e);
    }
    // From here scratch holds the former presets and deletes them on return. Pointers obtained
    // earlier from preset() are invalid after a successful read.
    swap(scratch);
    return nullptr;
}

CError* CAudioPresetBank::readResource(const CString& resourceName) {
    CResourceReader reader;
    if (CError* e = reader.open(resourceName)) return QEL_PASS(e);
    CByteBuffer body;
    if (CError* e = reader.readCompressedData(body, chunkId("abnk"))) return QEL_PASS(e);
    CMemoryReader memory(body.getData(), body.getLength());
    if (CError* e = read(memory)) return QEL_PASS(e);
    return nullptr;
}

CError* CAudioPresetBank::checkRegistryId(const CString& registryId, int32_t count) const {
    // In a bank of 5 presets, a count of -1 or 9 checks all 5, 3 checks indices 0 to 2, and 0
    // checks none and succeeds.
    if (count < 0 || count > presets_.count()) count = presets_.count();
    for (int32_t i = 0; i < count; ++i) {
        if (CError* e = presets_[i]->checkRegistryId(registryId)) {
            // The preset's own error is released because the bank-level error below takes its
            // place.
            CError::destroy(e);
            return QEL_ERROR("@qelstr_CAudioPresetBank_checkRegistryId_Incompatible Incompatible "
                             "bank.");
        }
    }
    return nullptr;
}

void CAudioPresetBank::swap(CAudioPresetBank& other) {
    std::swap(name, other.name);
    // Copying the array copies pointers, not presets. Once all three assignments are done, each
    // preset is again owned by exactly one bank.
    CPtrArrayOf<CAudioPreset> held = presets_;
    presets_ = other.presets_;
    other.presets_ = held;
}

}  // namespace qel
