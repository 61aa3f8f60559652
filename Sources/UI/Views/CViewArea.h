// CViewArea: a view's node in the layout, its layout variables and the layout pass.
#pragma once

#include <cstdint>

#include "Sources/Core/CCheckedObject.h"
#include "Sources/Core/CPoolAllocator.h"
#include "Sources/Core/CSmallArray.h"
#include "Sources/UI/Views/CExpressionStore.h"
#include "Sources/UI/Views/CViewAreaUpdateHandler.h"

namespace qel {

class CError;

// How an area is placed by its parent's layout pass.
enum PlacementKind : int32_t {
    kPlacementNone = 0,
    kPlacementInline = 1,
    kPlacementFull = 2,
    kPlacementTop = 3,
    kPlacementBottom = 4,
    kPlacementLeft = 5,
    kPlacementRight = 6,
    kPlacementOverlay = 7,
    kPlacementWindowOverlay = 8,
    kPlacementMatch = 9,
    kPlacementScrollerH = 10,
    kPlacementScrollerV = 11,
    kPlacementScrollerP = 12,
};

// Which size rule an area's width or height follows.
enum SizeKind : int32_t {
    kSizeNotSet = 0,
    kSizeBalanced = 1,
    kSizeCompact = 2,
    kSizeFullCompact = 3,
    kSizeFixed = 4,
    kSizeRatio = 5,
};

// Indexes of an area's layout variables; the last six exist only in scrollable areas.
enum AreaVariable : int32_t {
    kVarX = 0,
    kVarY,
    kVarWidth,
    kVarHeight,
    kVarInnerBorderBottom,
    kVarInnerBorderLeft,
    kVarInnerBorderRight,
    kVarInnerBorderTop,
    kVarOuterBorderBottom,
    kVarOuterBorderLeft,
    kVarOuterBorderRight,
    kVarOuterBorderTop,
    kVarPlacedChildCount,
    kVarCompactWidth,
    kVarCompactHeight,
    kVarMinWidth,
    kVarMinHeight,
    kVarMaxWidth,
    kVarMaxHeight,
    kVarSlotX,
    kVarSlotY,
    kVarSlotWidth,
    kVarSlotHeight,
    kVarReferenceWidth,
    kVarReferenceHeight,
    kVarOffsetX,
    kVarOffsetY,
    kVarRatioX,
    kVarRatioY,
    kVarScrollerWidth,
    kVarScrollerHeight,
    kAreaVariableCount,
};
inline constexpr int32_t kPlainVariableCount = kVarOffsetX;  // 25

// One row (or column) of inline children and its two layout variables, owned by the area.
struct InlineRow {
    int32_t firstChild = 0;
    int32_t lastChild = 0;
    uint32_t lengthVariable = kNoVariable;
    uint32_t thicknessVariable = kNoVariable;
    float* lengthValue = nullptr;
    float* thicknessValue = nullptr;
};

// A view's layout area. The view owns it; a root area owns the tree's expression store, which
// every other area of the tree shares. Setters only record values and list work; the layout
// pass (update) builds the child expressions and places the listed areas, and placement
// reports changed rectangles to the handler (the view).
//
// Threads: the GUI thread of the tree's window; no locks. A root area must outlive every
// other area of its tree.
class CViewArea : public CCheckedObject {
public:
    CViewArea(CViewAreaUpdateHandler* handler, CViewArea* parent, bool scrollable);
    ~CViewArea() override;
    CViewArea(const CViewArea&) = delete;
    CViewArea& operator=(const CViewArea&) = delete;

    static void* operator new(std::size_t size) { return allocBlock(size); }
    static void operator delete(void* block) noexcept { freeBlock(block); }

    // ---- Setters -------------------------------------------------------------------------
    void setAlignmentH(int32_t value);
    void setAlignmentV(int32_t value);
    void setInlineAlignmentH(int32_t value);
    void setInlineAlignmentV(int32_t value);
    void setInlineVertical(bool value);
    void setNewInlineRow(bool value);
    void setCompactWidth(double value);
    void setCompactHeight(double value);
    void setInnerBorderBottom(double value) { setVar(kVarInnerBorderBottom, value); }
    void setInnerBorderLeft(double value) { setVar(kVarInnerBorderLeft, value); }
    void setInnerBorderRight(double value) { setVar(kVarInnerBorderRight, value); }
    void setInnerBorderTop(double value) { setVar(kVarInnerBorderTop, value); }
    void setOuterBorderBottom(double value) { setVar(kVarOuterBorderBottom, value); }
    void setOuterBorderLeft(double value) { setVar(kVarOuterBorderLeft, value); }
    void setOuterBorderRight(double value) { setVar(kVarOuterBorderRight, value); }
    void setOuterBorderTop(double value) { setVar(kVarOuterBorderTop, value); }
    void setMinWidth(double value) { setVar(kVarMinWidth, value < 0 ? 0 : value); }
    void setMinHeight(double value) { setVar(kVarMinHeight, value < 0 ? 0 : value); }
    void setMaxWidth(double value) { setVar(kVarMaxWidth, value < 0 ? 0 : value); }
    void setMaxHeight(double value) { setVar(kVarMaxHeight, value < 0 ? 0 : value); }
    void setScrollerWidth(double value);
    void setScrollerHeight(double value);
    void setOffsetX(double value);
    void setOffsetY(double value);
    void setMinRatioX(double value);
    void setMinRatioY(double value);
    void setRatioX(double value);
    void setRatioY(double value);
    void setSpreadBottom(double value);
    void setSpreadLeft(double value);
    void setSpreadRight(double value);
    void setSpreadTop(double value);
    void setUnclipLevel(int32_t value);
    void setPlacement(int32_t kind);
    void setVisible(bool value);
    // The area whose placement a match-placed area copies (null: none). The target keeps count
    // of its matchers, so that destroying it clears their links.
    void setMatchArea(CViewArea* target);
    // Recomputes this (child) area's visibility from its parent, recursively.
    void updateVisibility();

    // ---- Size expressions ------------------------------------------------------------------
    void setWidth(double pixels);
    void setHeight(double pixels);
    void setWidthRatio(double fraction);
    void setHeightRatio(double fraction);
    void setWidthBalanced();
    void setHeightBalanced();
    void setWidthCompact();
    void setHeightCompact();
    void setWidthFullCompact();
    void setHeightFullCompact();
    void setMinWidthRatio(double fraction);
    void setMinHeightRatio(double fraction);
    void setMinWidthBalanced();
    void setMinHeightBalanced();
    void setMinWidthCompact();
    void setMinHeightCompact();
    void setMaxWidthRatio(double fraction);
    void setMaxHeightRatio(double fraction);

    // ---- Layout pass -----------------------------------------------------------------------
    // Runs the layout pass of the whole tree (any area of it may be given).
    CError* update();
    CError* performUpdate();
    void relayout();
    void resetFreeRectangle(bool withInnerBorders);
    void resetChildExpressions();
    void buildInlineRow(int32_t first, int32_t last);
    void alignInlineBlock();
    void buildInlinePlacement();
    void buildDockedPlacement();
    void buildOverlayPlacement();
    void buildCompactWidth();
    void buildCompactHeight();
    bool longestRowProgram(CExpressionProgram& program);
    bool rowThicknessSumProgram(CExpressionProgram& program);

    // Nested re-runs of one update before it stops and logs (an oscillating layout).
    static constexpr int32_t kMaxNestedRuns = 64;

    // ---- Placement -------------------------------------------------------------------------
    static CError* place(CViewArea* area);
    static CError* clipToAncestors(CViewArea* child, CLayoutRect& r, int32_t levels,
                                   bool& ancestorPlaced);
    static CError* clipToScrollingAncestors(CViewArea* child, CLayoutRect& r,
                                            bool& ancestorPlaced);

    // ---- Reading -------------------------------------------------------------------------
    float value(int32_t index) const { return *valueAddresses[index]; }
    uint32_t variableId(int32_t index) const { return variableIds[index]; }
    int32_t variableCount() const { return scrollable ? kAreaVariableCount : kPlainVariableCount; }

    // ---- The record, in declaration order ----------------------------------------------------
    int32_t alignmentH = 0;
    int32_t alignmentV = 0;
    CSmallArray<CViewArea*> children;
    CExpressionProgram freeX;
    CExpressionProgram freeY;
    CExpressionProgram freeWidth;
    CExpressionProgram freeHeight;
    CExpressionStore* store = nullptr;
    CLayoutRect clipRect;
    bool scrollable = false;
    int32_t inlineAlignmentH = 0;
    int32_t inlineAlignmentV = 0;
    CSmallArray<InlineRow> inlineRows;
    bool autoCompactWidth = true;
    bool autoCompactHeight = true;
    bool inlineVertical = false;
    bool newInlineRow = false;
    bool scrollerFlag = false;
    bool forceNotify = false;
    bool placementPending = false;
    bool ownVisible = true;
    bool visible = true;
    CViewArea* matchArea = nullptr;
    double minRatioX = 1e-4;
    double minRatioY = 1e-4;
    CViewAreaUpdateHandler* updateHandler = nullptr;
    CViewArea* parentArea = nullptr;
    int32_t placement = kPlacementNone;
    CViewArea* rootArea = nullptr;
    int32_t widthKind = kSizeNotSet;
    int32_t heightKind = kSizeNotSet;
    float spreadBottom = 0.0f;
    float spreadLeft = 0.0f;
    float spreadRight = 0.0f;
    float spreadTop = 0.0f;
    CLayoutRect totalRect;
    int32_t unclipLevel = 0;
    int32_t matchedByCount = 0;  // areas whose matchArea is this one
    uint32_t variableIds[kAreaVariableCount] = {};
    float* valueAddresses[kAreaVariableCount] = {};

private:
    void setVar(int32_t index, double value) { store->setValue(variableIds[index], value); }
    void setExpr(int32_t index, const CExpressionProgram& p) {
        store->setExpression(variableIds[index], p);
    }
    CError* performUpdateNested(int32_t depth);
    // The child's slots := the free rectangle; its reference sizes := the given programs.
    void setSlotsFromFree(CViewArea* child, const CExpressionProgram& referenceWidth,
                          const CExpressionProgram& referenceHeight);
    void freeRows();
    void clearMatchLinksTo(CViewArea* target);
    // Builders of the size programs (width form when horizontal).
    void buildSize(bool horizontal, int32_t kind, double argument);
    void buildLimit(bool horizontal, bool isMax, int32_t kind, double argument);
};

// Lists the area for placement (callers wanting a report even without change set
// forceNotify first) or for a content-size update in its store.
void queueAreaPlacementUpdate(CExpressionStore* store, CViewArea* area);
void queueAreaContentUpdate(CExpressionStore* store, CViewArea* area);

}  // namespace qel
