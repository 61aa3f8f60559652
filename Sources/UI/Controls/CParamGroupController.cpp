// CParamGroupController: the parameter set, and the copy and reset commands as single undo steps.
#include "Sources/UI/Controls/CParamGroupController.h"

#include "Sources/Audio/Interface/CAudioInterfaceClient.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CStringOps.h"
#include "Sources/UI/Params/CParamBridge.h"
#include "Sources/UI/Params/CParamGroupSelector.h"
#include "Sources/UI/Views/ViewHandlerThunks.h"

namespace qel {

namespace {

// Keeps a list of links to parameter bridges and runs a copy or a reset over all of them as one
// undo step. initChilds fills the list from the children, either directly or by rebuilding another
// controller's links, and takes the starting group from the selector. After that onGroupChange
// keeps groupIndex current, and both commands read it when they run. Each command gets an id from
// the audio client, hands that id to the bridges that resolve, then submits it.
constexpr char kHeader[] = "Sources/UI/Controls/CParamGroupController";

}  // namespace

CObject* CParamGroupController::create(CClassTable* table) { return createObject<CParamGroupController>(table); }

void CParamGroupController::buildClassTable(CClassTable* table) {
    using C = CParamGroupController;
    CObject::buildClassTable(table);
    table->setEventParams("group-change", &eventParamsThunk<C, &C::onGroupChange, kHeader, 1>);
    table->setEventParams("copy-group", &eventParamsThunk<C, &C::copyGroup, kHeader, 2>);
    table->setEvent("reset-group", &eventThunk<C, &C::resetGroup, kHeader, 3>);
}

CParamGroupController::~CParamGroupController() {
    // Finds nothing to delete when release has already run, because release leaves the count at 0.
    for (int32_t i = bridges.count() - 1; i >= 0; --i) delete bridges[i];
    bridges.setCount(0);
}

void CParamGroupController::release() {
    // Each link leaves the list before it is deleted, so the list never holds a pointer to a dead
    // link, even while a link's destructor runs.
    while (bridges.count() > 0) {
        CTarget<CParamBridge*>* link = bridges[bridges.count() - 1];
        bridges.setCount(bridges.count() - 1);
        delete link;
    }
    CObject::release();
}

void CParamGroupController::addLink(CObject* owner, const CString& path) {
    // The path is resolved from owner, the child that named it, and not from this controller. That
    // is why initChilds passes a copied link's own owner along with its path.
    auto* link = new CTarget<CParamBridge*>;
    link->init(owner, path, CString(), nullptr, CString());
    bridges.add(link);
}

CError* CParamGroupController::initChilds() {
    if (CError* err = CObject::initChilds()) return QEL_PASS_NAMED(err, fullName);
    interfaceClient.init(this, CString(), CString(), nullptr, CString("interface-client"));
    interfaceClient.isRequired = true;
    groupSelector.init(this, CString(), CString(), nullptr, CString("group-selector"));
    groupSelector.isRequired = true;
    groupSelector.listenEvent(CString("group-change"), CString("group-change"));
    CParamGroupSelector* selector = groupSelector.get();
    // A selector that is already in place gives the group at once, since its event reports only
    // later changes. Without one the controller starts at group 0.
    groupIndex = selector != nullptr ? selector->groupIndex : 0;
    for (CObject* child : children) {
        const CString& bridgePath = child->getAttrString("bridge");
        // A child with both attributes counts as a bridge child; its "object" is not looked at.
        if (!bridgePath.isEmpty()) {
            addLink(child, bridgePath);
            continue;
        }
        const CString& objectPath = child->getAttrString("object");
        if (objectPath.isEmpty()) continue;
        auto* other = dynamic_cast<CParamGroupController*>(findObject(objectPath));
        // Covers a path that finds nothing, an object of another class and the controller itself.
        // Copying from itself would append to the list being walked, so a list that already had a
        // link would never reach its end.
        if (other == nullptr || other == this) continue;
        for (int32_t i = 0; i < other->bridges.count(); ++i) {
            const CTarget<CParamBridge*>* link = other->bridges[i];
            // Makes a new link instead of sharing the pointer, because each controller deletes the
            // links in its own list.
            addLink(link->owner, link->defaultName);
        }
    }
    return nullptr;
}

CError* CParamGroupController::onGroupChange(CAttributeMap* parameters) {
    CAttributeMap::Node* node = parameters->find("index");
    bool ok = false;
    const int32_t index = node != nullptr ? toInt(node->value.toString(), 0, &ok) : 0;
    // A missing or unreadable index selects group 0. A negative index that reads correctly is
    // kept, and it turns both commands off.
    groupIndex = ok ? index : 0;
    return nullptr;
}

// Source "A", destination "B" and title "Filter" give "Group A to B copy (Filter)"; an empty title
// drops the brackets.
CString CParamGroupController::copyTitle(const CString& source, const CString& destination, const CString& title) {
    CString out("Group ");
    append(out, source);
    append(out, " to ");
    append(out, destination);
    append(out, " copy");
    if (!title.isEmpty()) {
        append(out, " (");
        append(out, title);
        append(out, ")");
    }
    return out;
}

// Source "A" gives "Group A reset" without a title and "Filter (A) reset" with the title "Filter".
CString CParamGroupController::resetTitle(const CString& source, const CString& title) {
    CString out;
    if (title.isEmpty()) {
        append(out, "Group ");
        append(out, source);
    } else {
        append(out, title);
        append(out, " (");
        append(out, source);
        append(out, ")");
    }
    append(out, " reset");
    return out;
}

CError* CParamGroupController::copyGroup(CAttributeMap* parameters) {
    CAttributeMap::Node* node = parameters->find("text");
    const CString text = node != nullptr ? CString::copy(node->value.toString()) : CString();
    int32_t separator = -1;
    // Scans from the end, so the last ";" wins. In "x;y;3" the separator is at 3, the number read
    // is 3 and the destination becomes index 2.
    for (int32_t i = text.length() - 1; i >= 0 && separator < 0; --i) {
        if (text.charAt(i) == ';') separator = i;
    }
    bool ok = false;
    const int32_t number = toInt(separator >= 0 ? mid(text, separator + 1, -1) : text, 0, &ok);
    const int32_t destination = ok ? number - 1 : -1;
    // Text that is no number gives -1, and so does the number 0. These cases and a copy onto the
    // same group return before an undo step is created.
    if (destination < 0 || destination == groupIndex || groupIndex < 0) return nullptr;
    CAudioInterfaceClient* client = interfaceClient.get();
    if (client == nullptr) return nullptr;
    CString source;
    CString target;
    client->getGroupName(source, groupIndex);
    client->getGroupName(target, destination);
    const uint32_t id = client->createUndoData(copyTitle(source, target, getAttrString("title")), false,
                                               static_cast<uint32_t>(-1));
    for (int32_t i = 0; i < bridges.count(); ++i) {
        // A bridge that can't be resolved now is skipped, and the others are still copied.
        if (CParamBridge* bridge = bridges[i]->tryGet()) {
            bridge->copyGroup(groupIndex, destination, static_cast<int32_t>(id));
        }
    }
    // Submitted only after the last bridge has its change, so the step holds them all. An id of
    // all ones means there is no step to submit; the bridges have then still been called, with -1
    // as their id.
    if (id != static_cast<uint32_t>(-1)) client->submitUndoData(id, CString());
    return nullptr;
}

CError* CParamGroupController::resetGroup() {
    // No group chosen: a reset of a negative group would return every group to its defaults.
    if (groupIndex < 0) return nullptr;
    // Without a client there is no undo step, so nothing is reset.
    CAudioInterfaceClient* client = interfaceClient.get();
    if (client == nullptr) return nullptr;
    CString source;
    client->getGroupName(source, groupIndex);
    const uint32_t id = client->createUndoData(resetTitle(source, getAttrString("title")), false,
                                               static_cast<uint32_t>(-1));
    for (int32_t i = 0; i < bridges.count(); ++i) {
        if (CParamBridge* bridge = bridges[i]->tryGet()) {
            bridge->resetValue(groupIndex, -1, static_cast<int32_t>(id), false, false);
        }
    }
    if (id != static_cast<uint32_t>(-1)) client->submitUndoData(id, CString());
    return nullptr;
}

}  // namespace qel
