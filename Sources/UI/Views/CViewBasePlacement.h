// CViewBasePlacement: the lowest view class: the view's layout area, its place in the view
// tree, the placement attributes, invalidation, disabled state and opacity chains.
#pragma once

#include <cstdint>

#include "Sources/Core/CObject.h"
#include "Sources/Core/CSmallArray.h"
#include "Sources/Core/CString.h"
#include "Sources/UI/Views/CViewArea.h"
#include "Sources/UI/Views/CViewAreaUpdateHandler.h"

namespace qel {

class CSectorMap;

// The number rule of the placement attributes: an optional leading "-", decimal digits,
// optionally one "." or "," and decimal digits, nothing else. The empty text and "-" give 0.
// Returns false (out untouched) for any other text.
bool parseDecimal(const CString& text, double& out);
// "...%": the text before the "%" through parseDecimal (unparsable 0), divided by 100.
bool parsePercentage(const CString& text, double& fraction);

// The view base. Views never draw when they change: they mark themselves or rectangles dirty
// and the window's render pass repaints the listed views.
//
// Attribute operations run only after init (the object layer queues them before), so they may
// rely on area. GUI thread only; no locks.
class CViewBasePlacement : public CObject, public CViewAreaUpdateHandler {
public:
    CViewBasePlacement() = default;
    ~CViewBasePlacement() override;

    // Class-table builder: the CObject entry, then the 32 placement attributes.
    static void buildClassTable(CClassTable* table);

    // Links the view into the view tree, creates its area (a root view also its sector map),
    // reads the view flags, computes the z-order and starts the opacity products.
    CError* init() override;

    // ---- The 32 attribute operations, in slot order ---------------------------------------
    virtual CError* attrAlignmentH(CAttributeValue* value);
    virtual CError* attrAlignmentV(CAttributeValue* value);
    virtual CError* attrCompactWidth(CAttributeValue* value);
    virtual CError* attrCompactHeight(CAttributeValue* value);
    virtual CError* attrDrawOpacity(CAttributeValue* value);
    virtual CError* attrHint(CAttributeValue* value);
    virtual CError* attrInlineAlignmentH(CAttributeValue* value);
    virtual CError* attrInlineAlignmentV(CAttributeValue* value);
    virtual CError* attrInnerBorder(CAttributeValue* value);
    virtual CError* attrIsDisabled(CAttributeValue* value);
    virtual CError* attrIsHidden(CAttributeValue* value);
    virtual CError* attrIsInlineVertical(CAttributeValue* value);
    virtual CError* attrIsNewInlineRow(CAttributeValue* value);
    virtual CError* attrIsVisible(CAttributeValue* value);
    virtual CError* attrMaxWidth(CAttributeValue* value);
    virtual CError* attrMaxHeight(CAttributeValue* value);
    virtual CError* attrMinRatioX(CAttributeValue* value);
    virtual CError* attrMinRatioY(CAttributeValue* value);
    virtual CError* attrMinWidth(CAttributeValue* value);
    virtual CError* attrMinHeight(CAttributeValue* value);
    virtual CError* attrOffsetX(CAttributeValue* value);
    virtual CError* attrOffsetY(CAttributeValue* value);
    virtual CError* attrOpacity(CAttributeValue* value);
    virtual CError* attrOuterBorder(CAttributeValue* value);
    virtual CError* attrPlacement(CAttributeValue* value);
    virtual CError* attrRatioX(CAttributeValue* value);
    virtual CError* attrRatioY(CAttributeValue* value);
    virtual CError* attrScrollerWidth(CAttributeValue* value);
    virtual CError* attrScrollerHeight(CAttributeValue* value);
    virtual CError* attrSpread(CAttributeValue* value);
    virtual CError* attrWidth(CAttributeValue* value);
    virtual CError* attrHeight(CAttributeValue* value);
    // Runs the layout pass for this view (CView implements it).
    virtual CError* updateLayout() = 0;

    // ---- Border syntax -----------------------------------------------------------------------
    // Reads "3 B4 LR0 *LT1 *RB-1" style text into four sides (unnamed sides 0). A bad
    // character logs "Invalid border syntax: '%s' (2)" and stops; sides read so far stay.
    static void parseBorder(const CViewBasePlacement* view, const CString& text, double& left,
                            double& top, double& right, double& bottom, bool round, bool scale);

    // ---- Invalidation, disabled state, opacity ---------------------------------------------
    void invalidate();
    // Rectangle relative to the top-left corner of the view's total rectangle.
    void invalidateRect(double x, double y, double width, double height);
    void invalidateDescendants();
    bool isDisabledInTree() const;
    CError* setDisabled(bool disabled);
    void setOpacity(double value);
    void updateOpacity();
    void updateDrawOpacity();
    // Render-pass side: clears the full-redraw mark and the dirty rectangles.
    void clearInvalidation();

    // ---- The record, in declaration order ----------------------------------------------------
    int32_t lastRenderFrame = 0;
    CSectorMap* sectorMap = nullptr;            // root views only; owned
    CSmallArray<CLayoutRect> dirtyRects;        // window coordinates
    double ownDrawOpacity = 1.0;
    double effectiveDrawOpacity = 1.0;
    CString hint;
    bool isDecorative = false;
    bool isDisabled = false;
    bool isDynamic = false;
    bool needsFullRedraw = false;
    bool isScrollable = false;
    double ownOpacity = 1.0;
    double effectiveOpacity = 1.0;
    CViewBasePlacement* parentView = nullptr;
    CViewBasePlacement* rootView = nullptr;
    CViewArea* area = nullptr;                  // owned
    int32_t zOrder = 0;

private:
    void listDirtyArea();
    CError* applyWidthOrHeight(CAttributeValue* value, bool horizontal);
    CError* applyLimit(CAttributeValue* value, bool horizontal, bool isMax);
    CError* applyOwnOpacityValue(double x, bool draw);
    int32_t computeZOrder();
};

}  // namespace qel
