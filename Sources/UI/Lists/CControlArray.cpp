// CControlArray: attributes, UI parameters, element views and the value exchange.
#include "Sources/UI/Lists/CControlArray.h"

#include <cmath>

#include "Sources/Audio/Interface/CAudioInterfaceClient.h"
#include "Sources/Core/CAttributeMap.h"
#include "Sources/Core/CAttributeValue.h"
#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CStringOps.h"
#include "Sources/UI/Lists/CDynListValueList.h"
#include "Sources/UI/Params/CUIParam.h"
#include "Sources/UI/Params/CValueList.h"
#include "Sources/UI/Views/CViewArea.h"
#include "Sources/UI/Views/ViewHandlerThunks.h"
#include "Sources/UI/Windows/InputParams.h"

namespace qel {

namespace {

// A named array, because a string literal cannot be a template argument of the thunks below.
constexpr char kHeader[] = "Sources/UI/CControlArray";
// An absolute tolerance that does not grow with the values: from 2 upwards, two different doubles
// are always further apart than this, so there only equal values match.
constexpr double kValueEpsilon = 2.220446049250313e-16;

using inputparams::readBool;
using inputparams::readInt;

int32_t roundedInt(double x) { return static_cast<int32_t>(roundToInt(x)); }

// Errors of notifications without a caller go to the debug log.
void logError(CError* err) {
    // Null is accepted, so callers can pass the result of an operation straight in without testing
    // it.
    if (err == nullptr) return;
    // Takes over the error: it is reported first and destroyed afterwards, so the caller must not
    // use it again.
    reportError(err);
    CError::destroy(err);
}

// A missing parameter gives the empty text, so callers cannot tell it from an empty one.
CString readText(CAttributeMap* parameters, const char* name) {
    CAttributeValue* value = inputparams::find(parameters, name);
    return value != nullptr ? CString::copy(value->toString()) : CString();
}

// Wraps a single number for setValues; the other slots keep what the default constructor gives
// them.
CUIParamValues firstValue(double value) {
    CUIParamValues values;
    values.values[0] = value;
    return values;
}

}  // namespace

// Handlers set with setEventParams receive the event's parameter map, those set with setEvent take
// no arguments.
void CControlArray::buildClassTable(CClassTable* table) {
    using C = CControlArray;
    CView::buildClassTable(table);
    table->setAttrHandler("element", &attrThunk<C, &C::attrElement, kHeader, __LINE__>);
    table->setAttrHandler("selected-object", &attrThunk<C, &C::attrSelectedObject, kHeader, __LINE__>);
    table->setEvent("object-title-list-update", &eventThunk<C, &C::onObjectTitleListUpdate, kHeader, __LINE__>);
    table->setEvent("object-value-list-update", &eventThunk<C, &C::onObjectValueListUpdate, kHeader, __LINE__>);
    table->setEventParams("set-object-value-by-string",
                          &eventParamsThunk<C, &C::onSetObjectValueByString, kHeader, __LINE__>);
    table->setEventParams("toggle-default-value", &eventParamsThunk<C, &C::onToggleDefaultValue, kHeader, __LINE__>);
    table->setEventParams("select-object", &eventParamsThunk<C, &C::onSelectObject, kHeader, __LINE__>);
}

// ---- Life cycle ----------------------------------------------------------------------------------

CError* CControlArray::init() {
    if (CError* err = CView::init()) return QEL_PASS_NAMED(err, fullName);
    interfaceClient.init(this, CString(), CString(), nullptr, CString("interface-client"));
    // The client is optional; without one the undo group is simply not attached.
    if (CAudioInterfaceClient* client = interfaceClient.resolve()) undoGroup.attachClient(client);
    isAttrMode = getAttrBool("is-attr-mode");
    isDisableValuesUpdate = getAttrBool("is-disable-values-update");
    isIgnoreInactiveValues = getAttrBool("is-ignore-inactive-values");
    isUniqueValuesOnly = getAttrBool("is-unique-values-only");
    selectedFirst = getAttrInt("selected-object-first");
    valueSeparator = CString::copy(getAttrString("value-separator-char"));
    objectTag = CString::copy(getAttrString("object-tag"));
    // Every element is created from this tag in changeObjectCount, so a missing one fails here,
    // before any element is attempted.
    if (objectTag.isEmpty()) {
        return QEL_ERROR_NAMED(fullName, "@qelstr_CControlArray_init_NoTag Object tag not defined.");
    }
    return nullptr;
}

CError* CControlArray::initChilds() {
    if (CError* err = CView::initChilds()) return QEL_PASS_NAMED(err, fullName);
    titleList.init(this, CString(), CString(), nullptr, CString("object-title-list"));
    titleList.listenEvent(CString("values-changed"), CString("object-title-list-update"));
    CError* err = nullptr;
    // The sources of the count are tried in order: the title list, then the count parameter, then
    // the attribute. With a count parameter and no title list nothing is created here; the
    // elements come when onUIParamChange handles that parameter.
    if (CValueList* titles = titleList.resolve()) {
        err = changeObjectCount(titles->count());
    } else if (countParam == nullptr) {
        const int32_t count = getAttrInt("object-count");
        // Only -1 means no count; other negative numbers reach changeObjectCount and count as 0.
        if (count != -1) err = changeObjectCount(count);
    }
    if (err != nullptr) return QEL_PASS_NAMED(err, fullName);
    // Sent last, so receivers already find the elements made above.
    if (CError* sent = sendEvent(CString("control-array-ready"))) return QEL_PASS_NAMED(sent, fullName);
    return nullptr;
}

CError* CControlArray::bindValueList() {
    // Returns at once when the link already resolves, so changeObjectCount and updateValues can
    // call this on every run.
    if (valueList.resolve() != nullptr) return nullptr;
    CError* err = CDynListValueList::resolveDynamicList(this, valueList, CString("object-value-list"),
                                                        CString("object-value-list-update"));
    return err != nullptr ? QEL_PASS_NAMED(err, fullName) : nullptr;
}

// ---- Attributes and UI parameters --------------------------------------------------------------

bool CControlArray::isDisabledNow(bool isDisabledAttr) {
    bool disabled = isDisabledAttr;
    // The loop goes on after an inactive parameter, so updateActive runs on each registered one
    // and none keeps an outdated activity.
    for (CUIParam* param : {countParam, selectedObjectParam, valuesParam}) {
        if (param != nullptr && !param->updateActive()) disabled = true;
    }
    return disabled;
}

CError* CControlArray::attrIsDisabled(CAttributeValue* value) {
    if (CError* err = setDisabled(isDisabledNow(value->getBool(false)))) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

void CControlArray::onUIParamActivityChange(CUIParamSource* /*param*/) {
    // No new attribute value arrives with an activity change, so the stored one is read again;
    // otherwise a parameter turning active would enable an array whose "is-disabled" is set. The
    // callback returns nothing, hence the log.
    logError(setDisabled(isDisabledNow(getAttrBool("is-disabled"))));
}

CError* CControlArray::attrElement(CAttributeValue* value) {
    // Switches onToggleDefaultValue to another set of remembered values; the sets of other element
    // numbers are kept.
    elementNumber = value != nullptr ? value->getInt(0) : 0;
    return nullptr;
}

CError* CControlArray::attrSelectedObject(CAttributeValue* value) {
    // Once a selection parameter is registered it alone decides the selection and the attribute is
    // ignored.
    if (selectedObjectParam != nullptr) return nullptr;
    selectedIndex = value != nullptr ? value->getInt(0) : 0;
    if (CError* err = markSelected()) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

void CControlArray::performRegisterUIParam(CUIParamSource* source) {
    auto* param = dynamic_cast<CUIParam*>(source);
    if (param == nullptr) return;
    // A later parameter with the same name replaces the earlier one. Only the pointer is stored
    // here; no value is read until a change is handled.
    const CString& name = param->getAttrString("name");
    if (name == CString("ui-param-count")) {
        countParam = param;
    } else if (name == CString("ui-param-selected-object")) {
        selectedObjectParam = param;
    } else if (name == CString("ui-param-values")) {
        valuesParam = param;
    }
}

CError* CControlArray::performHandleUIParam(CUIParamSource* param, int32_t /*first*/, int32_t /*count*/) {
    return onUIParamChange(param);
}

CError* CControlArray::onUIParamChange(CUIParamSource* source) {
    // This test must stay first: unregistered parameters are null too, so a null source would
    // equal countParam and be dereferenced.
    if (source == nullptr) return nullptr;
    if (source == countParam) {
        if (CError* err = changeObjectCount(roundedInt(countParam->getValues(0, -1).values[0]))) {
            return QEL_PASS_NAMED(err, fullName);
        }
    } else if (source == selectedObjectParam) {
        // The parameter counts from selectedFirst, the elements from 0: with selectedFirst 1, a
        // parameter value of 3 selects element 2.
        selectedIndex = roundedInt(selectedObjectParam->getValues(0, -1).values[0]) - selectedFirst;
        if (CError* err = markSelected()) return QEL_PASS_NAMED(err, fullName);
    } else if (source == valuesParam) {
        if (CError* err = updateValues()) return QEL_PASS_NAMED(err, fullName);
    }
    return nullptr;
}

// ---- Elements ------------------------------------------------------------------------------------

CString CControlArray::valueTitleOf(const CString& itemText, const CString& separator) {
    // The prefix has to go before the cut. With the separator "/", "[N/A]Sine" would otherwise be
    // cut inside the prefix and leave "[N"; this way it gives "Sine".
    return CValueList::titleOf(markNotAvailable(itemText, true), separator);
}

int32_t CControlArray::positionOf(int32_t index, CDynList* list) {
    // In attribute mode the index plays no part: all elements show the same position.
    if (isAttrMode) return getAttrInt("object-value");
    if (valuesParam == nullptr) return -1;
    // With minimum 1, an entry value of 4 stands for item value 3. A list whose records hold 5, 3,
    // 8 then gives position 1; without a list, 3 itself is the position.
    const int32_t value = roundedInt(valuesParam->getValues(index, -1).values[0]) -
                          roundedInt(valuesParam->getMinValue(0));
    return list != nullptr ? list->findPositionOfValue(0, value) : value;
}

CView* CControlArray::stateViewOf(CView* element) {
    const CString& path = element->getAttrString("object-state-path");
    // The path is looked up from the element. An empty path, one that finds nothing or one that
    // leads to something other than a view falls back to the element itself, so the result is
    // never null for a valid element.
    if (!path.isEmpty()) {
        if (auto* view = dynamic_cast<CView*>(element->findObject(path))) return view;
    }
    return element;
}

CError* CControlArray::changeObjectCount(int32_t count) {
    if (count < 0) count = 0;
    const auto oldCount = static_cast<int32_t>(elements.size());
    // An unchanged count ends here, without new titles, values or selection marks; callers that
    // need those refreshed do it themselves.
    if (count == oldCount) return nullptr;
    if (count > oldCount) {
        // The new slots hold null until their view is made, which is why the loops over elements
        // skip null entries.
        elements.resize(static_cast<size_t>(count), nullptr);
        CValueList* titles = titleList.resolve();
        if (valuesParam != nullptr) valuesParam->getElementCount(-1);  // re-checks its activity
        if (CError* err = bindValueList()) return QEL_PASS_NAMED(err, fullName);
        CDynListObject* list = valueList.resolve();
        CStringArray items;
        // Fetched once for all new elements. This renews the records that positionOf searches
        // together with the texts indexed by the position it returns, so the two belong to the
        // same production of the list.
        if (list != nullptr) list->fetchItems(0, items);
        for (int32_t i = oldCount; i < count; ++i) {
            // A position of -1 or one past the last item counts as having no title and leads to
            // "?" and the "error" state.
            const int32_t position = positionOf(i, list);
            const bool hasTitle = position >= 0 && position < items.count();
            CAttributeMap attributes;
            // Passed along with the creation, so the element has its index, title and value from
            // the start; element 0 gets "object-index" 0 and "object-index-incr" 1.
            attributes.getOrInsertCStr("object-index").setInt(i);
            attributes.getOrInsertCStr("object-index-incr").setInt(i + 1);
            attributes.getOrInsertCStr("object-title")
                .setFromText(titles != nullptr && i < titles->count() ? titles->titleAt(i) : CString("?"));
            attributes.getOrInsertCStr("object-value").setInt(position);
            attributes.getOrInsertCStr("object-value-title").setFromText(hasTitle ? items[position] : CString("?"));
            if (list != nullptr) attributes.getOrInsertCStr("object-value-list").setFromText(list->fullName);
            CString name("object");
            append(name, fromInt(i, 0, 10));
            CObject* made = nullptr;
            CError* err = createChild(made, objectTag, name, true, &attributes);
            // Done before the error is looked at, because an object handed back together with an
            // error would also keep a pointer to the map, which dies at the end of this pass.
            if (made != nullptr) made->pendingAttributes = nullptr;  // the map lives on this frame only
            if (err != nullptr) {
                // A failure at i = 4 keeps elements 0 to 3, so the vector's size still tells the
                // true count and a later call continues at 4.
                elements.resize(static_cast<size_t>(i));  // no empty slots stay behind
                return QEL_PASS_NAMED(err, fullName);
            }
            auto* element = dynamic_cast<CView*>(made);
            // Also null when nothing was made, so that case ends in the same error.
            if (element == nullptr) {
                elements.resize(static_cast<size_t>(i));
                return QEL_ERROR_NAMED(fullName,
                                       "@qelstr_CControlArray_changeObjectCount_NotView Object is not a view.");
            }
            elements[static_cast<size_t>(i)] = element;
            if (!hasTitle) {
                if (CError* stateErr = stateViewOf(element)->setState(CString("error"), true)) {
                    return QEL_PASS_NAMED(stateErr, fullName);
                }
            }
        }
    } else {
        // The views outlive their slots: each is hidden and its release posted, then the resize
        // drops the pointers, so no later loop touches a view that is waiting to be destroyed.
        for (int32_t i = count; i < oldCount; ++i) {
            CView* element = elements[static_cast<size_t>(i)];
            if (element == nullptr) continue;
            if (CError* err = element->setAttrInt(CString("is-hidden"), 1, true)) return QEL_PASS_NAMED(err, fullName);
            element->postSelfRelease();
        }
        elements.resize(static_cast<size_t>(count));
    }
    // New elements have no mark yet. The selected index is not limited to the count: with index 5,
    // shrinking to 3 elements marks none, and growing back to 6 marks element 5 again.
    if (CError* err = markSelected()) return QEL_PASS_NAMED(err, fullName);
    if (area != nullptr) {
        area->forceNotify = true;
        queueAreaPlacementUpdate(area->store, area);
    }
    return nullptr;
}

CError* CControlArray::updateValues() {
    // A parameter may report before the children are initialised; nothing is lost, since
    // changeObjectCount reads the value of every element it makes.
    if (state < kStateChildsInitialized) return nullptr;
    if (CError* err = bindValueList()) return QEL_PASS_NAMED(err, fullName);
    // With the flag set, elements keep their last value and title while the parameter is inactive.
    // A missing values parameter counts as inactive here.
    if (isIgnoreInactiveValues && (valuesParam == nullptr || !valuesParam->updateActive())) return nullptr;
    CDynListObject* list = valueList.resolve();
    CStringArray items;
    // Fetched before the loop so that positionOf searches fresh records, in step with the texts in
    // items.
    if (list != nullptr) list->fetchItems(0, items);
    for (size_t i = 0; i < elements.size(); ++i) {
        CView* element = elements[i];
        if (element == nullptr) continue;
        const int32_t position = positionOf(static_cast<int32_t>(i), list);
        if (CError* err = element->setAttrInt(CString("object-value"), position, true)) {
            return QEL_PASS_NAMED(err, fullName);
        }
        const bool hasTitle = list != nullptr && position >= 0 && position < items.count();
        const CString title = hasTitle ? valueTitleOf(items[position], valueSeparator) : CString("?");
        CView* stateView = stateViewOf(element);
        // The state is cleared as well as set, so an element recovers once its value matches an
        // item again.
        CError* err = hasTitle ? stateView->unsetState(CString("error"), false)
                               : stateView->setState(CString("error"), false);
        if (err != nullptr) return QEL_PASS_NAMED(err, fullName);
        if (CError* setErr = element->setAttribute(CString("object-value-title"), title, true)) {
            return QEL_PASS_NAMED(setErr, fullName);
        }
    }
    return nullptr;
}

CError* CControlArray::markSelected() {
    for (size_t i = 0; i < elements.size(); ++i) {
        if (elements[i] == nullptr) continue;
        CView* stateView = stateViewOf(elements[i]);
        // An index outside the elements, such as the initial -1, unsets the state everywhere.
        CError* err = static_cast<int32_t>(i) == selectedIndex ? stateView->setState(CString("selected"), false)
                                                               : stateView->unsetState(CString("selected"), false);
        if (err != nullptr) return QEL_PASS_NAMED(err, fullName);
    }
    return nullptr;
}

// ---- Events ----------------------------------------------------------------------------------------

CError* CControlArray::onObjectTitleListUpdate() {
    CValueList* titles = titleList.resolve();
    if (titles == nullptr) return nullptr;
    if (CError* err = changeObjectCount(titles->count())) return QEL_PASS_NAMED(err, fullName);
    // All titles are written again, because changeObjectCount gives titles only to new elements
    // and does nothing at all when the count is the same.
    for (size_t i = 0; i < elements.size(); ++i) {
        if (elements[i] == nullptr) continue;
        const auto index = static_cast<int32_t>(i);
        const CString title = index < titles->count() ? CString::copy(titles->titleAt(index)) : CString("?");
        if (CError* err = elements[i]->setAttribute(CString("object-title"), title, true)) {
            return QEL_PASS_NAMED(err, fullName);
        }
    }
    return nullptr;
}

CError* CControlArray::onObjectValueListUpdate() {
    CError* err = nullptr;
    if (isAttrMode) {
        err = updateValues();
    } else if (valuesParam != nullptr) {
        // Takes the same path as a change of the parameter itself, so a changed list is shown
        // against the current values.
        err = onUIParamChange(valuesParam);
    }
    return err != nullptr ? QEL_PASS_NAMED(err, fullName) : nullptr;
}

CError* CControlArray::onSelectObject(CAttributeMap* parameters) {
    auto* node = parameters->find("object-index");
    // A missing index is ignored rather than reported; one that cannot be read becomes -1 and
    // fails the range check.
    if (node == nullptr) return nullptr;
    const int32_t index = node->value.getInt(-1);
    if (index < 0 || index >= static_cast<int32_t>(elements.size())) return nullptr;
    if (selectedObjectParam != nullptr) {
        // Only the parameter is written; selectedIndex follows when the change comes back through
        // onUIParamChange. With selectedFirst 1, element 2 writes 3, which is turned back into 2
        // there.
        logError(selectedObjectParam->setValues(0, firstValue(index + selectedFirst), -1));
        return nullptr;
    }
    selectedIndex = index;
    if (CError* err = markSelected()) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CControlArray::onSetObjectValueByString(CAttributeMap* parameters) {
    const CString wanted = readText(parameters, "string");
    if (valueList.resolve() == nullptr) {
        if (CError* err = bindValueList()) return QEL_PASS_NAMED(err, fullName);
    }
    CDynListObject* list = valueList.resolve();
    if (list == nullptr) return nullptr;
    CStringArray items;
    list->fetchItems(0, items);
    for (int32_t position = 0; position < items.count(); ++position) {
        // The whole item text must match, including any "[N/A]" prefix and the part after the
        // separator that titles leave out. The first match ends the search.
        if (!(items[position] == wanted)) continue;
        if (!isReadOnly) {
            if (CError* err = setAttrInt(CString("object-value"), position, true)) return QEL_PASS_NAMED(err, fullName);
        }
        break;
    }
    // Runs even without a match or when read-only, so the elements show the value that is in
    // force.
    if (CError* err = updateValues()) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CControlArray::onToggleDefaultValue(CAttributeMap* parameters) {
    const int32_t index = readInt(parameters, "object-index");
    if (valuesParam == nullptr) return nullptr;
    // Only entries that have an element view are toggled, so the memory stays within the count.
    if (index < 0 || index >= static_cast<int32_t>(elements.size())) return nullptr;
    const double current = valuesParam->getValues(index, -1).values[0];
    std::vector<double>& memory = toggleMemory[elementNumber];
    // Fills the gap up to index with defaults: toggling entry 3 on an empty memory creates entries
    // 0 to 3.
    for (auto k = static_cast<int32_t>(memory.size()); k <= index; ++k) {
        memory.push_back(valuesParam->getDefaultValue(k, 0));
    }
    const double defaultValue = valuesParam->getDefaultValue(index, 0);
    double next = defaultValue;
    // With default 0.5 and current value 0.8, the first toggle remembers 0.8 and writes 0.5; the
    // next finds the default and writes 0.8 back. If nothing was remembered yet, the memory holds
    // the default and the value does not change.
    if (std::fabs(current - defaultValue) <= kValueEpsilon) {
        next = memory[static_cast<size_t>(index)];
    } else {
        memory[static_cast<size_t>(index)] = current;
    }
    logError(valuesParam->setValues(index, firstValue(next), -1));
    return nullptr;
}

CError* CControlArray::onPopupResult(CAttributeMap* parameters) {
    const bool combine = readBool(parameters, "combine-changes");
    // Entry 0 is the target when no source is named or the named one is not found; a source with a
    // negative index ends the handling.
    int32_t index = 0;
    const CString sourceName = readText(parameters, "source");
    if (CObject* source = sourceName.isEmpty() ? nullptr : findObject(sourceName)) {
        index = source->getAttrInt("object-index");
        if (index < 0) return nullptr;
    }
    const int32_t position = readInt(parameters, "index");
    CDynListObject* list = valueList.resolve();
    int32_t value = list != nullptr ? list->getItemValue(0, position) : -1;
    // Without a list, or for an item whose record has no value, the position itself serves as the
    // value.
    if (value == -1) value = position;

    if (isAttrMode) {
        if (!isReadOnly) {
            if (CError* err = setAttrInt(CString("object-value"), value, true)) return QEL_PASS_NAMED(err, fullName);
        }
        if (CError* err = updateValues()) return QEL_PASS_NAMED(err, fullName);
        // Resolved again because updateValues may have bound the link only now.
        list = valueList.resolve();
        CStringArray items;
        if (list != nullptr) list->fetchItems(0, items);
        // The result is added to the caller's map before the command runs, so the command can read
        // it there.
        parameters->getOrInsertCStr("object-value").setInt(value);
        parameters->getOrInsertCStr("object-value-string")
            .setFromText(value >= 0 && value < items.count() ? items[value] : CString());
        if (CError* err = runCommand(CString("popup-result"), parameters)) return QEL_PASS_NAMED(err, fullName);
    }

    if (valuesParam != nullptr && !isDisableValuesUpdate) {
        // The reverse of positionOf: item value 3 with minimum 1 is written as 4, which positionOf
        // turns back into 3.
        const double written = value + roundToInt(valuesParam->getMinValue(0));
        if (combine) {
            // The parameter joins the group before its first write, so the chosen value and the
            // resets of duplicates below belong to one change.
            undoGroup.restartChange();
            undoGroup.add(valuesParam);
        } else {
            valuesParam->setPendingChange(0, -1, nullptr);
        }
        logError(valuesParam->setValues(index, firstValue(written), -1));
        if (isUniqueValuesOnly) {
            for (int32_t j = 0; j < static_cast<int32_t>(elements.size()); ++j) {
                // The entry just written holds the value by design; without this skip it would be
                // reset as its own duplicate.
                if (j == index) continue;
                if (std::fabs(valuesParam->getValues(j, -1).values[0] - written) <= kValueEpsilon) {
                    logError(valuesParam->setValues(j, CUIParamValues{}, -1));
                }
            }
        }
        // Closes what the branch above opened, so both tests must stay the same and no return may
        // come in between; errors of the writes are logged for that reason too.
        if (combine) {
            undoGroup.submitChange(CString());
        } else {
            valuesParam->endEdit();
        }
    }
    return nullptr;
}

}  // namespace qel
