// CUIParam: modes, activity, notifications, edit nesting, reads and writes.
#include "Sources/UI/Params/CUIParam.h"

#include <charconv>
#include <string>

#include "Sources/Core/CError.h"
#include "Sources/Core/CSharedAttribute.h"
#include "Sources/Core/CStringOps.h"
#include "Sources/UI/Params/CParamBridge.h"
#include "Sources/UI/Params/CParamGroupSelector.h"
#include "Sources/UI/Views/ViewHandlerThunks.h"

namespace qel {

namespace {

// Passed with a number that differs for each handler, 1 to 5, to the thunks registered in
// buildClassTable.
constexpr char kHeader[] = "Sources/UI/CUIParam";
// A "param-change" whose "group" holds this number passes the group filter of onParamChange
// whatever the own group is.
constexpr int32_t kAllGroups = 9999;

// An integer event parameter: optional "-", decimal digits, or hexadecimal ones after "0x",
// "0X", "#" or "$"; missing, empty or malformed gives fallback.
int32_t intParam(CAttributeMap* parameters, const char* name, int32_t fallback) {
    // The ok flag keeps malformed text apart from a valid number, so a text such as "abc" gives
    // the fallback just as a missing parameter does.
    CAttributeMap::Node* node = parameters->find(name);
    if (node == nullptr) return fallback;
    bool ok = false;
    const int32_t value = toInt(node->value.toString(), fallback, &ok);
    return ok ? value : fallback;
}

}  // namespace

// The base class registers first, then this class adds its own names. Attribute handlers run when
// an attribute is set, event handlers when a listened event arrives under that name, so the
// strings must match those given to listenObject and setAttribute below.
void CUIParam::buildClassTable(CClassTable* table) {
    CObject::buildClassTable(table);
    table->setAttrHandler("bridge", &attrThunk<CUIParam, &CUIParam::attrBridge, kHeader, 1>);
    table->setAttrHandler("element", &attrThunk<CUIParam, &CUIParam::attrElement, kHeader, 2>);
    table->setAttrHandler("shared-attribute-value",
                          &attrThunk<CUIParam, &CUIParam::attrSharedAttributeValue, kHeader, 3>);
    table->setEventParams("group-change", &eventParamsThunk<CUIParam, &CUIParam::onGroupChange, kHeader, 4>);
    table->setEventParams("param-change", &eventParamsThunk<CUIParam, &CUIParam::onParamChange, kHeader, 5>);
}

// Ends the life of an error in callers that can't return one: it is reported and then destroyed,
// so err must not be used afterwards. Null is accepted, which lets calls be wrapped directly.
void CUIParam::logError(CError* err) {
    if (err == nullptr) return;
    reportError(err);
    CError::destroy(err);
}

// Resolves the parent, the mode and the links, then introduces the param to its handler. The order
// matters: registerUIParam comes before the activation notice, and group and isActive are set
// before both, so a handler that reads the param while registering finds them filled in.
CError* CUIParam::init() {
    if (CError* err = CObject::init()) return QEL_PASS_NAMED(err, fullName);
    isUpdateOnAnyGroup = getAttrBool("is-update-on-any-group");
    isSimpleAttr = getAttrBool("is-simple-attr");
    // The parent has to implement the handler interface. Other methods take a null handler as the
    // sign that init has not got this far.
    handler = dynamic_cast<CUIParamUpdateHandler*>(parent);
    if (handler == nullptr) {
        return QEL_ERROR_NAMED(fullName, "@qelstr_CUIParam_init_InvalidParent Parent object does not support ui-param.");
    }
    // A shared attribute takes precedence: when its path is set, "bridge", "element" and
    // "group-selector" are not read here at all, and a path that resolves to no shared attribute
    // fails init.
    const CString sharedPath = CString::copy(getAttrString("shared-attribute"));
    if (!sharedPath.isEmpty()) {
        sharedAttribute = dynamic_cast<CSharedAttribute*>(findObject(sharedPath));
        if (sharedAttribute == nullptr) {
            return QEL_ERROR_NAMED(fullName,
                                   "@qelstr_CUIParam_init_NoSharedAttribute Invalid parameter shared attribute '%1'.",
                                   sharedPath);
        }
        isActive = true;
    } else {
        if (CError* err = findObjectByAttr(bridge, CString("bridge"), false)) return QEL_PASS_NAMED(err, fullName);
        element = getAttrInt("element");
        // Provisional, a link alone is enough at this point. Once the handler is registered, the
        // value is replaced by whether the bridge's parameter is defined.
        isActive = bridge != nullptr;
        if (CError* err = findObjectByAttr(groupSelector, CString("group-selector"), false)) {
            return QEL_PASS_NAMED(err, fullName);
        }
        if (groupSelector != nullptr) {
            // A parameter group selector holds its current index in groupIndex; other selectors
            // announce it in "group-index". Every change comes by "group-change".
            auto* selector = dynamic_cast<CParamGroupSelector*>(groupSelector);
            group = selector != nullptr ? selector->groupIndex : groupSelector->getAttrInt("group-index");
            listenObject(groupSelector->fullName, CString("group-change"), CString("group-change"));
        }
    }
    if (CError* err = handler->registerUIParam(this)) return QEL_PASS_NAMED(err, fullName);
    if (bridge != nullptr) {
        // The notice is sent directly instead of through updateActive, which reports only
        // transitions and would stay silent when the state matches the provisional one.
        isActive = bridge->isDefined();
        // With a single group, the group number in a change event must not filter anything out,
        // even when a selector has moved the own group to another index.
        if (bridge->isSingleGroup()) isUpdateOnAnyGroup = true;
        CError* err = isActive ? handler->notifyUIParamActivated(this) : handler->notifyUIParamDeactivated(this);
        if (err != nullptr) return QEL_PASS_NAMED(err, fullName);
    } else if (sharedAttribute != nullptr) {
        if (CError* err = handler->notifyUIParamActivated(this)) return QEL_PASS_NAMED(err, fullName);
    }
    return nullptr;
}

// Listening starts before the first handleUIParam call, so a change made from then on is not
// missed. The handler gets its first full update before "ui-param-ready" is sent.
CError* CUIParam::initChilds() {
    if (CError* err = CObject::initChilds()) return QEL_PASS_NAMED(err, fullName);
    if (bridge != nullptr) listenObject(bridge->fullName, CString("param-change"), CString("param-change"));
    if (CError* err = handler->handleUIParam(this, 0, 0)) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = sendEvent(CString("ui-param-ready"))) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

// Recomputes activity from the links and tells the handler only when it flips. Reads and writes
// call it first, so a bridge whose parameter became defined or undefined is noticed on the next
// access. A handler error is logged, since the result is just the new state. A simple param starts
// inactive after init and turns active at the first call.
bool CUIParam::updateActive() {
    const bool active = sharedAttribute != nullptr || isSimpleAttr ||
                        (bridge != nullptr && element >= 0 && bridge->isDefined());
    if (active != isActive) {
        isActive = active;
        if (handler != nullptr) logError(active ? handler->notifyUIParamActivated(this) : handler->notifyUIParamDeactivated(this));
    }
    return isActive;
}

// Reports a change of the whole value, as offset 0 and count 0. While notifications are deferred
// it leaves the marker -1, which makes the later flush send one full update.
CError* CUIParam::notifyChanged() {
    if (handler == nullptr) return nullptr;  // not initialised: nobody to tell yet
    if (isNotifyDeferred) {
        changedElements.insert(-1);
        return nullptr;
    }
    if (CError* err = handler->handleUIParam(this, 0, 0)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

// Moves the param to another bridge at run time; an empty path unlinks it. Before the child stage
// it does nothing, because init resolves the link and initChilds starts the listening.
CError* CUIParam::attrBridge(CAttributeValue* value) {
    if (state < kStateChildsInitialized || handler == nullptr) return nullptr;
    // Must run while bridge still points to the old object, whose fullName identifies the
    // subscription.
    if (bridge != nullptr) unlistenObject(bridge->fullName, CString("param-change"));
    const CString path = CString::copy(value->toString());
    if (path.isEmpty()) {
        bridge = nullptr;
    } else {
        CObject* found = findObject(path);
        if (found == nullptr) {
            // The old bridge stays in use when the path finds nothing, so the subscription dropped
            // above is restored.
            if (bridge != nullptr) listenObject(bridge->fullName, CString("param-change"), CString("param-change"));
            return QEL_ERROR_NAMED(fullName,
                                   "@qelstr_CObject_findObjectByAttr_FindError Name attribute '%1' refers to a "
                                   "non-existent object '%2' ('%3')",
                                   CString("bridge"), path, resolveFullName(path));
        }
        bridge = dynamic_cast<CParamBridge*>(found);
        if (bridge == nullptr) {
            return QEL_ERROR_NAMED(fullName,
                                   "@qelstr_CObject_findObjectByAttr_CastError Name attribute '%1' refers to object "
                                   "'%2' ('%3') of incompatible type.",
                                   CString("bridge"), path, found->fullName);
        }
    }
    // Either notice is sent even if the activity is unchanged, because the handler now faces a
    // different bridge.
    isActive = bridge != nullptr && bridge->isDefined();
    CError* err = isActive ? handler->notifyUIParamActivated(this) : handler->notifyUIParamDeactivated(this);
    if (err == nullptr) err = handler->handleUIParam(this, 0, 0);
    // Done before the error is returned, so a failing handler doesn't leave the new bridge without
    // a subscription.
    if (bridge != nullptr) listenObject(bridge->fullName, CString("param-change"), CString("param-change"));
    if (err != nullptr) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

// A new element means all offsets now address other values, hence the full update. It goes
// straight to the handler, even while notifications are deferred. Before init the number is just
// stored.
CError* CUIParam::attrElement(CAttributeValue* value) {
    const int32_t newElement = value->getInt(0);
    if (newElement == element) return nullptr;
    element = newElement;
    if (handler == nullptr) return nullptr;
    if (CError* err = handler->handleUIParam(this, 0, 0)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

// Keeps the text that the getters parse when there is no bridge. setSharedValue writes this same
// attribute in simple mode.
CError* CUIParam::attrSharedAttributeValue(CAttributeValue* value) {
    valueText = CString::copy(value->toString());
    return notifyChanged();
}

// A missing or malformed index becomes -1, that is, no group. An unchanged index ends here, so
// repeated announcements cost no update.
CError* CUIParam::onGroupChange(CAttributeMap* parameters) {
    const int32_t index = intParam(parameters, "index", -1);
    if (index == group) return nullptr;
    group = index;
    updateActive();
    return notifyChanged();
}

// Filters the event by group, then passes on the changed range or collects it. For example, with
// group 2 an event for group 3 is dropped unless isUpdateOnAnyGroup is set.
CError* CUIParam::onParamChange(CAttributeMap* parameters) {
    if (handler == nullptr) return nullptr;
    const int32_t changed = intParam(parameters, "group", 0);
    if (changed != group && !isUpdateOnAnyGroup && changed != kAllGroups) return nullptr;
    updateActive();
    CAttributeMap::Node* replacing = parameters->find("is-replacing");
    const bool isReplacing = replacing != nullptr && replacing->value.getBool(false);
    const int32_t offset = intParam(parameters, "element-offset", 0);
    // A replacing change is passed on as count 0, whatever "element-count" says, because the
    // number of elements may differ afterwards. In the deferred case count 0 becomes a full
    // update.
    const int32_t count = isReplacing ? 0 : intParam(parameters, "element-count", 0);
    if (!isNotifyDeferred) {
        if (CError* err = handler->handleUIParam(this, offset, count)) return QEL_PASS_NAMED(err, fullName);
        return nullptr;
    }
    if (count <= 0) {
        changedElements.insert(-1);
    } else {
        // Elements are stored one by one so that overlapping events merge: offset 4 with count 3
        // adds 4, 5 and 6, and a second event for 6 adds nothing.
        for (int32_t e = offset; e < offset + count; ++e) changedElements.insert(e);
    }
    return nullptr;
}

// A second call while already deferring keeps what has been collected. Deferral doesn't nest: the
// first flush ends it.
void CUIParam::deferNotifications() {
    if (isNotifyDeferred) return;
    isNotifyDeferred = true;
    changedElements.clear();
}

// Sends what was collected since deferNotifications. A stored -1 outweighs single elements and
// gives one full update; otherwise neighbouring elements are joined into ranges.
CError* CUIParam::flushPendingNotifications() {
    if (!isNotifyDeferred) return nullptr;
    // Cleared before the handler is called, so changes it causes are reported at once instead of
    // being inserted into the set walked below.
    isNotifyDeferred = false;
    if (changedElements.count(-1) != 0) {
        if (CError* err = handler->handleUIParam(this, 0, 0)) return QEL_PASS_NAMED(err, fullName);
    } else {
        auto it = changedElements.begin();
        while (it != changedElements.end()) {
            const int32_t first = *it;
            int32_t length = 1;
            // The set is sorted, so a run ends at the first gap: {2, 3, 4, 7} gives the calls (2,
            // 3) and (7, 1).
            for (++it; it != changedElements.end() && *it == first + length; ++it) ++length;
            if (CError* err = handler->handleUIParam(this, first, length)) return QEL_PASS_NAMED(err, fullName);
        }
    }
    changedElements.clear();
    return nullptr;
}

// ---- Edit nesting -----------------------------------------------------------------------------

void CUIParam::setPendingChange(int8_t kind, int32_t pendingElementIndex, const std::vector<int32_t>* groups) {
    if (editDepth == 0) {
        isChangePending = true;
        pendingKind = kind;
        pendingElement = pendingElementIndex;
        pendingGroups = groups != nullptr ? *groups : std::vector<int32_t>();
    }
    ++editDepth;
}

// Turns a noted request into an open step on the bridge. The request is used up either way, so
// later setters in the same gesture join the open step and setters outside a gesture open none. An
// empty group list is passed as null with count 0.
void CUIParam::pendingBegin() {
    if (isChangePending && bridge != nullptr && updateActive()) {
        bridge->beginChange(group, pendingKind != 0, pendingElement, pendingGroups.empty() ? nullptr : pendingGroups.data(),
                            static_cast<int32_t>(pendingGroups.size()));
        isChangeOpen = true;
    }
    isChangePending = false;
    pendingKind = 0;
    pendingElement = -1;
    pendingGroups.clear();
}

// Each call undoes one setPendingChange, and just the one that brings the depth from 1 to 0 may
// close the step. With depth 2 the first call merely leaves 1.
void CUIParam::endEdit() {
    if (editDepth <= 0) return;  // an unmatched end: nothing to close
    const int32_t before = editDepth--;
    if (before != 1 || bridge == nullptr) return;
    // isChangeOpen tells whether a setter really opened a step, so endChange is not called without
    // its beginChange.
    if (!updateActive() || !isChangeOpen) return;
    bridge->endChange();
    isChangeOpen = false;
    isChangePending = false;
    pendingKind = 0;
    pendingElement = -1;
}

// ---- Writes -----------------------------------------------------------------------------------

CError* CUIParam::setSharedValue(const CString& text, bool runNow) {
    if (sharedAttribute != nullptr) {
        if (CError* err = sharedAttribute->setValue(text)) return QEL_PASS_NAMED(err, fullName);
        return nullptr;
    }
    if (!isSimpleAttr) return nullptr;
    if (CError* err = setAttribute(CString("shared-attribute-value"), text, runNow)) return QEL_PASS_NAMED(err, fullName);
    valueText = CString::copy(text);
    if (CError* err = sendEvent(CString("value-changed"))) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

// Writes in the order shared by the setters: open the pending step, check activity, then write to
// the bridge or to the text. Problems in text mode are logged, so the result is always null.
CError* CUIParam::setValues(int32_t elementOffset, const CUIParamValues& values, int32_t groupArgument) {
    pendingBegin();
    if (!updateActive()) return nullptr;
    if (bridge != nullptr) {
        // groupOf turns a negative argument into the own group, which may itself be negative; such
        // a write is skipped.
        if (groupOf(groupArgument) >= 0) bridge->setValues(groupOf(groupArgument), element + elementOffset, values);
        return nullptr;
    }
    // Without a bridge there is a single value, so elementOffset, the group and all numbers after
    // the first are ignored.
    logError(setSharedValue(fromDouble(values.values[0], 4), false));
    return nullptr;
}

// Same path as setValues, but the bridge takes the numbers in normalized form. Without a bridge
// the number is stored as given, with no conversion.
void CUIParam::setNormalizedValues(int32_t elementOffset, const CUIParamValues& values, int32_t groupArgument) {
    pendingBegin();
    if (!updateActive()) return;
    if (bridge != nullptr) {
        if (groupOf(groupArgument) >= 0) bridge->setNormalizedValues(groupOf(groupArgument), element + elementOffset, values);
        return;
    }
    logError(setSharedValue(fromDouble(values.values[0], 4), false));
}

// Writes count consecutive elements in one bridge call, so records must hold at least count
// entries. With element 3, offset 2 and count 4 the range is elements 5 to 8.
void CUIParam::setValueRange(int32_t elementOffset, int32_t count, const CUIParamValues* records, bool isReplacing,
                             int32_t groupArgument) {
    pendingBegin();
    if (!updateActive()) return;
    if (bridge != nullptr) {
        if (groupOf(groupArgument) >= 0) {
            bridge->setNormalizedValueRange(groupOf(groupArgument), element + elementOffset, count, records, isReplacing);
        }
        return;
    }
    // The check keeps an empty range from reading records[0]; from a longer one the first number
    // is stored.
    if (count >= 1) logError(setSharedValue(fromDouble(records[0].values[0], 4), false));
}

// Has no group argument, so it writes to the own group, and not at all while that is negative.
void CUIParam::setValueText(int32_t elementOffset, const CString& text) {
    pendingBegin();
    if (!updateActive()) return;
    if (bridge != nullptr) {
        if (group >= 0) bridge->setValueText(group, element + elementOffset, 0, text);
        return;
    }
    logError(setSharedValue(text, false));
}

// In bridge mode the bridge restores the value and gets the undo options. Otherwise the default
// text is written like any other value: "def-value" of the shared attribute, or the own
// "simple-def-value". It doesn't call pendingBegin, so it opens no noted step by itself.
void CUIParam::reset(int32_t elementOffset, bool withUndoStep, bool option, int32_t groupArgument, int32_t undoId) {
    if (bridge != nullptr && updateActive()) {
        if (groupOf(groupArgument) >= 0) {
            bridge->resetValue(groupOf(groupArgument), element + elementOffset, undoId, withUndoStep, option);
        }
        return;
    }
    const CString text = CString::copy(sharedAttribute != nullptr ? sharedAttribute->getAttrString("def-value")
                                                                   : getAttrString("simple-def-value"));
    logError(setSharedValue(text, true));
}

// Copies all elements of the own group over those of target, bracketed by its own beginChange and
// endChange. Copying a group onto itself and negative groups are refused up front, so beginChange
// always gets its endChange.
void CUIParam::copyToGroup(int32_t target) {
    if (target == group || bridge == nullptr || !updateActive() || target < 0 || group < 0) return;
    bridge->beginChange(target, false, -1, nullptr, 0);
    const int32_t count = bridge->getElementCount(group);
    std::vector<CUIParamValues> records(static_cast<size_t>(count > 0 ? count : 0));
    // The whole source is read into records before the single write, which replaces the target's
    // list. Values stay normalized on both sides, so nothing is converted on the way.
    for (int32_t i = 0; i < count; ++i) bridge->getNormalizedValues(group, i, records[static_cast<size_t>(i)]);
    bridge->setNormalizedValueRange(target, 0, count, records.data(), true);
    bridge->endChange();
}

// ---- Reads ------------------------------------------------------------------------------------

CObject* CUIParam::bridgeObject() { return bridge; }

// The text modes hold exactly one element, even before activation. An inactive bridge counts as
// empty.
int32_t CUIParam::getElementCount(int32_t groupArgument) {
    if (sharedAttribute != nullptr || isSimpleAttr) return 1;
    if (bridge == nullptr || !updateActive()) return 0;
    return bridge->getElementCount(groupOf(groupArgument));
}

int32_t CUIParam::getElementSize() {
    if (sharedAttribute != nullptr || isSimpleAttr) return 1;
    if (bridge == nullptr || !updateActive()) return 0;
    return bridge->elementSize();
}

// An inactive param gives a default-constructed record. Without a bridge, offset and group have no
// effect and the stored text is parsed into the first number.
CUIParamValues CUIParam::getValues(int32_t elementOffset, int32_t groupArgument) {
    CUIParamValues out;
    if (!updateActive()) return out;
    if (bridge != nullptr) {
        bridge->getValues(groupOf(groupArgument), element + elementOffset, out);
    } else {
        out.values[0] = parseNumber(valueText);
    }
    return out;
}

// The normalized counterpart of getValues. In text mode both return the same number, since that
// text has no normalized form.
CUIParamValues CUIParam::getElementData(int32_t elementOffset, int32_t groupArgument) {
    CUIParamValues out;
    if (!updateActive()) return out;
    if (bridge != nullptr) {
        bridge->getNormalizedValues(groupOf(groupArgument), element + elementOffset, out);
    } else {
        out.values[0] = parseNumber(valueText);
    }
    return out;
}

// out is emptied first, so an inactive param never leaves the caller's old text in place. A
// negative textMode is taken as 0.
void CUIParam::getValueText(int32_t elementOffset, CString& out, int32_t textMode, int32_t groupArgument) {
    out = CString();
    if (!updateActive()) return;
    if (bridge != nullptr) {
        bridge->getValueText(groupOf(groupArgument), element + elementOffset, 0, out, textMode < 0 ? 0 : textMode);
    } else {
        out = CString::copy(valueText);
    }
}

// Lets the bridge format the number and reads the text back, so the result has the precision and
// unit scale shown to the user. A final "k" means thousands: "1.5k" gives 1500.
double CUIParam::getDisplayNumber(double normalized, int32_t valueIndex) {
    if (bridge == nullptr) return 0.0;
    CString text;
    bridge->formatValue(text, normalized, valueIndex, -1);
    const int32_t n = text.length();
    if (n > 1 && (text.charAt(n - 1) == 'k' || text.charAt(n - 1) == 'K')) {
        CString number;
        for (int32_t i = 0; i < n - 1; ++i) {
            // A character outside ASCII becomes "?", which parseNumber rejects, so such a text
            // gives 0 and not a number made of its remaining digits.
            const char c[2] = {static_cast<char>(text.charAt(i) < 128 ? text.charAt(i) : '?'), 0};
            append(number, c);
        }
        return parseNumber(number) * 1000.0;
    }
    return parseNumber(text);
}

// Returns the bridge's default in normalized form, not the current value; getElementData reads the
// current one.
double CUIParam::getNormalized(int32_t elementOffset, int32_t valueIndex) {
    return bridge != nullptr ? bridge->getDefaultNormalized(element + elementOffset, valueIndex) : 0.0;
}

double CUIParam::getDefaultValue(int32_t elementOffset, int32_t valueIndex) {
    return bridge != nullptr ? bridge->getDefaultValue(element + elementOffset, valueIndex) : 0.0;
}

// A simple param has its limits in attributes. For a bridge, an index outside the declared list
// gives 0, as does an inactive param, so 0 may also mean that no limit is known.
double CUIParam::getMinValue(int32_t valueIndex) {
    if (isSimpleAttr) return getAttrDouble("simple-min-value");
    if (bridge == nullptr || !updateActive() || valueIndex < 0 || valueIndex >= bridge->paramInfo.minValues.count()) {
        return 0.0;
    }
    return bridge->paramInfo.minValues[valueIndex];
}

double CUIParam::getMaxValue(int32_t valueIndex) {
    if (isSimpleAttr) return getAttrDouble("simple-max-value");
    if (bridge == nullptr || !updateActive() || valueIndex < 0 || valueIndex >= bridge->paramInfo.maxValues.count()) {
        return 0.0;
    }
    return bridge->paramInfo.maxValues[valueIndex];
}

// Null when inactive, without a bridge or past the last element of the own group. Otherwise it
// points to the bridge's own item, not to a copy, so it should not be kept across changes.
const CByteBuffer* CUIParam::getDataItem(int32_t elementOffset, int32_t valueIndex) {
    if (!updateActive() || bridge == nullptr || element + elementOffset >= bridge->getElementCount(group)) return nullptr;
    return &bridge->getDataItem(group, element + elementOffset, valueIndex);
}

// Accepts "-1,5" as -1.5. A second separator, a "-" after the first character, a space or an
// exponent makes the whole text 0, so "1.000,5" is not read as a thousand.
double CUIParam::parseNumber(const CString& text) {
    // Checked by hand (the decimal separator may be "," and nothing else is allowed), then read
    // by the locale-free parser with "." as separator.
    const int32_t n = text.length();
    std::string plain;
    bool hasSeparator = false;
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t c = text.charAt(i);
        if (c >= '0' && c <= '9') {
            plain.push_back(static_cast<char>(c));
        } else if (c == '-' && i == 0) {
            plain.push_back('-');
        } else if ((c == '.' || c == ',') && !hasSeparator) {
            hasSeparator = true;
            plain.push_back('.');
        } else {
            return 0.0;
        }
    }
    // These texts pass the loop but contain no digit.
    if (plain.empty() || plain == "-" || plain == "." || plain == "-.") return 0.0;
    double value = 0.0;
    const char* begin = plain.data();
    // The result code isn't needed: from_chars leaves value at 0 when the number is out of range.
    std::from_chars(begin, begin + plain.size(), value);
    return value;
}

}  // namespace qel
