// Parameter registry: host programs, preset names, preset and bank transfer, the A/B spare.
#include <algorithm>
#include <cstdint>

#include "Sources/Audio/Params/CAudioParam.h"
#include "Sources/Audio/Params/CAudioParamLock.h"
#include "Sources/Audio/Params/CAudioParamRegistry.h"
#include "Sources/Audio/Params/CAudioParamRegistryLoadCheck.h"
#include "Sources/Audio/Params/CAudioParamUndo.h"
#include "Sources/Audio/Params/CAudioPreset.h"
#include "Sources/Audio/Params/CAudioPresetBank.h"
#include "Sources/Audio/Params/CParamUndoData.h"
#include "Sources/Audio/Params/CParamUndoDataList.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CInputStream.h"
#include "Sources/Core/COutputStream.h"
#include "Sources/Core/CStringArray.h"
#include "Sources/Core/CStringOps.h"

namespace qel {

namespace {

// Moves whole presets between the live parameters, the session and factory banks, streams and a
// spare. Activation reads or picks a preset, applies it with applyPreset, then sets its name and
// hands over the undo step. In the other direction the live values are stored into a preset before
// it is written, left or swapped out. registryLock covers currentPreset, the session bank and the
// spare; undoLock covers the live undo history and is taken inside registryLock. Errors either go
// back to the caller or end in logAndDrop, which reports and destroys them.
void logAndDrop(CError* err) {
    if (err == nullptr) return;
    reportError(err);
    CError::destroy(err);
}

// Takes the pointer by reference so that the slot is null afterwards and can be refilled or
// destroyed again. A null slot is accepted.
void destroyHistory(CParamUndoDataList*& history) {
    if (history != nullptr) history->destroy(1);
    history = nullptr;
}

}  // namespace

// Registry operations on presets never change the preset count of the session bank after
// init, so presetUndoHistories keeps one slot per session preset and currentPreset stays a
// valid index. Applying a preset goes through CAudioParamRegistryLoadCheck first wherever the
// preset may be damaged: a preset that cannot be loaded leaves every member as it was.

// ---- Program list ----------------------------------------------------------------------------

int32_t CAudioParamRegistry::getPresetCount() {
    if (!isMaster) return 0;
    const int32_t count = factoryBank != nullptr ? factoryBank->presetCount() : 0;
    // A master registry reports at least one program, also without a factory bank: a count of 0
    // becomes 1.
    return std::max(count, 1);
}

int32_t CAudioParamRegistry::getPresetIndex() {
    platform::ScopedLock guard(registryLock);
    return currentPreset;
}

void CAudioParamRegistry::getPresetName(CString& name) {
    // getPresetNameAt takes registryLock again, so the lock has to be re-entrant. Holding it here
    // as well keeps the index and the name from the same moment.
    platform::ScopedLock guard(registryLock);
    getPresetNameAt(name, currentPreset);
}

void CAudioParamRegistry::getPresetNameAt(CString& name, int32_t index) {
    // Cleared first, so a non-master registry, a missing session bank or an index out of range all
    // yield an empty name.
    name = CString();
    if (!isMaster) return;
    platform::ScopedLock guard(registryLock);
    if (sessionBank != nullptr && index >= 0 && index < sessionBank->presetCount()) {
        name = sessionBank->preset(index)->name;
    }
}

void CAudioParamRegistry::getPresetNames(bool fromFactory, CStringArray& names,
                                         int32_t& current) {
    names.clear();
    // Stays -1 for the factory list and on each early return; only the session list has a current
    // program.
    current = -1;
    if (!isMaster) return;
    if (fromFactory) {
        // The factory bank does not change after init: no lock.
        if (factoryBank == nullptr) return;
        for (int32_t i = 0; i < factoryBank->presetCount(); ++i) {
            names.add(factoryBank->preset(i)->name);
        }
        return;
    }
    platform::ScopedLock guard(registryLock);
    if (sessionBank == nullptr) return;
    for (int32_t i = 0; i < sessionBank->presetCount(); ++i) {
        names.add(sessionBank->preset(i)->name);
    }
    current = currentPreset;
}

// The caller holds registryLock and has checked index against the session bank. Only the
// bookkeeping changes here; the live parameters still hold the outgoing values until the caller
// applies the incoming preset.
void CAudioParamRegistry::switchProgramLocked(int32_t index) {
    // Must come before currentPreset changes, or the live edits would land in the wrong slot.
    storeToPreset(*sessionBank->preset(currentPreset), false, -1);
    // Both programs need a history slot; otherwise the live history is left where it is.
    if (paramUndo != nullptr && index < presetUndoHistories.count() &&
        currentPreset < presetUndoHistories.count()) {
        platform::ScopedLock undoGuard(paramUndo->undoLock);
        // Going from program 2 to 5, the live history moves to slot 2, the one from slot 5 becomes
        // live, and slot 5 is set to null. Each history thus keeps exactly one owner, and whatever
        // slot 2 still held is freed before it is overwritten.
        destroyHistory(presetUndoHistories[currentPreset]);
        presetUndoHistories[currentPreset] = paramUndo->history;
        paramUndo->history = presetUndoHistories[index];
        presetUndoHistories[index] = nullptr;
        // Called with undoLock still held, once the live pointer and both slots agree again.
        paramUndo->onHistoryReplaced();
    }
    currentPreset = index;
}

// Selecting the current program again does nothing, so it does not reload the stored values over
// live edits. Listeners are told only when the program was really entered.
void CAudioParamRegistry::selectPreset(int32_t index, const void* sender) {
    if (!isMaster || sessionBank == nullptr) return;
    platform::ScopedLock guard(registryLock);
    if (index < 0 || index == currentPreset || index >= sessionBank->presetCount()) return;
    if (enterProgramLocked(index)) notifyRegistryListeners(sender);
}

bool CAudioParamRegistry::enterProgramLocked(int32_t index) {
    // A program that cannot be loaded is not switched to: the outgoing program stays current
    // with its values and history.
    const CAudioPreset& incoming = *sessionBank->preset(index);
    // Runs before switchProgramLocked because that step already stores values and moves histories,
    // which a later refusal would have to reverse.
    if (CError* err = CAudioParamRegistryLoadCheck::run(*this, incoming, false)) {
        logAndDrop(QEL_PASS_NAMED(err, fullName));
        return false;
    }

    switchProgramLocked(index);

    // After the switch, incoming is the slot of the current program, the one that stores of the
    // live state write to. The copy keeps the source of the apply apart from that slot.
    CAudioPreset copy;
    copy.assign(incoming);
    // The switch is already done, so an error here is only logged and the program still counts as
    // entered. No undo step is passed, as the change of program is not an edit within the history
    // that has just become live.
    logAndDrop(applyPreset(copy, false, false, CAudioParamApplyContext{}, -1, -1, false));
    if (presetNameParam != nullptr) {
        CString tag;
        CString title;
        CAudioPreset::splitName(copy.name, tag, title);
        // The parameter shows the title alone, while the session preset keeps the full name.
        presetNameParam->setElementString(0, 0, title, this, nullptr, nullptr);
    }
    return true;
}

// Sets two independent targets, the name of the current session preset and the name parameter,
// each behind its own flag. It takes no lock itself; the callers here hold registryLock. A step
// passed in is only added to and stays the caller's to submit, whereas withUndo without a step
// creates and submits one of its own.
void CAudioParamRegistry::setPresetName(const CString& name, bool withUndo, bool renameCurrent,
                                        bool setNameParam, const void* sender,
                                        CParamUndoData* step, int32_t group) {
    if (isMaster && renameCurrent && sessionBank != nullptr && currentPreset >= 0 &&
        currentPreset < sessionBank->presetCount()) {
        sessionBank->preset(currentPreset)->name = name;
        notifyRegistryListeners(sender);
    }
    if (!setNameParam || presetNameParam == nullptr) return;
    CString tag;
    CString title;
    CAudioPreset::splitName(name, tag, title);
    // The registry is the change's source, so the name bridge ignores this change.
    if (withUndo && step == nullptr) {
        // Without an undo manager own stays null and the name is still set, just without a record.
        CParamUndoData* own = paramUndo != nullptr
                                  ? new CParamUndoData(CString("Program name change"), false, -1)
                                  : nullptr;
        presetNameParam->setElementString(group, 0, title, this, own, nullptr);
        if (own != nullptr) paramUndo->submitUndoData(own, false);
        return;
    }
    presetNameParam->setElementString(group, 0, title, this, step, nullptr);
}

// Builds the full name from the registry id and the title: id "synth" and title "Pad" give
// "synth:Pad".
void CAudioParamRegistry::renamePreset(int32_t index, const CString& title, const void* sender) {
    if (!isMaster || sessionBank == nullptr) return;
    platform::ScopedLock guard(registryLock);
    CString name(registryId);
    append(name, ":");
    append(name, title);
    // Only the current program has a live name parameter to keep in step, so only its rename goes
    // through setPresetName and can be undone. For another program just the stored name changes,
    // and an index outside the bank is ignored.
    if (index == currentPreset) {
        setPresetName(name, true, true, true, sender, nullptr, 0);
    } else if (index >= 0 && index < sessionBank->presetCount()) {
        sessionBank->preset(index)->name = name;
        notifyRegistryListeners(sender);
    }
}

// ---- Activation ------------------------------------------------------------------------------

void CAudioParamRegistry::activateROMPreset(int32_t index, bool asProgram) {
    if (!isMaster || factoryBank == nullptr) return;
    platform::ScopedLock guard(registryLock);
    if (index < 0 || index >= factoryBank->presetCount()) return;
    const CAudioPreset& rom = *factoryBank->preset(index);
    // Checked before any program change and before the step exists, so this return has nothing to
    // restore or free.
    if (CError* err = CAudioParamRegistryLoadCheck::run(*this, rom, false)) {
        logAndDrop(QEL_PASS_NAMED(err, fullName));
        return;
    }
    // The program of that number becomes current first, with its own values and history, so
    // that the activation's step records what that program held: undoing it gives the program
    // back its own contents and never the outgoing program's. A program that cannot be loaded
    // is not entered; the factory preset then goes into the current program.
    if (asProgram && sessionBank != nullptr && index != currentPreset && index < sessionBank->presetCount()) {
        enterProgramLocked(index);
    }
    // Created after the program change, so that it goes into the history of the program it
    // modifies.
    CParamUndoData* step =
        paramUndo != nullptr ? new CParamUndoData(CString("ROM preset activate"), false, -1)
                             : nullptr;
    const CAudioParamApplyContext context{step, nullptr, false, 0.0};
    logAndDrop(applyPreset(rom, false, false, context, -1, -1, false));
    // Shares the step of the values, so one undo takes back values and name together. withUndo is
    // false because no second step is wanted.
    setPresetName(rom.name, false, true, true, this, step, 0);
    if (step != nullptr) paramUndo->submitUndoData(step, false);
}

// Reading and the id check come before the lock and the step, so a bad stream costs nothing but
// the error. A group of -1 means the whole preset.
CError* CAudioParamRegistry::activatePreset(CInputStream& stream, bool withPersistent,
                                            int32_t group) {
    CAudioPreset preset;
    if (CError* err = preset.read(stream)) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = preset.checkRegistryId(registryId)) return QEL_PASS_NAMED(err, fullName);

    CParamUndoData* step = nullptr;
    if (paramUndo != nullptr) {
        CString title(presetNaming);
        append(title, " activate");
        // With presetNaming "Preset" and group 2, the title becomes "Preset activate (3)" when
        // there is no group-names parameter, since groups are shown counting from 1.
        if (group != -1) {
            // Read under the group-names parameter's own lock, before registryLock.
            const CString groupName = groupNamesParam != nullptr
                                          ? groupNamesParam->getElementString(0, group)
                                          : fromInt(group + 1, 0, 10);
            append(title, " (");
            append(title, groupName);
            append(title, ")");
        }
        step = new CParamUndoData(title, false, -1);
    }

    CError* applyError = nullptr;
    {
        platform::ScopedLock guard(registryLock);
        if (CError* err = CAudioParamRegistryLoadCheck::run(*this, preset, withPersistent)) {
            // The step has not been submitted yet, so it is still owned here and has to be
            // destroyed on this path.
            if (step != nullptr) step->destroy(1);
            return QEL_PASS_NAMED(err, fullName);
        }
        const CAudioParamApplyContext context{step, nullptr, false, 0.0};
        // The error is held back rather than returned at once, so that the name is set and the
        // step submitted first.
        applyError = applyPreset(preset, false, withPersistent, context, group, -1, false);
        // A whole preset names group 0; a single group gets the name in its own entry.
        setPresetName(preset.name, false, true, true, this, step, group == -1 ? 0 : group);
    }
    // What was applied before a failure stays undoable; the failure still reaches the caller.
    if (step != nullptr) paramUndo->submitUndoData(step, false);
    return applyError != nullptr ? QEL_PASS_NAMED(applyError, fullName) : nullptr;
}

CError* CAudioParamRegistry::activateBank(CInputStream& stream, bool withPersistent) {
    if (!isMaster || sessionBank == nullptr) {
        return QEL_ERROR_NAMED(fullName,
                               "@qelstr_CAudioParamRegistry_activateBank_NotMaster Activating "
                               "bank in a non-master registry is an error.");
    }
    CAudioPresetBank bank;
    if (CError* err = bank.read(stream)) return QEL_PASS_NAMED(err, fullName);

    platform::ScopedLock guard(registryLock);
    // With 32 session presets, a bank of 40 gives its first 32, and a bank of 10 replaces presets
    // 0 to 9 and leaves 10 to 31 alone. Only the presets taken over are checked.
    const int32_t n = std::min(bank.presetCount(), sessionBank->presetCount());
    if (CError* err = bank.checkRegistryId(registryId, n)) return QEL_PASS_NAMED(err, fullName);
    // Nothing changes unless every preset that will be taken over can be loaded.
    for (int32_t i = 0; i < n; ++i) {
        if (CError* err = CAudioParamRegistryLoadCheck::run(*this, *bank.preset(i),
                                                            withPersistent)) {
            return QEL_PASS_NAMED(err, fullName);
        }
    }
    for (int32_t i = 0; i < n; ++i) {
        sessionBank->preset(i)->assign(*bank.preset(i));
        // A stored history describes the contents just overwritten, so it goes with them. The
        // history of the current program is not in a slot but live in paramUndo, and is dropped
        // further down.
        if (i < presetUndoHistories.count()) destroyHistory(presetUndoHistories[i]);
    }

    // The bank was too short to reach the current program, for example 10 presets with program 12
    // current. Its live values and history stay, and only the listeners need to hear of the new
    // names.
    if (currentPreset >= bank.presetCount()) {
        notifyRegistryListeners(this);
        return nullptr;
    }
    if (paramUndo != nullptr) {
        platform::ScopedLock undoGuard(paramUndo->undoLock);
        destroyHistory(paramUndo->history);
        paramUndo->onHistoryReplaced();
    }
    const CAudioPreset& current = *sessionBank->preset(currentPreset);
    // Applied without an undo step, in line with the history having just been dropped.
    CError* err = applyPreset(current, false, withPersistent, CAudioParamApplyContext{}, -1, -1,
                              false);
    // Also notifies the listeners, which is why only the early return above does so itself.
    setPresetName(current.name, false, true, true, this, nullptr, 0);
    return err != nullptr ? QEL_PASS_NAMED(err, fullName) : nullptr;
}

// ---- Acquisition -----------------------------------------------------------------------------

CError* CAudioParamRegistry::acquirePreset(bool fromFactory, int32_t index, int32_t group,
                                           COutputStream& stream) {
    // Without being master there is no program to choose: fromFactory and index are ignored and
    // the live values are written, limited by group. The master paths below do not use group.
    if (!isMaster) {
        platform::ScopedLock guard(registryLock);
        CAudioPreset current;
        storeToPreset(current, false, group);
        if (CError* err = current.write(stream)) return QEL_PASS_NAMED(err, fullName);
        return nullptr;
    }
    if (fromFactory) {
        // The factory bank does not change after init: no lock.
        if (factoryBank == nullptr || index < 0 || index >= factoryBank->presetCount()) {
            return QEL_ERROR_NAMED(fullName,
                                   "@qelstr_CAudioParamRegistry_acquirePreset_Index Invalid "
                                   "preset index %1 specified.",
                                   index);
        }
        if (CError* err = factoryBank->preset(index)->write(stream)) {
            return QEL_PASS_NAMED(err, fullName);
        }
        return nullptr;
    }
    platform::ScopedLock guard(registryLock);
    // Resolved under the lock, so that -1 means the program current at the time of writing.
    if (index == -1) index = currentPreset;
    if (sessionBank == nullptr || index < 0 || index >= sessionBank->presetCount()) {
        return QEL_ERROR_NAMED(fullName,
                               "@qelstr_CAudioParamRegistry_acquirePreset_Index Invalid preset "
                               "index %1 specified.",
                               index);
    }
    CAudioPreset& preset = *sessionBank->preset(index);
    // Only the current program can differ from its slot, because the others were stored when they
    // were left.
    if (index == currentPreset) storeToPreset(preset, true, -1);
    if (CError* err = preset.write(stream)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CAudioParamRegistry::acquireBank(bool fromFactory, COutputStream& stream) {
    if (!isMaster || sessionBank == nullptr || factoryBank == nullptr) {
        return QEL_ERROR_NAMED(fullName,
                               "@qelstr_CAudioParamRegistry_acquireBank_NotMaster Acquiring bank "
                               "in a non-master registry is an error.");
    }
    if (fromFactory) {
        if (CError* err = factoryBank->write(stream)) return QEL_PASS_NAMED(err, fullName);
        return nullptr;
    }
    platform::ScopedLock guard(registryLock);
    // Brings the slot of the current program up to date first; the bank would otherwise carry its
    // values from before the latest edits.
    storeToBankPreset(*sessionBank->preset(currentPreset), true);
    if (CError* err = sessionBank->write(stream)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

// ---- A/B spare -------------------------------------------------------------------------------

void CAudioParamRegistry::copyToBuffer() {
    platform::ScopedLock guard(registryLock);
    if (sparePreset == nullptr) sparePreset = new CAudioPreset();
    storeToPreset(*sparePreset, true, -1);
    if (paramUndo != nullptr) {
        platform::ScopedLock undoGuard(paramUndo->undoLock);
        CParamUndoDataList* copy =
            paramUndo->history != nullptr ? paramUndo->history->clone() : nullptr;
        destroyHistory(spareUndoHistory);
        spareUndoHistory = copy;
    }
}

// Exchanges the live state with the spare, values and undo history together, so a second call
// brings the first state back.
void CAudioParamRegistry::swapWithBuffer() {
    platform::ScopedLock guard(registryLock);
    // On first use the spare is made from the live state, so the exchange then leaves the values
    // as they are. The call takes registryLock a second time.
    if (sparePreset == nullptr) copyToBuffer();
    CAudioPreset* outgoing = new CAudioPreset();
    // Captured before applyPreset overwrites the live values; this becomes the new spare.
    storeToPreset(*outgoing, true, -1);
    if (CError* err = CAudioParamRegistryLoadCheck::run(*this, *sparePreset, false)) {
        // Nothing was applied: the state stays as it is and the spare is kept.
        delete outgoing;
        logAndDrop(QEL_PASS_NAMED(err, fullName));
        return;
    }
    logAndDrop(applyPreset(*sparePreset, false, false, CAudioParamApplyContext{}, -1, -1, false));
    setPresetName(sparePreset->name, false, true, true, this, nullptr, 0);
    if (paramUndo != nullptr) {
        platform::ScopedLock undoGuard(paramUndo->undoLock);
        // Exchanged rather than cloned, so each history stays with the values it describes and
        // keeps one owner.
        std::swap(paramUndo->history, spareUndoHistory);
        paramUndo->onHistoryReplaced();
    }
    // Only now may the old spare go, since applyPreset and setPresetName above still read from it.
    delete sparePreset;
    sparePreset = outgoing;
}

}  // namespace qel
