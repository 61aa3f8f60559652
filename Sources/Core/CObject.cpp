// CObject: model and life cycle, class-table runs, attributes and bindings, release, paths.
#include "Sources/Core/CObject.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "Sources/Core/CFramework.h"
#include "Sources/Core/CNotifyServer.h"
#include "Sources/Core/CStringArray.h"
#include "Sources/Core/CStringOps.h"
#include "Sources/Core/CTemplateRecord.h"

namespace qel {

namespace {

// Nesting of attribute notifications on this thread (binding chains and cycles).
thread_local int32_t t_notifyDepth = 0;

class NotifyDepthGuard {
public:
    NotifyDepthGuard() { ++t_notifyDepth; }
    ~NotifyDepthGuard() { --t_notifyDepth; }
    NotifyDepthGuard(const NotifyDepthGuard&) = delete;
    NotifyDepthGuard& operator=(const NotifyDepthGuard&) = delete;
};

const CString& nameKey() {
    static const CString key("name");
    return key;
}

bool startsWithText(const CString& text, const char* prefix, int32_t prefixLength) {
    if (text.length() < prefixLength) return false;
    for (int32_t i = 0; i < prefixLength; ++i) {
        if (text.charAt(i) != static_cast<unsigned char>(prefix[i])) return false;
    }
    return true;
}

// True when text begins with prefix (any widths).
bool startsWith(const CString& text, const CString& prefix) {
    if (text.length() < prefix.length()) return false;
    for (int32_t i = 0; i < prefix.length(); ++i) {
        if (text.charAt(i) != prefix.charAt(i)) return false;
    }
    return true;
}

int32_t findLastChar(const CString& text, uint16_t c) {
    for (int32_t i = text.length() - 1; i >= 0; --i) {
        if (text.charAt(i) == c) return i;
    }
    return -1;
}

// Splits a child name at its first "#": base name and number (0 without "#" or integer).
void splitChildName(const CString& name, CString& base, int32_t& number) {
    const int32_t hash = findChar(name, '#', 0);
    if (hash < 0) {
        base = name;
        number = 0;
        return;
    }
    base = mid(name, 0, hash);
    number = toIntClamped(mid(name, hash + 1, -1), 0);
}

}  // namespace

// ---- Construction and the creator contract -------------------------------------------------

CObject::CObject() = default;

CObject::~CObject() {
    // A root of an instance or editor tree owns its notify server.
    if (parent == nullptr && notifyServer != nullptr) delete notifyServer;
    notifyServer = nullptr;
    // The remaining members go in reverse declaration order; the template record, a raw
    // owned pointer, is released here (it drops its string-pool reference).
    delete templateRecord;
    templateRecord = nullptr;
}

CObject* CObject::create(CClassTable* table) {
    return createObject<CObject>(table);
}

void CObject::buildClassTable(CClassTable* table) {
    table->setEventParams("release-child-bridged", &CObject::onReleaseChildBridged);
}

void CObject::setupRoot() {
    parent = nullptr;
    root = this;
    pendingTemplate = nullptr;
    pendingAttributes = nullptr;
    classTable = &baseClassTable();
    eventMap = &classTable->eventMap;
    deferredAttributes = nullptr;
}

// ---- Life cycle ------------------------------------------------------------------------------

// Reads the body of the pending template into this object: its attributes only (handlers
// deferred) or its children only (each created and fully initialised).
CError* CObject::readPendingTemplate(bool attributesOnly) {
    const CTemplateRecord* record = pendingTemplate->templateRecord;
    if (record == nullptr) return nullptr;
    CTreeCursor cursor{record->getBody(), record->getBody() + record->getBodySize()};
    return readNode(cursor, record->getPool(), record->isBorrowed(), false, true, !attributesOnly,
                    attributesOnly);
}

CError* CObject::init() {
    if (pendingTemplate != nullptr) {
        if (CError* err = readPendingTemplate(true)) return QEL_PASS_NAMED(err, fullName);
    }
    if (pendingAttributes != nullptr && !isReadOnly) {
        for (auto& entry : *pendingAttributes) {
            if (CError* err = applyAttribute(entry.key, entry.value, false))
                return QEL_PASS_NAMED(err, fullName);
        }
    }
    if (state < kStateInitialized) state = kStateInitialized;
    return nullptr;
}

CError* CObject::applyDeferredAttributes() {
    if (!isReadOnly) {
        if (CError* err = drainDeferred()) return QEL_PASS_NAMED(err, fullName);
    }
    if (state < kStateDeferredApplied) state = kStateDeferredApplied;
    if (pendingTemplate != nullptr) {
        if (CError* err = readPendingTemplate(false)) return QEL_PASS_NAMED(err, fullName);
    }
    return nullptr;
}

CError* CObject::initChilds() {
    isReadOnly = sharedRoot() == nullptr;
    if (isInSharedTree()) fillAttributeForms();
    if (state < kStateChildsInitialized) state = kStateChildsInitialized;
    return nullptr;
}

CError* CObject::onChildAdded(CObject* /*child*/) {
    return nullptr;
}

void CObject::onChildRemoved(CObject* /*child*/) {}

// ---- Release and destruction -------------------------------------------------------------------

void CObject::removeChild(CObject* child) {
    onChildRemoved(child);
    const int32_t n = children.count();
    for (int32_t i = 0; i < n; ++i) {
        if (children[i] != child) continue;
        for (int32_t j = i + 1; j < n; ++j) children[j - 1] = children[j];
        children.setCount(n - 1);
        break;
    }
    unregisterChildName(child);
    if (child->templateRecord != nullptr) {
        const CString key(child->getAttrString(nameKey()));
        if (CStringPtrMap::Node* entry = templates.find(key)) templates.erase(entry);
    }
}

void CObject::release() {
    // Subscriptions: leave the notify server; the sender records stay until the destructor.
    for (auto& sender : listenMap) {
        if (notifyServer != nullptr) {
            for (auto& event : sender.value)
                notifyServer->removeListener(this, sender.key, event.key);
        }
        sender.value.clear();
    }
    // Binding links, from the other side first.
    for (auto& observed : observedObjects) {
        CObject* source = observed.key;
        if (auto* record = source->attrObservers.find(this)) source->attrObservers.erase(record);
    }
    for (auto& observer : attrObservers) {
        CObject* target = observer.key;
        if (auto* link = target->observedObjects.find(this)) target->observedObjects.erase(link);
    }
    // Our own side as well: its entries name objects that no longer know us and may be
    // destroyed before we are (children are destroyed after their parent's release), so a
    // store between release and deletion must not reach them.
    observedObjects.clear();
    attrObservers.clear();
}

void CObject::detachFromParent() {
    if (parent != nullptr) parent->removeChild(this);
}

void CObject::destroyTree(CObject* object) {
    if (object == nullptr) return;
    object->release();
    // Each child detaches itself at the end of its own destruction; the copy keeps the loop
    // stable while the children array shrinks.
    const CPtrArrayOf<CObject> copy(object->children);
    for (int32_t i = copy.count() - 1; i >= 0; --i) destroyTree(copy[i]);
    object->detachFromParent();
    delete object;
}

CError* CObject::destroyChildBridged(CAttributeMap* parameters) {
    if (parameters == nullptr) return nullptr;
    CAttributeMap::Node* sender = parameters->find("sender");
    if (sender == nullptr) return nullptr;
    const CString path(sender->value.toString());
    CObject* found = findObject(path);
    // Only a direct child: the request comes from postSelfRelease of one of our children. Any
    // other name (an ancestor, this object itself, another subtree) is not ours to destroy.
    if (found == nullptr || found->parent != this) return nullptr;
    destroyTree(found);
    return nullptr;
}

CError* CObject::onReleaseChildBridged(CObject* object, CAttributeMap* parameters) {
    if (CError* err = object->destroyChildBridged(parameters)) return QEL_PASS(err);
    return nullptr;
}

// ---- Class tables ----------------------------------------------------------------------------

CError* CObject::runEvent(const CString& eventName) { return runEventParams(eventName, nullptr); }

CError* CObject::runEventParams(const CString& eventName, CAttributeMap* parameters) {
    const CEventMap::Node* node = eventMap ? eventMap->find(eventName) : nullptr;
    if (node == nullptr) {
        return QEL_ERROR_NAMED(fullName,
                               "@qelstr_CObject_runEvent_UnknownEvent Unknown event '%1'.",
                               eventName);
    }
    const CClassEventEntry entry = node->value;
    CError* err = nullptr;
    if (entry.takesParams) {
        CAttributeMap empty;
        err = entry.paramsHandler(this, parameters ? parameters : &empty);
    } else {
        err = entry.handler(this);
    }
    return err ? QEL_PASS_NAMED(err, fullName) : nullptr;
}

CError* CObject::runAttrHandler(const CString& name, CAttributeValue* value, bool runNow) {
    if (!value->hasOwnerFlag(CAttributeValue::kHandlerKnown)) {
        value->setHandler(classTable ? classTable->findAttrHandler(name) : nullptr);
        value->setOwnerFlag(CAttributeValue::kHandlerKnown, true);
    }
    const CAttrHandler handler = value->handler();
    if (handler == nullptr) return nullptr;
    if (runNow) {
        if (CError* err = handler(this, value)) return QEL_PASS_NAMED(err, fullName);
        return nullptr;
    }
    if (!value->hasOwnerFlag(CAttributeValue::kQueued)) {
        value->setOwnerFlag(CAttributeValue::kQueued, true);
        value->setPendingLink(deferredAttributes);
        deferredAttributes = value;
    }
    return nullptr;
}

CError* CObject::drainDeferred() {
    CAttributeValue* value = deferredAttributes;
    deferredAttributes = nullptr;
    while (value != nullptr) {
        // Read the link first: the handler may store this value again and queue it anew.
        CAttributeValue* next = value->pendingLink();
        value->setPendingLink(nullptr);
        value->setOwnerFlag(CAttributeValue::kQueued, false);
        const CAttrHandler handler = value->handler();
        if (value->hasOwnerFlag(CAttributeValue::kHandlerKnown) && handler != nullptr) {
            if (CError* err = handler(this, value)) {
                // The rest is dropped from the queue; clearing their flags lets a later store
                // queue them again.
                while (next != nullptr) {
                    CAttributeValue* after = next->pendingLink();
                    next->setPendingLink(nullptr);
                    next->setOwnerFlag(CAttributeValue::kQueued, false);
                    next = after;
                }
                return QEL_PASS_NAMED(err, fullName);
            }
        }
        value = next;
    }
    return nullptr;
}

// ---- Attributes ------------------------------------------------------------------------------

namespace {

// True when text holds a "{" with a "}" after the last one: a reference substituteBraces would
// expand. Most texts hold none and are stored as they are.
bool holdsBraceReference(const CString& text) {
    const int32_t lastOpen = findLastChar(text, '{');
    return lastOpen >= 0 && lastOpen != text.length() - 1 && findChar(text, '}', lastOpen + 1) >= 0;
}

}  // namespace

CError* CObject::substituteBraces(const CString& name, CString& text, bool* replaced) {
    *replaced = false;
    if (!holdsBraceReference(text)) return nullptr;
    // Expansion depth of every code unit of the text: 0 for the stored text, one more than the
    // deepest unit of the reference for the units a reference yields. A reference whose result
    // brings a reference back (itself, directly or through other attributes) deepens on every
    // pass, while independent references side by side stay at depth 1 however many they are.
    std::vector<uint8_t> depth(static_cast<size_t>(text.length()), 0);
    for (int32_t steps = 0;; ++steps) {
        const int32_t open = findLastChar(text, '{');
        if (open < 0 || open == text.length() - 1) return nullptr;
        const int32_t close = findChar(text, '}', open + 1);
        if (close < 0) return nullptr;
        const int32_t level =
            1 + *std::max_element(depth.begin() + open, depth.begin() + close + 1);
        if (level > kMaxBraceDepth) {
            return QEL_ERROR_NAMED(fullName,
                                   "@qelstr_CObject_setAttribute_Recursion Attribute '%1': "
                                   "references nest deeper than %2 (self-reference?).",
                                   name, kMaxBraceDepth);
        }
        if (steps >= kMaxBraceSubstitutions || text.length() > kMaxSubstitutedLength) {
            // References that each yield several others grow the text exponentially with the
            // depth: the work stays bounded.
            return QEL_ERROR_NAMED(fullName,
                                   "@qelstr_CObject_setAttribute_TooLarge Attribute '%1': "
                                   "references expand to more than %2 steps or %3 characters.",
                                   name, kMaxBraceSubstitutions, kMaxSubstitutedLength);
        }
        int32_t question = findChar(text, '?', open + 1);
        if (question < 0 || question > close) question = close;
        const CString reference = mid(text, open + 1, question - open - 1);
        const CString defaultText =
            question < close ? mid(text, question + 1, close - question - 1) : CString();

        CString result;
        if (reference.isEmpty()) {
            result = resolveAttrReference(reference, name, defaultText, false);
        } else if (reference.charAt(0) == '@') {
            result = resolveAttrReference(mid(reference, 1, -1), name, defaultText, true);
        } else if (reference.charAt(0) == '*') {
            result = linkAttrReference(name, mid(reference, 1, -1));
        } else {
            result = resolveAttrReference(reference, name, defaultText, false);
        }

        CString next = mid(text, 0, open);
        append(next, result);
        append(next, mid(text, close + 1, -1));
        text = std::move(next);
        depth.erase(depth.begin() + open, depth.begin() + close + 1);
        depth.insert(depth.begin() + open, static_cast<size_t>(result.length()),
                     static_cast<uint8_t>(level));
        *replaced = true;
    }
}

CAttributeValue* CObject::storeValue(const CString& name) {
    return &attributes.findOrInsert(name)->value;
}

CError* CObject::finishStore(const CString& name, CAttributeValue* value, bool runHandler) {
    if (isInSharedTree()) fillValueForms(*value);
    if (CError* err = runAttrHandler(name, value, runHandler)) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = notifyAttrObservers(name, value)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CObject::setAttribute(const CString& name, const CString& text, bool runHandler) {
    if (isReadOnly || name.isEmpty()) return nullptr;
    CAttributeValue* value = nullptr;
    if (!holdsBraceReference(text)) {
        // Stored as it is, without the working copy an expansion needs.
        value = storeValue(name);
        value->setFromText(text);
    } else {
        CString expanded(text);
        bool replaced = false;
        if (CError* err = substituteBraces(name, expanded, &replaced))
            return QEL_PASS_NAMED(err, fullName);
        value = storeValue(name);
        value->setFromText(expanded);
    }
    return finishStore(name, value, runHandler);
}

CError* CObject::setAttribute(const char* name, const char* text, bool runHandler) {
    return setAttribute(CString(name), CString(text), runHandler);
}

CError* CObject::applyAttribute(const CString& name, const CAttributeValue& value,
                                bool runHandler) {
    if (isReadOnly || name.isEmpty()) return nullptr;
    if (value.type() == CAttributeValue::Type::Text) {
        // A copy gives the text without touching the caller's value (which may belong to
        // another object).
        CAttributeValue source(value);
        CString text(source.toString());
        bool replaced = false;
        if (CError* err = substituteBraces(name, text, &replaced))
            return QEL_PASS_NAMED(err, fullName);
        if (replaced) {
            CAttributeValue* stored = storeValue(name);
            stored->setFromText(text);
            return finishStore(name, stored, runHandler);
        }
    }
    CAttributeValue* stored = storeValue(name);
    if (stored != &value) stored->assign(value);
    return finishStore(name, stored, runHandler);
}

CError* CObject::assignAttribute(CObject* /*sender*/, const CString& name,
                                 const CAttributeValue& value) {
    if (CError* err = applyAttribute(name, value, true)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CObject::setAttributes(const CAttributeMap& map, bool runHandlers) {
    if (isReadOnly) return nullptr;
    for (auto& entry : map) {
        if (CError* err = applyAttribute(entry.key, entry.value, false))
            return QEL_PASS_NAMED(err, fullName);
    }
    if (!runHandlers || isReadOnly) return nullptr;
    return drainDeferred();
}

CError* CObject::setAttrInt(const CString& name, int32_t number, bool runHandler) {
    if (isReadOnly || name.isEmpty()) return nullptr;
    CAttributeValue* value = storeValue(name);
    value->setInt(number);
    return finishStore(name, value, runHandler);
}

CError* CObject::setAttrReal(const CString& name, double number, bool runHandler) {
    if (isReadOnly || name.isEmpty()) return nullptr;
    CAttributeValue* value = storeValue(name);
    value->setReal(number);
    return finishStore(name, value, runHandler);
}

const CString& CObject::getAttrString(const CString& name) {
    CAttributeMap::Node* node = attributes.find(name);
    return node ? node->value.toString() : CString::sharedEmpty();
}

const CString& CObject::getAttrString(const char* name) {
    CAttributeMap::Node* node = attributes.find(name);
    return node ? node->value.toString() : CString::sharedEmpty();
}

int32_t CObject::getAttrInt(const CString& name) {
    CAttributeMap::Node* node = attributes.find(name);
    return node ? node->value.getInt(0) : 0;
}

int32_t CObject::getAttrInt(const char* name) {
    CAttributeMap::Node* node = attributes.find(name);
    return node ? node->value.getInt(0) : 0;
}

bool CObject::getAttrBool(const CString& name) {
    CAttributeMap::Node* node = attributes.find(name);
    return node ? node->value.getBool(false) : false;
}

bool CObject::getAttrBool(const char* name) {
    CAttributeMap::Node* node = attributes.find(name);
    return node ? node->value.getBool(false) : false;
}

double CObject::getAttrDouble(const CString& name) {
    CAttributeMap::Node* node = attributes.find(name);
    return node ? node->value.getReal(0.0) : 0.0;
}

double CObject::getAttrDouble(const char* name) {
    CAttributeMap::Node* node = attributes.find(name);
    return node ? node->value.getReal(0.0) : 0.0;
}

CError* CObject::notifyAttrObservers(const CString& name, CAttributeValue* value) {
    if (attrObservers.isEmpty()) return nullptr;
    if (t_notifyDepth >= kMaxBindingDepth) {
        // Bindings that lead back to this attribute would inform each other without end.
        return QEL_ERROR_NAMED(fullName,
                               "@qelstr_CObject_notifyAttrObservers_Depth Attribute '%1': bindings "
                               "nest deeper than %2 levels (binding cycle?).",
                               name, kMaxBindingDepth);
    }
    NotifyDepthGuard guard;
    for (auto* node = attrObservers.first(); node != nullptr; node = attrObservers.next(node)) {
        const CStringPairMap::Node* target = node->value.filter.find(name);
        if (target == nullptr) continue;
        const CString targetName(target->value);
        if (CError* err = node->key->assignAttribute(this, targetName, *value))
            return QEL_PASS_NAMED(err, fullName);
    }
    return nullptr;
}

// ---- Shared-tree read preparation ------------------------------------------------------------

void CObject::fillValueForms(CAttributeValue& value) {
    // Each getter caches the form it can convert to and leaves the others untouched.
    value.fillForms();
}

void CObject::fillAttributeForms() {
    for (auto& entry : attributes) fillValueForms(entry.value);
}

bool CObject::isInSharedTree() const {
    const CObject* top = root;
    if (top == nullptr) {
        top = this;
        while (top->parent != nullptr) top = top->parent;
    }
    return top == sharedRoot();
}

// ---- Paths -------------------------------------------------------------------------------------

namespace {

CObject* treeRootOf(CObject* object) {
    if (object->root != nullptr) return object->root;
    while (object->parent != nullptr) object = object->parent;
    return object;
}

constexpr char kSharedPrefix[] = "shared::";
constexpr int32_t kSharedPrefixLength = 8;

}  // namespace

CObject* CObject::findObject(const CString& path) {
    const int32_t length = path.length();
    if (length == 0) return nullptr;
    CObject* current = nullptr;
    int32_t position = 0;
    const uint16_t first = path.charAt(0);
    if (first == '.' || first == '^') {
        current = this;
    } else if (startsWithText(path, kSharedPrefix, kSharedPrefixLength)) {
        current = sharedRoot();
        if (current == nullptr) return nullptr;
        position = kSharedPrefixLength;
    } else {
        current = treeRootOf(this);
    }

    // Each name is looked up as a view into path: no step copies its text.
    int32_t nameStart = position;
    for (int32_t i = position; i < length; ++i) {
        const uint16_t c = path.charAt(i);
        if (c == '/') {
            current = treeRootOf(this);
            nameStart = i + 1;
        } else if (c == '^') {
            current = current->parent;
            if (current == nullptr) return nullptr;
            if (i == length - 1) return current;
            nameStart = i + 1;
        } else if (c == '.') {
            if (i > nameStart) {
                current = current->findChild(CStringView(path, nameStart, i - nameStart));
                if (current == nullptr) return nullptr;
            } else if (i == length - 1) {
                return current;
            }
            nameStart = i + 1;
        }
    }
    if (nameStart >= length) return nullptr;
    return current->findChild(CStringView(path, nameStart, length - nameStart));
}

CObject* CObject::findChild(const CString& name) { return findChild(CStringView(name)); }

CObject* CObject::findChild(const CStringView& name) {
    enum class Selector { First, Last, Exact };
    Selector selector = Selector::First;
    int32_t n = 0;
    CStringView base = name;
    const int32_t hash = name.find('#');
    if (hash >= 0) {
        base = name.sub(0, hash);
        const CStringView rest = name.sub(hash + 1);
        if (rest.isEmpty()) {
            selector = Selector::Last;
        } else if (rest.charAt(0) == '+') {
            n = toIntClamped(rest.sub(1), 0);
        } else if (rest.charAt(0) == '-') {
            selector = Selector::Last;
            n = toIntClamped(rest.sub(1), 0);
        } else {
            selector = Selector::Exact;
            n = toIntClamped(rest, 0);
        }
    }

    const auto* outer = nameIndex.find(base);
    if (outer == nullptr || outer->value.isEmpty()) return nullptr;
    const auto& inner = outer->value;
    if (selector == Selector::Exact) {
        const auto* node = inner.find(n);
        return node ? node->value : nullptr;
    }
    if (n >= inner.count()) return nullptr;
    auto* node = selector == Selector::First ? inner.first() : inner.last();
    for (int32_t step = 0; step < n && node != nullptr; ++step)
        node = selector == Selector::First ? inner.next(node) : inner.prev(node);
    return node ? node->value : nullptr;
}

CString CObject::resolveFullName(const CString& path) {
    const int32_t length = path.length();
    if (length == 0) return CString();
    CObject* current = nullptr;
    int32_t position = 0;
    const uint16_t first = path.charAt(0);
    if (first == '.' || first == '^') {
        current = this;
    } else if (startsWithText(path, kSharedPrefix, kSharedPrefixLength)) {
        current = sharedRoot();
        if (current == nullptr) return CString();
        position = kSharedPrefixLength;
    } else {
        current = treeRootOf(this);
    }

    // The full name of current, ".", and the path from `from` on (also for a root).
    auto partial = [&](CObject* object, int32_t from) {
        CString text(object->fullName);
        append(text, ".");
        append(text, mid(path, from, -1));
        return text;
    };

    int32_t nameStart = position;
    for (int32_t i = position; i < length; ++i) {
        const uint16_t c = path.charAt(i);
        if (c == '/') {
            current = treeRootOf(this);
            nameStart = i + 1;
        } else if (c == '^') {
            current = current->parent;
            if (current == nullptr) return CString();
            if (i == length - 1) return current->fullName;
            nameStart = i + 1;
        } else if (c == '.') {
            if (i > nameStart) {
                CObject* child = current->findChild(CStringView(path, nameStart, i - nameStart));
                if (child == nullptr) return partial(current, nameStart);
                current = child;
            } else if (i == length - 1) {
                return current->fullName;
            }
            nameStart = i + 1;
        }
    }
    if (nameStart >= length) return CString();
    CObject* child = current->findChild(CStringView(path, nameStart, length - nameStart));
    return child ? child->fullName : partial(current, nameStart);
}

bool CObject::isDescendantOf(const CString& name) const {
    if (name.isEmpty()) return true;
    return fullName.length() > name.length() && startsWith(fullName, name) &&
           fullName.charAt(name.length()) == '.';
}

bool CObject::isSelfOrDescendantOf(const CString& name) const {
    if (name.isEmpty() || fullName == name) return true;
    return isDescendantOf(name);
}

void CObject::unregisterChildName(CObject* child) {
    CString base;
    int32_t number = 0;
    splitChildName(child->getAttrString(nameKey()), base, number);
    auto* outer = nameIndex.find(base);
    if (outer != nullptr) {
        auto* inner = outer->value.find(number);
        if (inner != nullptr && inner->value == child) {
            outer->value.erase(inner);
            if (outer->value.isEmpty()) nameIndex.erase(outer);
            return;
        }
    }
    // The "name" attribute no longer matches the index (it was stored over): find the child
    // by identity, so the index keeps holding exactly the children of the array.
    for (auto* o = nameIndex.first(); o != nullptr; o = nameIndex.next(o)) {
        for (auto* i = o->value.first(); i != nullptr; i = o->value.next(i)) {
            if (i->value != child) continue;
            o->value.erase(i);
            if (o->value.isEmpty()) nameIndex.erase(o);
            return;
        }
    }
}

CString CObject::resolveAttrReference(const CString& referenceName, const CString& ownName,
                                      const CString& defaultText, bool ownOnly) {
    const CString& key = referenceName.isEmpty() ? ownName : referenceName;
    CObject* object = this;
    CString attribute;
    if (!key.isEmpty() && key.charAt(0) == '/') {
        const int32_t blank = findChar(key, ' ', 1);
        const CString path = blank < 0 ? mid(key, 1, -1) : mid(key, 1, blank - 1);
        attribute = blank < 0 ? ownName : mid(key, blank + 1, -1);
        object = findObject(path);
        if (object == nullptr) return defaultText;
    } else {
        attribute = key;
    }
    for (CObject* o = object; o != nullptr; o = ownOnly ? nullptr : o->parent) {
        if (CAttributeMap::Node* node = o->attributes.find(attribute))
            return node->value.toString();
    }
    return defaultText;
}

CString CObject::linkAttrReference(const CString& ownName, const CString& referenceText) {
    CStringArray words;
    split(referenceText, words, ' ', true);
    if (words.count() < 2) return CString();

    CObject* source = nullptr;
    const CString& objectWord = words[0];
    if (objectWord.charAt(0) == '/') {
        source = findObject(mid(objectWord, 1, -1));
    } else {
        for (CObject* o = this; o != nullptr && source == nullptr; o = o->parent) {
            const auto* outer = o->nameIndex.find(objectWord);
            if (outer != nullptr && !outer->value.isEmpty()) source = outer->value.first()->value;
        }
    }
    if (source == nullptr || source->isReadOnly || source == this) return CString();

    const CString& sourceAttribute = words[1];
    auto* record = source->attrObservers.findOrInsert(this);
    record->value.observer = this;
    record->value.filter.findOrInsert(sourceAttribute)->value = ownName;
    observedObjects.findOrInsert(source)->value = 0;

    if (sourceAttribute == "scheme") return CString();
    CAttributeMap::Node* node = source->attributes.find(sourceAttribute);
    return node ? CString(node->value.toString()) : CString();
}

}  // namespace qel
