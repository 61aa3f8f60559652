// Owner of an instance's undo history: bounded history, merge of steps, moving back and forth.
#pragma once

#include <cstdint>

#include "Platform/Platform.h"
#include "Sources/Core/CObject.h"

namespace qel {

class CAudioParamCollector;
class CError;
class CParamUndoData;
class CParamUndoDataList;
class CStringArray;

// Base of the parameter interface base (its only subclass). The subclass's init calls init()
// first and then sets `collector` from its own attribute "param-collector"; it overrides
// onHistoryReplaced (broadcasting "update-undo-history") and takes undoLock in its command
// handlers, saying so when it submits a step while holding it.
//
// Registries exchange the whole history: under undoLock they take `history` out (leaving it
// null), park or free it, install another (possibly none) and call onHistoryReplaced.
//
// Lock order: undoLock first, then a parameter's lock (undo and redo apply values through
// the parameters); a registry holds its registry lock before it takes undoLock.
class CAudioParamUndo : public CObject {
public:
    // Smallest history limit: a smaller (or missing) "undo-count-max" is raised to it.
    static constexpr int32_t kMinUndoCount = 4;

    CAudioParamUndo() = default;
    // Frees `history` with its steps; `collector` is not owned.
    ~CAudioParamUndo() override;

    // CObject::init, then undoCountMax = "undo-count-max" raised to at least 4.
    CError* init() override;

    // The history-changed hook, called with undoLock held: after a submit that added an entry,
    // after a position move with notification, and after a registry replaced the history.
    // Empty here.
    virtual void onHistoryReplaced();

    // Hands a finished step to the history and takes ownership in every case. A step that
    // recorded nothing is destroyed; a mergeable step that covers exactly what the previous
    // mergeable step of the same undo id covers updates that step's new values; otherwise the
    // redo entries are cut, the oldest entry goes when the history is full, the step is
    // appended and the hook runs. lockHeld: the caller already holds undoLock.
    void submitUndoData(CParamUndoData* step, bool lockHeld);
    // Titles for "update-undo-history": "Undo history start", then each step's title in order;
    // position 0 without a history.
    void getUndoHistory(CStringArray& titles, int32_t& position);
    // Moves the position to target (0 .. count) by applying old values of the steps passed
    // backwards, new values of those passed forwards, one change batch per step; then calls
    // the hook when notify is set. No history, an out-of-range target or the current position:
    // nothing, nothing notified.
    void setUndoHistoryPos(int32_t target, bool notify);

    platform::RecursiveMutex undoLock;             // guards history
    CAudioParamCollector* collector = nullptr;     // finds parameters by name; not owned
    int32_t undoCountMax = 0;                      // at least kMinUndoCount after init
    CParamUndoDataList* history = nullptr;         // owned; null until the first submit

private:
    // Applies the old (redo false) or new values of one step through the collector's
    // parameters, as one batch for the audio side.
    void applyStep(const CParamUndoData& step, bool redo);
};

}  // namespace qel
