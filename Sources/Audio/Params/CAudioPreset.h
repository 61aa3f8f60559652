// A named snapshot of one registry's stored parameter values and its binary body ("aprs" chunks).
#pragma once

#include <cstddef>
#include <cstdint>

#include "Sources/Core/CByteBuffer.h"
#include "Sources/Core/CPoolAllocator.h"
#include "Sources/Core/CRBTree.h"
#include "Sources/Core/CString.h"

namespace qel {

class CError;
class CInputStream;
class COutputStream;

// A preset: its full name ("<registry id>:<title>", e.g. "k482:Default") and one value block
// per parameter, keyed by the parameter's name relative to the registry hierarchy
// ("io-params.in-routing"). The value blocks are opaque here: the runtime parameter writes and
// reads them (a stream string with the definition name, then a storage data set).
//
// Preset body (all integers u32 little-endian; a stream string is a u32 byte count, at most
// 61440, then that many UTF-8 bytes):
//
//   name                 stream string   full preset name
//   count                u32             entries that follow (read as int32; <= 0: none)
//   per entry, ascending key order:
//     key                stream string   parameter name relative to the registry
//     length             u32             block length (read as int32; must be >= 0)
//     block              length bytes    the value block
//
// Entries are ordered by ordinal code-unit order of the keys (8-bit and UTF-16 alike); a
// block of up to 32 bytes lives inside the map node, a longer one in a pooled block of its
// length.
//
// Reading is all or nothing: a preset that fails to read keeps its previous name and entries.
// Counts and lengths read from a stream of known size are checked against the bytes left
// before anything is sized by them. An entry count above kMaxPresetEntries (far more than the
// parameters of any registry) fails the read: each entry costs a map node besides its bytes.
//
// No lock and no virtual operations: whoever holds a preset owns it and serialises its use
// (the registry under its lock, operations on their own temporaries).
// Most entries a preset body may declare.
inline constexpr int32_t kMaxPresetEntries = 4096;

class CAudioPreset {
public:
    using EntryMap = CRBTree<CString, CByteBuffer>;

    CAudioPreset();
    CAudioPreset(const CAudioPreset&) = delete;
    CAudioPreset& operator=(const CAudioPreset&) = delete;
    ~CAudioPreset();

    // Presets come from the pooled allocator.
    static void* operator new(std::size_t size) { return allocBlock(size); }
    static void operator delete(void* block) noexcept { freeBlock(block); }

    // The full preset name.
    CString name;

    // Key -> value block, ascending key order.
    const EntryMap& entries() const { return shared_ != nullptr ? *shared_ : *entries_; }
    int32_t entryCount() const { return entries().count(); }
    // The block of key, or null.
    const CByteBuffer* findEntry(const CString& key) const;

    // Copies other's name and makes the entries a deep copy of other's (or shares the entries
    // other shares, see shareEntries).
    void assign(const CAudioPreset& other);
    // Copies source's name and shows source's entries without copying them: source must stay
    // unchanged and outlive this preset (the module's factory banks). The first change of the
    // entries (findOrInsertEntry) copies them.
    void shareEntries(const CAudioPreset& source);
    // Removes every entry; the name stays.
    void clear();
    // The block of key, inserted empty when there is none.
    CByteBuffer& findOrInsertEntry(const CString& key);

    // Writes the preset body; the first failing write ends it and is returned.
    CError* write(COutputStream& stream) const;
    // Reads one preset body and replaces name and entries with it. On failure the preset is
    // unchanged. A negative count reads as no entries; a repeated key keeps its last block.
    CError* read(CInputStream& stream);
    // Opens the named resource (embedded, else a file of that name), reads one compressed
    // chunk with id "aprs" and reads the preset body from it. All or nothing, as read.
    CError* readResource(const CString& resourceName);

    // Fails with "Incompatible preset." unless the tag of name (see splitName) equals
    // registryId exactly (ordinal, case-sensitive). The registry adds its own location.
    CError* checkRegistryId(const CString& registryId) const;

    // Splits a full name at its first ':' into the id tag (text before it) and the title (text
    // after it). Without a ':' the tag is empty and the title the whole name.
    static void splitName(const CString& fullName, CString& tag, CString& title);

    // Exchanges name and entries with other (no allocation).
    void swap(CAudioPreset& other);

    // Routing check of the preset (editor preset lists): false when it uses mid/side (a set
    // "ms-pairs" entry) and allowMidSide is false, or the side chain (a "sidechain" entry other
    // than the identity routing, or a set "sidechain-mute" entry) and allowSidechain is false;
    // true otherwise. (CAudioPresetRouting.cpp)
    bool findMSPairs(bool allowMidSide, bool allowSidechain) const;
    // True when a routing entry's value block is in use: kind 0 ("ms-pairs") and 2
    // ("sidechain-mute") any element of group 0 not 0; kind 1 ("sidechain") any element i not
    // i. An unreadable block, or one without a group, is not in use. (CAudioPresetRouting.cpp)
    static bool testRoutingEntry(const CByteBuffer& entry, int32_t kind);

private:
    // Reads a body into this preset, which must be empty (used by read on a scratch preset).
    CError* readBody(CInputStream& stream);

    EntryMap* entries_;  // always set; a pointer so that a scratch read can be swapped in
    // Set: the entries are these, of a preset that never changes (entries_ is empty then).
    const EntryMap* shared_ = nullptr;
};

}  // namespace qel
