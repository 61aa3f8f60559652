// "audio:param-registry": the preset domain of the parameters below one path of an instance tree.
#pragma once

#include <atomic>
#include <cstdint>

#include "Platform/Platform.h"
#include "Sources/Audio/Params/CAudioParamRegistryHooks.h"
#include "Sources/Audio/Params/CParamRemapPair.h"
#include "Sources/Core/CBridgeBase.h"
#include "Sources/Core/CObject.h"
#include "Sources/Core/COwnedBridge.h"
#include "Sources/Core/CRBTree.h"
#include "Sources/Core/CSmallArray.h"
#include "Sources/Core/CString.h"

namespace qel {

class CAudioParam;
class CAudioParamCollector;
class CAudioParamDecodedPreset;
class CAudioParamLock;
class CAudioParamUndo;
class CAudioPreset;
class CAudioPresetBank;
class CClassTable;
class CError;
class CInputStream;
class COutputStream;
class CParamUndoData;
class CParamUndoDataList;
class CStringArray;
struct CAudioParamApplyContext;
struct CAudioParamChange;

class CAudioParamRegistry;

// Observer of the registry's preset-name parameter, attached to the collector's subject under
// the key of that parameter. Its owner is the registry.
//
// onNotify runs inside the parameter change that notifies it (the parameter's lock and the
// collector subject's lock are held). It never takes registryLock there: that would be the
// reverse of a program change (registryLock, then the parameter's lock). The rename of the
// current session preset is queued as a deferred call of the change's lock state and runs
// after the outermost parameter lock of the operation has been released.
class CAudioParamRegistryNameBridge : public COwnedBridge<CAudioParamRegistry> {
public:
    // Implemented in CAudioParamRegistry.cpp.
    void onNotify(const CBridgeNotification* record) override;
};

// One accepted parameter waiting to join `params`: the parameter and its full name (the
// collector's map key, which lives as long as the parameter).
struct CAudioParamPendingEntry {
    CAudioParam* param;
    const CString* name;
};

// The registry gathers the parameters whose full names begin with its hierarchy ("hierarchy"
// followed by ".") into one preset domain: members are keyed by their name relative to the
// hierarchy, and presets store those keys. The master registry (is-master) also owns the
// factory bank and the session bank (the host's programs); an enumerated registry
// (is-enumerated) holds the mode presets of its stored list, picked by a selector parameter.
//
// The CBridgeBase part is the subject of the registry listeners (interface base, VST binding):
// they are notified with {sender, key 0} after changes of preset names or of the current preset.
//
// Lock order: registryLock, then paramsLock, then a member parameter's lock; undoLock is taken
// while registryLock is held. pendingLock is taken alone or innermost (inside paramsLock, or
// inside the collector's lock when offered), and a parameter's dependentsLock inside it. All
// locks are recursive.
//
// Threads: built and released on the thread that creates or destroys the instance; offers on
// any thread that acquires a parameter; preset operations on the editor's thread and host
// threads. Never on the audio thread.
//
// Where members are implemented:
//   CAudioParamRegistry.cpp          structure, init, binding, membership flush, definition
//                                    resolution, applyPreset, masterReset, loadPreset, name bridge
//   CAudioParamRegistryOffers.cpp    offers, initial preset, value capture, resets, mode selection
//   CAudioParamRegistryPresets.cpp   programs, preset names, preset and bank activation and
//                                    acquisition, A/B spare
class CAudioParamRegistry : public CObject, public CBridgeBase, public CAudioParamRegistryHooks {
public:
    CAudioParamRegistry();
    // Frees what the registry owns (never a parameter): storedBank, pendingParams, the parked
    // histories, params, spareUndoHistory, sparePreset, sessionBank, ownFactoryBank, the remap
    // pairs. (CAudioParamRegistry.cpp)
    ~CAudioParamRegistry() override;

    // Creator of "audio:param-registry" (default class table). (CAudioParamRegistry.cpp)
    static CObject* create(CClassTable* table);

    // ---- Structure, initialisation, binding (CAudioParamRegistry.cpp) ----------------------
    // Reads the attributes, resolves the collector, the undo object, the preset-name and
    // group-names parameters; master: factory bank, session bank, stored default preset;
    // enumerated: the stored list. See CAudioParamRegistry.cpp for the failure rules.
    CError* init() override;
    // Attaches nameBridge (when presetNameParam exists) and registers with the collector.
    CError* initChilds() override;
    // Takes presetNameParam out of the members' dependents, detaches nameBridge, unregisters
    // from the collector, then CObject::release.
    void release() override;

    // Applies the entries of preset to the members (toDefaults: into their default values);
    // members the preset does not name are reset to their element defaults (values mode only).
    // Takes paramsLock. group / element -1: all. Returns the first load error. decoded, for a
    // preset that never changes (a stored mode preset): its blocks as read by earlier
    // applications (see CAudioParam::loadElements); guarded by paramsLock.
    CError* applyPreset(const CAudioPreset& preset, bool toDefaults, bool withPersistent,
                        const CAudioParamApplyContext& context, int32_t group, int32_t element,
                        bool lastElement, CAudioParamDecodedPreset* decoded = nullptr);
    // Moves pendingParams into params (the earliest pair of a repeated name wins). Takes
    // pendingLock only; callers that walk params hold paramsLock.
    void flushPendingParams();
    // Gives param its definition through the first pair of remaps that leads to a
    // CAudioParamDef of the shared tree; true when param has (or now has) a definition.
    // Called with param's lock held through lock; with defNameRemaps also with paramsLock
    // held (undefinedMembers).
    bool resolveParamDef(CAudioParam* param, const CPtrArrayOf<CParamRemapPair>& remaps,
                         CAudioParamLock* lock, const CAudioParamApplyContext& context);
    // Master only: every defined storable member (and presetNameParam) back to its default
    // values, as one undo step "Master reset".
    void masterReset();
    // Master only: reads a preset body and makes its values the members' defaults. An
    // unreadable body changes nothing and its read error is returned; an apply error is
    // returned after what could be applied (other registries: nothing, null).
    CError* loadPreset(CInputStream& stream);
    // Notifies the registry listeners with {sender, key 0}.
    void notifyRegistryListeners(const void* sender);

    // ---- CAudioParamRegistryHooks (the first three in CAudioParamRegistry.cpp) -------------
    const CString& hierarchyPrefixText() const override { return hierarchyPrefix; }
    bool isEnumeratedRegistry() const override { return isEnumerated; }
    CObject* registryObject() override { return this; }

    // ---- Offers, capture, resets, mode selection (CAudioParamRegistryOffers.cpp) -----------
    // Accepts a parameter whose full name is longer than hierarchyPrefix and begins with it.
    bool offerParam(const CString& name, CAudioParam* param) override;
    // Master only: session preset 0 as values (with persistent ones), then as defaults.
    void applyInitialPreset() override;
    // Fills preset with the members' value blocks (group -1: all groups).
    void storeToPreset(CAudioPreset& preset, bool copyName, int32_t group);
    // storeToPreset for all groups, plus each persistent member into every other session
    // preset. Master only.
    void storeToBankPreset(CAudioPreset& preset, bool copyName);
    // Resets the storable members to their default values.
    void resetToDefaults(const CAudioParamApplyContext& context, int32_t group, int32_t element,
                         bool lastElement);
    // The dry run (CAudioParamRegistryLoadCheck) of stored preset `index` for a selector
    // change, once per preset of the stored bank: null when it reads (or did before). Takes
    // paramsLock.
    CError* checkStoredPreset(int32_t index);
    // After a change of a selector parameter whose definition names this registry.
    void onEnumParamChanged(const CAudioParamChange& change,
                            const CAudioParamApplyContext& context) override;

    // ---- Programs, presets, banks, A/B (CAudioParamRegistryPresets.cpp) -------------------
    int32_t getPresetCount();
    int32_t getPresetIndex();
    void getPresetName(CString& name);
    void getPresetNameAt(CString& name, int32_t index);
    void getPresetNames(bool fromFactory, CStringArray& names, int32_t& current);
    void selectPreset(int32_t index, const void* sender);
    // The caller holds registryLock.
    void setPresetName(const CString& name, bool withUndo, bool renameCurrent, bool setNameParam,
                       const void* sender, CParamUndoData* step, int32_t group);
    void renamePreset(int32_t index, const CString& title, const void* sender);
    // Applies factory preset index (one undo step) and names the current program after it;
    // asProgram: the program of that number becomes current first, as selectPreset makes it
    // (its values, name and undo history), with one registry notification for the whole change.
    void activateROMPreset(int32_t index, bool asProgram);
    CError* activatePreset(CInputStream& stream, bool withPersistent, int32_t group);
    CError* activateBank(CInputStream& stream, bool withPersistent);
    CError* acquirePreset(bool fromFactory, int32_t index, int32_t group, COutputStream& stream);
    CError* acquireBank(bool fromFactory, COutputStream& stream);
    void copyToBuffer();
    void swapWithBuffer();

    // ---- Fields, in declaration order -----------------------------------------------------
    CString hierarchyPrefix;                  // "hierarchy" + "." (a lone "." when empty)
    CString defNamePrefix;                    // "def-name-prefix" + "." when not empty
    CPtrArrayOf<CParamRemapPair> defNameRemaps;  // owned pairs, in order
    bool isEnumerated = false;
    bool isElementEnum = false;
    bool isMaster = false;
    CString registryId;                       // "id": tag of every preset name
    CAudioParamCollector* collector = nullptr;   // "param-collector"; not owned
    CString presetNaming;                     // "preset-naming" text (undo titles)
    CAudioParamUndo* paramUndo = nullptr;     // "param-undo"; null when absent; not owned
    // Master only ("Factory ROM"): the module's shared bank of an embedded resource
    // (CAudioSharedFactoryBank, read-only), else ownFactoryBank.
    const CAudioPresetBank* factoryBank = nullptr;
    CAudioPresetBank* ownFactoryBank = nullptr;  // owned; the bank of a file, or an empty one
    platform::RecursiveMutex registryLock;    // preset state
    CAudioPresetBank* sessionBank = nullptr;  // owned; master only ("Session Bank")
    CAudioPreset* sparePreset = nullptr;      // owned; A/B spare
    CParamUndoDataList* spareUndoHistory = nullptr;  // owned; history kept with sparePreset
    int32_t currentPreset = 0;                // index into sessionBank
    CAudioParam* presetNameParam = nullptr;   // "preset-name-param"; not owned
    CAudioParam* groupNamesParam = nullptr;   // "group-names-param"; not owned
    CAudioParamRegistryNameBridge nameBridge; // observer of presetNameParam
    platform::RecursiveMutex paramsLock;      // guards params
    CRBTree<CString, CAudioParam*> params;    // relative name -> member (not owned)
    // Parameters that defNameRemaps lead to no definition of the shared tree for (guarded by
    // paramsLock); parameters live as long as the collector, and the shared tree never changes.
    CRBTree<const CAudioParam*, CNoValue> undefinedMembers;
    CPtrArrayOf<CParamUndoDataList> presetUndoHistories;  // owned; one slot per session preset
    platform::RecursiveMutex pendingLock;     // guards pendingParams
    // Owned; null until the first offer is accepted (then capacity 3, growth x 2 + 1).
    CSmallArray<CAudioParamPendingEntry>* pendingParams = nullptr;
    CAudioPresetBank* storedBank = nullptr;   // owned; enumerated only: first bank of the list
    // By index of storedBank: 1 for a preset whose every value block was found to read (its
    // dry run passed); a bank's presets never change, so a mode selected again is not checked
    // again. Emptied whenever storedBank is replaced. Guarded by paramsLock.
    CSmallArray<uint8_t> storedChecked;
    // Owned; by index of storedBank, the decoded blocks of each stored preset applied so far
    // (null where none was). Emptied whenever storedBank is replaced. Guarded by paramsLock.
    CPtrArrayOf<CAudioParamDecodedPreset> storedDecoded;

    // Stored preset lists: item type "alst"; a name beginning with "/" is read (without the
    // "/") from the maker-wide store, any other from the product store.
    static constexpr const char* kStoredListType = "alst";

    // Name bridge hand-over (not part of the preset state): set by the name bridge when an edit
    // of the preset-name parameter must rename the current session preset; cleared by
    // applyPendingRename. renameTarget belongs to the thread that ran initChilds: a rename that
    // could not take registryLock at once is retried from that thread's message pump.
    std::atomic<bool> renamePending{false};
    platform::TargetHandle renameTarget;

    // Applies a rename left by the name bridge: renames the current session preset to
    // registryId + ":" + element 0 of group 0 of presetNameParam. The caller holds
    // registryLock; operations that change the current preset may call it first so that a
    // pending rename lands on the preset that was current when the name was edited.
    // (CAudioParamRegistry.cpp)
    void applyPendingRename();

private:
    // Deferred rename behind the name bridge: reads the preset-name parameter's element 0 of
    // group 0 under its own lock, then renames the current session preset under registryLock.
    static void deferredRenameFromNameParam(void* registry, int32_t index, double value);
    // Runs the pending rename when registryLock can be had without waiting, else posts a
    // retry to renameTarget. Called with no parameter lock held.
    void tryPendingRename();
    // Reads the stored preset list of "store-name" into storedBank; a damaged list is logged
    // and ignored (storedBank stays absent).
    void readStoredList(const CString& storeName);
    // Takes pendingParams away and inserts its pairs into params. Caller holds paramsLock.
    void drainPendingLocked();
    // The decoded blocks of stored preset `index` (made on first use). Caller holds
    // paramsLock. (CAudioParamRegistryOffers.cpp)
    CAudioParamDecodedPreset* storedDecodedPreset(int32_t index);
    // Frees storedDecoded. Caller holds paramsLock or owns the registry alone.
    // (CAudioParamRegistryOffers.cpp)
    void dropStoredDecoded();
    // The capture behind storeToPreset and storeToBankPreset; with spreadPersistent each
    // persistent member's block is also copied into every other session preset.
    void storeMembers(CAudioPreset& preset, bool copyName, int32_t group, bool spreadPersistent);
    // registryLock held, index another valid program: stores the outgoing program, exchanges
    // the undo histories and makes index current; applies and notifies nothing.
    void switchProgramLocked(int32_t index);
    // registryLock held, index another valid program: the program change without its
    // notification (load check, switchProgramLocked, the program's values and name applied);
    // false when the program cannot be loaded and nothing changed.
    bool enterProgramLocked(int32_t index);

    friend class CAudioParamRegistryNameBridge;
};

}  // namespace qel
