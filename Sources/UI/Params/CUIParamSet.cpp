// CUIParamSet: the shared undo step of a multi-parameter gesture and its title.
#include "Sources/UI/Params/CUIParamSet.h"

#include <algorithm>

#include "Sources/Audio/Interface/CAudioInterfaceClient.h"
#include "Sources/Core/CStringOps.h"
#include "Sources/UI/Params/CParamBridge.h"
#include "Sources/UI/Params/CUIParam.h"

namespace qel {

// Bundles the changes of several params into one undo step held open on the client. Attaching
// opens a step, members added later adopt its id, and closing it collects what changed into
// changedParams, from which the title is built. Reopening then releases the members and starts the
// next step. Without a client the id is -1 and closing a step does nothing.
int32_t CUIParamSet::attachClient(CAudioInterfaceClient* newClient) {
    client = newClient;
    undoId = client != nullptr ? static_cast<int32_t>(client->createUndoData(CString(), false, static_cast<uint32_t>(-1)))
                               : -1;
    return undoId;
}

void CUIParamSet::add(CUIParam* param) {
    // Params without a bridge are kept out because closeStep and reopen dereference the bridge of
    // each member unchecked.
    if (param == nullptr || param->bridge == nullptr) return;
    if (std::find(params.begin(), params.end(), param) != params.end()) return;
    params.push_back(param);
    if (!param->bridge->isSingleGroup()) isSingleGroupOnly = false;
    param->bridge->setUndoId(undoId);
}

void CUIParamSet::closeStep(const CString& title) {
    changedParams.clear();
    if (undoId == -1) return;
    for (CUIParam* p : params) {
        if (!p->bridge->isChanged) continue;
        CString groupName;
        if (client != nullptr) client->getGroupName(groupName, p->group);
        // Keyed by name, so changes in two groups with the same name share one list, and a
        // parameter name is listed there once.
        std::vector<CString>& names = changedParams[groupName];
        const CString& name = p->bridge->paramInfo.visualName;
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(CString::copy(name));
    }
    if (client != nullptr) {
        if (changedParams.empty()) {
            client->removeUndoData(static_cast<uint32_t>(undoId));
        } else {
            client->submitUndoData(static_cast<uint32_t>(undoId), makeTitle(title));
        }
    }
    changedParams.clear();
    undoId = -1;
}

int32_t CUIParamSet::reopen(bool mergeable) {
    // When a step is submitted, this must follow closeStep, which still needs the members and
    // isSingleGroupOnly for the title.
    for (CUIParam* p : params) p->bridge->setUndoId(-1);
    params.clear();
    isSingleGroupOnly = true;
    undoId = client != nullptr
                 ? static_cast<int32_t>(client->createUndoData(CString(), mergeable, static_cast<uint32_t>(-1)))
                 : -1;
    return undoId;
}

int32_t CUIParamSet::submitChange(const CString& title) {
    closeStep(title);
    return reopen(false);
}

int32_t CUIParamSet::restartChange() {
    closeStep(CString());
    return reopen(true);
}

int32_t CUIParamSet::flushChange() {
    changedParams.clear();
    if (undoId != -1) {
        if (client != nullptr) client->removeUndoData(static_cast<uint32_t>(undoId));
        undoId = -1;
    }
    return reopen(false);
}

CString CUIParamSet::makeTitle(const CString& title) const {
    const auto first = changedParams.begin();
    // With one changed name in the first group the passed title is ignored: Gain in group Bass
    // gives "Gain change (Bass)", or "Gain change" while isSingleGroupOnly holds.
    if (first != changedParams.end() && first->second.size() == 1) {
        CString result = CString::copy(first->second[0]);
        append(result, " change");
        if (!isSingleGroupOnly) {
            append(result, " (");
            append(result, first->first);
            append(result, ")");
        }
        return result;
    }
    CString result = CString::copy(title);
    // restartChange passes an empty title, so with several names the first one stands in for it.
    if (result.isEmpty() && first != changedParams.end() && !first->second.empty()) {
        result = CString::copy(first->second[0]);
        append(result, " change");
    }
    if (!isSingleGroupOnly) {
        for (const auto& [group, names] : changedParams) {
            append(result, " (");
            append(result, group);
            append(result, ")");
        }
    }
    return result;
}

}  // namespace qel
