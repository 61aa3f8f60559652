// CViewArea: the layout pass (driver, free rectangle, inline rows, docked and overlay
// children, automatic compact sizes).
#include <cmath>

#include "Sources/Core/CDebugLog.h"
#include "Sources/Core/CError.h"
#include "Sources/UI/Views/CViewArea.h"
#include "Sources/UI/Views/LayoutScale.h"

namespace qel {

namespace {

bool isDockedKind(int32_t kind) { return kind >= kPlacementFull && kind <= kPlacementRight; }

// Program helpers over one child area's variables.
void pushVar(CExpressionProgram& p, const CViewArea* a, int32_t index) {
    p.pushVar(a->variableIds[index]);
}

// child.width + child.outerBorderLeft + child.outerBorderRight (or the height form).
void pushOuterSize(CExpressionProgram& p, const CViewArea* c, bool horizontal) {
    if (horizontal) {
        pushVar(p, c, kVarWidth);
        pushVar(p, c, kVarOuterBorderLeft);
        p.op(opAdd);
        pushVar(p, c, kVarOuterBorderRight);
    } else {
        pushVar(p, c, kVarHeight);
        pushVar(p, c, kVarOuterBorderTop);
        p.op(opAdd);
        pushVar(p, c, kVarOuterBorderBottom);
    }
    p.op(opAdd);
}

}  // namespace

// ---- Driver ---------------------------------------------------------------------------------

CError* CViewArea::update() {
    if (CError* err = performUpdate()) return QEL_PASS(err);
    return nullptr;
}

CError* CViewArea::performUpdate() { return performUpdateNested(0); }

CError* CViewArea::performUpdateNested(int32_t depth) {
    if (depth > kMaxNestedRuns) {
        // An oscillating layout: leave what is listed for the next update.
        debugLog("Layout pass stopped after %i nested runs", static_cast<int>(depth - 1));
        return nullptr;
    }
    if (CAreaList* list = store->takeRelayoutQueue()) {
        for (int32_t i = 0; i < list->count(); ++i) (*list)[i]->relayout();
        delete list;
    }
    if (CAreaList* list = store->takePlacementQueue()) {
        for (int32_t i = 0; i < list->count(); ++i) (*list)[i]->placementPending = true;
        for (int32_t i = 0; i < list->count(); ++i) {
            CViewArea* area = (*list)[i];
            if (!area->placementPending) continue;
            if (CError* err = place(area)) {
                delete list;
                return QEL_PASS(err);
            }
        }
        if (store->placementQueue() != nullptr) {
            delete list;
            if (CError* err = performUpdateNested(depth + 1)) return QEL_PASS(err);
            return nullptr;
        }
        delete list;
    }
    if (CAreaList* list = store->takeContentQueue()) {
        for (int32_t i = 0; i < list->count(); ++i) {
            CViewArea* area = (*list)[i];
            if (area->updateHandler == nullptr) continue;
            if (CError* err = area->updateHandler->updateCompactSize()) {
                delete list;
                return QEL_PASS(err);
            }
        }
        delete list;
        if (CError* err = performUpdateNested(depth + 1)) return QEL_PASS(err);
        return nullptr;
    }
    return nullptr;
}

void CViewArea::relayout() {
    freeRows();
    // Row forming: a row breaks before a visible inline child when an inline child since the
    // last row (hidden ones included) asked for a new row.
    bool startNew = true;
    int32_t first = -1;
    int32_t last = -1;
    for (int32_t j = 0; j < children.count(); ++j) {
        const CViewArea* c = children[j];
        if (c->newInlineRow && c->placement == kPlacementInline) startNew = true;
        if (!c->visible || c->placement != kPlacementInline) continue;
        if (startNew) {
            startNew = false;
            if (last != -1) buildInlineRow(first, last);
            first = j;
        } else if (first == -1) {
            first = j;
        }
        last = j;
    }
    if (last != -1) buildInlineRow(first, last);

    if (autoCompactWidth) buildCompactWidth();
    if (autoCompactHeight) buildCompactHeight();

    int32_t placed = 0;
    for (int32_t j = 0; j < children.count(); ++j) {
        if (children[j]->visible && children[j]->placement >= kPlacementInline &&
            children[j]->placement <= kPlacementRight) {
            ++placed;
        }
    }
    setVar(kVarPlacedChildCount, placed);

    resetFreeRectangle(true);
    resetChildExpressions();
    buildDockedPlacement();
    buildInlinePlacement();
    resetFreeRectangle(false);
    buildOverlayPlacement();
}

void CViewArea::resetFreeRectangle(bool withInnerBorders) {
    CExpressionProgram* programs[4] = {&freeX, &freeY, &freeWidth, &freeHeight};
    for (CExpressionProgram* p : programs) p->clear();
    const uint32_t* v = variableIds;
    if (scrollable) {
        // x - offsetX * (width - scrollerWidth) / ratioX
        freeX.pushVar(v[kVarX]).pushVar(v[kVarOffsetX]).pushVar(v[kVarWidth]);
        freeX.pushVar(v[kVarScrollerWidth]).op(opSub).op(opMul).pushVar(v[kVarRatioX]);
        freeX.op(opDiv).op(opSub);
        freeY.pushVar(v[kVarY]).pushVar(v[kVarOffsetY]).pushVar(v[kVarHeight]);
        freeY.pushVar(v[kVarScrollerHeight]).op(opSub).op(opMul).pushVar(v[kVarRatioY]);
        freeY.op(opDiv).op(opSub);
        freeWidth.pushVar(v[kVarWidth]).pushVar(v[kVarScrollerWidth]).op(opSub);
        freeWidth.pushVar(v[kVarRatioX]).op(opDiv);
        freeHeight.pushVar(v[kVarHeight]).pushVar(v[kVarScrollerHeight]).op(opSub);
        freeHeight.pushVar(v[kVarRatioY]).op(opDiv);
    } else {
        freeX.pushVar(v[kVarX]);
        freeY.pushVar(v[kVarY]);
        freeWidth.pushVar(v[kVarWidth]);
        freeHeight.pushVar(v[kVarHeight]);
    }
    if (withInnerBorders) {
        freeX.pushVar(v[kVarInnerBorderLeft]).op(opAdd);
        freeY.pushVar(v[kVarInnerBorderTop]).op(opAdd);
        freeWidth.pushVar(v[kVarInnerBorderLeft]).op(opSub);
        freeWidth.pushVar(v[kVarInnerBorderRight]).op(opSub);
        freeHeight.pushVar(v[kVarInnerBorderTop]).op(opSub);
        freeHeight.pushVar(v[kVarInnerBorderBottom]).op(opSub);
    }
    const double scale = layoutUiScale();
    if (scale < 0.9 || scale > 1.1) {
        freeX.op(opRound);
        freeY.op(opRound);
    }
}

void CViewArea::resetChildExpressions() {
    static constexpr int32_t kOwned[] = {kVarX,         kVarY,           kVarSlotX,
                                         kVarSlotY,     kVarSlotWidth,   kVarSlotHeight,
                                         kVarReferenceWidth, kVarReferenceHeight};
    for (int32_t j = 0; j < children.count(); ++j) {
        CViewArea* c = children[j];
        for (int32_t index : kOwned) store->clearExpression(c->variableIds[index]);
        store->listPlacement(c);
    }
}

void CViewArea::setSlotsFromFree(CViewArea* child, const CExpressionProgram& referenceWidth,
                                 const CExpressionProgram& referenceHeight) {
    const uint32_t* cv = child->variableIds;
    store->setExpression(cv[kVarSlotX], freeX);
    store->setExpression(cv[kVarSlotY], freeY);
    store->setExpression(cv[kVarSlotWidth], freeWidth);
    store->setExpression(cv[kVarSlotHeight], freeHeight);
    store->setExpression(cv[kVarReferenceWidth], referenceWidth);
    store->setExpression(cv[kVarReferenceHeight], referenceHeight);
}

// ---- Inline rows ----------------------------------------------------------------------------

void CViewArea::buildInlineRow(int32_t first, int32_t last) {
    const bool horizontal = !inlineVertical;
    CExpressionProgram length;
    CExpressionProgram thickness;
    int32_t n = 0;
    for (int32_t j = first; j <= last; ++j) {
        const CViewArea* c = children[j];
        if (!c->visible || c->placement != kPlacementInline) continue;
        if (horizontal) {
            pushVar(length, c, kVarWidth);
            if (n > 0) length.op(opAdd);
            pushVar(length, c, kVarOuterBorderLeft);
            length.op(opAdd);
            pushVar(length, c, kVarOuterBorderRight);
            length.op(opAdd);
        } else {
            pushVar(length, c, kVarHeight);
            if (n > 0) length.op(opAdd);
            pushVar(length, c, kVarOuterBorderTop);
            length.op(opAdd);
            pushVar(length, c, kVarOuterBorderBottom);
            length.op(opAdd);
        }
        pushOuterSize(thickness, c, !horizontal);
        ++n;
    }
    thickness.pushConst(*store, static_cast<float>(n)).op(opMaxN);
    InlineRow row;
    row.firstChild = first;
    row.lastChild = last;
    row.lengthVariable = store->newVariable(this, &row.lengthValue);
    row.thicknessVariable = store->newVariable(this, &row.thicknessValue);
    inlineRows.add(row);
    store->setExpression(row.lengthVariable, length);
    store->setExpression(row.thicknessVariable, thickness);
}

void CViewArea::alignInlineBlock() {
    const int32_t b = inlineVertical ? inlineAlignmentH : inlineAlignmentV;
    if (b < 0) return;
    CExpressionProgram off;
    off.appendProgram(inlineVertical ? freeWidth : freeHeight);
    for (int32_t i = 0; i < inlineRows.count(); ++i) {
        off.pushVar(inlineRows[i].thicknessVariable).op(opSub);
    }
    if (b == 0) off.op(opHalf).op(opRound);
    CExpressionProgram& target = inlineVertical ? freeX : freeY;
    target.appendProgram(off);
    target.op(opAdd);
}

void CViewArea::buildInlinePlacement() {
    alignInlineBlock();
    const bool horizontal = !inlineVertical;
    CExpressionProgram rw;
    CExpressionProgram rh;
    rw.copyFrom(freeWidth);
    rh.copyFrom(freeHeight);
    CExpressionProgram p;
    for (int32_t r = 0; r < inlineRows.count(); ++r) {
        const InlineRow row = inlineRows[r];
        CExpressionProgram start;
        start.copyFrom(horizontal ? freeX : freeY);
        const int32_t c = horizontal ? inlineAlignmentH : inlineAlignmentV;
        if (c >= 0) {
            start.appendProgram(horizontal ? freeWidth : freeHeight);
            start.pushVar(row.lengthVariable).op(opSub);
            if (c == 0) start.op(opHalf);
            start.op(opAdd);
        }
        const CViewArea* lastPlaced = nullptr;
        for (int32_t j = row.firstChild; j <= row.lastChild; ++j) {
            CViewArea* child = children[j];
            if (!child->visible || child->placement != kPlacementInline) continue;
            const uint32_t* cv = child->variableIds;
            setSlotsFromFree(child, rw, rh);
            // Along the row: round(start + leading outer border).
            p.clear();
            p.appendProgram(start);
            p.pushVar(cv[horizontal ? kVarOuterBorderLeft : kVarOuterBorderTop]).op(opAdd);
            p.op(opRound);
            store->setExpression(cv[horizontal ? kVarX : kVarY], p);
            // Across the row: round(free + leading border + k * (thickness - outer size)).
            const int32_t align = horizontal ? child->alignmentV : child->alignmentH;
            p.clear();
            p.appendProgram(horizontal ? freeY : freeX);
            p.pushVar(cv[horizontal ? kVarOuterBorderTop : kVarOuterBorderLeft]).op(opAdd);
            if (align >= 0) {
                p.pushVar(row.thicknessVariable);
                pushOuterSize(p, child, !horizontal);
                p.op(opSub);
                if (align == 0) p.op(opHalf);
                p.op(opAdd);
            }
            p.op(opRound);
            store->setExpression(cv[horizontal ? kVarY : kVarX], p);
            // The next child starts after this one's trailing outer border.
            start.clear();
            if (horizontal) {
                start.pushVar(cv[kVarX]).pushVar(cv[kVarWidth]).op(opAdd);
                start.pushVar(cv[kVarOuterBorderRight]).op(opAdd);
            } else {
                start.pushVar(cv[kVarY]).pushVar(cv[kVarHeight]).op(opAdd);
                start.pushVar(cv[kVarOuterBorderBottom]).op(opAdd);
            }
            lastPlaced = child;
        }
        if (lastPlaced == nullptr) continue;
        const uint32_t* lv = lastPlaced->variableIds;
        if (horizontal) {
            freeY.clear();
            freeY.pushVar(lv[kVarSlotY]).pushVar(row.thicknessVariable).op(opAdd);
            freeHeight.clear();
            freeHeight.pushVar(lv[kVarSlotHeight]).pushVar(row.thicknessVariable).op(opSub);
        } else {
            freeX.clear();
            freeX.pushVar(lv[kVarSlotX]).pushVar(row.thicknessVariable).op(opAdd);
            freeWidth.clear();
            freeWidth.pushVar(lv[kVarSlotWidth]).pushVar(row.thicknessVariable).op(opSub);
        }
    }
}

// ---- Docked and overlay children ------------------------------------------------------------

void CViewArea::buildDockedPlacement() {
    CExpressionProgram rw;
    CExpressionProgram rh;
    rw.copyFrom(freeWidth);
    rh.copyFrom(freeHeight);
    bool remembered = false;
    bool rememberedVertical = false;
    int32_t rememberedWidthKind = 0;
    int32_t rememberedHeightKind = 0;
    CExpressionProgram p;
    for (int32_t j = 0; j < children.count(); ++j) {
        CViewArea* child = children[j];
        const int32_t kind = child->placement;
        if (!child->visible || !isDockedKind(kind)) continue;
        if (kind == kPlacementFull) {
            rw.copyFrom(freeWidth);
            rh.copyFrom(freeHeight);
        } else {
            const bool vertical = kind == kPlacementTop || kind == kPlacementBottom;
            if (!remembered || vertical != rememberedVertical ||
                child->widthKind != rememberedWidthKind ||
                child->heightKind != rememberedHeightKind) {
                remembered = true;
                rememberedVertical = vertical;
                rememberedWidthKind = child->widthKind;
                rememberedHeightKind = child->heightKind;
                rw.copyFrom(freeWidth);
                rh.copyFrom(freeHeight);
            }
        }
        const uint32_t* cv = child->variableIds;
        setSlotsFromFree(child, rw, rh);

        freeX.clear();
        freeX.pushVar(cv[kVarSlotX]);
        if (kind == kPlacementLeft) {
            pushOuterSize(freeX, child, true);
            freeX.op(opAdd);
        }
        freeY.clear();
        freeY.pushVar(cv[kVarSlotY]);
        if (kind == kPlacementTop) {
            pushOuterSize(freeY, child, false);
            freeY.op(opAdd);
        }
        freeWidth.clear();
        freeWidth.pushVar(cv[kVarSlotWidth]);
        if (kind == kPlacementLeft || kind == kPlacementRight) {
            pushOuterSize(freeWidth, child, true);
            freeWidth.op(opSub);
        }
        freeHeight.clear();
        freeHeight.pushVar(cv[kVarSlotHeight]);
        if (kind == kPlacementTop || kind == kPlacementBottom) {
            pushOuterSize(freeHeight, child, false);
            freeHeight.op(opSub);
        }

        for (int axis = 0; axis < 2; ++axis) {
            const bool horizontal = axis == 0;
            const int32_t slotPos = horizontal ? kVarSlotX : kVarSlotY;
            const int32_t slotSize = horizontal ? kVarSlotWidth : kVarSlotHeight;
            const int32_t lead = horizontal ? kVarOuterBorderLeft : kVarOuterBorderTop;
            const int32_t far = horizontal ? kPlacementRight : kPlacementBottom;
            const int32_t near = horizontal ? kPlacementLeft : kPlacementTop;
            const int32_t align = horizontal ? child->alignmentH : child->alignmentV;
            p.clear();
            p.pushVar(cv[slotPos]).pushVar(cv[lead]).op(opAdd);
            if (kind == far || (kind != near && align >= 0)) {
                p.pushVar(cv[slotSize]);
                pushOuterSize(p, child, horizontal);
                if (kind == far) p.op(opRound);
                p.op(opSub);
                if (kind != far && align == 0) p.op(opHalf);
                p.op(opAdd);
            }
            p.op(opRound);
            store->setExpression(cv[horizontal ? kVarX : kVarY], p);
        }
    }
}

void CViewArea::buildOverlayPlacement() {
    CExpressionProgram p;
    const uint32_t* av = variableIds;
    const uint32_t* rv = rootArea->variableIds;
    for (int32_t j = 0; j < children.count(); ++j) {
        CViewArea* child = children[j];
        const int32_t kind = child->placement;
        if (!child->visible || kind < kPlacementOverlay) continue;
        const uint32_t* cv = child->variableIds;
        auto setVarProgram = [&](int32_t index, uint32_t source) {
            p.clear();
            p.pushVar(source);
            store->setExpression(cv[index], p);
        };
        auto setDifference = [&](int32_t index, uint32_t a, uint32_t b) {
            p.clear();
            p.pushVar(a);
            if (b != kNoVariable) {
                p.pushVar(b).op(opSub);
            }
            store->setExpression(cv[index], p);
        };
        auto setSlotsFrom = [&](const uint32_t* from) {
            setVarProgram(kVarSlotX, from[kVarX]);
            setVarProgram(kVarSlotY, from[kVarY]);
            setVarProgram(kVarSlotWidth, from[kVarWidth]);
            setVarProgram(kVarReferenceWidth, from[kVarWidth]);
            setVarProgram(kVarSlotHeight, from[kVarHeight]);
            setVarProgram(kVarReferenceHeight, from[kVarHeight]);
        };
        auto setOverlayPosition = [&]() {
            p.clear();
            p.pushVar(cv[kVarSlotX]).pushVar(cv[kVarOuterBorderLeft]).op(opAdd);
            store->setExpression(cv[kVarX], p);
            p.clear();
            p.pushVar(cv[kVarSlotY]).pushVar(cv[kVarOuterBorderTop]).op(opAdd);
            store->setExpression(cv[kVarY], p);
        };
        // The scroller margins exist only in scrollable areas (scroller kinds need one).
        const uint32_t scrollerW = scrollable ? av[kVarScrollerWidth] : kNoVariable;
        const uint32_t scrollerH = scrollable ? av[kVarScrollerHeight] : kNoVariable;
        switch (kind) {
            case kPlacementOverlay:
                setSlotsFromFree(child, freeWidth, freeHeight);
                setOverlayPosition();
                break;
            case kPlacementWindowOverlay:
                setSlotsFrom(rv);
                setOverlayPosition();
                break;
            case kPlacementMatch:
                setSlotsFrom(rv);
                if (const CViewArea* m = child->matchArea) {
                    setVarProgram(kVarX, m->variableIds[kVarX]);
                    setVarProgram(kVarY, m->variableIds[kVarY]);
                    setVarProgram(kVarWidth, m->variableIds[kVarWidth]);
                    setVarProgram(kVarHeight, m->variableIds[kVarHeight]);
                }
                break;
            case kPlacementScrollerH:
            case kPlacementScrollerV:
            case kPlacementScrollerP: {
                setVarProgram(kVarSlotX, av[kVarX]);
                setVarProgram(kVarSlotY, av[kVarY]);
                const uint32_t cutW = kind == kPlacementScrollerH ? scrollerW : kNoVariable;
                const uint32_t cutH = kind == kPlacementScrollerV ? scrollerH : kNoVariable;
                setDifference(kVarSlotWidth, av[kVarWidth], cutW);
                setDifference(kVarReferenceWidth, av[kVarWidth], cutW);
                setDifference(kVarSlotHeight, av[kVarHeight], cutH);
                setDifference(kVarReferenceHeight, av[kVarHeight], cutH);
                // x: at the left edge, or against the right edge (vertical bar and corner).
                p.clear();
                p.pushVar(cv[kVarSlotX]);
                if (kind != kPlacementScrollerH) {
                    p.pushVar(cv[kVarSlotWidth]).op(opAdd).pushVar(cv[kVarWidth]).op(opSub);
                }
                store->setExpression(cv[kVarX], p);
                p.clear();
                p.pushVar(cv[kVarSlotY]);
                if (kind != kPlacementScrollerV) {
                    p.pushVar(cv[kVarSlotHeight]).op(opAdd).pushVar(cv[kVarHeight]).op(opSub);
                }
                store->setExpression(cv[kVarY], p);
                break;
            }
            default:
                break;
        }
    }
}

// ---- Automatic compact sizes ----------------------------------------------------------------

bool CViewArea::longestRowProgram(CExpressionProgram& program) {
    program.clear();
    if (inlineRows.isEmpty()) {
        program.pushConst(*store, 0.0f);
        return false;
    }
    for (int32_t i = 0; i < inlineRows.count(); ++i) program.pushVar(inlineRows[i].lengthVariable);
    program.pushConst(*store, static_cast<float>(inlineRows.count())).op(opMaxN);
    return true;
}

bool CViewArea::rowThicknessSumProgram(CExpressionProgram& program) {
    program.clear();
    if (inlineRows.isEmpty()) {
        program.pushConst(*store, 0.0f);
        return false;
    }
    for (int32_t i = 0; i < inlineRows.count(); ++i) {
        program.pushVar(inlineRows[i].thicknessVariable);
        if (i > 0) program.op(opAdd);
    }
    return true;
}

namespace {

// One axis of the compact-size build of an area.
void buildCompact(CViewArea* a, bool horizontal) {
    CExpressionStore& store = *a->store;
    const int32_t target = horizontal ? kVarCompactWidth : kVarCompactHeight;
    if (a->children.isEmpty()) {
        store.setValue(a->variableIds[target], 0.0);
        return;
    }
    CExpressionProgram p;
    // Rows along this axis give the longest row; rows stacked across it give their sum.
    const bool rowsAlong = horizontal != a->inlineVertical;
    const bool hasRows = rowsAlong ? a->longestRowProgram(p) : a->rowThicknessSumProgram(p);
    const CViewArea* r = nullptr;
    if (!hasRows) {
        for (int32_t j = 0; j < a->children.count(); ++j) {
            const CViewArea* c = a->children[j];
            if (c->visible && isDockedKind(c->placement)) r = c;
        }
    }
    const int32_t sizeVar = horizontal ? kVarWidth : kVarHeight;
    const int32_t compactVar = horizontal ? kVarCompactWidth : kVarCompactHeight;
    const int32_t innerA = horizontal ? kVarInnerBorderLeft : kVarInnerBorderTop;
    const int32_t innerB = horizontal ? kVarInnerBorderRight : kVarInnerBorderBottom;
    const int32_t outerA = horizontal ? kVarOuterBorderLeft : kVarOuterBorderTop;
    const int32_t outerB = horizontal ? kVarOuterBorderRight : kVarOuterBorderBottom;
    const int32_t sideA = horizontal ? kPlacementLeft : kPlacementTop;
    const int32_t sideB = horizontal ? kPlacementRight : kPlacementBottom;
    const int32_t acrossA = horizontal ? kPlacementTop : kPlacementLeft;
    const int32_t acrossB = horizontal ? kPlacementBottom : kPlacementRight;
    auto pushTerm = [&](const CViewArea* c) {
        const int32_t kind = horizontal ? c->widthKind : c->heightKind;
        if (kind == kSizeFullCompact) {
            pushVar(p, c, compactVar);
            pushVar(p, c, innerA);
            p.op(opAdd);
            pushVar(p, c, innerB);
            p.op(opAdd);
        } else {
            pushVar(p, c, sizeVar);
        }
    };
    for (int32_t j = 0; j < a->children.count(); ++j) {
        const CViewArea* c = a->children[j];
        if (!c->visible) continue;
        const int32_t k = c->placement;
        if (k == kPlacementFull || k == sideA || k == sideB || c == r) {
            pushTerm(c);
            p.op(opAdd);
            pushVar(p, c, outerA);
            p.op(opAdd);
            pushVar(p, c, outerB);
            p.op(opAdd);
        }
    }
    int32_t count = 1;
    for (int32_t j = 0; j < a->children.count(); ++j) {
        const CViewArea* c = a->children[j];
        if (!c->visible || (c->placement != acrossA && c->placement != acrossB)) continue;
        const int32_t kind = horizontal ? c->widthKind : c->heightKind;
        if (kind == kSizeBalanced || kind == kSizeRatio) continue;
        pushTerm(c);
        pushVar(p, c, outerA);
        p.op(opAdd);
        pushVar(p, c, outerB);
        p.op(opAdd);
        ++count;
    }
    p.pushConst(store, static_cast<float>(count)).op(opMaxN);
    store.setExpression(a->variableIds[target], p);
}

}  // namespace

void CViewArea::buildCompactWidth() { buildCompact(this, true); }

void CViewArea::buildCompactHeight() { buildCompact(this, false); }

}  // namespace qel
