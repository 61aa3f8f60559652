// CValueList: entries from child nodes, the update with its capacity cut and title split, and
// the change announcement.
#include "Sources/UI/Params/CValueList.h"

#include "Sources/Core/CError.h"
#include "Sources/Core/CStringOps.h"
#include "Sources/UI/Views/ViewHandlerThunks.h"

namespace qel {

namespace {

// Builds a list of titled entries from child nodes and tells listeners when it changes. A rebuild
// gathers into a local array, cuts it to capacity, derives the titles and replaces the stored
// arrays only if something differs; setEntries skips that comparison. Derived classes supply their
// entries through collectValues. init has to read the flags and the separator before initChilds
// rebuilds the list.
constexpr char kHeader[] = "Sources/UI/CValueList";

bool sameEntries(const CStringArray& a, const CStringArray& b) {
    if (a.count() != b.count()) return false;
    for (int32_t i = 0; i < a.count(); ++i) {
        if (!(a[i] == b[i])) return false;
    }
    return true;
}

// Index of the last whole occurrence of needle in text, or -1.
int32_t findLast(const CString& text, const CString& needle) {
    const int32_t n = needle.length();
    // A needle longer than the text makes start negative, so the loop is skipped and -1 returned.
    // An empty needle would match at the end of the text; titleOf returns before that for an empty
    // separator.
    for (int32_t start = text.length() - n; start >= 0; --start) {
        int32_t i = 0;
        while (i < n && text.charAt(start + i) == needle.charAt(i)) ++i;
        if (i == n) return start;
    }
    return -1;
}

}  // namespace

void CValueList::buildClassTable(CClassTable* table) {
    CObject::buildClassTable(table);
    table->setEvent("update-values", &eventThunk<CValueList, &CValueList::onUpdateValues, kHeader, 1>);
    table->setAttrHandler("max-capacity", &attrThunk<CValueList, &CValueList::attrMaxCapacity, kHeader, 2>);
}

CError* CValueList::init() {
    if (CError* err = CObject::init()) return QEL_PASS_NAMED(err, fullName);
    addEmptyValue = getAttrBool("add-empty-value");
    isAddManualItems = getAttrBool("is-add-manual-items");
    separator = CString::copy(getAttrString("separator-char"));
    return nullptr;
}

CError* CValueList::initChilds() {
    if (CError* err = CObject::initChilds()) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = updateValues()) return QEL_PASS_NAMED(err, fullName);
    // Sent after the fill, so its receivers can read the entries at once.
    if (CError* err = sendEvent(CString("value-list-ready"))) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CValueList::attrMaxCapacity(CAttributeValue* value) {
    const int32_t capacity = value->getInt(0);
    if (capacity == maxCapacity) return nullptr;
    maxCapacity = capacity;
    if (CError* err = updateValues()) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CValueList::onUpdateValues() {
    if (CError* err = updateValues()) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CValueList::collectValues(CStringArray& out) {
    // With isAddManualItems set, updateValues has already parsed the children; doing it here too
    // would list them twice.
    if (!isAddManualItems) parseChildItems(this, out);
    return nullptr;
}

CError* CValueList::updateValues() {
    CStringArray collected;
    if (addEmptyValue) collected.add(CString("---"));
    if (isAddManualItems) parseChildItems(this, collected);
    // Taken before collectValues adds its part, so the capacity applies to the collected entries
    // alone: "---" plus two manual items gives 3, and a capacity of 4 keeps at most 7 entries.
    fixedCount = collected.count();
    if (CError* err = collectValues(collected)) return QEL_PASS_NAMED(err, fullName);
    if (maxCapacity > 0) {
        // The fixed entries are never cut; collectValues may have emptied the array entirely.
        const int32_t limit = fixedCount + maxCapacity;
        if (collected.count() > limit) {
            CStringArray kept;
            for (int32_t i = 0; i < limit; ++i) kept.add(collected[i]);
            collected.assign(kept);
        }
    }
    CStringArray newTitles;
    for (int32_t i = 0; i < collected.count(); ++i) newTitles.add(titleOf(collected[i], separator));
    // Both arrays are compared because a value can change under the same title: with separator
    // "#", "Sine#3" and "Sine#4" both show "Sine".
    if (sameEntries(newTitles, titles) && sameEntries(collected, values)) return nullptr;
    titles.assign(newTitles);
    values.assign(collected);
    if (CError* err = sendEvent(CString("values-changed"))) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CValueList::setEntries(const CStringArray& texts) {
    // Neither the separator nor the capacity applies here, and a later updateValues with a
    // different result replaces these entries.
    titles.assign(texts);
    values.assign(texts);
    if (CError* err = sendEvent(CString("values-changed"))) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

// A paragraph node closes the entry begun by the siblings before it: content "A", a break and a
// paragraph with "B" give "A[BR]B". Items found inside the paragraph follow as entries of their
// own. Empty entries are dropped.
void CValueList::parseChildItems(CObject* object, CStringArray& out) {
    if (object == nullptr) return;
    CString accumulator;
    for (int32_t i = 0; i < object->children.count(); ++i) {
        CObject* child = object->children[i];
        if (child == nullptr) continue;
        if (child->tag == "content") {
            append(accumulator, child->getAttrString("value"));
        } else if (child->tag == "ui:textview-br") {
            append(accumulator, "[BR]");
        } else if (child->tag == "ui:textview-p") {
            append(accumulator, child->getAttrString("content"));
            if (!accumulator.isEmpty()) {
                out.add(accumulator);
                accumulator = CString();
            }
            parseChildItems(child, out);
        }
    }
    if (!accumulator.isEmpty()) out.add(accumulator);
}

CString CValueList::titleOf(const CString& value, const CString& separator) {
    if (separator.isEmpty()) return CString::copy(value);
    const int32_t at = findLast(value, separator);
    if (at < 0) return CString::copy(value);
    // With separator "/", "a/b/3" becomes "a/b"; a separator at position 0 gives an empty title.
    return mid(value, 0, at);
}

const CString& CValueList::titleAt(int32_t index) const {
    return index >= 0 && index < titles.count() ? titles[index] : CString::sharedEmpty();
}

const CString& CValueList::valueAt(int32_t index) const {
    return index >= 0 && index < values.count() ? values[index] : CString::sharedEmpty();
}

}  // namespace qel
