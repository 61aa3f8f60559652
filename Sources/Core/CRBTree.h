// Red-black tree maps kept sorted by key: the untyped core (links, rebalancing, walks) and the
// typed template every map of the framework is an instance of.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "Sources/Core/CPoolAllocator.h"
#include "Sources/Core/CString.h"
#include "Sources/Core/CStringView.h"

namespace qel {

// Link part shared by every node, and the layout of the map's sentinel.
struct CRBNodeBase {
    CRBNodeBase* left;    // smaller keys, or the map's sentinel
    CRBNodeBase* right;   // larger keys, or the map's sentinel
    CRBNodeBase* parent;  // null for the root
    int32_t colour;       // CRBTreeBase::kRed or CRBTreeBase::kBlack
};

// The map record without key or value types. Field order: sentinel, root, count, end pointer.
//
// The sentinel stands for every missing child (the nil leaf): its left and right point to
// itself, its parent is null and it is black. An empty map has root == sentinel. During an
// erase the sentinel's parent field carries the link of the child that replaced the removed
// node; it is null again once the erase has finished.
//
// No lock: a map belongs to one owner whose lock (if any) covers it. Not copyable or movable,
// because the sentinel is addressed by its nodes.
class CRBTreeBase {
public:
    static constexpr int32_t kBlack = 0;
    static constexpr int32_t kRed = 1;

    CRBTreeBase() noexcept
        : m_sentinel{&m_sentinel, &m_sentinel, nullptr, kBlack}, m_root(&m_sentinel) {}
    CRBTreeBase(const CRBTreeBase&) = delete;
    CRBTreeBase& operator=(const CRBTreeBase&) = delete;

    int32_t count() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }

    // The root node, or the sentinel when the map is empty.
    CRBNodeBase* rootNode() const { return m_root; }
    const CRBNodeBase* sentinel() const { return &m_sentinel; }
    bool isSentinel(const CRBNodeBase* n) const { return n == &m_sentinel; }
    // What lookups return when the key is absent: always null.
    CRBNodeBase* endNode() const { return m_end; }

    // In-order walk over the links: the leftmost / rightmost node, or null when empty; the
    // in-order successor / predecessor of a node, or null past the last / before the first.
    CRBNodeBase* firstNode() const;
    CRBNodeBase* lastNode() const;
    CRBNodeBase* successor(const CRBNodeBase* n) const;
    CRBNodeBase* predecessor(const CRBNodeBase* n) const;

    // Links z (fresh: its links are overwritten) as a red leaf below parent (null: as the root
    // of an empty map), as parent's left child when asLeft, rebalances and counts it.
    void linkNode(CRBNodeBase* z, CRBNodeBase* parent, bool asLeft);
    // Steps of an erase up to the release: takes z out of the tree, rebalances and uncounts it.
    // When z has two children its in-order successor takes z's place, links and colour, so no
    // other node moves in memory. The caller releases z.
    void unlinkNode(CRBNodeBase* z);

    // Restore the red-black rules after an insertion of the red node z / after an erase, x
    // being the node (possibly the sentinel) that replaced the removed one.
    void insertFixup(CRBNodeBase* z);
    void eraseFixup(CRBNodeBase* x);

    // Maps and map records allocated on their own come from the pooled allocator, so the
    // release convention (destroy with bit 0 set) can return their block.
    static void* operator new(std::size_t size) { return allocBlock(size); }
    static void operator delete(void* block) noexcept { freeBlock(block); }

protected:
    void rotateLeft(CRBNodeBase* x);
    void rotateRight(CRBNodeBase* x);
    CRBNodeBase* leftmost(CRBNodeBase* n) const;
    CRBNodeBase* rightmost(CRBNodeBase* n) const;
    // Forgets every node without releasing them (after the owner released them).
    void resetEmpty() {
        m_root = &m_sentinel;
        m_count = 0;
        m_sentinel.parent = nullptr;
    }

    CRBNodeBase m_sentinel;
    CRBNodeBase* m_root;
    int32_t m_count = 0;
    CRBNodeBase* m_end = nullptr;
};

// Walker over any map: (node, map); a null node is the end.
struct CTreeIterator {
    CRBNodeBase* node = nullptr;
    const CRBTreeBase* map = nullptr;

    // On the leftmost node, or with a null node when the map is empty.
    static CTreeIterator begin(const CRBTreeBase& map) { return {map.firstNode(), &map}; }
    // Advances to the in-order successor; past the last node the node becomes null.
    void next() { node = map->successor(node); }
    // Steps back to the in-order predecessor; before the first node the node becomes null.
    void prev() { node = map->predecessor(node); }
    bool atEnd() const { return node == nullptr; }
};

// Key orders: compare(nodeKey, searchKey) gives <0, 0 or >0 as the node's key is smaller,
// equal or greater. Numbers compare by value (integers signed or unsigned as their type),
// pointers by address as an unsigned number, strings by CString::compare (any mix of widths).
template <class Key>
struct CKeyOrder {
    static_assert(std::is_arithmetic_v<Key>, "no key order for this key type");
    static int compare(Key a, Key b) { return a < b ? -1 : (b < a ? 1 : 0); }
};

template <class T>
struct CKeyOrder<T*> {
    static int compare(const T* a, const T* b) {
        const auto x = reinterpret_cast<std::uintptr_t>(a);
        const auto y = reinterpret_cast<std::uintptr_t>(b);
        return x < y ? -1 : (y < x ? 1 : 0);
    }
};

template <>
struct CKeyOrder<CString> {
    static int compare(const CString& a, const CString& b) { return CString::compare(a, b); }
    // Node key (either width) against 8-bit text, bytes read unsigned; null text is empty.
    // Same result as comparing with CString::fromCStr(text), without building it.
    static int compare(const CString& a, const char* text);
    // Node key against a borrowed run of characters (either width): the result of comparing
    // with the string the view would copy into, without building it (allocation-free lookups).
    static int compare(const CString& a, const CStringView& b) { return CStringView::compare(a, b); }
};

// Value type of the maps that are sets (a node holds only its key).
struct CNoValue {};

// Node of CRBTree<Key, Value>: links, key, value; one pooled block per node.
template <class Key, class Value>
struct CRBNode : CRBNodeBase {
    template <class K>
    explicit CRBNode(K&& k) : CRBNodeBase{}, key(std::forward<K>(k)), value() {}
    CRBNode(const CRBNode&) = delete;
    CRBNode& operator=(const CRBNode&) = delete;

    Key key;
    Value value;
};

// A map from Key to Value, sorted by Order. A node owns its key and value: releasing a node
// runs their destructors, so what a node owns is what Key and Value own (strings, arrays and
// nested maps release their storage; COwnedPtr destroys its object; raw pointers own nothing).
// A new node's value is value-initialised: null pointers, 0 numbers, empty strings, arrays and
// maps.
template <class Key, class Value, class Order = CKeyOrder<Key>>
class CRBTree : public CRBTreeBase {
public:
    using KeyType = Key;
    using ValueType = Value;
    using Node = CRBNode<Key, Value>;
    static_assert(alignof(Node) <= 16, "nodes come from 16-byte aligned pooled blocks");

    CRBTree() = default;
    ~CRBTree() { clear(); }

    // The node holding key, or null (the end pointer). K: Key, or anything Order compares
    // with Key (8-bit C text or a CStringView for string keys).
    template <class K>
    Node* find(const K& key) const {
        CRBNodeBase* n = m_root;
        while (!isSentinel(n)) {
            const int c = Order::compare(asNode(n)->key, key);
            if (c == 0) return asNode(n);
            n = c > 0 ? n->left : n->right;
        }
        return nullptr;
    }

    // The node holding key; when absent a node with a copy of the key (a C text becomes a
    // narrow string) and a value-initialised value is inserted and returned. inserted, when
    // given, tells which happened.
    template <class K>
    Node* findOrInsert(const K& key, bool* inserted = nullptr) {
        CRBNodeBase* parent = nullptr;
        CRBNodeBase* n = m_root;
        int c = 0;
        while (!isSentinel(n)) {
            c = Order::compare(asNode(n)->key, key);
            if (c == 0) {
                if (inserted) *inserted = false;
                return asNode(n);
            }
            parent = n;
            n = c > 0 ? n->left : n->right;
        }
        Node* z = new (allocBlock(sizeof(Node))) Node(key);
        linkNode(z, parent, c > 0);
        if (inserted) *inserted = true;
        return z;
    }

    // As findOrInsert, for keys that mostly come in ascending order (a stream written in key
    // order): a key above every key of the map is linked after the last node with one
    // comparison, where findOrInsert would compare along the whole right spine to the same
    // place; the map takes the same shape either way. A key passed as an rvalue is moved into
    // the node it makes after the last one (and copied as findOrInsert does otherwise).
    template <class K>
    Node* findOrInsertAscending(K&& key, bool* inserted = nullptr) {
        CRBNodeBase* last = lastNode();
        if (last == nullptr || Order::compare(asNode(last)->key, key) >= 0) {
            return findOrInsert(key, inserted);
        }
        Node* z = new (allocBlock(sizeof(Node))) Node(std::forward<K>(key));
        linkNode(z, last, false);
        if (inserted) *inserted = true;
        return z;
    }

    // Unlinks node (which must belong to this map), rebalances and releases it.
    void erase(Node* node) {
        unlinkNode(node);
        releaseNode(node);
    }

    // Releases every node; the map is empty afterwards.
    void clear() {
        if (!isSentinel(m_root)) freeTree(m_root);
        resetEmpty();
    }

    // Post-order release of the subtree under n: left subtree, right subtree, then n. Leaves
    // the map's links to the released nodes in place; callers reset them (clear does).
    void freeTree(CRBNodeBase* n) {
        if (!isSentinel(n->left)) freeTree(n->left);
        if (!isSentinel(n->right)) freeTree(n->right);
        releaseNode(asNode(n));
    }

    // Release convention: releases every node; with bit 0 of flags also the map record itself
    // (which must then have been made with new).
    void destroy(uint32_t flags) {
        if (flags & 1u) {
            delete this;
        } else {
            clear();
        }
    }

    // A new node copying key (same width), value, colour and parent; its children are copies
    // of source's (recursively), or this map's sentinel where source's are sourceSentinel.
    Node* copyNode(const Node* source, CRBNodeBase* parent, const CRBNodeBase* sourceSentinel) {
        return copyNode(source, parent, sourceSentinel,
                        [](Value& to, const Value& from) { to = from; });
    }
    // The same with copyValue(destination value, source value) filling each new node's value
    // (the destination value starts value-initialised).
    template <class CopyValue>
    Node* copyNode(const Node* source, CRBNodeBase* parent, const CRBNodeBase* sourceSentinel,
                   CopyValue&& copyValue) {
        Node* n = new (allocBlock(sizeof(Node))) Node(source->key);
        copyValue(n->value, source->value);
        n->colour = source->colour;
        n->parent = parent;
        n->left = n->right = &m_sentinel;
        if (source->left != sourceSentinel)
            n->left = copyNode(asNode(source->left), n, sourceSentinel, copyValue);
        if (source->right != sourceSentinel)
            n->right = copyNode(asNode(source->right), n, sourceSentinel, copyValue);
        return n;
    }

    // Makes this map a copy of source with the same shape (no rebalancing): clears it, copies
    // source's root with copyNode and takes source's count.
    void copyFrom(const CRBTree& source) {
        copyFrom(source, [](Value& to, const Value& from) { to = from; });
    }
    template <class CopyValue>
    void copyFrom(const CRBTree& source, CopyValue&& copyValue) {
        if (&source == this) return;
        clear();
        if (source.isEmpty()) return;
        m_root = copyNode(asNode(source.m_root), nullptr, source.sentinel(), copyValue);
        m_count = source.m_count;
    }

    // Typed walks: null at the end.
    Node* first() const { return asNode(firstNode()); }
    Node* last() const { return asNode(lastNode()); }
    Node* next(const Node* n) const { return asNode(successor(n)); }
    Node* prev(const Node* n) const { return asNode(predecessor(n)); }

    // Ascending iteration for range-for: yields Node&. Erasing the current node invalidates
    // the iterator; take next() first.
    class Iterator {
    public:
        Iterator(const CRBTree* map, Node* node) : m_map(map), m_node(node) {}
        Node& operator*() const { return *m_node; }
        Node* operator->() const { return m_node; }
        Iterator& operator++() {
            m_node = m_map->next(m_node);
            return *this;
        }
        bool operator==(const Iterator& o) const { return m_node == o.m_node; }

    private:
        const CRBTree* m_map;
        Node* m_node;
    };
    Iterator begin() const { return Iterator(this, first()); }
    Iterator end() const { return Iterator(this, nullptr); }

    static Node* asNode(CRBNodeBase* n) { return static_cast<Node*>(n); }
    static const Node* asNode(const CRBNodeBase* n) { return static_cast<const Node*>(n); }

private:
    static void releaseNode(Node* n) {
        n->~Node();
        freeBlock(n);
    }
};

// Value holding an object that the node owns: null when inserted; releasing the node (or
// storing another object with reset) destroys the object through its deleting destructor:
// destroy(1) when the type has the flags-word form, else delete.
template <class T>
class COwnedPtr {
public:
    COwnedPtr() = default;
    COwnedPtr(const COwnedPtr&) = delete;
    COwnedPtr& operator=(const COwnedPtr&) = delete;
    ~COwnedPtr() { reset(); }

    T* get() const { return m_ptr; }
    T* operator->() const { return m_ptr; }
    explicit operator bool() const { return m_ptr != nullptr; }
    // Destroys the held object (if any) and takes ownership of object.
    void reset(T* object = nullptr) {
        T* old = m_ptr;
        m_ptr = object;
        if (old) release(old);
    }
    // Gives up ownership without destroying.
    T* take() {
        T* p = m_ptr;
        m_ptr = nullptr;
        return p;
    }

    static void release(T* object) {
        if constexpr (requires { object->destroy(1u); }) {
            object->destroy(1u);
        } else {
            delete object;
        }
    }

private:
    T* m_ptr = nullptr;
};

}  // namespace qel
