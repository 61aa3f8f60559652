// CAudioWrapper's data provider and its observers: program changes, editor size, global parameters.
#include <algorithm>
#include <cmath>

#include "Plugin/UiScale.h"
#include "Sources/Audio/Converters/CAudioParamConverter.h"
#include "Sources/Audio/Interface/CAudioInterfaceBase.h"
#include "Sources/Audio/Params/CAudioEnv.h"
#include "Sources/Audio/Params/CAudioParam.h"
#include "Sources/Audio/Params/CAudioParamChange.h"
#include "Sources/Audio/Params/CAudioParamCollector.h"
#include "Sources/Audio/Params/CAudioParamData.h"
#include "Sources/Audio/Params/CAudioParamLock.h"
#include "Sources/Audio/Params/CParamUndoData.h"
#include "Sources/Audio/Params/CAudioParamValueList.h"
#include "Plugin/Wrapper/CAudioWrapper.h"
#include "Sources/Core/CApplicationData.h"
#include "Sources/Core/CCompressedChunk.h"
#include "Sources/Core/CDebugLog.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CMemoryReader.h"
#include "Sources/Core/CMemoryWriteBuffer.h"
#include "Sources/Core/CStringOps.h"

namespace qel {

namespace {

// Gives null for an undefined parameter or one without converters, so callers test the result. All
// of them hold the parameter's lock while they use the pointer, because it comes out of the
// parameter's own info.
const CAudioParamConverter* firstConverter(const CAudioParam* param) {
    if (!param->info.isDefined || param->info.converters.count() == 0) return nullptr;
    return param->info.converters[0];
}

// The text of a "dstr" item, or def when the item holds no bytes.
CString readItemText(CApplicationData* store, const CString& item, const CString& def) {
    CByteBuffer bytes;
    store->readValue(item, bytes, chunkId("dstr"), false);
    if (bytes.isEmpty()) return def;
    CMemoryReader reader(bytes.getData(), bytes.getLength());
    CString text;
    // A failed read is reported and its error destroyed here. The caller then gets whatever text
    // holds, not def; applyStoredText falls back to the default if that text cannot be applied.
    if (CError* err = reader.readString(text)) {
        reportError(err);
        CError::destroy(err);
    }
    return text;
}

}  // namespace

// ---- Data provider ------------------------------------------------------------------------------

int32_t CAudioWrapper::getInputCount() {
    platform::ScopedLock guard(env->lock);
    return inputCount;
}

int32_t CAudioWrapper::getOutputCount() {
    platform::ScopedLock guard(env->lock);
    return outputCount;
}

int32_t CAudioWrapper::getSidechainCount() {
    platform::ScopedLock guard(env->lock);
    return sidechainCount;
}

// setSampleRate writes the rate under the same lock, so a caller on another thread never reads it
// halfway through a change.
double CAudioWrapper::getSampleRate() {
    platform::ScopedLock guard(env->lock);
    return env->sampleRate;
}

// Looks up the host's index in two steps, by parameter and then by a key packing element and
// group: element 3 of group 1 gives (3 << 8) | 1 = 769. The group has to stay below 256, or it
// would run into the element's bits. A pair without a host index gives -1.
int32_t CAudioWrapper::hostIndexOf(const CAudioParam* param, int32_t group, int32_t element) const {
    const auto found = hostParamIndex.find(param);
    if (found == hostParamIndex.end()) return -1;
    const auto entry = found->second.find((element << 8) | group);
    return entry != found->second.end() ? entry->second : -1;
}

// Edits of parameters without a host index, and edits made before start() has finished, are
// dropped without a call to the host.
void CAudioWrapper::beginEdit(CAudioParam* param, int32_t group, int32_t element) {
    const int32_t index = hostIndexOf(param, group, element);
    if (index >= 0 && started.load()) hostBeginEdit(index);
}

void CAudioWrapper::endEdit(CAudioParam* param, int32_t group, int32_t element) {
    const int32_t index = hostIndexOf(param, group, element);
    if (index >= 0 && started.load()) hostEndEdit(index);
}

// Copies the channel labels into a string parameter as one undoable change. Nothing is written
// when there are no labels or when the parameter already shows them, so a repeated import adds no
// empty undo step.
void CAudioWrapper::importChannelLabels() {
    CAudioParam* param =
        collector->acquireParam(CString("plugin.modMain.io-params.in-channel-names"));
    if (param == nullptr) return;
    CAudioParamLock state;
    state.enter(param->lock, nullptr);
    CAudioParamData items;
    CAudioParamValueList keys;
    int32_t count = 0;
    {
        // wrapperLock is taken inside the parameter's lock. Code that holds wrapperLock must not
        // wait for this parameter's lock, or two threads could block each other.
        platform::ScopedLock guard(wrapperLock);
        count = channelLabels.count();
        bool equal = true;
        for (int32_t i = 0; i < count && equal; ++i) {
            equal = param->getElementString(0, i) == *channelLabels[i];
        }
        if (count == 0 || equal) {
            state.leave();
            return;
        }
        keys.setCount(count);
        // String elements travel as numeric keys into items. The texts are copied there, so
        // wrapperLock can be released before the change is applied; items and keys must both
        // outlive the setValues call.
        for (int32_t i = 0; i < count; ++i) keys[i] = items.addString(*channelLabels[i]);
    }
    const CAudioParamFormat& format = param->info.format;
    CParamUndoData* step = nullptr;
    if (param->info.isDefined && format.esize == 1 && format.dtype == kParamDataString) {
        step = new CParamUndoData(CString("Channel label import"), false, -1);
        CAudioParamChange change;
        change.group = 0;
        change.first = 0;
        change.count = count;
        change.truncate = true;
        // The cast fixes which base address serves as the source. Sources are compared as plain
        // addresses, and another base of the same object may have a different one.
        change.source = static_cast<CAudioInterfaceDataProvider*>(this);
        change.format = format;
        change.values = keys.data();
        change.items = &items;
        CAudioParamApplyContext context;
        context.undoData = step;
        param->setValues(change, &state, context);
    }
    state.leave();
    // The history is handed the step after the parameter's lock is left: the interface takes
    // its undo lock before parameter locks, never after one.
    if (step != nullptr) interfaceBase->submitUndoData(step, false);
}

// ---- Program changes ------------------------------------------------------------------------------

void CAudioWrapper::CProgramChangeBridge::onNotify(const CBridgeNotification* record) {
    CAudioWrapper* wrapper = m_owner;
    if (wrapper == nullptr || record == nullptr) return;
    // A change whose origin is the wrapper itself is not echoed to the host; setChunk, for one,
    // passes itself when it selects a program. Notifications that arrive while start() is still
    // running are dropped too, since the bridge is connected there before started is set.
    if (record->origin == static_cast<const void*>(wrapper) || !wrapper->started.load()) return;
    wrapper->hostUpdateDisplay();
}

// ---- Editor size ---------------------------------------------------------------------------------

int32_t CAudioWrapper::updateWindowSize() {
    // The result is 0 when there is no size to apply: resizing is off, or the parameter is absent
    // or undefined. An unchanged size, or one recorded before the start, gives 1; otherwise the
    // host's answer is returned.
    if (!useWindowResizing || paramWindowSize == nullptr) return 0;
    CAudioParam* param = paramWindowSize;
    int32_t width = 0;
    int32_t height = 0;
    {
        platform::ScopedLock guard(param->lock);
        if (!param->info.isDefined) return 0;
        const CAudioParamStorage& values = param->currentValues;
        const auto defaultAt = [&](int32_t i) {
            const int32_t n = values.defaultElementCount();
            if (n == 0) return 0.0;
            // A short default list repeats its last entry: with the single default 500, both width
            // and height become 500.
            const double* d = values.defaultElement(std::min(i, n - 1));
            return d != nullptr ? d[0] : 0.0;
        };
        const double* e0 = values.elementCount(0) >= 1 ? values.element(0, 0) : nullptr;
        const double* e1 = values.elementCount(0) >= 2 ? values.element(0, 1) : nullptr;
        const double w = e0 != nullptr ? e0[0] : defaultAt(0);
        const double h = e1 != nullptr ? e1[0] : defaultAt(1);
        const double scale = globalUiScale();
        // The parameter holds unscaled sizes, while editorWidth and editorHeight hold scaled ones:
        // 800 x 600 at a scale of 1.5 becomes 1200 x 900.
        width = static_cast<int32_t>(roundToInt(w * scale));
        height = static_cast<int32_t>(roundToInt(h * scale));
        // This also ends a loop: if the host's resize leads back here with the same size, the host
        // is not called a second time.
        if (width == editorWidth && height == editorHeight) return 1;
        editorWidth = width;
        editorHeight = height;
    }
    // The host is called after the parameter's lock is left (it may call back into us).
    if (started.load()) return static_cast<int32_t>(hostResizeEditor(width, height));
    return 1;
}

void CAudioWrapper::CWinSizeParamListener::onNotify(const CBridgeNotification*) {
    if (m_owner != nullptr) m_owner->updateWindowSize();
}

// ---- Global parameters ---------------------------------------------------------------------------

CAudioWrapper::CGlobalParam::CGlobalParam(CAudioWrapper* wrapper) : m_wrapper(wrapper) {
    dataBridge.setOwner(this);
}

CAudioWrapper::CGlobalParam::~CGlobalParam() {
    // Both connections are cut while the object is still whole, so no notification reaches members
    // that are already being destroyed.
    dataBridge.setTarget(nullptr, nullptr);
    setTarget(nullptr, nullptr);
}

// Connects one parameter to one stored item. The default text is worked out first because
// applyStoredText needs it. The store is observed last, after the item's first value has been
// applied. If the parameter cannot be acquired, neither bridge is connected, and the null param
// makes later flushes do nothing.
void CAudioWrapper::CGlobalParam::bind(CAudioParamCollector* collector, const CString& paramName,
                                       CApplicationData* itemStore, const CString& item) {
    store = itemStore;
    itemName = item;
    param = collector->acquireParam(paramName);
    if (param == nullptr) return;
    {
        platform::ScopedLock guard(param->lock);
        const CAudioParamConverter* converter = firstConverter(param);
        if (converter != nullptr) {
            const int32_t n = param->currentValues.defaultElementCount();
            const double* d = n > 0 ? param->currentValues.defaultElement(0) : nullptr;
            defaultText = converter->valueToText(param->info, 0, d != nullptr ? d[0] : 0.0,
                                                 &param->currentValues.items(), 0);
        }
    }
    setTarget(collector, param);
    applyStoredText();
    dataBridge.setTarget(store, &itemName);
}

void CAudioWrapper::CGlobalParam::applyStoredText() {
    const CString text = readItemText(store, itemName, defaultText);
    // When the refused text is the default itself, a second attempt would fail in the same way, so
    // it is not made.
    if (applyText(text) || text == defaultText) return;
    // The log's %s takes narrow text. Copies are converted, so itemName and defaultText keep their
    // form.
    CString name(itemName);
    if (name.isWide()) name.narrow();
    CString fallback(defaultText);
    if (fallback.isWide()) fallback.narrow();
    debugLog("Corvantis: the stored item '%s' holds no value of its setting; its default '%s' is used.",
             name.narrowData(), fallback.narrowData());
    // The default goes only into the parameter. Its change carries this object as source, which
    // onNotify ignores, so the unusable item stays in the store as it was.
    applyText(defaultText);
}

// Returns whether the text was accepted as a value; a refused text leaves the parameter untouched.
// Parameters without a converter or with a non-numeric format refuse every text.
bool CAudioWrapper::CGlobalParam::applyText(const CString& text) {
    CAudioParamLock state;
    state.enter(param->lock, nullptr);
    const CAudioParamConverter* converter = firstConverter(param);
    bool ok = false;
    if (converter != nullptr && param->info.format.isNumeric()) {
        const double value = converter->textToValue(param->info, 0, text, &ok);
        // textToValue clamps: the range is checked on the text's own value.
        bool parsed = false;
        const double own = converter->parseValue(param->info, 0, text, &parsed);
        const CDoubleArray& low = param->info.minValues;
        const CDoubleArray& high = param->info.maxValues;
        // With a range of 0 to 10, the text "12" gives a clamped value of 10 but an own value of
        // 12, and is refused. Without both limits, or when parseValue fails, the verdict of
        // textToValue stands alone.
        if (ok && parsed && low.count() > 0 && high.count() > 0) ok = own >= low[0] && own <= high[0];
        if (ok) {
            CAudioParamChange change;
            change.group = 0;
            change.first = 0;
            change.count = 1;
            change.source = this;
            change.format = param->info.format;
            double values[kParamMaxElementSize] = {};
            const CAudioParamStorage& current = param->currentValues;
            const double* e = current.elementCount(0) >= 1 ? current.element(0, 0) : nullptr;
            // Only the first component comes from the text. A two-component element (0.5, 3) that
            // receives 1 becomes (1, 3); with no element present, the others are 0.
            if (e != nullptr) std::copy(e, e + std::max(change.format.esize, 1), values);
            values[0] = value;
            change.values = values;
            param->setValues(change, &state, CAudioParamApplyContext{});
        }
    }
    state.leave();
    return ok;
}

void CAudioWrapper::CGlobalParam::onNotify(const CBridgeNotification* record) {
    const auto* notify = static_cast<const CAudioParamNotify*>(record);
    // Changes made by applyText come from the store, and writing them back would be pointless.
    // They are recognised by the notification's source or, below, by the source of the change it
    // carries.
    if (notify == nullptr || notify->sourceObject == static_cast<const void*>(this)) return;
    if (notify->change != nullptr && notify->change->source == static_cast<const void*>(this)) {
        return;
    }
    // Under the parameter's lock, possibly on the audio thread: only a flag and a lock-free
    // post here; the owner thread reads the value and writes the store (flush).
    if (!m_writePending.exchange(true)) m_wrapper->postGlobalFlush();
}

void CAudioWrapper::CGlobalParam::flush() {
    // The flag is cleared before the value is read. A change that arrives during the flush
    // therefore sets it again and posts anew, rather than being lost.
    if (!m_writePending.exchange(false) || param == nullptr || store == nullptr) return;
    CString text;
    bool have = false;
    {
        platform::ScopedLock guard(param->lock);
        const CAudioParamConverter* converter = firstConverter(param);
        const CAudioParamStorage& current = param->currentValues;
        if (converter != nullptr && current.groupCount() > 0 && current.elementCount(0) > 0) {
            text = converter->valueToText(param->info, 0, current.element(0, 0)[0],
                                          &current.items(), 0);
            have = true;
        }
    }
    // With no converter or no element there is no text to save, and the store keeps its previous
    // item.
    if (!have) return;
    CMemoryWriteBuffer stream;
    if (CError* err = stream.writeString(text)) {
        reportError(err);
        CError::destroy(err);
        return;
    }
    CByteBuffer bytes;
    stream.getData(bytes, true);
    // The write happens outside the parameter's lock and names this object as origin, which
    // CDataBridge checks in order to skip it. The bytes have the "dstr" form that readItemText
    // expects.
    store->writeValue(itemName, bytes, this, chunkId("dstr"));
}

void CAudioWrapper::CGlobalParam::CDataBridge::onNotify(const CBridgeNotification* record) {
    CGlobalParam* owner = m_owner;
    if (owner == nullptr || record == nullptr || owner->param == nullptr) return;
    if (record->origin == static_cast<const void*>(owner)) return;
    // Reached when someone else wrote the item. The value is applied with the owner as source, so
    // it triggers no write of its own and the exchange ends here.
    owner->applyStoredText();
}

void CAudioWrapper::postGlobalFlush() {
    if (m_ownerQueue == nullptr || !postDeferred(kFlushGlobalParams)) {
        debugLog("Corvantis: a shared setting could not be queued for saving.");
    }
}

void CAudioWrapper::flushGlobalParams() {
    // One message serves all global parameters: those without a pending write return from flush at
    // once.
    for (int32_t i = 0; i < globalParams.count(); ++i) globalParams[i]->flush();
}

}  // namespace qel
