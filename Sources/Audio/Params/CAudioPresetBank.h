// A named, ordered list of presets and its binary body ("abnk" chunks, stored preset lists).
#pragma once

#include <cstddef>
#include <cstdint>

#include "Sources/Audio/Params/CAudioPreset.h"
#include "Sources/Core/CPoolAllocator.h"
#include "Sources/Core/CSmallArray.h"
#include "Sources/Core/CString.h"

namespace qel {

class CError;
class CInputStream;
class COutputStream;

// Bank body (integers u32 little-endian):
//
//   name      stream string          bank name ("Factory ROM", "Session Bank", user names;
//                                    empty in stored lists)
//   count     u32                    presets that follow (read as int32; must be >= 0)
//   presets   count preset bodies    in bank order (see CAudioPreset.h)
//
// The bank owns its presets; slots are never null. Four preset pointers live inline; the
// array grows to capacity x 2 + 1.
//
// Reading is all or nothing: a bank that fails to read keeps its previous name and presets.
// The preset count is checked against the bytes left in a stream of known size (every preset
// body takes at least 8 bytes) before the array is sized, and may not exceed kMaxBankPresets:
// a bank holds the host's programs or a user's presets, and each preset costs far more memory
// than its smallest body.
//
// No lock: the holder (the registry, under its lock) serialises use.
// Most presets a bank body may declare.
inline constexpr int32_t kMaxBankPresets = 1024;

class CAudioPresetBank {
public:
    CAudioPresetBank() = default;
    CAudioPresetBank(const CAudioPresetBank&) = delete;
    CAudioPresetBank& operator=(const CAudioPresetBank&) = delete;
    ~CAudioPresetBank();

    static void* operator new(std::size_t size) { return allocBlock(size); }
    static void operator delete(void* block) noexcept { freeBlock(block); }

    CString name;

    int32_t presetCount() const { return presets_.count(); }
    // Preset i (0 <= i < presetCount()).
    CAudioPreset* preset(int32_t i) const { return presets_[i]; }

    // Copies other's name; resizes to other's count (keeping the presets at common indices,
    // appending empty ones, deleting surplus ones from the end) and assigns each preset from
    // the one at the same index.
    void assign(const CAudioPresetBank& other);
    // The same as assign, but each preset shows the entries of source's preset at its index
    // without copying them (CAudioPreset::shareEntries): source must stay unchanged and outlive
    // this bank (the module's factory banks).
    void shareFrom(const CAudioPresetBank& source);
    // Appends an empty preset (empty name, no entries) and returns it.
    CAudioPreset* addPreset();
    // Sets the count: surplus presets are deleted from the end, new slots get empty presets.
    void resize(int32_t count);

    // Writes the bank body; the first failing preset write ends it.
    CError* write(COutputStream& stream) const;
    // Reads one bank body and replaces name and presets with it; on failure the bank is
    // unchanged. A negative count fails.
    CError* read(CInputStream& stream);
    // Opens the named resource (embedded, else a file), reads one compressed chunk with id
    // "abnk" and reads the bank body from it ("FactoryROM.cbf"). All or nothing, as read.
    CError* readResource(const CString& resourceName);

    // Fails with "Incompatible bank." when one of the first count presets (all when count is
    // -1 or beyond the bank) carries a tag other than registryId.
    CError* checkRegistryId(const CString& registryId, int32_t count) const;

    // Exchanges name and presets with other (no allocation beyond the array storage).
    void swap(CAudioPresetBank& other);

private:
    CPtrArrayOf<CAudioPreset> presets_;
};

}  // namespace qel
