// CParamGroupSelector: validation against the active groups, the mirror in the audio parameter
// and the "group-change" announcement.
#include "Sources/UI/Params/CParamGroupSelector.h"

#include "Sources/Audio/Interface/CAudioInterfaceClient.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CStringOps.h"
#include "Sources/UI/Params/CValueList.h"
#include "Sources/UI/Views/ViewHandlerThunks.h"
#include "Sources/UI/Windows/RoundHalfAway.h"

namespace qel {

namespace {

constexpr char kHeader[] = "Sources/UI/CParamGroupSelector";

}  // namespace

CObject* CParamGroupSelector::create(CClassTable* table) { return createObject<CParamGroupSelector>(table); }

void CParamGroupSelector::buildClassTable(CClassTable* table) {
    using C = CParamGroupSelector;
    CObject::buildClassTable(table);
    table->setAttrHandler("group-index", &attrThunk<C, &C::attrGroupIndex, kHeader, 1>);
    table->setEvent("update-group-count", &eventThunk<C, &C::onUpdateGroupCount, kHeader, 2>);
}

CParamGroupSelector::~CParamGroupSelector() = default;

CError* CParamGroupSelector::init() {
    if (CError* err = CObject::init()) return QEL_PASS_NAMED(err, fullName);
    isDisableWhenMissing = false;  // no view to disable
    groupParamId = declareUIParam(CString(".ui-param-group"), true);
    groupIndex = 0;
    isUpdating = false;
    requestedGroupIndex = 0;
    interfaceClient.init(this, CString(), CString(), nullptr, CString("interface-client"));
    interfaceClient.isRequired = true;
    interfaceClient.listenEvent(CString("update-group-count"), CString("update-group-count"));
    // Binding runs the change event once; the child list does not exist yet, so that run
    // validates nothing.
    activeGroupsList.init(this, CString(), CString("update-group-count"), nullptr, CString("active-groups-list"));
    activeGroupsList.listenEvent(CString("values-changed"), CString("update-group-count"));
    return nullptr;
}

CError* CParamGroupSelector::initChilds() {
    if (CError* err = CObject::initChilds()) return QEL_PASS_NAMED(err, fullName);
    // The child list exists now: the link changes and revalidates the requested index.
    activeGroupsList.resolve();
    if (CError* err = sendEvent(CString("group-selector-ready"))) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CParamGroupSelector::attrGroupIndex(CAttributeValue* value) {
    bool ok = false;
    const int32_t index = toInt(value->toString(), 0, &ok);
    if (CError* err = setGroupIndex(ok ? index : 0)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CParamGroupSelector::onUpdateGroupCount() {
    if (CError* err = setGroupIndex(requestedGroupIndex)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CParamGroupSelector::onUIParamUpdate(const UIParamUpdate& update) {
    if (update.id != groupParamId || update.param == nullptr) return nullptr;
    const double value = update.param->getValues(0, -1).values[0];
    if (CError* err = setGroupIndex(roundToInt32(value))) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

int32_t CParamGroupSelector::parseTrailingIndex(const CString& text) {
    int32_t separator = -1;
    for (int32_t i = text.length() - 1; i >= 0; --i) {
        if (text.charAt(i) == ';') {
            separator = i;
            break;
        }
    }
    if (separator < 0) return 0;
    bool ok = false;
    const int32_t number = toInt(mid(text, separator + 1, -1), 0, &ok);
    return ok ? number - 1 : -1;
}

CError* CParamGroupSelector::setGroupIndex(int32_t index) {
    if (isUpdating) return nullptr;
    isUpdating = true;
    requestedGroupIndex = index;
    if (index >= 0) {
        if (CValueList* list = activeGroupsList.resolve()) {
            int32_t first = -1;
            bool isListed = false;
            for (int32_t i = 0; i < list->titles.count() && !isListed; ++i) {
                const int32_t k = parseTrailingIndex(list->titles[i]);
                if (k < 0) continue;
                if (first == -1) first = k;
                isListed = k == index;
            }
            if (!isListed) index = first != -1 ? first : 0;
        }
    }
    if (index == groupIndex) {
        isUpdating = false;
        return nullptr;
    }
    groupIndex = index;
    // Readers that know only the attribute find the current index there too; the handler does
    // not run for it (the request stays as it was).
    attributes.findOrInsert(CString("group-index"))->value.setInt(index);
    CAttributeMap parameters;
    parameters.getOrInsertCStr("index").setInt(index);
    // No group (a negative index) is nothing the audio parameter can hold: it is not written.
    if (index >= 0 && usesRegisteredPaths && isAllActive) {
        auto found = declaredParams.find(groupParamId);
        if (found != declaredParams.end() && found->second.param != nullptr) {
            CUIParamValues values;
            values.values[0] = static_cast<double>(index);
            if (CError* err = found->second.param->setValues(0, values, -1)) {
                isUpdating = false;
                return QEL_PASS_NAMED(err, fullName);
            }
        }
    }
    if (CError* err = sendEventParams(CString("group-change"), &parameters)) {
        isUpdating = false;
        return QEL_PASS_NAMED(err, fullName);
    }
    isUpdating = false;
    return nullptr;
}

}  // namespace qel
