// "audio:ext-param": one host-visible parameter, mapping the host's 0..1 value to one element of a shared parameter.
#pragma once

#include <atomic>
#include <cstdint>

#include "Sources/Audio/Params/CAudioParamInfo.h"
#include "Sources/Audio/Params/CDeliveredValue.h"
#include "Sources/Core/CBridge.h"
#include "Sources/Core/CObject.h"
#include "Sources/Core/CString.h"

namespace qel {

class CAudioExtParamHostBridge;
class CAudioParam;
class CAudioParamCollector;
class CAudioParamConverter;
class CAudioParamLock;
class CAudioParamValueList;
class CClassTable;
class CError;
struct CAudioParamApplyContext;
struct CAudioParamChange;
struct CAudioParamNotify;

// Maps one host parameter (a real 0..1, a name of at most 7 characters, a unit label and a
// display text) to element `element` of group `group` of the shared parameter `param`, through
// the first converter of the parameter's info (component 0).
//
// Attributes: "param-collector" (required, a CAudioParamCollector), "param-name" (the
// parameter's full name), "group", "element-index" (0 when absent) and "ext-name" (1 to 7
// characters).
//
// Host to parameter: setHostValue converts and writes the element with no undo step; the
// parameter queues the change for the audio side and notifies its observers. Parameter to
// host: as an observer of the collector's subject keyed by `param`, onParamChanged follows
// every change of the element made by anyone else (a truncation that cuts the group before
// the element included) and queues one automation call per operation (the last value) on the
// operation's outermost lock state, once hostBridge is set.
//
// Threads and locks: the host calls (set, label, display, text conversions) take param's lock
// as the outermost lock state and end it before they return, so automation of other host
// parameters that a change moved runs after the lock is released. The graph thread's writes
// take no lock at all (see writeOnGraphThread and deliverGraphWrite). hostValue is written under param's lock or by
// writeOnGraphThread, and read by getHostValue without a lock (atomic). hostBridge and
// hostIndex are set once by the wrapper (setHostBridge) before it routes host calls here.
class CAudioExtParam : public CObject, public CBridge {
public:
    static constexpr int32_t kMaxNameLength = 7;

    CAudioExtParam() = default;
    ~CAudioExtParam() override = default;

    // Creator of "audio:ext-param" (default class table).
    static CObject* create(CClassTable* table);

    // CObject::init; reads the attributes, acquires param from the collector, attaches to the
    // collector's subject under param and takes the element's normalised value when param is
    // defined. Fails for a missing or mistyped collector and for an empty or too long
    // "ext-name" ("Externalized parameter name '%1' is too long").
    CError* init() override;
    // Detaches from the collector's subject, then CObject::release.
    void release() override;

    // The host's set-parameter call. Values outside 0..1 are clamped to it; a value that is
    // not a number, an undefined parameter or the value the host already has change nothing.
    void setHostValue(double value);
    // The normalised value of the element's default; 0 while param is not defined.
    double getDefaultHostValue();

    // ---- The host's set-parameter call on the thread that runs the graph ---------------------
    // Three steps, so that the audio thread neither waits nor allocates:
    //   writeOnGraphThread (graph thread, between blocks): hostValue and the pending write, in
    //     atomics only;
    //   deliverGraphWrite (graph thread, block start): the converted value straight to the
    //     audio side (the collector's immediate path), from the parameter's published
    //     definition view, without a lock; kRetry while a definition is being published (the
    //     write stays pending for the next block);
    //   syncDeliveredWrite (any other thread, the owner's pump): the current values, undo-free,
    //     and the observers, as setHostValue would, without queueing the change again (a value
    //     that is no number is queued only here).
    // settleGraphWrite brings a write of the graph thread into the current values before they
    // are stored or replaced (a program change, a state chunk): one already delivered is
    // synced, one still recorded is taken and written the way setHostValue writes, through the
    // batch, so that it stays with the program that was current when the host made it.
    enum class Delivery { kNone, kDelivered, kRetry };
    void writeOnGraphThread(double value);
    Delivery deliverGraphWrite(double timeStamp);
    void syncDeliveredWrite();
    // Any thread outside a block of the graph thread (the graph thread between blocks too);
    // takes param's lock. A delivery running on the graph thread at that moment is waited
    // for (it neither waits nor allocates).
    void settleGraphWrite();
    // A delivered write waits for syncDeliveredWrite (any thread).
    bool hasDeliveredWrite() const { return delivered.isPending(); }
    // The host's get-parameter call: the normalised value the host knows. Any thread; takes no
    // lock and never blocks.
    double getHostValue() const { return hostValue.load(std::memory_order_acquire); }
    // The converter's unit label; empty while param is not defined.
    CString getLabel();
    // Short display text (form 2) of hostValue; empty while param is not defined.
    CString getDisplayText();
    // Short display text of a given normalised value; empty while param is not defined.
    CString hostValueToText(double value);
    // Normalised value of a text: 0.5 while param is not defined; an unparsable text gives
    // the normalised element default. Changes nothing.
    double textToHostValue(const CString& text);

    // Wrapper set-up: the receiver of automation and this parameter's host index (taken under
    // param's lock so that no notification sees half of it). Null bridge: no automation.
    void setHostBridge(CAudioExtParamHostBridge* bridge, int32_t index);

    // Bridge slot: a CAudioParamNotify of param, under param's lock and the collector
    // subject's lock. Never calls the host.
    void onNotify(const CBridgeNotification* record) override;

    // ---- Fields ------------------------------------------------------------------------------
    CAudioParamCollector* collector = nullptr;
    CString extName;
    int32_t group = 0;
    int32_t element = 0;
    CAudioParam* param = nullptr;   // owned by the collector
    int32_t hostIndex = 0;
    CAudioExtParamHostBridge* hostBridge = nullptr;
    std::atomic<double> hostValue{0.0};  // written under param's lock or by writeOnGraphThread

private:
    // The change that sets the element to normalised x, in values (param's lock held); false
    // without a converter or an element to address.
    bool buildChangeLocked(double x, CAudioParamValueList& values, CAudioParamChange& change) const;
    // Sets hostValue to x and writes the change through param->setValues (param's lock held).
    void applyHostValueLocked(double x, CAudioParamLock& state,
                              const CAudioParamApplyContext& context);

    // The graph thread's write: recorded by writeOnGraphThread, taken either by the graph
    // thread's delivery (kDelivering while it hands the value over) or by a settle.
    enum GraphWriteState : int32_t { kWriteIdle, kWriteRecorded, kWriteDelivering };
    std::atomic<double> graphWriteValue{0.0};  // graph thread
    std::atomic<int32_t> graphWriteState{kWriteIdle};
    CDeliveredValue delivered;                 // graph thread -> syncDeliveredWrite
    // Graph thread: the limits of component 0 for the converter, sized once by init, so that
    // deliverGraphWrite converts without a lock and without allocating.
    CAudioParamInfo graphRange;

    // The first converter of a defined param, or null (param's lock held).
    const CAudioParamConverter* converterLocked() const;
    // Current value of the element, or its element default (param's lock held).
    double elementValueLocked() const;
    // Element default `element` of the current values (default 0 past their end), or 0.
    double elementDefaultLocked() const;
    // Reaction to a change of param (param's lock held, inside the writer's lock state).
    void onParamChanged(const CAudioParamNotify& notify);
};

}  // namespace qel
