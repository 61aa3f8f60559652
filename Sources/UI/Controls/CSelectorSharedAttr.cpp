// CSelectorSharedAttr: storing the clicked index and following the stored value.
#include "Sources/UI/Controls/CSelectorSharedAttr.h"

#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CSharedAttribute.h"
#include "Sources/Core/CStringOps.h"
#include "Sources/UI/Views/ViewHandlerThunks.h"

namespace qel {

namespace {
// Keeps a selector's active button and a shared integer in step, offset by valueIncrement.
// initChilds binds the target and marks the initial button. After that, a click goes through
// selectButton to the shared attribute, and a new value comes back through attrValue, which only
// moves the mark.
constexpr char kSharedAttrHeader[] = "Sources/UI/Controls/CSelectorSharedAttr";
}  // namespace

CSelectorSharedAttr::~CSelectorSharedAttr() { sharedAttribute.unbind(); }

CObject* CSelectorSharedAttr::create(CClassTable* table) { return createObject<CSelectorSharedAttr>(table); }

void CSelectorSharedAttr::buildClassTable(CClassTable* table) {
    using C = CSelectorSharedAttr;
    CSelector::buildClassTable(table);
    table->setAttrHandler("value", &attrThunk<C, &C::attrValue, kSharedAttrHeader, __LINE__>);
}

CError* CSelectorSharedAttr::initChilds() {
    if (CError* err = CSelector::initChilds()) return QEL_PASS_NAMED(err, fullName);
    sharedAttribute.init(this, CString(), CString(), nullptr, CString("shared-attribute"));
    valueIncrement = getAttrInt("value-incr");
    const int32_t value = getAttrInt("value");
    // valueIncrement must be read before this subtraction: with "value-incr" 1 and "value" 3,
    // button 2 becomes active.
    if (CError* err = setAttrInt(CString("active-button"), value - valueIncrement, true)) {
        return QEL_PASS_NAMED(err, fullName);
    }
    return nullptr;
}

CError* CSelectorSharedAttr::selectButton(int32_t index, bool isUserAction) {
    const int32_t old = activeIndex;
    if (CError* err = markActiveButton(index)) return QEL_PASS_NAMED(err, fullName);
    // The old index is taken before markActiveButton changes it, so a click on the button already
    // active stores nothing. Moves that no user made stop here too, which keeps attrValue from
    // writing the value back.
    if (activeIndex == old || !isUserAction) return nullptr;
    CSharedAttribute* shared = sharedAttribute.tryGet();
    if (shared == nullptr) return nullptr;
    // The requested index, not activeIndex: a click without a usable index stores -1 + incr.
    if (CError* err = shared->setValue(fromInt(index + valueIncrement, 0, 10))) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CSelectorSharedAttr::attrValue(CAttributeValue* value) {
    // A null value counts as 0, which marks button -valueIncrement.
    const int32_t v = value != nullptr ? value->getInt(0) : 0;
    if (CError* err = setAttrInt(CString("active-button"), v - valueIncrement, true)) {
        return QEL_PASS_NAMED(err, fullName);
    }
    return nullptr;
}

}  // namespace qel
