// Red-black tree core: rotations, insertion and erase rebalancing, in-order walks.
#include "Sources/Core/CRBTree.h"

#include <cstring>

namespace qel {

// Both branches stop at the first difference or at a shared terminator, so a key that is a prefix
// of the text sorts first: "ab" against "abc" compares 0 with 'c' and gives -1.
int CKeyOrder<CString>::compare(const CString& a, const char* text) {
    static const char kEmpty[1] = {0};
    const unsigned char* t = reinterpret_cast<const unsigned char*>(text ? text : kEmpty);
    if (!a.isWide()) {
        // Narrow keys: the first byte decides most steps of a search, strcmp the rest.
        const auto* s = reinterpret_cast<const unsigned char*>(a.narrowData());
        if (s[0] != t[0]) return s[0] < t[0] ? -1 : 1;
        if (s[0] == 0) return 0;
        // The first bytes are equal and not 0 here, so stepping one past them stays within both
        // strings.
        const int r = std::strcmp(a.narrowData() + 1, reinterpret_cast<const char*>(t) + 1);
        // strcmp promises only a sign; this reduces it to the -1, 0 or 1 that the other returns
        // give.
        return (r > 0) - (r < 0);
    }
    for (int32_t i = 0;; ++i) {
        const unsigned x = a.charAt(i);  // index length() holds the terminator
        const unsigned y = t[i];
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
}

// n must be a real node: the sentinel's left is itself, so the sentinel would come back as a
// result. firstNode tests the root for that reason.
CRBNodeBase* CRBTreeBase::leftmost(CRBNodeBase* n) const {
    while (!isSentinel(n->left)) n = n->left;
    return n;
}

CRBNodeBase* CRBTreeBase::rightmost(CRBNodeBase* n) const {
    while (!isSentinel(n->right)) n = n->right;
    return n;
}

CRBNodeBase* CRBTreeBase::firstNode() const {
    return isSentinel(m_root) ? nullptr : leftmost(m_root);
}

CRBNodeBase* CRBTreeBase::lastNode() const {
    return isSentinel(m_root) ? nullptr : rightmost(m_root);
}

// Without a right subtree, the next key is the nearest ancestor whose left subtree holds n. In
// 2(1, 3), node 1 stops at 2, while 3 climbs past the root and gives null.
CRBNodeBase* CRBTreeBase::successor(const CRBNodeBase* n) const {
    if (!isSentinel(n->right)) return leftmost(n->right);
    const CRBNodeBase* p = n->parent;
    while (p && n == p->right) {
        n = p;
        p = p->parent;
    }
    return const_cast<CRBNodeBase*>(p);
}

CRBNodeBase* CRBTreeBase::predecessor(const CRBNodeBase* n) const {
    if (!isSentinel(n->left)) return rightmost(n->left);
    const CRBNodeBase* p = n->parent;
    while (p && n == p->left) {
        n = p;
        p = p->parent;
    }
    return const_cast<CRBNodeBase*>(p);
}

// x with right child y becomes y's left child; y's left subtree b becomes x's right one:
//   x(a, y(b, c))  =>  y(x(a, b), c)
void CRBTreeBase::rotateLeft(CRBNodeBase* x) {
    // y must be a real node, since it is about to become the parent of x.
    CRBNodeBase* y = x->right;
    x->right = y->left;
    // The sentinel is skipped because its parent has to stay null outside an erase and carries the
    // climbing link during one.
    if (!isSentinel(y->left)) y->left->parent = x;
    y->parent = x->parent;
    if (!x->parent) {
        m_root = y;
    } else if (x == x->parent->left) {
        x->parent->left = y;
    } else {
        x->parent->right = y;
    }
    y->left = x;
    x->parent = y;
}

// Mirror of rotateLeft.
void CRBTreeBase::rotateRight(CRBNodeBase* x) {
    CRBNodeBase* y = x->left;
    x->left = y->right;
    if (!isSentinel(y->right)) y->right->parent = x;
    y->parent = x->parent;
    if (!x->parent) {
        m_root = y;
    } else if (x == x->parent->right) {
        x->parent->right = y;
    } else {
        x->parent->left = y;
    }
    y->right = x;
    x->parent = y;
}

// Compares no keys: the caller passes the position where its search ended, and a real child
// already in that slot would be lost. A red leaf adds no black node to any path, so only a red
// parent can need repair.
void CRBTreeBase::linkNode(CRBNodeBase* z, CRBNodeBase* parent, bool asLeft) {
    z->left = z->right = &m_sentinel;
    z->colour = kRed;
    z->parent = parent;
    if (!parent) {
        m_root = z;
    } else if (asLeft) {
        parent->left = z;
    } else {
        parent->right = z;
    }
    insertFixup(z);
    ++m_count;
}

void CRBTreeBase::insertFixup(CRBNodeBase* z) {
    while (z->parent && z->parent->colour == kRed) {
        CRBNodeBase* p = z->parent;
        CRBNodeBase* g = p->parent;  // exists: a red parent is never the root
        if (p == g->left) {
            CRBNodeBase* uncle = g->right;
            // A missing uncle is the black sentinel and so takes the rotation path.
            if (uncle->colour == kRed) {
                p->colour = kBlack;
                uncle->colour = kBlack;
                g->colour = kRed;
                // The black of g moved down to p and the uncle, so path counts hold, but g is now
                // red and may clash with its own parent.
                z = g;
                continue;
            }
            // An inner grandchild is first turned outward. With g = 10, p = 5, z = 7, this
            // rotation puts 7 above 5, and the one around g then gives 7(5, 10).
            if (z == p->right) {
                z = p;
                rotateLeft(z);
                p = z->parent;
            }
            p->colour = kBlack;
            g->colour = kRed;
            rotateRight(g);
        } else {
            CRBNodeBase* uncle = g->left;
            if (uncle->colour == kRed) {
                p->colour = kBlack;
                uncle->colour = kBlack;
                g->colour = kRed;
                z = g;
                continue;
            }
            if (z == p->left) {
                z = p;
                rotateRight(z);
                p = z->parent;
            }
            p->colour = kBlack;
            g->colour = kRed;
            rotateLeft(g);
        }
    }
    // Recolouring or a first insertion can leave the root red; blackening it adds one to every
    // path alike.
    m_root->colour = kBlack;
}

void CRBTreeBase::unlinkNode(CRBNodeBase* z) {
    // y: the node that leaves its position (z itself, or z's successor when z has two
    // children); x: y's only child or the sentinel, which moves up into y's position.
    CRBNodeBase* y = (isSentinel(z->left) || isSentinel(z->right)) ? z : leftmost(z->right);
    // y has at most one real child, as a successor found by leftmost has no left one.
    CRBNodeBase* x = isSentinel(y->left) ? y->right : y->left;
    x->parent = y->parent;  // also on the sentinel: eraseFixup climbs from it
    if (!y->parent) {
        m_root = x;
    } else if (y == y->parent->left) {
        y->parent->left = x;
    } else {
        y->parent->right = x;
    }
    // Losing a red node changes no black count. The fixup runs while z still holds its place, so
    // the tree it rotates is complete.
    if (y->colour == kBlack) eraseFixup(x);

    if (y != z) {
        // y takes z's place. z is still linked (its neighbours may have changed during the
        // fixup), so every link to z is redirected to y.
        y->left = z->left;
        // If y was z's right child, z->right already points to x or to what the fixup put there,
        // so y cannot become its own child.
        y->right = z->right;
        y->parent = z->parent;
        y->colour = z->colour;
        if (!isSentinel(y->left)) y->left->parent = y;
        if (!isSentinel(y->right)) y->right->parent = y;
        if (!y->parent) {
            m_root = y;
        } else if (z == y->parent->left) {
            y->parent->left = y;
        } else {
            y->parent->right = y;
        }
    }
    m_sentinel.parent = nullptr;
    m_sentinel.left = m_sentinel.right = &m_sentinel;
    m_sentinel.colour = kBlack;
    --m_count;
}

// The paths through x are one black node short; each turn either repairs this with rotations or
// moves the shortage up to the parent.
void CRBTreeBase::eraseFixup(CRBNodeBase* x) {
    while (x != m_root && x->colour == kBlack) {
        CRBNodeBase* p = x->parent;
        if (x == p->left) {
            CRBNodeBase* w = p->right;
            // A red sibling has real black children, so this rotation gives x a black sibling
            // below a red p.
            if (w->colour == kRed) {
                w->colour = kBlack;
                p->colour = kRed;
                rotateLeft(p);
                w = p->right;
            }
            if (w->left->colour == kBlack && w->right->colour == kBlack) {
                w->colour = kRed;
                // Reddening w makes both sides of p equally short. If p is red, the loop ends and
                // the last line blackens it, which repays the missing black.
                x = p;
                continue;
            }
            if (w->right->colour == kBlack) {
                w->left->colour = kBlack;
                w->colour = kRed;
                rotateRight(w);
                w = p->right;
            }
            // w takes over p's place and colour, p adds a black node on x's side, and the
            // blackened outer child makes up for w on the other.
            w->colour = p->colour;
            p->colour = kBlack;
            w->right->colour = kBlack;
            rotateLeft(p);
            x = m_root;
        } else {
            CRBNodeBase* w = p->left;
            if (w->colour == kRed) {
                w->colour = kBlack;
                p->colour = kRed;
                rotateRight(p);
                w = p->left;
            }
            if (w->right->colour == kBlack && w->left->colour == kBlack) {
                w->colour = kRed;
                x = p;
                continue;
            }
            // On this side the outer child is the left one; it must be red before the final
            // rotation, so a red inner child is rotated outward first.
            if (w->left->colour == kBlack) {
                w->right->colour = kBlack;
                w->colour = kRed;
                rotateLeft(w);
                w = p->left;
            }
            w->colour = p->colour;
            p->colour = kBlack;
            w->left->colour = kBlack;
            rotateRight(p);
            x = m_root;
        }
    }
    x->colour = kBlack;
}

}  // namespace qel
