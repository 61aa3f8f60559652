// CParamBridge: binding, the mirror of the values, conversions, edits and undo steps.
#include "Sources/UI/Params/CParamBridge.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Sources/Audio/Converters/CAudioParamConverter.h"
#include "Sources/Audio/Params/CAudioParamChange.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CStringOps.h"
#include "Sources/UI/Views/ViewHandlerThunks.h"
#include "Sources/UI/Windows/RoundHalfAway.h"

namespace qel {

namespace {

// Listens to one audio parameter through the interface client, answers reads from a local mirror
// and sends edits out as commands. attrParam starts the listening, onParamInfo brings the format
// and the converters, and onParamChange puts the values into storage. An edit does not write to
// storage: it goes to changeParam, and reads show it once a change comes back. beginChange or
// setUndoId sets the undoId that tags the edits which follow, and endChange submits that step.
constexpr char kHeader[] = "Sources/UI/CParamBridge";

const CByteBuffer& emptyItem() {
    // getDataItem returns a reference, so its empty answer needs an object that outlives the call.
    static const CByteBuffer empty;
    return empty;
}

// "undo-id" of the event "reset": optional "-", decimal digits or hexadecimal ones after "0x",
// "0X", "#" or "$"; empty or malformed text gives -1.
int32_t parseUndoId(const CString& text) {
    bool ok = false;
    const int32_t id = toInt(text, -1, &ok);
    return ok ? id : -1;
}

}  // namespace

void CParamBridge::buildClassTable(CClassTable* table) {
    CObject::buildClassTable(table);
    table->setAttrHandler("param", &attrThunk<CParamBridge, &CParamBridge::attrParam, kHeader, 1>);
    table->setEventParams("reset", &eventParamsThunk<CParamBridge, &CParamBridge::onReset, kHeader, 2>);
}

CError* CParamBridge::init() {
    if (CError* err = CObject::init()) return QEL_PASS_NAMED(err, fullName);
    interfaceClient.init(this, CString(), CString(), nullptr, CString("interface-client"));
    return nullptr;
}

void CParamBridge::release() {
    if (CAudioInterfaceClient* client = interfaceClient.tryGet()) {
        // The client was handed this object as a listener, so the listening has to end before the
        // object goes. An undo step still held is removed, not submitted. Setting both ids to -1
        // afterwards makes a second pass do nothing here.
        if (listenerId != -1) client->unlistenParam(static_cast<uint32_t>(listenerId));
        if (undoId != -1) client->removeUndoData(static_cast<uint32_t>(undoId));
    }
    listenerId = -1;
    undoId = -1;
    CObject::release();
}

CError* CParamBridge::attrParam(CAttributeValue* value) {
    CAudioInterfaceClient* client = interfaceClient.get();
    if (listenerId != -1) {
        if (client != nullptr) client->unlistenParam(static_cast<uint32_t>(listenerId));
        listenerId = -1;
        // Until the next definition arrives the conversions give neutral answers and edits are
        // dropped, so nothing is converted by the rules of the former parameter.
        paramInfo.isDefined = false;
    }
    const CString name = CString::copy(value->toString());
    if (!name.isEmpty() && client != nullptr) {
        listenerId = static_cast<int32_t>(client->listenParam(name, this));
    }
    return nullptr;
}

CError* CParamBridge::onParamInfo(CInputStream& reader) {
    if (CError* err = paramInfo.load(reader)) return QEL_PASS_NAMED(err, fullName);
    // The mirror takes the definition's format; its values follow with the whole-set change.
    if (paramInfo.isDefined && !(storage.format() == paramInfo.format && storage.isSetUp())) {
        storage.setFormat(paramInfo.format);
    }
    return nullptr;
}

void CParamBridge::onParamChange(const CAudioParamChange& change) {
    // The values of a change are laid out by its own format, so one that does not match the
    // definition is dropped rather than applied with the wrong element size.
    if (!paramInfo.isDefined || !(change.format == paramInfo.format)) return;
    // The mirror is updated before the event goes out, because a receiver of "param-change" gets
    // only the position and count and has to read the values back from here.
    storage.applyChange(change);
    CAttributeMap parameters;
    parameters.getOrInsertCStr("group").setInt(change.group);
    parameters.getOrInsertCStr("element-offset").setInt(change.first);
    parameters.getOrInsertCStr("element-count").setInt(change.count);
    parameters.getOrInsertCStr("is-replacing").setInt(change.truncate ? 1 : 0);
    if (CError* err = sendEventParams(CString("param-change"), &parameters)) {
        reportError(err);
        CError::destroy(err);
    }
}

// ---- Conversions ----------------------------------------------------------------------------

double CParamBridge::convertToValue(int32_t valueIndex, double normalized) const {
    // Nothing is checked here: callers first make sure that the definition is present and that
    // valueIndex lies in 0 to elementSize() - 1.
    return paramInfo.converters[valueIndex]->normToValue(paramInfo, valueIndex, normalized);
}

double CParamBridge::fromNormalized(double normalized, int32_t valueIndex) const {
    if (!paramInfo.isDefined || valueIndex < 0 || valueIndex >= elementSize()) return 0.0;
    return convertToValue(valueIndex, normalized);
}

double CParamBridge::toNormalized(double value, int32_t valueIndex) const {
    if (!paramInfo.isDefined || valueIndex < 0 || valueIndex >= elementSize()) return 0.0;
    return paramInfo.converters[valueIndex]->valueToNorm(paramInfo, valueIndex, value);
}

void CParamBridge::formatValue(CString& out, double normalized, int32_t valueIndex, int32_t textMode) const {
    if (!paramInfo.isDefined || valueIndex < 0 || valueIndex >= elementSize()) {
        out = CString();
        return;
    }
    formatRealValue(out, convertToValue(valueIndex, normalized), valueIndex, textMode);
}

void CParamBridge::formatRealValue(CString& out, double value, int32_t valueIndex, int32_t textMode) const {
    if (!paramInfo.isDefined || valueIndex < 0 || valueIndex >= elementSize()) {
        out = CString();
        return;
    }
    // A negative textMode counts as 0. The item set goes along so that a converter can turn an
    // item number into its text.
    out = paramInfo.converters[valueIndex]->valueToText(paramInfo, valueIndex, value, &storage.items(),
                                                        std::max(textMode, 0));
}

double CParamBridge::getDefaultValue(int32_t element, int32_t valueIndex) const {
    if (!paramInfo.isDefined || valueIndex < 0 || valueIndex >= elementSize()) return 0.0;
    // A negative element reads as element 0.
    const double* values = storage.defaultElement(std::max(element, 0));
    return values != nullptr ? values[valueIndex] : 0.0;
}

double CParamBridge::getDefaultNormalized(int32_t element, int32_t valueIndex) const {
    // The neutral answer is the middle of the normalized range, unlike the 0 of the other
    // conversions.
    if (!paramInfo.isDefined || valueIndex < 0 || valueIndex >= elementSize()) return 0.5;
    return toNormalized(getDefaultValue(element, valueIndex), valueIndex);
}

// ---- Element reads --------------------------------------------------------------------------

const double* CParamBridge::lookup(int32_t group, int32_t element) const {
    group = effectiveGroup(group);
    // With an esize of 2 and a group that owns elements 0 and 1, element 1 starts at double 2 of
    // the group's list, while element 5 comes from the common list. A group outside the storage,
    // such as -1, also reads the common list. The product is formed in 64 bits so that a large
    // index cannot overflow. The result points into the storage, so use it at once and do not keep
    // it across a change.
    if (group >= 0 && group < storage.groupCount() && element >= 0 && element < storage.elementCount(group)) {
        return storage.groupValues(group) + static_cast<int64_t>(element) * storage.format().esize;
    }
    return storage.defaultElement(std::max(element, 0));
}

void CParamBridge::getValues(int32_t group, int32_t element, CUIParamValues& out) const {
    const double* values = lookup(group, element);
    // With no element to read, out keeps what the caller put there.
    if (values == nullptr) return;
    // Longer elements are cut to their first four values, the most this method copies into a
    // CUIParamValues.
    const int32_t n = std::min(storage.format().esize, 4);
    for (int32_t i = 0; i < n; ++i) out.values[i] = values[i];
}

void CParamBridge::getNormalizedValues(int32_t group, int32_t element, CUIParamValues& out) const {
    CUIParamValues real;
    getValues(group, element, real);
    const int32_t n = std::min(elementSize(), 4);
    for (int32_t i = 0; i < n; ++i) out.values[i] = toNormalized(real.values[i], i);
}

int32_t CParamBridge::getElementCount(int32_t group) const {
    group = effectiveGroup(group);
    // Only the group's own elements count, though lookup also answers for indices beyond them.
    if (group < 0 || group >= storage.groupCount()) return 0;
    return storage.elementCount(group);
}

void CParamBridge::getValueText(int32_t group, int32_t element, int32_t valueIndex, CString& out,
                                int32_t textMode) const {
    const double* values = lookup(group, element);
    if (!paramInfo.isDefined || valueIndex < 0 || valueIndex >= storage.format().esize || values == nullptr) {
        out = CString();
        return;
    }
    out = paramInfo.converters[valueIndex]->valueToText(paramInfo, valueIndex, values[valueIndex], &storage.items(),
                                                        textMode);
}

const CByteBuffer& CParamBridge::getDataItem(int32_t group, int32_t element, int32_t valueIndex) const {
    if (valueIndex < 0 || valueIndex >= storage.format().esize) return emptyItem();
    const double* values = lookup(group, element);
    if (values == nullptr) return emptyItem();
    return storage.items().findItem(roundToInt32(values[0]));
}

// ---- Edits ----------------------------------------------------------------------------------

void CParamBridge::sendChange(int32_t group, int32_t first, int32_t count, const double* values, bool isReplacing) {
    sendChangeWith(group, first, count, values, isReplacing, storage.items());
}

void CParamBridge::sendChangeWith(int32_t group, int32_t first, int32_t count, const double* values,
                                  bool isReplacing, const CAudioParamData& items) {
    // The early returns come before isChanged is set, so a dropped command does not mark the step
    // as changed.
    if (!paramInfo.isDefined || group < 0 || first < 0 || count < 0) return;
    CAudioInterfaceClient* client = interfaceClient.get();
    if (client == nullptr) return;
    isChanged = true;
    CAudioParamChange change;
    change.group = group;
    change.source = this;
    change.format = storage.format();
    // The change carries bare pointers to the items and the values, so both must stay alive until
    // changeParam returns; setValueText passes a local copy on that condition.
    change.items = &items;
    const int32_t esize = change.format.esize;
    const int32_t c = group < storage.groupCount() ? storage.elementCount(group) : 0;
    // If the group owns 2 elements and the edit starts at 5, c is 2 and elements 2, 3 and 4 go out
    // first, then the run at 5. A group the storage does not have yet counts as empty, so there
    // the filling starts at 0.
    if (first > c) {
        // The group's list grows to the edited run with the common list's values first, in a
        // change of its own outside the undo step: those elements keep the values they read
        // as, and the step (and with it the host's edit gesture) holds only the edited ones.
        std::vector<double> padding;
        padding.reserve(static_cast<size_t>(first - c) * esize);
        for (int32_t e = c; e < first; ++e) {
            const double* d = storage.defaultElement(e);
            for (int32_t i = 0; i < esize; ++i) padding.push_back(d != nullptr ? d[i] : 0.0);
        }
        change.first = c;
        change.count = first - c;
        change.truncate = false;
        // padding ends with this block, which is why the values pointer is set anew for the second
        // send.
        change.values = padding.data();
        client->changeParam(static_cast<uint32_t>(listenerId), change, static_cast<uint32_t>(-1));
    }
    change.first = first;
    change.count = count;
    change.truncate = isReplacing;
    change.values = values;
    client->changeParam(static_cast<uint32_t>(listenerId), change, static_cast<uint32_t>(undoId));
}

void CParamBridge::setValues(int32_t group, int32_t element, const CUIParamValues& values) {
    // sendChange reads elementSize() doubles for the element, so a longer element would be read
    // past the end of the four values.
    if (elementSize() > 4) return;
    sendChange(effectiveGroup(group), element, 1, values.values, false);
}

void CParamBridge::setNormalizedValues(int32_t group, int32_t element, const CUIParamValues& normalized) {
    if (!paramInfo.isDefined || elementSize() > 4) return;
    CUIParamValues real;
    // The mirror and the commands hold real values; normalized ones exist only towards the UI, so
    // they are converted before sending.
    for (int32_t i = 0; i < elementSize(); ++i) real.values[i] = convertToValue(i, normalized.values[i]);
    sendChange(effectiveGroup(group), element, 1, real.values, false);
}

void CParamBridge::setNormalizedValueRange(int32_t group, int32_t first, int32_t count,
                                           const CUIParamValues* records, bool isReplacing) {
    if (!paramInfo.isDefined || elementSize() > 4 || count < 0) return;
    std::vector<double> packed;
    // The records each have room for a full CUIParamValues, but a change wants its elements back
    // to back: two records with an esize of 3 become six doubles. records must hold count entries.
    // A count of 0 is still sent, with isReplacing as given.
    packed.reserve(static_cast<size_t>(count) * elementSize());
    for (int32_t e = 0; e < count; ++e) {
        for (int32_t i = 0; i < elementSize(); ++i) packed.push_back(convertToValue(i, records[e].values[i]));
    }
    sendChange(effectiveGroup(group), first, count, packed.data(), isReplacing);
}

void CParamBridge::setValueText(int32_t group, int32_t element, int32_t valueIndex, const CString& text) {
    if (!paramInfo.isDefined || valueIndex < 0 || valueIndex >= storage.format().esize || elementSize() > 4) return;
    double value = 0.0;
    // The mirror's item set stays as the audio side sent it; the new string travels in a copy
    // that the change names, and comes back with the echo.
    CAudioParamData items(storage.items());
    if (storage.format().dtype != kParamDataNumeric) {
        // For a parameter that is not numeric the element holds the number addString returns, not
        // the text itself.
        value = items.addString(text);
    } else {
        bool ok = false;
        value = paramInfo.converters[valueIndex]->textToValue(paramInfo, valueIndex, text, &ok);
        // Text the converter cannot read sends nothing, so the present value stays.
        if (!ok) return;
    }
    CUIParamValues values;
    // A change carries whole elements, so the present values are read first; otherwise an edit of
    // one value would overwrite its neighbours in the same element.
    getValues(group, element, values);
    values.values[valueIndex] = value;
    sendChangeWith(effectiveGroup(group), element, 1, values.values, false, items);
}

void CParamBridge::copyGroup(int32_t sourceGroup, int32_t targetGroup, int32_t id) {
    if (!paramInfo.isDefined || isSingleGroup() || targetGroup < 0) return;
    CAudioInterfaceClient* client = interfaceClient.get();
    if (client == nullptr) return;
    CAudioParamChange change;
    change.group = targetGroup;
    change.first = 0;
    // A source that is out of range or empty does not cancel the command: it goes out with a count
    // of 0 and truncate set. The step is tagged with the caller's id, not with undoId.
    change.count = sourceGroup >= 0 && sourceGroup < storage.groupCount() ? storage.elementCount(sourceGroup) : 0;
    change.truncate = true;
    change.source = this;
    change.format = storage.format();
    change.items = &storage.items();
    change.values = change.count > 0 ? storage.groupValues(sourceGroup) : nullptr;
    client->changeParam(static_cast<uint32_t>(listenerId), change, static_cast<uint32_t>(id));
}

CString CParamBridge::groupName(int32_t group) {
    CString name;
    if (CAudioInterfaceClient* client = interfaceClient.get()) client->getGroupName(name, group);
    return name;
}

void CParamBridge::beginChange(int32_t group, bool merge, int32_t mergeKey, const int32_t* groups,
                               int32_t groupCount) {
    if (!paramInfo.isDefined) return;
    CAudioInterfaceClient* client = interfaceClient.get();
    if (client == nullptr) return;
    // A step that was begun but not ended is removed before the new one is created, as undoId can
    // hold only one id.
    if (undoId != -1) client->removeUndoData(static_cast<uint32_t>(undoId));
    undoId = -1;
    CString title = CString::copy(paramInfo.visualName);
    if (isSingleGroup()) {
        append(title, " change");
    } else {
        append(title, " change (");
        // For a parameter with the visual name "Gain" and groups named "A" and "B" the title is
        // "Gain change (A, B)". Without a list the single group argument is named, and a
        // single-group parameter gets just "Gain change".
        if (groups == nullptr || groupCount <= 0) {
            append(title, groupName(group));
        } else {
            for (int32_t i = 0; i < groupCount; ++i) {
                if (i > 0) append(title, ", ");
                append(title, groupName(groups[i]));
            }
        }
        append(title, ")");
    }
    undoId = static_cast<int32_t>(client->createUndoData(title, merge, static_cast<uint32_t>(mergeKey)));
    isChanged = false;
}

void CParamBridge::endChange() {
    if (undoId == -1) return;
    if (CAudioInterfaceClient* client = interfaceClient.get()) {
        // The step is submitted even if no edit was sent. isChanged keeps its value, so it can
        // still be read after the end; beginChange and setUndoId clear it.
        client->submitUndoData(static_cast<uint32_t>(undoId), CString());
    }
    undoId = -1;
}

void CParamBridge::setUndoId(int32_t id) {
    // Letting go of an adopted step neither removes nor submits it, since its owner still has to
    // close it. This comes before the isDefined test, so a step can be released while no
    // definition is present.
    if (id == -1) {
        undoId = -1;
        return;
    }
    if (!paramInfo.isDefined) return;
    if (undoId != -1) {
        if (CAudioInterfaceClient* client = interfaceClient.get()) client->removeUndoData(static_cast<uint32_t>(undoId));
    }
    undoId = id;
    isChanged = false;
}

void CParamBridge::resetValue(int32_t group, int32_t element, int32_t id, bool doCreateUndo, bool useFirstElement) {
    CAudioInterfaceClient* client = interfaceClient.get();
    if (client == nullptr) return;
    // No values are sent: the command only names the element, and the mirror follows when the
    // resulting change arrives. The group goes out as given, without effectiveGroup, so -1 reaches
    // the client as 0xFFFFFFFF.
    const auto reset = [&](int32_t withId) {
        client->resetParam(static_cast<uint32_t>(listenerId), static_cast<uint32_t>(group),
                           static_cast<uint32_t>(element), static_cast<uint32_t>(withId), useFirstElement);
    };
    // A given id takes the reset directly. Without an id and without a wish for a step the reset
    // is sent with -1, outside any undo step, even while undoId holds one.
    if (id != -1 || !doCreateUndo) {
        reset(id);
        return;
    }
    if (undoId >= 0) {
        // The held step (own or adopted) takes the reset; its owner closes it.
        isChanged = true;
        reset(undoId);
        return;
    }
    CString title = CString::copy(paramInfo.visualName);
    if (group == -1 || isSingleGroup()) {
        append(title, " reset");
    } else {
        append(title, " reset (");
        append(title, groupName(group));
        append(title, ")");
    }
    // The reset gets a step of its own, opened just before it and submitted right after, so that
    // it can be undone alone; undoId stays at its value. For group "A" of "Gain" the title is
    // "Gain reset (A)".
    const int32_t ownId = static_cast<int32_t>(client->createUndoData(title, false, static_cast<uint32_t>(-1)));
    reset(ownId);
    client->submitUndoData(static_cast<uint32_t>(ownId), CString());
}

CError* CParamBridge::onReset(CAttributeMap* parameters) {
    if (!paramInfo.isDefined) return nullptr;
    const auto intParam = [&](const char* name) {
        CAttributeMap::Node* node = parameters->find(name);
        return node != nullptr ? node->value.getInt(0) : 0;
    };
    const auto boolParam = [&](const char* name) {
        CAttributeMap::Node* node = parameters->find(name);
        return node != nullptr && node->value.getBool(false);
    };
    CAttributeMap::Node* idNode = parameters->find("undo-id");
    const int32_t id = idNode != nullptr ? parseUndoId(idNode->value.toString()) : -1;
    // Missing parameters count as 0 or false and a missing "undo-id" as -1, so a bare "reset"
    // resets element 0 of group 0 outside any undo step. An "undo-id" of "0x1F" tags the reset
    // with step 31, and "do-create-undo" then has no effect.
    resetValue(intParam("group"), intParam("element"), id, boolParam("do-create-undo"), boolParam("use-first-element"));
    return nullptr;
}

}  // namespace qel
