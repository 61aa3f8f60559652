// Target links: a typed reference by name from a tree object to another, looked up afresh at every use.
#pragma once

#include <cstddef>
#include <type_traits>
#include <typeinfo>

#include "Sources/Core/CCheckedObject.h"
#include "Sources/Core/CMaps.h"
#include "Sources/Core/CObject.h"
#include "Sources/Core/CPoolAllocator.h"
#include "Sources/Core/CString.h"

namespace qel {

// Event name -> handler name: the subscriptions that an owner keeps on a link's target. Keys
// are ordered by CString::compare, so walks visit the event names in ascending code-unit order;
// each node keeps the widths in which its two texts were given.
using CEventHandlerMap = CStringPairMap;

// The untyped part of a target link: the names, the owner and receiver, the subscriptions.
//
// Target name: the text of the owner's attribute attrName when there is an owner and attrName
// is not empty (empty when the owner lacks the attribute; defaultName is then NOT used), else
// defaultName. It is a path in the sense of CObject::findObject, looked up from the owner.
//
// Subscriptions follow names, not objects: listenEvent records (event, handler) pairs and
// subscribes the owner under the full name of the current target name; a new binding moves
// every pair from the previous name to the new one, in ascending event-name order; unbind and
// destruction drop them. Resolution never subscribes, moves or drops anything.
//
// Threads: none of its own and no lock. A link is used on the thread that runs its owner's
// tree (the GUI thread for the editor), and that tree must not change under it.
//
// Ownership: owns nothing it refers to. A bound link must be unbound or destroyed while its
// owner still exists (a link that is a member of its owner meets this by construction).
class CTargetBase : public CCheckedObject {
public:
    CTargetBase() = default;
    CTargetBase(const CTargetBase&) = delete;
    CTargetBase& operator=(const CTargetBase&) = delete;

    // Records the pair (a second call for the same event replaces the handler name) and, when
    // the link has an owner and a non-empty target name, subscribes the owner now
    // (CObject::listenObject under the target's full name). "view-area-update" also sets
    // requestAreaUpdates, whether or not anything was subscribed.
    void listenEvent(const CString& eventName, const CString& handlerName);

    // The name the link designates now (see above). The reference stays valid until the
    // owner's attribute or defaultName changes; resolution uses it without copying.
    const CString& targetName() const;

    // Links allocated on their own come from the pooled allocator.
    static void* operator new(std::size_t size) { return allocBlock(size); }
    static void operator delete(void* block) noexcept { freeBlock(block); }

    // ---- The record ---------------------------------------------------------------------------
    CString attrName;              // owner's attribute holding the target name; empty: defaultName
    CString changeEvent;           // run on receiver after each binding and change of target
    CObject* receiver = nullptr;   // not owned; the owner unless another object was given
    bool isRequired = false;       // set by the holder after init; a binding clears it
    CEventHandlerMap listenMap;    // event name -> handler name
    bool requestAreaUpdates = false;  // "view-area-update" was requested through this link
    CString defaultName;           // target name when attrName is empty or there is no owner
    CObject* owner = nullptr;      // not owned; null until the first binding

protected:
    ~CTargetBase() override = default;

    // Binding steps 1-3 of init: stores the fields (receiver null means owner; isRequired
    // false) and moves the subscriptions from the previous target name to the new one.
    void bindFields(CObject* newOwner, const CString& newDefaultName, const CString& newChangeEvent,
                    CObject* newReceiver, const CString& newAttrName);
    // Drops the subscriptions at the current target name, then empties every field but the
    // typed cached target (the derived class clears that).
    void unbindFields();

    // The two steps of notifyOwner: the change event on the receiver, and the area request
    // to target (a CObject). Their errors are written to the debug log and deleted.
    void runChangeEvent();
    void requestArea(CObject* target);

    // Diagnostic lines of the debug log (each name narrowed to 8 bits when held as UTF-16).
    // "Target object not found: %s (attr: %s)" and, with an owner, "Owner: %s".
    void logNotFound(const CString& name) const;
    // "NULL pointer usage detected!", "Owner: %s" with an owner, "ObjectName: %s".
    void logNullUsage() const;
};

// A link to an object of class T, named by an attribute of the owner or by a default name.
// T is the target class or a pointer to it: CTarget<CView*> and CTarget<CView> are the same
// link. Every access (resolve, get, tryGet) repeats the attribute lookup, the path walk of
// CObject::findObject and the class check; cachedTarget only detects changes (compared by
// identity, never returned without a fresh lookup). When an access finds another object than
// the last one (null included) the change event runs on the receiver, and, while
// requestAreaUpdates is set, a non-null new target receives "request-view-area-updates".
//
// Per-frame cost: resolution copies no text (the owner's cached attribute text is walked in
// place, each path step compared against the child-name index as a view) and allocates
// nothing, whatever the length of the names. The class check is a typeid comparison against
// the dynamic type checked last by this link, with one dynamic_cast only when the found
// object's dynamic type differs from that one (so a link that keeps finding objects of one
// class pays a vtable load and a pointer compare). CTarget<CObject> takes any object without
// a check; T not derived from CObject (an interface such as CDynList) is always found by
// dynamic_cast.
//
// Calling order: construction (unbound); init binds (again at any time); isRequired set by the
// holder when needed; listenEvent; any number of accesses; unbind or destruction.
template <class T>
class CTarget : public CTargetBase {
public:
    using Class = std::remove_cv_t<std::remove_pointer_t<T>>;
    using Pointer = Class*;

    CTarget() = default;
    // Unbinds (drops the subscriptions), then releases the members.
    ~CTarget() override { unbind(); }

    // Binds or rebinds: owner (never null), default name, change event (empty: none),
    // receiver (null: the owner), attribute name. Clears isRequired and cachedTarget, moves the
    // subscriptions, then runs the notification without looking the target up.
    void init(CObject* newOwner, const CString& newDefaultName, const CString& newChangeEvent,
              CObject* newReceiver, const CString& newAttrName) {
        cachedTarget = nullptr;
        bindFields(newOwner, newDefaultName, newChangeEvent, newReceiver, newAttrName);
        notifyOwner();
    }

    // The current target or null. Diagnostics only for a required link that finds nothing.
    Pointer resolve() {
        if (owner == nullptr) {
            if (isRequired) logNotFound(defaultName);
            return nullptr;
        }
        const CString* name = &targetName();
        Pointer found = name->isEmpty() ? nullptr : checkClass(owner->findObject(*name));
        CString nameCopy;
        if (found != cachedTarget) {
            // The change event may rewrite the owner's attribute that name refers to.
            if (isRequired) {
                nameCopy = *name;
                name = &nameCopy;
            }
            cachedTarget = found;
            notifyOwner();
        }
        if (cachedTarget != nullptr || !isRequired) return cachedTarget;
        logNotFound(*name);
        return cachedTarget;
    }

    // The usual accessor: resolve, and on a null result the null-usage lines.
    Pointer get() {
        if (Pointer found = resolve()) return found;
        logNullUsage();
        return nullptr;
    }

    // resolve without diagnostics of its own (a presence test before get).
    Pointer tryGet() { return resolve(); }

    // Runs the change event on the receiver, then the area request on a non-null target.
    // The target is read after the change event, whose handler may have resolved the link.
    void notifyOwner() {
        runChangeEvent();
        if (requestAreaUpdates) {
            if (CObject* target = asObject(cachedTarget)) requestArea(target);
        }
    }

    // Drops every subscription and returns the link to its unbound state. The target object
    // is neither told nor released.
    void unbind() {
        unbindFields();
        cachedTarget = nullptr;
        m_checkedType = nullptr;
        m_checkedMatches = false;
    }

    Pointer cachedTarget = nullptr;  // not owned; the target found by the last resolution

private:
    Pointer checkClass(CObject* found) {
        if (found == nullptr) return nullptr;
        if constexpr (std::is_same_v<Class, CObject>) {
            return found;
        } else if constexpr (std::is_base_of_v<CObject, Class>) {
            const std::type_info* type = &typeid(*found);
            if (type != m_checkedType) {
                m_checkedMatches = dynamic_cast<Pointer>(found) != nullptr;
                m_checkedType = type;
            }
            return m_checkedMatches ? static_cast<Pointer>(found) : nullptr;
        } else {
            return dynamic_cast<Pointer>(found);
        }
    }

    static CObject* asObject(Pointer target) {
        if (target == nullptr) return nullptr;
        if constexpr (std::is_base_of_v<CObject, Class>) {
            return target;
        } else {
            return dynamic_cast<CObject*>(target);
        }
    }

    // The dynamic type whose class check was made last, and its outcome.
    const std::type_info* m_checkedType = nullptr;
    bool m_checkedMatches = false;
};

}  // namespace qel
