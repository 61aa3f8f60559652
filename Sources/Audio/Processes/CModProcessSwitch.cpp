// Process switch: "process-list" parsing and the rebuild of the selected alternative.
#include "Sources/Audio/Processes/CModProcessSwitch.h"

#include "Sources/Core/CError.h"
#include "Sources/Core/CStringArray.h"
#include "Sources/Core/CStringOps.h"

namespace qel {

CError* CModProcessSwitchDef::initChilds() {
    if (CError* err = CAudioProcessDefBase::initChilds()) return QEL_PASS_NAMED(err, fullName);
    const CString defChildName(getAttrString("def-child-name"));
    defIndex = getAttrInt("def-index");
    isAllpassBank = getAttrBool("is-allpass-bank");
    alternatives.clear();
    CStringArray items;
    split(getAttrString("process-list"), items, ';', true);
    for (int32_t n = 0; n < items.count(); ++n) {
        const CString& item = items[n];
        const int32_t colon = findChar(item, ':', 0);
        if (colon < 0) {
            return QEL_ERROR_NAMED(fullName,
                                   "@qelstr_CModProcessSwitchDef_init_NoIndex No index delimiter ':' "
                                   "found in item #%1.",
                                   n);
        }
        const CString indexText = mid(item, 0, colon);
        bool ok = false;
        const int32_t index = indexText.isWide() ? parseIntTextWide(indexText.wideData(), &ok)
                                                 : parseIntText(indexText.narrowData(), &ok);
        if (!ok || index < 0) {
            return QEL_ERROR_NAMED(fullName,
                                   "@qelstr_CModProcessSwitchDef_init_IndexError Invalid index value "
                                   "'%1' in item #%2.",
                                   indexText, n);
        }
        bool inserted = false;
        auto* node = alternatives.findOrInsert(index, &inserted);
        if (!inserted) {
            return QEL_ERROR_NAMED(fullName,
                                   "@qelstr_CModProcessSwitchDef_init_IndexDupeError Duplicate index "
                                   "value '%1' used in item #%2.",
                                   indexText, n);
        }
        CString path = mid(item, colon + 1, -1);
        const int32_t eq = findChar(path, '=', 0);
        if (eq >= 0) {
            node->value.childName = mid(path, eq + 1, -1);
            path = mid(path, 0, eq);
        }
        if (node->value.childName.isEmpty()) node->value.childName = defChildName;
        if (CError* err = findObjectChecked(node->value.definition, path)) return QEL_PASS_NAMED(err, fullName);
    }
    return nullptr;
}

const CModProcessSwitchDef::CEntry* CModProcessSwitchDef::find(int32_t index) const {
    const auto* node = alternatives.find(index);
    return node != nullptr ? &node->value : nullptr;
}

CModProcessSwitch::~CModProcessSwitch() {
    for (int32_t i = children.count() - 1; i >= 0; --i) delete children[i];
    children.setCount(0);
}

void CModProcessSwitch::bindPorts() {
    bindParam(0, &index, &indexChanged);
    bindParam(1, &count, &countChanged);
}

void CModProcessSwitch::reset() {
    CAudioProcessBase::reset();
    for (int32_t i = 0; i < children.count(); ++i) children[i]->reset();
}

void CModProcessSwitch::unlinkPorts() {
    for (int32_t i = 0; i < children.count(); ++i) children[i]->unlinkPorts();
    CAudioProcessBase::unlinkPorts();
}

void CModProcessSwitch::removeChildren() {
    if (children.count() == 0) return;
    removeInputForward(0, children[0], 0);
    for (int32_t i = 0; i + 1 < children.count(); ++i) children[i]->removeOutputLink(children[i + 1], 0, 0);
    removeChildProcess(children[children.count() - 1]);
    for (int32_t i = 0; i < children.count(); ++i) children[i]->unlinkPorts();
    for (int32_t i = children.count() - 1; i >= 0; --i) delete children[i];
    children.setCount(0);
}

void CModProcessSwitch::update() {
    if (indexChanged == 0 && countChanged == 0 && !reconfigured) return;
    const int32_t i = roundHalfAway(getParamValue(index, 0.0));
    const int32_t c = roundHalfAway(getParamValue(count, 0.0));
    if (i == currentIndex && c == currentCount) return;
    currentIndex = i;
    currentCount = c;
    auto* def = static_cast<CModProcessSwitchDef*>(definition);
    const CModProcessSwitchDef::CEntry* entry = def->find(i);
    if (entry == nullptr) entry = def->find(def->defIndex);
    const int32_t number = def->isAllpassBank ? c - elementIndex - 1 : 1;
    if (entry != nullptr && entry->definition == childDefinition && childEntryName != nullptr &&
        entry->childName == *childEntryName && number == children.count())
        return;
    removeChildren();
    childDefinition = nullptr;
    childEntryName = nullptr;
    if (entry == nullptr || entry->definition == nullptr) return;
    if (number < 1) return;
    childDefinition = entry->definition;
    childEntryName = &entry->childName;
    childName = fullName;
    if (!entry->childName.isEmpty()) {
        append(childName, ".");
        append(childName, entry->childName);
    }
    for (int32_t k = 0; k < number; ++k) {
        CAudioProcessBase* child = nullptr;
        const int32_t element = def->isAllpassBank ? elementIndex + 1 + k : elementIndex;
        // createProcessTree adds the alternative's own stack index shift to the element index.
        CError* err = entry->definition->createProcessTree(child, childName, processContext, time,
                                                           groupIndex, element, false, groupBound,
                                                           false);
        if (err != nullptr) {
            reportError(err);
            CError::destroy(err);
        }
        if (child != nullptr) children.add(child);
    }
    if (children.count() == 0) return;
    addInputForward(0, children[0], 0);
    for (int32_t k = 0; k + 1 < children.count(); ++k) children[k]->addOutputLink(children[k + 1], 0, 0);
    addChildProcess(children[children.count() - 1]);
}

void CModProcessSwitch::process() { runChildRounds(children); }

}  // namespace qel
