// CViewBaseState: the view-command registry and the running of commands.
#include "Sources/Core/CDebugLog.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CSharedAttribute.h"
#include "Sources/Core/CStringArray.h"
#include "Sources/Core/CStringOps.h"
#include "Sources/Core/CSystem.h"
#include "Sources/UI/Views/CViewBaseState.h"

namespace qel {

// Keeps, for each event name, an ordered list of command objects and runs them when the event is
// raised. runCommand walks the list and hands each entry to runOneCommand, which checks the
// command's state conditions and then carries out the actions its attributes ask for: sending
// events, changing states, setting or toggling attributes, resetting a shared attribute. Actions
// can call back into the state layer and so change states, conditions and these lists during a
// run. The lists hold plain pointers, so a command must be removed before its object goes away.
void CViewBaseState::addCommand(const CString& eventName, CObject* command) {
    CPtrArray& list = commandRegistry.findOrInsert(eventName)->value;
    for (void* entry : list) {
        if (entry == command) return;
    }
    list.add(command);
}

// Matches by pointer; an unknown event or command is ignored.
void CViewBaseState::removeCommand(const CString& eventName, CObject* command) {
    auto* node = commandRegistry.find(eventName);
    if (node == nullptr) return;
    CPtrArray& list = node->value;
    for (int32_t i = 0; i < list.count(); ++i) {
        if (list[i] != command) continue;
        // Closes the gap by moving later entries down, which keeps the running order: [A, B, C]
        // without A becomes [B, C].
        for (int32_t j = i + 1; j < list.count(); ++j) list[j - 1] = list[j];
        list.setCount(list.count() - 1);
        break;
    }
    // The node is erased last, because list refers to storage inside it.
    if (list.isEmpty()) commandRegistry.erase(node);
}

// An event without commands is a plain success. A command that appends another to the same event
// extends this run, since the count is read again each time round.
CError* CViewBaseState::runCommand(const CString& eventName, CAttributeMap* parameters) {
    // Walked by index, the list looked up again before each command: a command may add or
    // remove commands of this very event (removing the last one erases the entry).
    for (int32_t i = 0;; ++i) {
        auto* node = commandRegistry.find(eventName);
        if (node == nullptr || i >= node->value.count()) return nullptr;
        auto* command = static_cast<CObject*>(node->value[i]);
        if (CError* err = runOneCommand(command, eventName, parameters)) {
            return QEL_PASS_NAMED(err, fullName);
        }
    }
}

// Conditions are checked once, up front; the actions then run in a fixed order, whatever states
// they change on the way. An action whose attribute is empty is skipped, and the first error drops
// the remaining ones.
CError* CViewBaseState::runOneCommand(CObject* command, const CString& eventName,
                                      CAttributeMap* parameters) {
    // Every attribute is read afresh as the command runs; copies, since the actions may change
    // the command's own attributes.
    auto text = [command](const char* name) { return CString(command->getAttrString(name)); };

    const CString whenSet = text("condition-state-set");
    // A condition also requires that no transition is running, so a conditional command does
    // nothing in the middle of a fade. If both conditions are given, both must hold.
    if (!whenSet.isEmpty() && (!hasState(whenSet) || isTransitionRunning())) return nullptr;
    const CString whenUnset = text("condition-state-unset");
    if (!whenUnset.isEmpty() && (hasState(whenUnset) || isTransitionRunning())) return nullptr;

    const CString runEvent = text("run-event");
    if (!runEvent.isEmpty()) {
        CStringArray targets;
        split(text("run-event-target"), targets, ' ', true);
        const CString paramsPath = text("run-event-params");
        CStringArray forward;
        split(text("run-event-forward-params"), forward, ' ', true);
        const bool bridged = command->getAttrBool("is-run-event-bridged");
        // One event goes out per listed target, and an empty list sends none. The map is built
        // anew each time, so changes a handler makes to it do not reach the next target.
        for (int32_t t = 0; t < targets.count(); ++t) {
            CObject* target = findObject(targets[t]);
            CAttributeMap map;
            // The parameter path is resolved from the command, while targets are resolved from
            // this view. Without a path or a matching object the map starts empty.
            if (CObject* params = paramsPath.isEmpty() ? nullptr : command->findObject(paramsPath)) {
                for (CObject* child : params->children) {
                    // Checked before the target is tested, so a wrong child is an error even when
                    // the target does not exist.
                    if (!(child->tag == "ui:param-data")) {
                        return QEL_ERROR_NAMED(fullName,
                                               "@qelstr_CViewBaseState_runCommand_NoParamData "
                                               "Unexpected tag '%1', expected <param>.",
                                               child->tag);
                    }
                    const CString name(child->getAttrString("attr"));
                    map.findOrInsert(name)->value.setFromText(child->getAttrString("value"));
                }
                const CString popupTag(params->getAttrString("popup-tag"));
                // Comes after the children and therefore replaces a child parameter of the same
                // name.
                if (!popupTag.isEmpty()) map.getOrInsertCStr("popup-tag").setFromText(popupTag);
            }
            // Forwarded values are written last and win: a child giving x = 1 and a forwarded x =
            // 2 send 2. Names missing from the triggering event are left out.
            if (parameters != nullptr) {
                for (int32_t f = 0; f < forward.count(); ++f) {
                    if (auto* source = parameters->find(forward[f])) {
                        map.findOrInsert(forward[f])->value.assign(source->value);
                    }
                }
            }
            // A missing target is logged and skipped, so the remaining targets still get the
            // event.
            if (target == nullptr) {
                debugLogNamed(fullName, "Target not found: '%s' (command %s)",
                              utf8FromString(targets[t]).c_str(), utf8FromString(eventName).c_str());
                continue;
            }
            // Only the direct call can hand an error back and stop the command here.
            if (bridged) {
                target->postBridgedEvent(fullName, runEvent, &map);
            } else if (CError* err = target->runEventParams(runEvent, &map)) {
                return QEL_PASS_NAMED(err, fullName);
            }
        }
    }

    // Looked up again for each action, since the one before may have changed the objects. The
    // result is null when nothing is found or the object is not a view; the state action is then
    // skipped without an error, and this view does not step in.
    auto stateTarget = [&]() -> CViewBaseState* {
        return dynamic_cast<CViewBaseState*>(findObject(text("state-target")));
    };
    const CString setNames = text("set-state");
    if (!setNames.isEmpty()) {
        if (CViewBaseState* view = stateTarget()) {
            if (CError* err = view->setState(setNames, false)) return QEL_PASS_NAMED(err, fullName);
        }
    }
    // Runs after "set-state", so a name given in both ends up unset.
    const CString unsetNames = text("unset-state");
    if (!unsetNames.isEmpty()) {
        if (CViewBaseState* view = stateTarget()) {
            if (CError* err = view->unsetState(unsetNames, false)) return QEL_PASS_NAMED(err, fullName);
        }
    }
    const CString toggleName = text("toggle-state");
    if (!toggleName.isEmpty()) {
        if (CViewBaseState* view = stateTarget()) {
            if (CError* err = view->toggleState(toggleName, false)) return QEL_PASS_NAMED(err, fullName);
        }
    }

    const CString setAttr = text("set-attr");
    if (!setAttr.isEmpty()) {
        const CString path = text("set-attr-target");
        CObject* target = path.isEmpty() ? nullptr : findObject(path);
        // Unlike the state actions, attribute actions fall back to this view when the target is
        // absent.
        if (target == nullptr) target = this;
        if (CError* err = target->setAttribute(setAttr, text("set-attr-value"), true)) {
            return QEL_PASS_NAMED(err, fullName);
        }
    }
    const CString toggleAttr = text("toggle-attr");
    if (!toggleAttr.isEmpty()) {
        CObject* target = findObject(text("toggle-attr-target"));
        if (target == nullptr) target = this;
        // Read as a boolean but written back as 0 or 1, whatever text stood for it before.
        const bool on = target->getAttrBool(toggleAttr);
        if (CError* err = target->setAttrInt(toggleAttr, on ? 0 : 1, true)) {
            return QEL_PASS_NAMED(err, fullName);
        }
    }
    const CString resetPath = text("reset-shared-attr");
    if (!resetPath.isEmpty()) {
        // A path that leads to anything but a shared attribute is passed over silently.
        if (auto* shared = dynamic_cast<CSharedAttribute*>(findObject(resetPath))) {
            // Copied first, so the text handed to setValue does not depend on the attribute's own
            // storage while it changes.
            const CString def(shared->getAttrString("def-value"));
            if (CError* err = shared->setValue(def)) return QEL_PASS_NAMED(err, fullName);
        }
    }
    return nullptr;
}

}  // namespace qel
