// Test support: the controls of an editor window from its view tree (the views a user works
// with) and whether two of their rectangles overlap.
#pragma once

#include <cmath>
#include <vector>

#include "Sources/Core/CObject.h"
#include "Sources/UI/Views/CView.h"
#include "Sources/UI/Views/CViewArea.h"

namespace qel::test {

// True when inner is outer or lies below it in the tree.
inline bool liesWithin(const CObject* inner, const CObject* outer) {
    for (const CObject* p = inner; p != nullptr; p = p->parent) {
        if (p == outer) return true;
    }
    return false;
}

// The views a user works with, below o: shown, sized, taking the pointer, and with a hint.
inline void collectControls(CObject* o, std::vector<CView*>& out) {
    auto* v = dynamic_cast<CView*>(o);
    if (v != nullptr && v->area != nullptr && !v->area->visible) return;
    if (v != nullptr && v->area != nullptr && !v->area->totalRect.isEmpty() && !v->isDecorative &&
        !v->getAttrBool("is-click-through") && !v->getAttrString("hint").isEmpty()) {
        out.push_back(v);
    }
    for (int32_t i = 0; i < o->children.count(); ++i) collectControls(o->children[i], out);
}

// Positions are whole pixels and sizes may not be: a view ends at its rounded edge.
inline bool rectsOverlap(const CLayoutRect& a, const CLayoutRect& b) {
    return a.x < std::round(b.x + b.width) && b.x < std::round(a.x + a.width) && a.y < std::round(b.y + b.height) &&
           b.y < std::round(a.y + a.height);
}

}  // namespace qel::test
