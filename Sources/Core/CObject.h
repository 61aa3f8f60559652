// CObject: the node of every object tree (attributes, children, names, life cycle, paths, events).
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "Sources/Core/CAttributeMap.h"
#include "Sources/Core/CAttributeValue.h"
#include "Sources/Core/CCheckedObject.h"
#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CMaps.h"
#include "Sources/Core/CPoolAllocator.h"
#include "Sources/Core/CRBTree.h"
#include "Sources/Core/CSmallArray.h"
#include "Sources/Core/CString.h"
#include "Sources/Core/CStringView.h"

namespace qel {

class CObject;
class CNotifyServer;       // Sources/Core/CNotifyServer.h
class CObjectEventBridge;  // Sources/Core/CObjectEventBridge.h
class CTemplateRecord;     // Sources/Core/CTemplateRecord.h (tree loader)
class CStringPool;         // Sources/Core/CStringPool.h (tree loader)

// Read position inside the bytes of a binary object tree: the next byte and the end of the
// data. The tree loader checks every read against end, so a damaged tree never reads outside.
struct CTreeCursor {
    const uint8_t* pos = nullptr;
    const uint8_t* end = nullptr;
};

// One object that is told of changes of this object's attributes: the observer and its filter,
// source attribute name -> the observer's own (target) attribute name. A record is made with
// its first filter entry and leaves whole, so a filter is never empty.
struct CAttrObserverRecord {
    CObject* observer = nullptr;
    CStringPairMap filter;
};

// Class check of createChild: true when the object is of the wanted class (or derives from it).
using CClassCheck = bool (*)(CObject* object);

// Life-cycle states; they only grow. At least kStateChildsInitialized counts as initialised.
enum : int32_t {
    kStateConstructed = 0,
    kStateInitialized = 1,       // init done
    kStateDeferredApplied = 2,   // deferred attribute handlers run
    kStateChildsInitialized = 3, // initChilds done
    kStateComplete = 4,          // loaded node after its initChilds, or a template holder
};

// Node of an object tree. Every class that a type tag creates derives from it.
//
// Ownership: an object owns its children (destroyTree takes a subtree apart; the destructor
// alone destroys no child and does not unlink from the parent), its attributes, its template
// record and, when it is a root, its notify server.
//
// Threads: CObject has no lock. Building a tree, naming, storing attributes and the life cycle
// run on one thread at a time (the thread that owns the tree). Objects of the shared tree are
// read by every instance from any thread; so that those reads never write, every stored value
// of a shared-tree object has all its convertible forms filled when it is stored (and when the
// object's initChilds runs), and the getters then only read. Stores into shared-tree objects
// after start-up remain the storing class's business to serialise against its readers.
//
// Errors: every operation that can fail returns a CError record (null on success); each level
// adds a location entry "Sources/Core/CObject..." with the object's full name.
//
// Where members are implemented:
//   CObject.cpp        model, life cycle, class-table runs, attributes, release, paths
//   CObjectTree.cpp    tree loader (loadFromResource, readNode), addChild, findTemplate,
//                      createChildChecked
//   CObjectEvents.cpp  notify-server attachment, subscriptions, sends, event owner,
//                      bridged posts
class CObject : public CCheckedObject {
public:
    // ---- Construction and the creator contract ---------------------------------------------

    // Every map and array empty, both strings empty, state 0, isReadOnly false,
    // inheritsBridge true, every pointer null, listenerId -1.
    CObject();
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

    // Virtual slot 1 (the deleting destructor). Step 1: a root (no parent) with a notify server
    // deletes the server. Then the members are freed in reverse declaration order, which is:
    // observedObjects, attrObservers, templates, tag, listenMap, nameIndex, childNumbers, the
    // template record, fullName, children storage, attributes. Children are not destroyed.
    ~CObject() override;

    // Objects and their records come from the pooled allocator.
    static void* operator new(std::size_t size) { return allocBlock(size); }
    static void operator delete(void* block) noexcept { freeBlock(block); }

    // The creator of "core:object", "ui:param-data", "ui:state-data", "ui:textview-p": a plain
    // CObject with the given table (CObject.cpp).
    static CObject* create(CClassTable* table);
    // The common creator steps for any class T (default-constructible, derived from CObject):
    // pooled allocation, construction, classTable := table, eventMap := its event map, empty
    // deferred queue. Creators neither name nor link the object.
    template <class T>
    static CObject* createObject(CClassTable* table) {
        T* object = new T();
        object->classTable = table;
        object->eventMap = table ? &table->eventMap : nullptr;
        object->deferredAttributes = nullptr;
        return object;
    }
    // The builder of CObject and default builder of every class without handlers of its own:
    // registers only the event "release-child-bridged" (onReleaseChildBridged, with
    // parameters). Every builder chain starts with it (CObject.cpp).
    static void buildClassTable(CClassTable* table);

    // Makes this object a tree root: parent null, root this, pendingTemplate and
    // pendingAttributes null, classTable the base class table (CFramework.h), eventMap its
    // event map, empty deferred queue (CObject.cpp).
    void setupRoot();
    // notifyServer := server; with a server, listenerId := the server's listener counter taken
    // and advanced under the server's id lock; without, listenerId := -1 (CObjectEvents.cpp).
    // addChild links every child with attachNotifyServer(parent->notifyServer).
    void attachNotifyServer(CNotifyServer* server);
    // Id of the attached notify server; only on objects of instance or editor trees
    // (CObjectEvents.cpp).
    int32_t getNotifyServerId() const;

    // ---- Virtual operations, in slot order (a derived class appends its own after them) ----

    // Slot 2. Reads the pending template's body attributes (attributes only, handlers
    // deferred), then applies pendingAttributes in key order unless read-only (handlers
    // deferred); state := 1.
    virtual CError* init();
    // Slot 3. Unless read-only, drains the deferred queue (most recently queued first);
    // state := 2; then builds the pending template's body children.
    virtual CError* applyDeferredAttributes();
    // Slot 4. isReadOnly := true exactly when no shared root exists now; state := 3. Shared-
    // tree objects also fill every form of their attributes here (see Threads above).
    virtual CError* initChilds();
    // Slot 5. Called by addChild after the child is in children; the base returns null.
    virtual CError* onChildAdded(CObject* child);
    // Slot 6. onChildRemoved, then out of children (first position), nameIndex and, for a
    // template holder, templates (key = the child's "name" text). Does not delete the child.
    virtual void removeChild(CObject* child);
    // Slot 7. Hook run first by removeChild; the base does nothing.
    virtual void onChildRemoved(CObject* child);
    // Slot 8. Drops the notify-server registrations of listenMap (and empties its event sets),
    // then the binding links in both directions. Overrides free their own outside resources
    // and end with the base. Run exactly once per object, by destroyTree.
    virtual void release();
    // Slot 9. The parent's removeChild(this) when there is a parent; parent stays set.
    virtual void detachFromParent();
    // Slot 10. How observers receive bound values: applyAttribute(name, value, run now).
    // The base ignores sender.
    virtual CError* assignAttribute(CObject* sender, const CString& name,
                                    const CAttributeValue& value);
    // Slot 11. Reached through "release-child-bridged": resolves the "sender" parameter as a
    // path from this object and destroys that object with its subtree (as destroyTree) only
    // when it is a direct child of this object; any other object it names, or none, is left
    // alone and null is returned (CObject.cpp).
    virtual CError* destroyChildBridged(CAttributeMap* parameters);

    // Handler of "release-child-bridged" in every class table: destroyChildBridged with the
    // event parameters; an error gets a location entry of Sources/Core/CObject.
    static CError* onReleaseChildBridged(CObject* object, CAttributeMap* parameters);

    // ---- Tree loading and child creation --------------------------------------------------

    // Loads the named tree (embedded resource, else a file of that name) into this object;
    // runInit false leaves this object's own init/applyDeferredAttributes/initChilds out
    // (CObjectTree.cpp).
    CError* loadFromResource(const CString& name, bool runInit);
    // Reads one node at cursor into this object and advances the cursor past it; bodies are
    // read in place when bodiesBorrowed (CObjectTree.cpp).
    CError* readNode(CTreeCursor& cursor, CStringPool* pool, bool bodiesBorrowed, bool runInit,
                     bool skipHeader, bool skipAttributes, bool skipChildren);
    // Creates (registry, or run-time template when useTemplates), links, names and appends a
    // child; does not initialise it (CObjectTree.cpp).
    CError* addChild(CObject*& child, const CString& tag, const CString& name,
                     bool useTemplates);
    // True when the named run-time template is visible here: this object's templates, its
    // ancestors' nearest first, then the shared root's (CObjectTree.cpp).
    bool findTemplate(const CString& templateName);
    // createChild with the class check as a function (null: every object qualifies); child is
    // set once the object exists and passed the check (CObjectTree.cpp).
    CError* createChildChecked(CObject*& child, const CString& templateName,
                               const CString& childName, bool checkTemplate,
                               CAttributeMap* pendingMap, const CAttributeMap* attributeMap,
                               CClassCheck classCheck);
    // createChild for class T (CObject, CTimer, CView ...): the new object must be a T.
    template <class T>
    CError* createChild(T*& child, const CString& templateName, const CString& childName,
                        bool checkTemplate, CAttributeMap* pendingMap = nullptr,
                        const CAttributeMap* attributeMap = nullptr) {
        CObject* made = nullptr;
        child = nullptr;
        CError* err = createChildChecked(made, templateName, childName, checkTemplate, pendingMap,
                                         attributeMap, classCheckOf<T>());
        child = static_cast<T*>(made);
        return err;
    }

    // ---- Class tables (events and attribute handlers) -------------------------------------

    // Runs this object's handler of the event; a handler with parameters gets a fresh empty
    // map that is discarded afterwards. Unknown names give "Unknown event '%1'.".
    CError* runEvent(const CString& eventName);
    // As runEvent with the caller's map (a handler without parameters does not see it).
    CError* runEventParams(const CString& eventName, CAttributeMap* parameters);
    // Looks the handler up once per stored value (cached in the value), then runs it now or
    // queues the value on the deferred queue (once). No handler is success.
    CError* runAttrHandler(const CString& name, CAttributeValue* value, bool runNow);

    // ---- Attributes -------------------------------------------------------------------------

    // Stores text after brace substitution, parsed (integer, bool, empty or text); then the
    // handler (now or queued), then the observers. Read-only object or empty name: success,
    // nothing done. References whose results nest more than kMaxBraceDepth expansions deep (a
    // self-reference or a cycle) fail with an error and store nothing; so does a substitution
    // of more than kMaxBraceSubstitutions replacements or kMaxSubstitutedLength code units.
    CError* setAttribute(const CString& name, const CString& text, bool runHandler);
    CError* setAttribute(const char* name, const char* text, bool runHandler);
    // Stores a copy of a typed value; a text value goes through brace substitution and, when
    // a reference was replaced, is parsed from the result.
    CError* applyAttribute(const CString& name, const CAttributeValue& value, bool runHandler);
    // Every entry in key order with handlers queued; then drains when runHandlers.
    CError* setAttributes(const CAttributeMap& map, bool runHandlers);
    CError* setAttrInt(const CString& name, int32_t value, bool runHandler);
    CError* setAttrReal(const CString& name, double value, bool runHandler);

    // Getters of this object's own attribute (ancestors are not consulted); a missing or
    // unconvertible attribute gives the default and inserts nothing. A converted form is cached
    // in the value (except for shared-tree objects, whose forms are all filled at store time).
    // The string stays valid until the attribute changes.
    const CString& getAttrString(const CString& name);
    const CString& getAttrString(const char* name);
    int32_t getAttrInt(const CString& name);
    int32_t getAttrInt(const char* name);
    bool getAttrBool(const CString& name);
    bool getAttrBool(const char* name);
    double getAttrDouble(const CString& name);
    double getAttrDouble(const char* name);

    // Tells every observer whose filter holds name (ascending observer address) through its
    // assignAttribute. Nesting deeper than kMaxBindingDepth notifications on one thread (a
    // binding cycle) fails with an error instead of recursing without end.
    CError* notifyAttrObservers(const CString& name, CAttributeValue* value);

    // Limits that end self-references and cycles with an error: nesting depths of expansions
    // and of binding notifications; and a bound on the whole work of one substitution.
    static constexpr int32_t kMaxBraceDepth = 32;
    static constexpr int32_t kMaxBindingDepth = 32;
    static constexpr int32_t kMaxBraceSubstitutions = 4096;
    static constexpr int32_t kMaxSubstitutedLength = 65536;

    // ---- Release and destruction -------------------------------------------------------------

    // release, children destroyed last first, detachFromParent, delete. Null is a no-op.
    static void destroyTree(CObject* object);

    // ---- Paths and typed lookup --------------------------------------------------------------

    // findObject and both findChild forms read their texts in place: they allocate nothing,
    // whether the lookup hits or misses and however long the names are (per-frame safe).
    //
    // The object a path designates, or null ("." / "^" start here, "shared::" at the shared
    // root, anything else at this tree's root; "/" restarts at this tree's root).
    CObject* findObject(const CString& path);
    // The child with that name; "#n" exact, "#" last, "#+n" n after the first, "#-n" n before
    // the last.
    CObject* findChild(const CString& name);
    // The same for a name borrowed from a longer text (a path step).
    CObject* findChild(const CStringView& name);
    // Text of the full name a path designates, or as much as exists plus the rest of the path.
    CString resolveFullName(const CString& path);
    bool isDescendantOf(const CString& fullName) const;
    bool isSelfOrDescendantOf(const CString& fullName) const;
    // Removes the child's entry (by its "name" attribute) from nameIndex; childNumbers stay.
    void unregisterChildName(CObject* child);
    // Text of the referenced attribute ("name", "/path name", "/path"), or defaultText.
    CString resolveAttrReference(const CString& referenceName, const CString& ownName,
                                 const CString& defaultText, bool ownOnly);
    // Binds: this object observes the source attribute from now on; returns its text.
    CString linkAttrReference(const CString& ownName, const CString& referenceText);

    // Typed lookup of a path: null on success (out set, or null on a type mismatch with an
    // error); "Unable to find object '%1' ('%2')" leaves out untouched.
    template <class T>
    CError* findObjectChecked(T*& out, const CString& path);
    // Typed lookup of the path held in this object's own attribute attrName.
    template <class T>
    CError* findObjectByAttr(T*& out, const CString& attrName, bool isRequired);

    // ---- Events ------------------------------------------------------------------------------

    // Subscriptions by sender full name and event name (CObjectEvents.cpp).
    void listenObject(const CString& senderFullName, const CString& eventName,
                      const CString& handlerName);
    void unlistenObject(const CString& senderFullName, const CString& eventName);
    // Sends under this object's full name; nothing without a notify server (CObjectEvents.cpp).
    CError* sendEvent(const CString& eventName, bool force = false);
    CError* sendEventParams(const CString& eventName, CAttributeMap* parameters,
                            bool force = false);
    // The nearest object at or above this one with inheritsBridge false, or null; its owner
    // thread id and bridge are written to the out parameters that are not null
    // (CObjectEvents.cpp).
    CObject* findEventOwner(int32_t* ownerThread, CObjectEventBridge** bridge);
    // Runs handlerName on this object later, on its owner thread (CObjectEvents.cpp).
    void postBridgedEvent(const CString& senderName, const CString& handlerName,
                          CAttributeMap* parameters);
    // Asks the parent to destroy this object later through "release-child-bridged"
    // (CObjectEvents.cpp).
    void postSelfRelease();

    // ---- Shared-tree read preparation ---------------------------------------------------------

    // Fills every form (bool, real, integer, text) that the value can convert to, so that
    // later getters only read it. Used for shared-tree objects.
    static void fillValueForms(CAttributeValue& value);
    // fillValueForms on every attribute of this object.
    void fillAttributeForms();
    // True when this object belongs to the shared tree.
    bool isInSharedTree() const;

    // ---- The record, in declaration order ----------------------------------------------------

    CClassTable* classTable = nullptr;
    CAttributeMap attributes;
    CAttributeValue* deferredAttributes = nullptr;  // queue head, most recently queued first
    CPtrArrayOf<CObject> children;                  // creation order; owned
    CObjectEventBridge* eventBridge = nullptr;      // own bridge (CStdEventBridge only)
    CEventMap* eventMap = nullptr;                  // classTable's event map
    CString fullName;                               // empty for a root
    int32_t state = kStateConstructed;
    bool isReadOnly = false;
    CTemplateRecord* templateRecord = nullptr;      // owned; set on template holders
    CAttributeMap* pendingAttributes = nullptr;     // borrowed; applied by init
    CObject* pendingTemplate = nullptr;             // holder whose body init instantiates
    CRBTree<CString, int32_t> childNumbers;         // base name -> last number handed out
    CChildNameMapOf<CObject> nameIndex;             // base name -> number -> child
    CRBTree<CString, CEventMap> listenMap;          // sender full name -> event -> handler
    CNotifyServer* notifyServer = nullptr;          // owned by a root
    CObject* parent = nullptr;
    CObject* root = nullptr;
    int32_t listenerId = -1;
    CString tag;
    CStringPtrMap templates;                        // template name -> holder child (CObject*)
    int32_t ownerThreadId = 0;                      // meaningful only with an own bridge
    bool inheritsBridge = true;
    CRBTree<CObject*, CAttrObserverRecord> attrObservers;  // observer -> record
    CRBTree<CObject*, int32_t> observedObjects;             // observed object -> 0

private:
    template <class T>
    static CClassCheck classCheckOf() {
        if constexpr (std::is_same_v<T, CObject>) {
            return nullptr;
        } else {
            return [](CObject* object) { return dynamic_cast<T*>(object) != nullptr; };
        }
    }

    CError* drainDeferred();
    CError* readPendingTemplate(bool attributesOnly);
    CError* substituteBraces(const CString& name, CString& text, bool* replaced);
    CAttributeValue* storeValue(const CString& name);
    CError* finishStore(const CString& name, CAttributeValue* value, bool runHandler);
};

// ---- Template bodies -----------------------------------------------------------------------

template <class T>
CError* CObject::findObjectChecked(T*& out, const CString& path) {
    CObject* found = findObject(path);
    if (found == nullptr) {
        return QEL_ERROR_NAMED(fullName,
                               "@qelstr_CObject_findObjectChecked_FindError Unable to find object "
                               "'%1' ('%2')",
                               path, resolveFullName(path));
    }
    if constexpr (std::is_same_v<T, CObject>) {
        out = found;
    } else {
        out = dynamic_cast<T*>(found);
    }
    if (out == nullptr) {
        return QEL_ERROR_NAMED(fullName,
                               "@qelstr_CObject_findObjectChecked_CastError Incompatible type of "
                               "object '%1' ('%2')",
                               path, resolveFullName(path));
    }
    return nullptr;
}

template <class T>
CError* CObject::findObjectByAttr(T*& out, const CString& attrName, bool isRequired) {
    const CString text = getAttrString(attrName);
    if (text.isEmpty()) {
        out = nullptr;
        if (!isRequired) return nullptr;
        return QEL_ERROR_NAMED(fullName,
                               "@qelstr_CObject_findObjectByAttr_AttrEmpty Object name attribute "
                               "'%1' cannot be empty.",
                               attrName);
    }
    CObject* found = findObject(text);
    if (found == nullptr) {
        return QEL_ERROR_NAMED(fullName,
                               "@qelstr_CObject_findObjectByAttr_FindError Name attribute '%1' "
                               "refers to a non-existent object '%2' ('%3')",
                               attrName, text, resolveFullName(text));
    }
    if constexpr (std::is_same_v<T, CObject>) {
        out = found;
    } else {
        out = dynamic_cast<T*>(found);
    }
    if (out == nullptr) {
        return QEL_ERROR_NAMED(fullName,
                               "@qelstr_CObject_findObjectByAttr_CastError Name attribute '%1' "
                               "refers to object '%2' ('%3') of incompatible type.",
                               attrName, text, resolveFullName(text));
    }
    return nullptr;
}

}  // namespace qel
