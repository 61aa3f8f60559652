// Dry run of a preset apply: every value block is read into scratch storage first.
#pragma once

namespace qel {

class CAudioParamRegistry;
class CAudioPreset;
class CError;

// CAudioParamRegistry::applyPreset stops at the first value block that fails to load, after
// the members before it have taken their new values. Preset operations that must leave the
// live values untouched when a preset is damaged (host chunks, preset and bank files, stored
// lists) run this check first and apply only when it passes.
//
// The check visits the entries exactly as the apply would: an entry whose member is unknown
// is acquired from the collector (the apply would do the same), a member without a definition
// is given one through the registry's remaps, and only members the apply would load (defined,
// storable, or persistent with withPersistent) are checked. Each such block is read (its
// definition name, then its storage data set) into a scratch storage of the member's format;
// nothing of the member changes.
//
// Locks: takes the registry's paramsLock and, inside it, each member's lock in turn; callers
// may hold registryLock (the registry's lock order). Not for the audio thread (allocates).
class CAudioParamRegistryLoadCheck {
public:
    // Null when every block the apply would load reads; otherwise the first read error with
    // a location entry naming the registry.
    static CError* run(CAudioParamRegistry& registry, const CAudioPreset& preset,
                       bool withPersistent);
};

}  // namespace qel
