// Parameter registry: structure, initialisation from the tree, binding, membership, definitions, presets applied.
#include "Sources/Audio/Params/CAudioParamRegistry.h"

#include <algorithm>
#include <cstdint>

#include "Sources/Audio/Params/CAudioParam.h"
#include "Sources/Audio/Params/CAudioParamCollector.h"
#include "Sources/Audio/Params/CAudioParamDecodedPreset.h"
#include "Sources/Audio/Params/CAudioParamDef.h"
#include "Sources/Audio/Params/CAudioParamLock.h"
#include "Sources/Audio/Params/CAudioParamPendingList.h"
#include "Sources/Audio/Params/CAudioParamUndo.h"
#include "Sources/Audio/Params/CAudioPreset.h"
#include "Sources/Audio/Params/CAudioPresetBank.h"
#include "Sources/Audio/Params/CAudioSharedFactoryBank.h"
#include "Sources/Audio/Params/CParamUndoData.h"
#include "Sources/Audio/Params/CParamUndoDataList.h"
#include "Sources/Core/CApplicationData.h"
#include "Sources/Core/CByteBuffer.h"
#include "Sources/Core/CCompressedChunk.h"
#include "Sources/Core/CDebugLog.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CMemoryReader.h"
#include "Sources/Core/CResourceReader.h"
#include "Sources/Core/CStringArray.h"
#include "Sources/Core/CStringOps.h"

namespace qel {

namespace {

// Message of the rename retry posted to renameTarget.
constexpr uint32_t kRenameRetryMessage = 1;

// Resource prefixes of the embedded initial contents of the two application-data stores.
constexpr char kGlobalResourcePrefix[] = "AppDataGlobal_";
constexpr char kLocalResourcePrefix[] = "AppDataLocal_";

// Appends to a copy, so the argument stays unchanged and calls can be nested, as in registryId +
// ":" + name.
CString concat(const CString& a, const char* b) {
    CString s(a);
    append(s, b);
    return s;
}

CString concat(const CString& a, const CString& b) {
    CString s(a);
    append(s, b);
    return s;
}

// True when prefix is a prefix of text, code unit by code unit (any mix of widths).
bool startsWith(const CString& text, const CString& prefix) {
    // The length test comes first so that charAt(i) below stays inside text. An empty prefix
    // matches every text, which the remap pair with an empty from relies on.
    if (prefix.length() > text.length()) return false;
    for (int32_t i = 0; i < prefix.length(); ++i) {
        if (text.charAt(i) != prefix.charAt(i)) return false;
    }
    return true;
}

// Address order of parameters, as CKeyOrder orders pointer keys.
bool byAddress(const CAudioParam* a, const CAudioParam* b) {
    // Compares as integers because < on pointers to unrelated objects has no guaranteed order in
    // C++. The sort, and the binary search in applyPreset, must both use this same order.
    return reinterpret_cast<std::uintptr_t>(a) < reinterpret_cast<std::uintptr_t>(b);
}

// Storable parameters are selected in either mode; persistent ones that are not storable join only
// when the caller asks for them.
bool flagsSelect(const CAudioParamInfo& info, bool withPersistent) {
    return info.isStorable || (withPersistent && info.isPersistent);
}

// Reports an error that an operation drops, with a location entry of its own, and frees it.
void logDropped(CError* err) {
    // Null is accepted, so the result of a call can be handed over directly, as readStoredList
    // does with its last readList.
    if (err == nullptr) return;
    reportError(err);
    CError::destroy(err);
}

}  // namespace

// ---- Name bridge ------------------------------------------------------------------------------

void CAudioParamRegistryNameBridge::onNotify(const CBridgeNotification* record) {
    CAudioParamRegistry* registry = m_owner;
    if (registry == nullptr || record == nullptr) return;
    // Only parameters notify the collector's subject, under their own key.
    const auto* notify = static_cast<const CAudioParamNotify*>(record);
    // A change that names this registry as its source is skipped, so a write made in the
    // registry's own name does not come back as a rename request.
    if (notify->sourceObject == registry) return;
    // Only group 0 matters, since applyPendingRename takes the name from element (0, 0).
    if (notify->change == nullptr || notify->change->group != 0) return;
    // Renaming the current session preset is all the bridge does, and only the master
    // registry has sessions.
    if (registry->presetNameParam == nullptr || !registry->isMaster) return;

    // The parameter's lock is held here: registryLock must not be waited for now (a program
    // change takes registryLock, then this lock). The rename runs once the outermost
    // parameter lock of this change has been released.
    registry->renamePending.store(true);
    // The flag is set before the call is queued, because tryPendingRename does nothing when it
    // finds the flag clear.
    if (notify->lockContext != nullptr) {
        notify->lockContext->addDeferredCall(
            registry, &CAudioParamRegistry::deferredRenameFromNameParam, 0, 0.0);
    } else if (registry->renameTarget) {
        // With no lock context there is no release to attach the call to, so the rename goes
        // through the message handler set up in initChilds.
        platform::post(registry->renameTarget, kRenameRetryMessage, 0, 0);
    }
}

// Static so that it fits the lock's deferred-call signature; the first argument is the registry
// that onNotify passed in.
void CAudioParamRegistry::deferredRenameFromNameParam(void* registry, int32_t, double) {
    static_cast<CAudioParamRegistry*>(registry)->tryPendingRename();
}

void CAudioParamRegistry::tryPendingRename() {
    // Several changes can queue several calls for one flag. The first that gets through clears it,
    // and the rest return here.
    if (!renamePending.load()) return;
    // This thread may still hold the undo lock (undo of a name edit) or paramsLock (master
    // reset): waiting for registryLock here could deadlock against a program change, so the
    // rename is retried from the owning thread's message pump when the lock is busy.
    if (registryLock.tryLock()) {
        applyPendingRename();
        registryLock.unlock();
        return;
    }
    // The flag stays set while the lock is busy. Without a target, or when the post fails, the
    // request is therefore not lost: the next applyPendingRename, for instance the one in
    // loadPreset, still carries it out.
    if (renameTarget) {
        if (int code = platform::post(renameTarget, kRenameRetryMessage, 0, 0)) {
            CError* err = QEL_ERROR_NAMED(fullName,
                                          "@qelstr_CAudioParamRegistry_rename_PostFailed "
                                          "Preset rename could not be queued (error %1).",
                                          code);
            logDropped(err);
        }
    }
}

// Must be called with registryLock held, since it reads currentPreset and writes into sessionBank.
void CAudioParamRegistry::applyPendingRename() {
    // The flag is taken and cleared before the name is read. An edit that arrives during the work
    // sets it again and so gets a rename of its own; clearing it at the end could swallow that
    // edit.
    if (!renamePending.exchange(false)) return;
    if (!isMaster || presetNameParam == nullptr || sessionBank == nullptr) return;
    bool defined = false;
    {
        // Taken after registryLock, the same order a program change uses. The block ends the hold
        // early, so the listeners are not notified under the parameter's lock.
        platform::ScopedLock guard(presetNameParam->lock);
        defined = presetNameParam->info.isDefined;
    }
    if (!defined) return;
    // Preset names carry the registry id in front: id "synth" and the text "Lead" give
    // "synth:Lead", the same form as the ":Default" name made in init.
    const CString name =
        concat(concat(registryId, ":"), presetNameParam->getElementString(0, 0));
    // As setPresetName (name, no undo, rename the current preset, leave the name parameter,
    // sender this registry).
    if (currentPreset >= 0 && currentPreset < sessionBank->presetCount()) {
        sessionBank->preset(currentPreset)->name = name;
    }
    // Sent even when currentPreset lies outside the bank and no preset was renamed.
    notifyRegistryListeners(this);
}

// The record lives on this stack frame, so a listener must not keep its address after the call
// returns.
void CAudioParamRegistry::notifyRegistryListeners(const void* sender) {
    CBridgeNotification record;
    record.origin = sender;
    record.key = 0;
    notifyBridges(&record);
}

// ---- Construction and destruction ----------------------------------------------------------------

CAudioParamRegistry::CAudioParamRegistry() = default;

CObject* CAudioParamRegistry::create(CClassTable* table) {
    return createObject<CAudioParamRegistry>(table);
}

CAudioParamRegistry::~CAudioParamRegistry() {
    retireSubject();
    // The bridge is detached before the members are torn down, so that no name change reaches a
    // half-destroyed registry.
    nameBridge.setTarget(nullptr, nullptr);
    // The target's handler captures this, so it must be gone before the registry is. release()
    // clears the handle after destroying it, which makes this a no-op then.
    if (renameTarget) {
        platform::destroyTarget(renameTarget);
        renameTarget = platform::TargetHandle{};
    }
    delete storedBank;
    storedBank = nullptr;
    storedChecked.setCount(0);
    dropStoredDecoded();
    delete pendingParams;
    pendingParams = nullptr;
    // Slots may be null, as a preset need not have a history.
    for (CParamUndoDataList* history : presetUndoHistories) {
        if (history != nullptr) history->destroy(1);
    }
    presetUndoHistories.destroy(0);
    params.clear();
    undefinedMembers.clear();
    if (spareUndoHistory != nullptr) spareUndoHistory->destroy(1);
    spareUndoHistory = nullptr;
    delete sparePreset;
    sparePreset = nullptr;
    delete sessionBank;
    sessionBank = nullptr;
    // factoryBank is a borrowed pointer, either to ownFactoryBank or to the module's shared bank.
    // It is only cleared here; ownFactoryBank is what gets deleted.
    factoryBank = nullptr;
    delete ownFactoryBank;
    ownFactoryBank = nullptr;
    for (CParamRemapPair* pair : defNameRemaps) delete pair;
    defNameRemaps.destroy(0);
}

// ---- Initialisation ------------------------------------------------------------------------------

CError* CAudioParamRegistry::init() {
    if (CError* err = CObject::init()) return QEL_PASS_NAMED(err, fullName);

    // The dot is part of the prefix: hierarchy "a.b" gives "a.b.", so that cutting it from
    // "a.b.cutoff" leaves the key "cutoff".
    hierarchyPrefix = concat(getAttrString("hierarchy"), ".");

    const CString& namePrefix = getAttrString("def-name-prefix");
    defNamePrefix = namePrefix;
    if (!namePrefix.isEmpty()) {
        // The pair's from stays empty, so it matches every parameter name. Being added first, it
        // is tried before the pairs from def-name-remap.
        auto* pair = new CParamRemapPair;
        pair->to = namePrefix;
        defNameRemaps.add(pair);
        append(defNamePrefix, ".");
    }

    const CString& remapText = getAttrString("def-name-remap");
    if (!remapText.isEmpty()) {
        CStringArray items;
        split(remapText, items, ' ', true);
        for (int32_t i = 0; i < items.count(); ++i) {
            CStringArray pieces;
            // "a=b c=d" yields the pairs a to b and c to d. An item such as "a" or "a=b=c" does
            // not split into two pieces and fails the whole initialisation; pairs added before it
            // stay in the list and are freed by the destructor.
            split(items[i], pieces, '=', true);
            if (pieces.count() != 2) {
                return QEL_ERROR_NAMED(fullName,
                                       "@qelstr_CAudioParamRegistry_init_InvalidRemap Invalid "
                                       "remapping string '%1' defined.",
                                       remapText);
            }
            auto* pair = new CParamRemapPair;
            pair->from = pieces[0];
            pair->to = pieces[1];
            defNameRemaps.add(pair);
        }
    }

    isMaster = getAttrBool("is-master");
    isEnumerated = getAttrBool("is-enumerated");
    isElementEnum = getAttrBool("is-element-enum");
    registryId = getAttrString("id");

    // A registry cannot initialise without its collector, so this error is passed on. The pointer
    // is set to null because release and other methods test it before use.
    if (CError* err = findObjectByAttr(collector, CString("param-collector"), true)) {
        collector = nullptr;
        return QEL_PASS_NAMED(err, fullName);
    }

    presetNaming = getAttrString("preset-naming");

    // Held to the end of init. readStoredList takes paramsLock underneath it, which matches the
    // order in loadPreset: registryLock first, then paramsLock.
    platform::ScopedLock guard(registryLock);
    currentPreset = 0;

    // Optional: the cast gives null when the object is not found or has another type, and
    // masterReset then works without undo.
    paramUndo = dynamic_cast<CAudioParamUndo*>(findObject(getAttrString("param-undo")));

    const CString& presetNameText = getAttrString("preset-name-param");
    if (!presetNameText.isEmpty()) presetNameParam = collector->acquireParam(presetNameText);
    const CString& groupNamesText = getAttrString("group-names-param");
    if (!groupNamesText.isEmpty()) groupNamesParam = collector->acquireParam(groupNamesText);

    if (isMaster) {
        // Cleared before ownFactoryBank is deleted because it may point to that very bank.
        factoryBank = nullptr;
        delete ownFactoryBank;
        ownFactoryBank = nullptr;
        delete sessionBank;
        sessionBank = new CAudioPresetBank;

        const CString& file = getAttrString("file");
        CError* err = nullptr;
        // An embedded bank is the module's, read by its first instance; a file is read here.
        if (!file.isEmpty()) factoryBank = CAudioSharedFactoryBank::find(file, err);
        // Reached without a file, after a failed find, or when find has no bank for this file.
        // Only in the last case is the resource read; an error from find is kept and reported
        // instead. The bank exists in all three cases, possibly empty.
        if (factoryBank == nullptr) {
            ownFactoryBank = new CAudioPresetBank;
            if (err == nullptr && !file.isEmpty()) err = ownFactoryBank->readResource(file);
            if (err != nullptr) {
                // A missing or unreadable factory bank leaves the programs at one default;
                // the reason goes to the debug log.
                reportError(err);
                CError::destroy(err);
            }
            ownFactoryBank->name = CString("Factory ROM");
            factoryBank = ownFactoryBank;
        }
        // The programs start as the factory presets: those of the module's bank show its
        // entries until they are changed.
        if (ownFactoryBank == nullptr) {
            sessionBank->shareFrom(*factoryBank);
        } else {
            sessionBank->assign(*factoryBank);
        }
        sessionBank->name = CString("Session Bank");

        // Guarantees at least one preset, which currentPreset = 0 and the preset(0) access below
        // depend on.
        if (sessionBank->presetCount() == 0) {
            sessionBank->addPreset()->name = concat(registryId, ":Default");
        }

        const int32_t sessionCount = sessionBank->presetCount();
        // Histories past the new end are destroyed before the resize, which would otherwise drop
        // the only pointers to them. Going from 10 presets to 8 frees slots 8 and 9.
        for (int32_t i = sessionCount; i < presetUndoHistories.count(); ++i) {
            if (presetUndoHistories[i] != nullptr) presetUndoHistories[i]->destroy(1);
        }
        presetUndoHistories.resize(sessionCount);

        CByteBuffer stored;
        g_localData.readValue(CString("default-preset"), stored, chunkId("aprs"), false);
        if (!stored.isEmpty()) {
            CMemoryReader reader(stored.getData(), stored.getLength());
            // Read into a temporary, so a damaged stored value leaves program 0 as it came from
            // the factory bank.
            CAudioPreset preset;
            if (CError* err = preset.read(reader)) {
                logDropped(QEL_PASS_MESSAGE_NAMED(
                    err, fullName,
                    "@qelstr_CAudioParamRegistry_init_DefaultPreset Stored default preset "
                    "ignored."));
            } else {
                sessionBank->preset(0)->assign(preset);
            }
        }
    } else if (isEnumerated) {
        // Reached only for a registry that is not the master; when both attributes are set,
        // is-master wins.
        const CString& storeName = getAttrString("store-name");
        if (!storeName.isEmpty()) readStoredList(storeName);
    }
    return nullptr;
}

void CAudioParamRegistry::readStoredList(const CString& storeName) {
    // A leading slash selects the global store and is not part of the item name: "/banks" is item
    // "banks" there, while "banks" is that item in the local store. The name must not be empty,
    // which init checks.
    const bool isGlobal = storeName.charAt(0) == '/';
    const CString itemName = isGlobal ? mid(storeName, 1, -1) : storeName;
    CApplicationData& store = isGlobal ? static_cast<CApplicationData&>(g_globalData)
                                       : static_cast<CApplicationData&>(g_localData);

    // Reads one list body; storedBank is replaced only by a list that reads whole.
    auto readList = [this](const CByteBuffer& bytes) -> CError* {
        CMemoryReader reader(bytes.getData(), bytes.getLength());
        int32_t count = 0;
        if (CError* err = reader.readInt32(count)) return QEL_PASS_NAMED(err, fullName);
        // A count of zero or less is a valid empty list: no error is returned and storedBank keeps
        // its value.
        if (count <= 0) return nullptr;
        auto* bank = new CAudioPresetBank;
        if (CError* err = bank->read(reader)) {
            delete bank;
            return QEL_PASS_NAMED(err, fullName);
        }
        // Locked only for the swap, after the slow read has succeeded.
        platform::ScopedLock guard(paramsLock);
        delete storedBank;
        storedBank = bank;
        // The check marks and decoded data describe entries of the previous bank, so they are
        // discarded in the same locked step that replaces it.
        storedChecked.setCount(0);
        dropStoredDecoded();
        return nullptr;
    };

    CByteBuffer bytes;
    // A true result means the value could not be read. It is only logged; the code goes on with
    // whatever bytes then holds, and an empty buffer ends the method.
    if (store.readValueOrInitial(itemName, bytes, chunkId("alst"), false)) {
        logDropped(QEL_ERROR_NAMED(fullName,
                                   "@qelstr_CAudioParamRegistry_init_UnreadableList Stored preset "
                                   "list '%1' does not read; the built-in list is used.",
                                   storeName));
    }
    if (bytes.isEmpty()) return;
    CError* err = readList(bytes);
    if (err == nullptr) return;

    // A damaged stored list must not stop the instance: it is logged and the list the module
    // was built with (the store's embedded initial contents) is used instead, if any.
    logDropped(QEL_PASS_MESSAGE_NAMED(err, fullName,
                                      "@qelstr_CAudioParamRegistry_init_DamagedList Stored "
                                      "preset list '%1' is damaged and was ignored.",
                                      storeName));
    CResourceReader resource;
    const CString resourceName =
        concat(CString(isGlobal ? kGlobalResourcePrefix : kLocalResourcePrefix), itemName);
    if (CError* openErr = resource.open(resourceName, CResourceReader::Lookup::EmbeddedOnly)) {
        // Having no built-in list is an ordinary case, so this error is freed without a log entry.
        CError::destroy(openErr);
        return;
    }
    CByteBuffer builtIn;
    if (CError* chunkErr = readCompressedData(resource, builtIn, chunkId("alst"))) {
        logDropped(QEL_PASS_NAMED(chunkErr, fullName));
        return;
    }
    logDropped(readList(builtIn));
}

CError* CAudioParamRegistry::initChilds() {
    if (CError* err = CObject::initChilds()) return QEL_PASS_NAMED(err, fullName);
    if (presetNameParam != nullptr) {
        // The owner is set before the target, because onNotify drops any change that arrives while
        // the owner is null.
        nameBridge.setOwner(this);
        nameBridge.setTarget(collector, presetNameParam);
        if (isMaster && !renameTarget) {
            // Waiting for registryLock is acceptable here, unlike in tryPendingRename: the handler
            // runs from the message pump and not inside a parameter change. It checks nothing
            // else, as applyPendingRename returns at once if the rename has been done meanwhile.
            renameTarget = platform::createTarget([this](uint32_t msg, uint64_t, int64_t) {
                if (msg != kRenameRetryMessage) return;
                platform::ScopedLock guard(registryLock);
                applyPendingRename();
            });
        }
    }
    if (collector != nullptr) collector->addRegistry(this);
    return nullptr;
}

void CAudioParamRegistry::release() {
    if (presetNameParam != nullptr && !isMaster && !isEnumerated) {
        platform::ScopedLock guard(paramsLock);
        // Members still waiting in the pending list are moved into params first, so the loop below
        // visits them too.
        drainPendingLocked();
        for (auto& node : params) {
            CAudioParam* member = node.value;
            if (member == nullptr || member == presetNameParam) continue;
            platform::ScopedLock dependentsGuard(member->dependentsLock);
            auto& list = member->dependents;
            for (int32_t i = 0; i < list.count(); ++i) {
                if (list[i] != presetNameParam) continue;
                // Closes the gap while keeping the order: [a, name, b] becomes [a, b] and the
                // count drops from 3 to 2. Only the first occurrence is removed.
                for (int32_t j = i + 1; j < list.count(); ++j) list[j - 1] = list[j];
                list.setCount(list.count() - 1);
                break;
            }
        }
    }
    if (presetNameParam != nullptr) nameBridge.setTarget(nullptr, nullptr);
    if (renameTarget) {
        platform::destroyTarget(renameTarget);
        renameTarget = platform::TargetHandle{};
    }
    if (collector != nullptr) collector->removeRegistry(this);
    CObject::release();
}

// ---- Membership ------------------------------------------------------------------------------------

void CAudioParamRegistry::drainPendingLocked() {
    CSmallArray<CAudioParamPendingEntry>* taken = nullptr;
    {
        // The caller holds paramsLock; pendingLock is held just long enough to detach the list.
        // Entries added from now on go into a new list, and the detached one can be walked without
        // blocking whoever adds them.
        platform::ScopedLock guard(pendingLock);
        taken = pendingParams;
        pendingParams = nullptr;
    }
    if (taken == nullptr) return;
    const int32_t prefixLength = hierarchyPrefix.length();
    // Last to first, replacing: for a repeated name the earliest pair wins.
    for (int32_t i = taken->count() - 1; i >= 0; --i) {
        const CAudioParamPendingEntry& entry = (*taken)[i];
        const CString& full = *entry.name;
        // The prefix is cut by length and not compared. With "a.b." (4 characters), "a.b.cutoff"
        // becomes "cutoff"; a name no longer than the prefix gets the empty key.
        const CString key = full.length() > prefixLength ? mid(full, prefixLength, -1) : CString();
        params.findOrInsert(key)->value = entry.param;
    }
    delete taken;
}

void CAudioParamRegistry::flushPendingParams() {
    platform::ScopedLock guard(paramsLock);
    drainPendingLocked();
}

bool CAudioParamRegistry::resolveParamDef(CAudioParam* param,
                                          const CPtrArrayOf<CParamRemapPair>& remaps,
                                          CAudioParamLock* lock,
                                          const CAudioParamApplyContext& context) {
    // The caller must hold paramsLock, which covers undefinedMembers, and the parameter's own
    // lock, passed in as lock for setDef.
    if (param->info.isDefined) return true;
    // The shared tree does not change once loaded, so a member that the registry's own remaps
    // lead to no definition for is not looked up again (each preset applied visits it).
    const bool ownRemaps = &remaps == &defNameRemaps;
    if (ownRemaps && undefinedMembers.find(param) != nullptr) return false;
    const CString& full = param->getName();
    // The first pair that leads to an existing definition wins. With from "osc1" and to "osc", the
    // parameter "osc1.tune" is looked up as "shared::osc.tune"; if that is no definition, the next
    // matching pair is tried.
    for (const CParamRemapPair* pair : remaps) {
        if (!startsWith(full, pair->from)) continue;
        const CString defName =
            concat(concat(CString("shared::"), pair->to), mid(full, pair->from.length(), -1));
        auto* def = dynamic_cast<CAudioParamDef*>(findObject(defName));
        if (def == nullptr) continue;
        param->setDef(def->info, lock, context);
        return true;
    }
    // Only misses with the registry's own remaps are remembered. A miss with another list says
    // nothing about these, and recording it would block later lookups.
    if (ownRemaps) undefinedMembers.findOrInsert(param);
    return false;
}

// ---- Applying presets ----------------------------------------------------------------------------

CError* CAudioParamRegistry::applyPreset(const CAudioPreset& preset, bool toDefaults,
                                         bool withPersistent,
                                         const CAudioParamApplyContext& context, int32_t group,
                                         int32_t element, bool lastElement,
                                         CAudioParamDecodedPreset* decoded) {
    platform::ScopedLock guard(paramsLock);
    drainPendingLocked();

    // A copy, because the pending list may be filled in below and the caller's context is const.
    CAudioParamApplyContext ctx = context;
    CAudioParamPendingList* ownList = nullptr;
    // A list is made here only when the caller supplied none and the change is not immediate. A
    // caller's list is filled but left for the caller to queue and free.
    if (ctx.pendingList == nullptr && !ctx.isImmediate) {
        ownList = new CAudioParamPendingList;
        ctx.pendingList = ownList;
    }

    // Values mode: the members by address (the order the ones the preset does not name are
    // reset in), and which of them the preset named.
    CPtrArrayOf<CAudioParam> members;
    CSmallArray<uint8_t> named;
    if (!toDefaults) {
        members.setCapacity(params.count());
        for (auto& node : params) members.add(node.value);
        std::sort(members.begin(), members.end(), byAddress);
        // One parameter can be stored under more than one key. Duplicates are removed so that each
        // has a single slot in named and is reset at most once.
        members.setCount(static_cast<int32_t>(std::unique(members.begin(), members.end()) -
                                              members.begin()));
        named.setCount(members.count());
        std::fill(named.begin(), named.end(), uint8_t{0});
    }

    CError* failure = nullptr;
    int32_t ordinal = -1;
    for (auto& entry : preset.entries()) {
        // Counts every entry, including those skipped below, so that decoded->block(ordinal)
        // matches the entry's position in the preset.
        ++ordinal;
        auto* member = params.find(entry.key);
        if (member == nullptr && collector != nullptr) {
            // Acquiring a parameter may add it to this registry through the pending list. It
            // becomes visible in params only after the drain, hence the second find.
            collector->acquireParam(concat(hierarchyPrefix, entry.key));
            drainPendingLocked();
            member = params.find(entry.key);
        }
        if (member == nullptr) continue;  // another registry's parameter, or none
        CAudioParam* param = member->value;
        if (!toDefaults) {
            // The equality test is needed because a parameter acquired during this loop is not in
            // members, and lower_bound then returns a neighbour or the end.
            CAudioParam** at = std::lower_bound(members.begin(), members.end(), param, byAddress);
            if (at != members.end() && *at == param) {
                named[static_cast<int32_t>(at - members.begin())] = 1;
            }
        }

        CAudioParamLock state;
        state.enter(param->lock, nullptr);
        // The order matters: resolveParamDef may fill param->info through setDef, and flagsSelect
        // reads the flags from it.
        if (resolveParamDef(param, defNameRemaps, &state, ctx) &&
            flagsSelect(param->info, withPersistent)) {
            failure = param->loadElements(entry.value, &state, toDefaults, ctx, group, element,
                                          lastElement,
                                          decoded != nullptr ? &decoded->block(ordinal) : nullptr);
        }
        // Left before the failure test, so the parameter is unlocked on the error path as well.
        state.leave();
        if (failure != nullptr) break;
    }

    if (failure == nullptr && !toDefaults) {
        // Members the preset does not name return to the element defaults of their definition.
        for (int32_t i = 0; i < members.count(); ++i) {
            // Parameters the preset named were loaded above; resetting them here would overwrite
            // those values.
            if (named[i] != 0) continue;
            CAudioParam* param = members[i];
            CAudioParamLock state;
            state.enter(param->lock, nullptr);
            if (resolveParamDef(param, defNameRemaps, &state, ctx) &&
                flagsSelect(param->info, withPersistent)) {
                param->resetToElementDefaults(group, element, lastElement, &state, ctx);
            }
            state.leave();
        }
    }

    // Also after a failure: the members loaded before it hold their new values, and the audio
    // side must see the same values.
    if (ownList != nullptr) {
        if (collector != nullptr) collector->queueChanges(ownList);
        delete ownList;
    }
    // Picks up parameters that were registered while values were being loaded or reset.
    drainPendingLocked();
    if (failure != nullptr) return QEL_PASS_NAMED(failure, fullName);
    return nullptr;
}

void CAudioParamRegistry::masterReset() {
    if (!isMaster) return;
    // Stays null without an undo object, and the resets then run with no undo data in their
    // context.
    CParamUndoData* step =
        paramUndo != nullptr ? new CParamUndoData(CString("Master reset"), false, -1) : nullptr;
    {
        platform::ScopedLock guard(paramsLock);
        auto* list = new CAudioParamPendingList;
        CAudioParamApplyContext ctx;
        ctx.undoData = step;
        ctx.pendingList = list;
        ctx.isImmediate = false;
        ctx.timeStamp = 0.0;

        // The flag lets the preset name parameter be reset even if it is not storable. Parameters
        // with no definition yet are left alone, as there is no lookup here.
        auto resetOne = [&](CAudioParam* param, bool storableOnly) {
            CAudioParamLock state;
            state.enter(param->lock, nullptr);
            if (param->info.isDefined && (!storableOnly || param->info.isStorable)) {
                param->resetToDefaults(-1, -1, &state, ctx, false);
            }
            state.leave();
        };
        for (auto& node : params) resetOne(node.value, true);
        if (presetNameParam != nullptr) resetOne(presetNameParam, false);

        if (collector != nullptr) collector->queueChanges(list);
        if (paramUndo != nullptr) {
            // The step is handed to the undo object, and clearing the pointer keeps the code below
            // from destroying it.
            paramUndo->submitUndoData(step, false);
            step = nullptr;
        }
        delete list;
    }
    if (step != nullptr) step->destroy(1);
}

CError* CAudioParamRegistry::loadPreset(CInputStream& stream) {
    if (!isMaster) return nullptr;
    CAudioPreset preset;
    // Parsed before any lock is taken, so a stream that fails to read changes nothing and slow
    // input holds up no other thread.
    if (CError* err = preset.read(stream)) return QEL_PASS_NAMED(err, fullName);
    platform::ScopedLock guard(registryLock);
    // A name edit still waiting belongs to the preset as it was before this load. It is applied
    // first, since the load may overwrite the name parameter it is read from.
    applyPendingRename();
    // With toDefaults true, applyPreset skips its reset pass, so members the preset does not name
    // keep their state.
    if (CError* err = applyPreset(preset, true, false, CAudioParamApplyContext{}, -1, -1, false))
        return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

}  // namespace qel
