// Host-visible parameter: host value conversion, host writes into the shared parameter, and automation of changes made elsewhere.
#include "Sources/Audio/Params/CAudioExtParam.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "Sources/Audio/Params/CAudioExtParamHostBridge.h"
#include "Sources/Audio/Params/CAudioParam.h"
#include "Sources/Audio/Params/CAudioParamCollector.h"
#include "Sources/Audio/Params/CAudioParamValueList.h"
#include "Sources/Audio/Converters/CAudioParamConverter.h"
#include "Sources/Core/CError.h"

namespace qel {

namespace {

// Deferred-call target: the wrapper's automation entry, run after the parameter locks are gone.
void automateDeferred(void* target, int32_t index, double value) {
    static_cast<CAudioExtParamHostBridge*>(target)->automateParam(index, value);
}

// Host writes carry no undo step, go through the batch, and are not immediate.
constexpr CAudioParamApplyContext kHostWrite{nullptr, nullptr, false, 0.0};

}  // namespace

CObject* CAudioExtParam::create(CClassTable* table) { return createObject<CAudioExtParam>(table); }

CError* CAudioExtParam::init() {
    if (CError* err = CObject::init()) return QEL_PASS_NAMED(err, fullName);
    hostValue.store(0.0, std::memory_order_release);
    hostBridge = nullptr;
    if (CError* err = findObjectByAttr(collector, CString("param-collector"), true)) {
        collector = nullptr;
        return QEL_PASS_NAMED(err, fullName);
    }
    extName = getAttrString("ext-name");
    if (extName.isEmpty() || extName.length() > kMaxNameLength) {
        return QEL_ERROR_NAMED(fullName,
                               "@qelstr_CAudioExtParam_init_NameTooLong Externalized parameter "
                               "name '%1' is too long",
                               extName);
    }
    element = getAttrInt("element-index");
    group = getAttrInt("group");
    param = collector->acquireParam(getAttrString("param-name"));
    graphRange.minValues.setCount(1);
    graphRange.maxValues.setCount(1);
    setTarget(collector, param);

    CAudioParamLock state;
    state.enter(param->lock, nullptr);
    if (const CAudioParamConverter* converter = converterLocked()) {
        const double n = converter->valueToNorm(param->info, 0, elementValueLocked());
        if (n != hostValue.load(std::memory_order_relaxed))
            hostValue.store(n, std::memory_order_release);
    }
    state.leave();
    return nullptr;
}

void CAudioExtParam::release() {
    setTarget(nullptr, nullptr);
    CObject::release();
}

const CAudioParamConverter* CAudioExtParam::converterLocked() const {
    const CAudioParamInfo& info = param->info;
    if (!info.isDefined || info.converters.isEmpty()) return nullptr;
    return info.converters[0];
}

double CAudioExtParam::elementValueLocked() const {
    const CAudioParamStorage& values = param->currentValues;
    if (!values.isSetUp()) return 0.0;
    const double* value = values.element(group, element);
    return value != nullptr ? *value : 0.0;
}

double CAudioExtParam::elementDefaultLocked() const {
    const double* value = param->currentValues.defaultElement(element);
    return value != nullptr ? *value : 0.0;
}

void CAudioExtParam::setHostValue(double x) {
    // A host may send anything in its float: keep the value inside the normalised range, and
    // never write a value that is not a number into the parameter.
    if (param == nullptr || std::isnan(x)) return;
    x = std::clamp(x, 0.0, 1.0);

    CAudioParamLock state;
    state.enter(param->lock, nullptr);
    if (x != hostValue.load(std::memory_order_relaxed)) applyHostValueLocked(x, state, kHostWrite);
    state.leave();
}

bool CAudioExtParam::buildChangeLocked(double x, CAudioParamValueList& values,
                                       CAudioParamChange& change) const {
    const CAudioParamConverter* converter = converterLocked();
    if (converter == nullptr || group < 0 || element < 0) return false;
    const double v = converter->normToValue(param->info, 0, x);

    // One change from the element on, or, when the group is too short, from its end: the gap
    // takes the element defaults, the addressed element the converted value (its further
    // components keep their current or default values).
    const CAudioParamStorage& current = param->currentValues;
    const int32_t esize = std::max(current.format().esize, 1);
    const int32_t n = current.elementCount(group);
    const int32_t first = n >= element ? element : n;
    const int32_t count = element - first + 1;
    values.setCount(count * esize);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t e = first + i;
        const double* source =
            e < element ? current.defaultElement(e) : current.element(group, element);
        if (source != nullptr) std::copy(source, source + esize, values.data() + i * esize);
    }
    values[(count - 1) * esize] = v;

    change.group = group;
    change.first = first;
    change.count = count;
    change.truncate = false;
    change.source = static_cast<const void*>(this);
    change.format = current.format();
    change.values = values.data();
    change.items = &current.items();
    return true;
}

void CAudioExtParam::applyHostValueLocked(double x, CAudioParamLock& state,
                                          const CAudioParamApplyContext& context) {
    CAudioParamValueList values;
    CAudioParamChange change;
    if (!buildChangeLocked(x, values, change)) return;
    hostValue.store(x, std::memory_order_release);
    param->setValues(change, &state, context);
}

// ---- Writes on the thread that runs the graph --------------------------------------------------

void CAudioExtParam::writeOnGraphThread(double x) {
    if (param == nullptr || std::isnan(x)) return;
    x = std::clamp(x, 0.0, 1.0);
    if (x == hostValue.load(std::memory_order_relaxed) &&
        graphWriteState.load(std::memory_order_relaxed) == kWriteIdle) {
        return;
    }
    hostValue.store(x, std::memory_order_release);
    graphWriteValue.store(x, std::memory_order_relaxed);
    graphWriteState.store(kWriteRecorded, std::memory_order_release);
}

CAudioExtParam::Delivery CAudioExtParam::deliverGraphWrite(double timeStamp) {
    if (graphWriteState.load(std::memory_order_acquire) != kWriteRecorded) return Delivery::kNone;
    // The definition comes from its published view: a definition being published right now
    // only delays the value to the next block.
    CAudioParamDefView def;
    if (!param->definedView.tryLoad(def)) return Delivery::kRetry;
    // A settle on another thread may have taken the write meanwhile.
    int32_t recorded = kWriteRecorded;
    if (!graphWriteState.compare_exchange_strong(recorded, kWriteDelivering, std::memory_order_acq_rel))
        return Delivery::kNone;
    const double x = graphWriteValue.load(std::memory_order_relaxed);
    // One numeric component per element goes over at once, as a change of the element alone
    // (the audio side's storages fill a gap before it with the element defaults). Others
    // (item sets, wider elements) are written by the sync the usual way, through the batch, as
    // is a format the audio side does not hold yet (the change must follow its definition).
    const bool made = def.isDefined && def.converter != nullptr && def.format.isNumeric() &&
                      def.format.esize == 1 && group >= 0 && element >= 0 &&
                      param->isFormatOnAudioSide(def.format);
    if (made) {
        graphRange.minValues[0] = def.minValue;
        graphRange.maxValues[0] = def.maxValue;
        const double v = def.converter->normToValue(graphRange, 0, x);
        CAudioParamChange change;
        change.group = group;
        change.first = element;
        change.count = 1;
        change.truncate = false;
        change.source = static_cast<const void*>(this);
        change.format = def.format;
        change.values = &v;
        collector->queueChange(param, change, true, timeStamp);
    }
    delivered.publish(x, !made);
    graphWriteState.store(kWriteIdle, std::memory_order_release);
    return Delivery::kDelivered;
}

void CAudioExtParam::syncDeliveredWrite() {
    double x = 0.0;
    bool queues = false;
    if (!delivered.take(x, queues)) return;
    CAudioParamLock state;
    state.enter(param->lock, nullptr);
    CAudioParamApplyContext context = kHostWrite;
    context.isDelivered = !queues;
    applyHostValueLocked(x, state, context);
    state.leave();
}

void CAudioExtParam::settleGraphWrite() {
    if (param == nullptr) return;
    for (;;) {
        const int32_t seen = graphWriteState.load(std::memory_order_acquire);
        if (seen == kWriteDelivering) {
            std::this_thread::yield();
            continue;
        }
        // What was delivered is older than a write still recorded: it goes first.
        syncDeliveredWrite();
        if (seen == kWriteIdle) return;
        int32_t recorded = kWriteRecorded;
        if (graphWriteState.compare_exchange_strong(recorded, kWriteIdle, std::memory_order_acq_rel)) {
            const double x = graphWriteValue.load(std::memory_order_relaxed);
            CAudioParamLock state;
            state.enter(param->lock, nullptr);
            applyHostValueLocked(x, state, kHostWrite);
            state.leave();
            return;
        }
        // The graph thread began to deliver it: synced once it is delivered.
    }
}

CString CAudioExtParam::getLabel() {
    if (param == nullptr) return CString();
    CAudioParamLock state;
    state.enter(param->lock, nullptr);
    const CAudioParamConverter* converter = converterLocked();
    CString label = converter != nullptr ? converter->label : CString();
    state.leave();
    return label;
}

CString CAudioExtParam::getDisplayText() {
    return hostValueToText(hostValue.load(std::memory_order_acquire));
}

CString CAudioExtParam::hostValueToText(double value) {
    if (param == nullptr) return CString();
    CAudioParamLock state;
    state.enter(param->lock, nullptr);
    CString text;
    if (const CAudioParamConverter* converter = converterLocked()) {
        const CAudioParamInfo& info = param->info;
        text = converter->valueToText(info, 0, converter->normToValue(info, 0, value),
                                      &param->currentValues.items(), 2);
    }
    state.leave();
    return text;
}

double CAudioExtParam::textToHostValue(const CString& text) {
    if (param == nullptr) return 0.5;
    CAudioParamLock state;
    state.enter(param->lock, nullptr);
    double norm = 0.5;
    if (const CAudioParamConverter* converter = converterLocked()) {
        const CAudioParamInfo& info = param->info;
        bool ok = false;
        double v = converter->textToValue(info, 0, text, &ok);
        if (!ok) v = elementDefaultLocked();
        norm = converter->valueToNorm(info, 0, v);
    }
    state.leave();
    return norm;
}

double CAudioExtParam::getDefaultHostValue() {
    if (param == nullptr) return 0.0;
    CAudioParamLock state;
    state.enter(param->lock, nullptr);
    double norm = 0.0;
    if (const CAudioParamConverter* converter = converterLocked()) {
        norm = converter->valueToNorm(param->info, 0, elementDefaultLocked());
    }
    state.leave();
    return norm;
}

void CAudioExtParam::setHostBridge(CAudioExtParamHostBridge* bridge, int32_t index) {
    if (param == nullptr) {
        hostBridge = bridge;
        hostIndex = index;
        return;
    }
    CAudioParamLock state;
    state.enter(param->lock, nullptr);
    hostBridge = bridge;
    hostIndex = index;
    state.leave();
}

void CAudioExtParam::onNotify(const CBridgeNotification* record) {
    // Attached under param only, so the record is the parameter's CAudioParamNotify.
    const auto* notify = static_cast<const CAudioParamNotify*>(record);
    if (notify == nullptr || notify->param != param || notify->change == nullptr) return;
    onParamChanged(*notify);
}

void CAudioExtParam::onParamChanged(const CAudioParamNotify& notify) {
    const CAudioParamChange& c = *notify.change;
    if (c.group != CAudioParamChange::kWholeSet) {
        // A truncating change ends the group at its last element: an element past it now reads
        // as its element default, so it is this host parameter's change as well (a loaded
        // preset holds only the elements it was saved with).
        const int64_t end = static_cast<int64_t>(c.first) + c.count;
        if (notify.sourceObject == static_cast<const void*>(this) || c.group != group ||
            element < c.first || (element >= end && !c.truncate))
            return;
    }
    const CAudioParamConverter* converter = converterLocked();
    if (converter == nullptr) return;
    const double n = converter->valueToNorm(param->info, 0, elementValueLocked());
    if (n == hostValue.load(std::memory_order_relaxed)) return;
    hostValue.store(n, std::memory_order_release);
    if (hostBridge == nullptr || notify.lockContext == nullptr) return;
    notify.lockContext->addDeferredCall(static_cast<void*>(hostBridge), &automateDeferred,
                                        hostIndex, n);
}

}  // namespace qel
