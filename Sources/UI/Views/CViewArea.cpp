// CViewArea: construction, setters, size expressions and placement of one area.
#include "Sources/UI/Views/CViewArea.h"

#include <algorithm>
#include <cmath>

#include "Sources/Core/CDebugLog.h"
#include "Sources/Core/CError.h"

namespace qel {

namespace {

// Keeps the areas of a view tree in step with one shared expression store: values and size rules
// go in as variables and small programs, and clipped rectangles come out. A root creates the store
// and its descendants borrow it, so an area joins the tree in its constructor and undoes its
// links, rows and variables in its destructor. Setters write a variable or list an area for later
// work instead of moving anything at once. place() then reads the computed variables, places
// pending ancestors first, clips against them and reports changed rectangles to the handler.
double limitUnit(double f) { return f < 0.0 ? 0.0 : f > 1.0 ? 1.0 : f; }

// Intersects r with box b; an empty r is left alone, an empty box empties r.
void intersect(CLayoutRect& r, const CLayoutRect& b) {
    if (r.isEmpty()) return;
    if (b.isEmpty()) {
        r = CLayoutRect();
        return;
    }
    const double right = b.x + b.width;
    const double bottom = b.y + b.height;
    // Both edges of r are clamped into the box, so a miss gives zero size, never a negative one.
    // With b at x 30, width 100, an r at x 10, width 50 becomes x 30, width 30; an r at x 200
    // collapses to x 130, width 0.
    const double left = std::min(right, std::max(b.x, r.x));
    const double r2 = std::min(right, std::max(b.x, r.x + r.width));
    const double top = std::min(bottom, std::max(b.y, r.y));
    const double b2 = std::min(bottom, std::max(b.y, r.y + r.height));
    r = CLayoutRect{left, top, r2 - left, b2 - top};
}

// Clips r against ancestor a, seen from its child c.
void clipAgainst(CLayoutRect& r, const CViewArea* a, const CViewArea* c) {
    // The clipRect of a scrollable area leaves out its scroller strips, because place() subtracts
    // them. A scroller child sits in those strips, so the box is grown back by them; otherwise the
    // scroller would be clipped away. Inner borders don't apply to it.
    if (c->scrollerFlag && a->scrollable) {
        CLayoutRect box = a->clipRect;
        box.width += a->value(kVarScrollerWidth);
        box.height += a->value(kVarScrollerHeight);
        intersect(r, box);
        return;
    }
    CLayoutRect box = a->totalRect;
    // Children stay inside the inner borders of the ancestor, while an overlay may cover them.
    if (c->placement != kPlacementOverlay) {
        const double l = a->value(kVarInnerBorderLeft);
        const double t = a->value(kVarInnerBorderTop);
        box.x += l;
        box.y += t;
        box.width = box.width - l - a->value(kVarInnerBorderRight);
        box.height = box.height - t - a->value(kVarInnerBorderBottom);
    }
    intersect(r, box);
    // totalRect is not enough: it isn't clipped itself, and in a scrollable area it spans the
    // whole scrolled content. clipRect adds the viewport and the clipping the ancestor has already
    // undergone.
    intersect(r, a->clipRect);
}

// Grows r by the spreads of s on each side. With x 10, width 100, left 4 and right 6 the result is
// x 6, width 110. An empty r stays empty, so a spread alone can't make a zero-sized area appear.
void widen(CLayoutRect& r, const CViewArea* s) {
    if (r.isEmpty()) return;
    r.x -= s->spreadLeft;
    r.y -= s->spreadTop;
    r.width += static_cast<double>(s->spreadLeft) + static_cast<double>(s->spreadRight);
    r.height += static_cast<double>(s->spreadTop) + static_cast<double>(s->spreadBottom);
}

}  // namespace

// ---- Construction ---------------------------------------------------------------------------

CViewArea::CViewArea(CViewAreaUpdateHandler* handler, CViewArea* parent, bool isScrollable)
    : scrollable(isScrollable), updateHandler(handler), parentArea(parent) {
    // A root is always placed full; setPlacement ignores it, so this choice stands.
    if (parent == nullptr) {
        placement = kPlacementFull;
        rootArea = this;
        store = new CExpressionStore();
    } else {
        rootArea = parent->rootArea;
        store = parent->store;
        parent->children.add(this);
        store->listRelayout(parent);
        // The flag is inherited, so areas created inside a scroller also get the scroller
        // clipping.
        scrollerFlag = parent->scrollerFlag;
        visible = parent->visible;
    }
    // Only a scrollable area gets the last six variables. The store receives the address of each
    // valueAddresses slot, which value() dereferences later.
    for (int32_t i = 0; i < variableCount(); ++i) {
        variableIds[i] = store->newVariable(this, &valueAddresses[i]);
    }
    // Size programs clamp to the range from minimum to maximum, so the maximum needs a large
    // starting value; sizes are capped at 9999 until a maximum is set.
    setVar(kVarMaxWidth, 9999.0);
    setVar(kVarMaxHeight, 9999.0);
    // place() divides by both ratios, so they must be nonzero from the start. At 1.0 the content
    // is exactly as large as the viewport.
    if (scrollable) {
        setVar(kVarRatioX, std::max(minRatioX, 1.0));
        setVar(kVarRatioY, std::max(minRatioY, 1.0));
    }
}

// Unlinks in both directions before any memory goes: its own match target, the areas matching it,
// the work lists of the store, the parent's child list. The variables are freed next, and a root
// deletes the store last because all earlier steps still use it.
CViewArea::~CViewArea() {
    setMatchArea(nullptr);
    // The count spares a walk through the whole tree when no area matches this one.
    if (matchedByCount > 0) rootArea->clearMatchLinksTo(this);
    store->unlistArea(this);
    if (parentArea != nullptr) {
        CSmallArray<CViewArea*>& siblings = parentArea->children;
        for (int32_t i = 0; i < siblings.count(); ++i) {
            if (siblings[i] == this) {
                // Later siblings move down one place, which keeps their order.
                for (int32_t k = i; k + 1 < siblings.count(); ++k) siblings[k] = siblings[k + 1];
                siblings.setCount(siblings.count() - 1);
                break;
            }
        }
        store->listRelayout(parentArea);
    }
    freeRows();
    for (int32_t i = 0; i < variableCount(); ++i) store->freeVariable(variableIds[i]);
    if (parentArea == nullptr) delete store;
}

// Moves the link and keeps matchedByCount right on both ends. Setting the same target again takes
// its count down and back up, for example 1, 0, 1.
void CViewArea::setMatchArea(CViewArea* target) {
    if (matchArea != nullptr) --matchArea->matchedByCount;
    matchArea = target;
    if (matchArea != nullptr) ++matchArea->matchedByCount;
}

// Searches this subtree depth first for areas matching the target and has the parent of each one
// laid out again. The walk ends as soon as the target's count reaches 0, so later branches are not
// visited.
void CViewArea::clearMatchLinksTo(CViewArea* target) {
    if (matchArea == target) {
        matchArea = nullptr;
        --target->matchedByCount;
        if (parentArea != nullptr) store->listRelayout(parentArea);
    }
    for (int32_t i = 0; i < children.count() && target->matchedByCount > 0; ++i) {
        children[i]->clearMatchLinksTo(target);
    }
}

// Each row owns two store variables. They must be released before the array is emptied, since
// their ids are kept only there.
void CViewArea::freeRows() {
    for (int32_t i = 0; i < inlineRows.count(); ++i) {
        store->freeVariable(inlineRows[i].lengthVariable);
        store->freeVariable(inlineRows[i].thicknessVariable);
    }
    inlineRows.setCount(0);
}

void queueAreaPlacementUpdate(CExpressionStore* store, CViewArea* area) { store->listPlacement(area); }

void queueAreaContentUpdate(CExpressionStore* store, CViewArea* area) { store->listContent(area); }

// ---- Setters --------------------------------------------------------------------------------

void CViewArea::setAlignmentH(int32_t value) {
    // An unchanged value lists no work. A real change lists the parent, whose layout pass places
    // this area; the inline alignments below list the area itself instead.
    if (value == alignmentH) return;
    alignmentH = value;
    if (parentArea) store->listRelayout(parentArea);
}

void CViewArea::setAlignmentV(int32_t value) {
    if (value == alignmentV) return;
    alignmentV = value;
    if (parentArea) store->listRelayout(parentArea);
}

void CViewArea::setInlineAlignmentH(int32_t value) {
    inlineAlignmentH = value;
    store->listRelayout(this);
}

void CViewArea::setInlineAlignmentV(int32_t value) {
    inlineAlignmentV = value;
    store->listRelayout(this);
}

void CViewArea::setInlineVertical(bool value) {
    inlineVertical = value;
    store->listRelayout(this);
}

void CViewArea::setNewInlineRow(bool value) {
    newInlineRow = value;
    if (parentArea) store->listRelayout(parentArea);
}

// An explicit size switches the automatic one off. Negative input is stored as 0.
void CViewArea::setCompactWidth(double value) {
    autoCompactWidth = false;
    setVar(kVarCompactWidth, std::max(0.0, value));
}

void CViewArea::setCompactHeight(double value) {
    autoCompactHeight = false;
    setVar(kVarCompactHeight, std::max(0.0, value));
}

void CViewArea::setScrollerWidth(double value) {
    // In a plain area this variable was never created and its id is still 0, so writing it would
    // address whatever variable has that id. The offset and ratio setters need the same guard.
    if (scrollable) setVar(kVarScrollerWidth, value);
}

void CViewArea::setScrollerHeight(double value) {
    if (scrollable) setVar(kVarScrollerHeight, value);
}

void CViewArea::setOffsetX(double value) {
    if (scrollable) setVar(kVarOffsetX, value);
}

void CViewArea::setOffsetY(double value) {
    if (scrollable) setVar(kVarOffsetY, value);
}

// Keeps the minimum within 1e-4 and 1: an input of 0 becomes 1e-4 and 3 becomes 1. The positive
// floor keeps the divisions in place() finite. The new minimum takes effect at the next setRatioX.
void CViewArea::setMinRatioX(double value) { minRatioX = std::max(1e-4, limitUnit(value)); }

void CViewArea::setMinRatioY(double value) { minRatioY = std::max(1e-4, limitUnit(value)); }

// Raises the value to the minimum but sets no upper bound. A ratio of 0.5 makes the content twice
// as wide as the viewport.
void CViewArea::setRatioX(double value) {
    if (scrollable) setVar(kVarRatioX, std::max(minRatioX, value));
}

void CViewArea::setRatioY(double value) {
    if (scrollable) setVar(kVarRatioY, std::max(minRatioY, value));
}

// Spreads are added to the finished rectangles in place() and feed no variable, so listing a
// placement is enough and no relayout is needed.
void CViewArea::setSpreadBottom(double value) {
    spreadBottom = static_cast<float>(value);
    store->listPlacement(this);
}

void CViewArea::setSpreadLeft(double value) {
    spreadLeft = static_cast<float>(value);
    store->listPlacement(this);
}

void CViewArea::setSpreadRight(double value) {
    spreadRight = static_cast<float>(value);
    store->listPlacement(this);
}

void CViewArea::setSpreadTop(double value) {
    spreadTop = static_cast<float>(value);
    store->listPlacement(this);
}

// Selects which ancestors clip the area: 0 means all of them, a positive n skips the n nearest, -1
// keeps only scrollable ones and -2 only the root's clipRect. The handler is notified even if the
// rectangles come out the same.
void CViewArea::setUnclipLevel(int32_t value) {
    unclipLevel = value;
    forceNotify = true;
    store->listPlacement(this);
}

void CViewArea::setPlacement(int32_t kind) {
    if (parentArea == nullptr) return;
    placement = kind;
    // Relies on the three scroller kinds being consecutive in PlacementKind.
    if (kind >= kPlacementScrollerH && kind <= kPlacementScrollerP) {
        scrollerFlag = true;
        if (!parentArea->scrollable) {
            debugLog("Invalid placement %i, parent view does not support scrolling",
                     static_cast<int>(kind));
            placement = kPlacementInline;
        }
    }
    store->listRelayout(parentArea);
}

// Records the area's own wish and derives the effective state, which also needs a visible parent.
// Under a hidden parent, setVisible(true) changes only ownVisible; the area appears once the
// parent does, through updateVisibility.
void CViewArea::setVisible(bool value) {
    if (parentArea == nullptr) return;
    ownVisible = value;
    const bool now = parentArea->visible && value;
    if (now == visible) return;
    visible = now;
    // The children read this area's visible, so it must be assigned before the recursion.
    for (int32_t i = 0; i < children.count(); ++i) children[i]->updateVisibility();
    store->listRelayout(parentArea);
}

void CViewArea::updateVisibility() {
    const bool now = parentArea->visible && ownVisible;
    // An unchanged state ends the recursion here, because nothing below depends on anything else
    // that changed.
    if (now == visible) return;
    visible = now;
    for (int32_t i = 0; i < children.count(); ++i) children[i]->updateVisibility();
    store->listRelayout(parentArea);
}

// ---- Size expressions -----------------------------------------------------------------------

namespace {

// The variables one axis of the size programs reads.
struct AxisVars {
    int32_t target, reference, outerA, outerB, innerA, innerB, scroller, compact, minSize, maxSize;
};

// Initialization is by position: both tables must follow the member order of AxisVars, or a
// program would silently read the wrong variable.
constexpr AxisVars kWidthAxis{kVarWidth,        kVarReferenceWidth, kVarOuterBorderLeft,
                              kVarOuterBorderRight, kVarInnerBorderLeft, kVarInnerBorderRight,
                              kVarScrollerWidth, kVarCompactWidth,   kVarMinWidth,
                              kVarMaxWidth};
constexpr AxisVars kHeightAxis{kVarHeight,        kVarReferenceHeight, kVarOuterBorderTop,
                               kVarOuterBorderBottom, kVarInnerBorderTop, kVarInnerBorderBottom,
                               kVarScrollerHeight, kVarCompactHeight,  kVarMinHeight,
                               kVarMaxHeight};

}  // namespace

// Writes the size rule as a postfix program, operands first and then the operator, and attaches it
// to the width or height variable. The program refers to variables, not to their present values.
// The chosen kind is recorded as well.
void CViewArea::buildSize(bool horizontal, int32_t kind, double argument) {
    const AxisVars& v = horizontal ? kWidthAxis : kHeightAxis;
    CExpressionProgram p;
    auto var = [&](int32_t index) { p.pushVar(variableIds[index]); };
    // Dereferences parentArea, so a root must not get here. A reference size of 300 with 3 placed
    // children gives 100.
    auto share = [&]() {  // referenceSize / parent's placedChildCount, or referenceSize
        var(v.reference);
        p.pushVar(parentArea->variableIds[kVarPlacedChildCount]);
        var(v.reference);
        p.op(opDivOr);
    };
    // Expects the size already on the stack and clamps it to the area's own minimum and maximum.
    auto limits = [&]() {
        var(v.minSize);
        var(v.maxSize);
        p.op(opClamp);
    };
    switch (kind) {
        case kSizeFixed:
            // Negative input, and NaN too since the comparison fails, becomes 0.
            p.pushConst(*store, static_cast<float>(argument >= 0.0 ? argument : 0.0));
            limits();
            p.op(opRound);
            break;
        case kSizeRatio:
            // The outer borders come out of the share: reference 400, fraction 0.5 and borders of
            // 10 and 10 give 180. This is the one kind whose result is not rounded.
            var(v.reference);
            p.pushConst(*store, static_cast<float>(limitUnit(argument)));
            p.op(opMul);
            var(v.outerA);
            p.op(opSub);
            var(v.outerB);
            p.op(opSub);
            limits();
            break;
        case kSizeBalanced:
            if (parentArea != nullptr) {
                // With a share of 100 and outer borders of 5 and 5 the size is 90.
                share();
                var(v.outerA);
                p.op(opSub);
                var(v.outerB);
                p.op(opSub);
            } else {
                p.pushConst(*store, 0.0f);
            }
            limits();
            p.op(opRound);
            break;
        case kSizeCompact:
            // Wraps the content: compact size 80, inner borders 4 and 4 and a scroller of 12 give
            // 100.
            var(v.compact);
            var(v.innerA);
            p.op(opAdd);
            var(v.innerB);
            p.op(opAdd);
            if (scrollable) {
                var(v.scroller);
                p.op(opAdd);
            }
            limits();
            p.op(opRound);
            break;
        default:  // full-compact; a root has no parent content and takes 0 for it
            if (parentArea != nullptr) {
                p.pushVar(parentArea->variableIds[v.compact]);
            } else {
                p.pushConst(*store, 0.0f);
            }
            // Takes the larger of the parent's compact size and the room left between the outer
            // borders. A compact size of 200 against 300 - 10 - 10 gives 280; a scroller of 12 is
            // added after the maximum, giving 292.
            var(v.reference);
            var(v.outerA);
            p.op(opSub);
            var(v.outerB);
            p.op(opSub);
            p.op(opMax);
            if (scrollable) {
                var(v.scroller);
                p.op(opAdd);
            }
            limits();
            p.op(opRound);
            break;
    }
    setExpr(v.target, p);
    (horizontal ? widthKind : heightKind) = kind;
}

// Builds a minimum or maximum with the same terms as buildSize, but without clamping or rounding,
// since the result is itself an operand of the clamp there.
void CViewArea::buildLimit(bool horizontal, bool isMax, int32_t kind, double argument) {
    const AxisVars& v = horizontal ? kWidthAxis : kHeightAxis;
    CExpressionProgram p;
    auto var = [&](int32_t index) { p.pushVar(variableIds[index]); };
    if (kind == kSizeRatio) {
        var(v.reference);
        p.pushConst(*store, static_cast<float>(limitUnit(argument)));
        p.op(opMul);
        var(v.outerA);
        p.op(opSub);
        var(v.outerB);
        p.op(opSub);
    } else if (kind == kSizeBalanced) {
        // A root has no parent whose child count could divide the space, so its program stays
        // empty.
        if (parentArea != nullptr) {
            var(v.reference);
            p.pushVar(parentArea->variableIds[kVarPlacedChildCount]);
            var(v.reference);
            p.op(opDivOr);
            var(v.outerA);
            p.op(opSub);
            var(v.outerB);
            p.op(opSub);
        }
    } else {  // compact
        var(v.compact);
        var(v.innerA);
        p.op(opAdd);
        var(v.innerB);
        p.op(opAdd);
        if (scrollable) {
            var(v.scroller);
            p.op(opAdd);
        }
    }
    setExpr(isMax ? v.maxSize : v.minSize, p);
}

// The first argument selects the axis, true for width. The kinds that take no number pass 0.0,
// which buildSize doesn't read for them.
void CViewArea::setWidth(double pixels) { buildSize(true, kSizeFixed, pixels); }
void CViewArea::setHeight(double pixels) { buildSize(false, kSizeFixed, pixels); }
void CViewArea::setWidthRatio(double fraction) { buildSize(true, kSizeRatio, fraction); }
void CViewArea::setHeightRatio(double fraction) { buildSize(false, kSizeRatio, fraction); }
void CViewArea::setWidthBalanced() { buildSize(true, kSizeBalanced, 0.0); }
void CViewArea::setHeightBalanced() { buildSize(false, kSizeBalanced, 0.0); }
void CViewArea::setWidthCompact() { buildSize(true, kSizeCompact, 0.0); }
void CViewArea::setHeightCompact() { buildSize(false, kSizeCompact, 0.0); }
void CViewArea::setWidthFullCompact() { buildSize(true, kSizeFullCompact, 0.0); }
void CViewArea::setHeightFullCompact() { buildSize(false, kSizeFullCompact, 0.0); }
// The second argument selects the limit: false for the minimum, true for the maximum.
void CViewArea::setMinWidthRatio(double f) { buildLimit(true, false, kSizeRatio, f); }
void CViewArea::setMinHeightRatio(double f) { buildLimit(false, false, kSizeRatio, f); }
void CViewArea::setMinWidthBalanced() { buildLimit(true, false, kSizeBalanced, 0.0); }
void CViewArea::setMinHeightBalanced() { buildLimit(false, false, kSizeBalanced, 0.0); }
void CViewArea::setMinWidthCompact() { buildLimit(true, false, kSizeCompact, 0.0); }
void CViewArea::setMinHeightCompact() { buildLimit(false, false, kSizeCompact, 0.0); }
void CViewArea::setMaxWidthRatio(double f) { buildLimit(true, true, kSizeRatio, f); }
void CViewArea::setMaxHeightRatio(double f) { buildLimit(false, true, kSizeRatio, f); }

// ---- Placement ------------------------------------------------------------------------------

CError* CViewArea::place(CViewArea* s) {
    // A hidden area reports empty rectangles and needs no clipping. Zeroing totalRect also makes
    // the comparison below see a change once the area is shown with a nonzero rectangle.
    if (!s->visible) {
        const CLayoutRect zero;
        s->totalRect = zero;
        CError* err = s->updateHandler ? s->updateHandler->handleViewAreaUpdate(zero, zero) : nullptr;
        return err ? QEL_PASS(err) : nullptr;
    }
    CViewArea* p = s->parentArea;
    CLayoutRect clip;
    CLayoutRect total;
    // Placing an ancestor may change this area's variables: recompute until none was due.
    // The bound only guards against a pathological tree; each round clears a pending flag.
    for (int32_t round = 0; round < 64; ++round) {
        // The variables are read anew in each round, since placing an ancestor may have changed
        // them.
        const double x = s->value(kVarX);
        const double y = s->value(kVarY);
        const double w = s->value(kVarWidth);
        const double h = s->value(kVarHeight);
        double w2 = w;
        double h2 = h;
        if (s->scrollable) {
            w2 = w - static_cast<double>(s->value(kVarScrollerWidth));
            h2 = h - static_cast<double>(s->value(kVarScrollerHeight));
            const double rx = s->value(kVarRatioX);
            const double ry = s->value(kVarRatioY);
            // The viewport is w2 wide and the content w2 / rx, shifted left by the offset as a
            // fraction of the content. With x 10, w2 200, ratio 0.5 and offset 0.25 the content is
            // 400 wide and starts at -90.
            total = CLayoutRect{x - s->value(kVarOffsetX) * w2 / rx,
                                y - s->value(kVarOffsetY) * h2 / ry, w2 / rx, h2 / ry};
        } else {
            total = CLayoutRect{x, y, w, h};
        }
        clip = CLayoutRect{x, y, w2, h2};
        // Widening comes before the clipping, so ancestors cut off the spread as well. The total
        // rectangle is widened but never clipped.
        widen(clip, s);
        widen(total, s);

        bool ancestorPlaced = false;
        if (s->placement == kPlacementWindowOverlay || s->unclipLevel == -2) {
            intersect(clip, s->rootArea->clipRect);
        } else if (p != nullptr) {
            if (p->placementPending) {
                if (CError* err = place(p)) return QEL_PASS(err);
                ancestorPlaced = true;
            }
            CError* err = nullptr;
            if (s->unclipLevel == -1) {
                if (p->scrollable) clipAgainst(clip, p, s);
                err = clipToScrollingAncestors(p, clip, ancestorPlaced);
            } else {
                // The parent counts as the first level, hence the - 1 for the rest. Level 2 skips
                // the parent here and the grandparent in the walk, and clipping begins one step
                // above.
                if (s->unclipLevel == 0) clipAgainst(clip, p, s);
                err = clipToAncestors(p, clip, s->unclipLevel - 1, ancestorPlaced);
            }
            if (err) return QEL_PASS(err);
        }
        // A round that placed no ancestor worked from settled values, so its result stands.
        if (!ancestorPlaced) break;
    }

    // Unchanged rectangles cause neither a handler call nor a dirty entry, unless forceNotify asks
    // for a report.
    if (clip.sameAs(s->clipRect) && total.sameAs(s->totalRect) && !s->forceNotify) {
        s->placementPending = false;
        return nullptr;
    }
    // The new rectangles are stored before the handler runs, so code it calls reads the current
    // ones from the area.
    s->clipRect = clip;
    s->totalRect = total;
    s->forceNotify = false;
    if (s->updateHandler) {
        if (CError* err = s->updateHandler->handleViewAreaUpdate(total, clip)) return QEL_PASS(err);
    }
    s->store->listDirty(s);
    s->placementPending = false;
    return nullptr;
}

// Climbs from c, clipping r against each ancestor once levels has dropped below 1. The caller
// deals with c itself. ancestorPlaced is only ever set here, never cleared, and tells place() to
// compute again.
CError* CViewArea::clipToAncestors(CViewArea* c, CLayoutRect& r, int32_t levels,
                                   bool& ancestorPlaced) {
    for (;;) {
        // A window overlay cuts the chain: whatever lies inside it is bounded by the root and not
        // by the ancestors above the overlay.
        if (c->placement == kPlacementWindowOverlay) {
            intersect(r, c->rootArea->clipRect);
            return nullptr;
        }
        CViewArea* a = c->parentArea;
        if (a == nullptr) return nullptr;
        // The ancestor's rectangles are about to be read, so a pending one is brought up to date
        // first.
        if (a->placementPending) {
            if (CError* err = place(a)) return QEL_PASS(err);
            ancestorPlaced = true;
        }
        if (levels < 1) clipAgainst(r, a, c);
        c = a;
        --levels;
    }
}

// Works like clipToAncestors, but only scrollable ancestors clip. Others are still placed when
// pending, since that may change the variables place() has read.
CError* CViewArea::clipToScrollingAncestors(CViewArea* c, CLayoutRect& r, bool& ancestorPlaced) {
    for (;;) {
        if (c->placement == kPlacementWindowOverlay) {
            intersect(r, c->rootArea->clipRect);
            return nullptr;
        }
        CViewArea* a = c->parentArea;
        if (a == nullptr) return nullptr;
        if (a->placementPending) {
            if (CError* err = place(a)) return QEL_PASS(err);
            ancestorPlaced = true;
        }
        if (a->scrollable) clipAgainst(r, a, c);
        c = a;
    }
}

}  // namespace qel
