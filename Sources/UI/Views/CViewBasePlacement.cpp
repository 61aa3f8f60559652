// CViewBasePlacement: placement init, border syntax, the placement attributes, invalidation,
// disabled state and opacity.
#include "Sources/UI/Views/CViewBasePlacement.h"

#include <cmath>

#include "Sources/Core/CAttributeValue.h"
#include "Sources/Core/CDebugLog.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CStringOps.h"
#include "Sources/UI/Windows/CSectorMap.h"
#include "Sources/UI/Views/LayoutScale.h"
#include "Sources/UI/Views/ViewHandlerThunks.h"

namespace qel {

namespace {

// Differences up to this size count as no change, which stops needless repaints and walks through
// the children. The tolerance is absolute: it suits opacities between 0 and 1, and on pixel values
// in the hundreds it amounts to an exact comparison.
constexpr double kEpsilon = 2.220446049250313e-16;

bool isDigit(uint32_t c) { return c >= '0' && c <= '9'; }

// Halves move away from zero on both sides: 2.5 gives 3 and -2.5 gives -3. A plain floor(x + 0.5)
// would turn -2.5 into -2, so negative borders would round differently from positive ones.
double roundHalfAway(double x) { return x >= 0.0 ? std::floor(x + 0.5) : -std::floor(0.5 - x); }

double clampUnit(double x) { return x < 0.0 ? 0.0 : x > 1.0 ? 1.0 : x; }

// "text" + " // name" (name when not empty), written whole to the debug log.
void logWithName(CString line, const CString& name) {
    if (!name.isEmpty()) {
        append(line, " // ");
        append(line, name);
    }
    writeLogLine(line);
}

}  // namespace

// ---- Number rules ---------------------------------------------------------------------------

bool parseDecimal(const CString& text, double& out) { return parseDecimalText(text, out); }

bool parsePercentage(const CString& text, double& fraction) {
    const int32_t n = text.length();
    // Returning false leaves fraction untouched, so a caller can go on to try the text as a plain
    // number.
    if (n == 0 || text.charAt(n - 1) != '%') return false;
    double number = 0.0;
    // Once the "%" is seen the text counts as a percentage, even when the part before it is no
    // number: "50%" gives 0.5, "abc%" gives 0, and both return true.
    if (!parseDecimal(mid(text, 0, n - 1), number)) number = 0.0;
    fraction = number / 100.0;
    return true;
}

// Tokens are separated by blanks and applied from left to right, so later ones override or add to
// earlier ones. Unscaled, "3 B4 LR0 *LT1 *RB-1" goes to 3 on all sides, then bottom 4, then left
// and right 0, then left 1 and top 4, then right -1 and bottom 3. The view only supplies the name
// for the log line and may be null.
void CViewBasePlacement::parseBorder(const CViewBasePlacement* view, const CString& text,
                                     double& left, double& top, double& right, double& bottom,
                                     bool round, bool scale) {
    left = top = right = bottom = 0.0;
    const int32_t n = text.length();
    int32_t pos = 0;
    while (pos < n) {
        if (text.charAt(pos) == ' ') {
            ++pos;
            continue;
        }
        int32_t end = pos;
        while (end < n && text.charAt(end) != ' ') ++end;
        // These flags start afresh for each token, so a "*" or a side letter never carries over to
        // the next one.
        bool add = false;
        bool l = false, t = false, r = false, b = false;
        int32_t i = pos;
        for (; i < end; ++i) {
            const uint16_t c = text.charAt(i);
            if (c == '*') add = true;
            else if (c == 'T' || c == 't') t = true;
            else if (c == 'L' || c == 'l') l = true;
            else if (c == 'R' || c == 'r') r = true;
            else if (c == 'B' || c == 'b') b = true;
            else break;
        }
        if (i == end) {  // side letters only: skipped
            pos = end;
            continue;
        }
        if (text.charAt(i) == '+') ++i;
        // Tests everything after the prefix before any side is changed by this token. A comma is
        // refused here although parseDecimal takes one. A "-" in the middle passes this test but
        // not parseDecimal, so "1-2" sets the sides to 0.
        for (int32_t k = i; k < end; ++k) {
            const uint16_t c = text.charAt(k);
            if (!isDigit(c) && c != '.' && c != '-') {
                CString line("Invalid border syntax: '");
                // The message is built from narrow text, so a wide input is narrowed in a copy;
                // the caller's text stays as it is.
                CString narrowText(text);
                if (narrowText.isWide()) narrowText.narrow();
                append(line, narrowText);
                append(line, "' (2)");
                logWithName(line, view ? view->fullName : CString::sharedEmpty());
                return;
            }
        }
        double value = 0.0;
        if (!parseDecimal(mid(text, i, end - i), value)) value = 0.0;
        // Scaling comes before rounding so that the result is a whole number after scaling: "3" at
        // scale 1.5 becomes 4.5 and then 5. In the other order it would stay 4.5.
        if (scale) value *= layoutUiScale();
        if (round) value = roundHalfAway(value);
        // A token without side letters addresses all four sides, so "*2" adds 2 to each of them.
        if (!l && !t && !r && !b) l = t = r = b = true;
        auto apply = [&](double& side) { side = add ? side + value : value; };
        if (l) apply(left);
        if (t) apply(top);
        if (r) apply(right);
        if (b) apply(bottom);
        pos = end;
    }
}

// ---- Class table ----------------------------------------------------------------------------

namespace {
// A named array is needed because a string literal cannot be a template argument itself.
constexpr char kPlacementHeader[] = "Sources/UI/CViewBasePlacement";
// Each member gets its own thunk instantiation with everything fixed at compile time, so the table
// holds a plain CAttrHandler and needs no extra data for each entry.
template <CError* (CViewBasePlacement::*M)(CAttributeValue*), int Line>
constexpr CAttrHandler attr = &attrThunk<CViewBasePlacement, M, kPlacementHeader, Line>;
}  // namespace

// The CObject entries go in first and the placement entries follow. A new attribute needs both a
// member and an entry here, since the table knows a method only through its name string.
void CViewBasePlacement::buildClassTable(CClassTable* table) {
    CObject::buildClassTable(table);
    using P = CViewBasePlacement;
    table->setAttrHandler("alignment-h", attr<&P::attrAlignmentH, 447>);
    table->setAttrHandler("alignment-v", attr<&P::attrAlignmentV, 448>);
    table->setAttrHandler("compact-width", attr<&P::attrCompactWidth, 449>);
    table->setAttrHandler("compact-height", attr<&P::attrCompactHeight, 450>);
    table->setAttrHandler("draw-opacity", attr<&P::attrDrawOpacity, 451>);
    table->setAttrHandler("hint", attr<&P::attrHint, 452>);
    table->setAttrHandler("inline-alignment-h", attr<&P::attrInlineAlignmentH, 453>);
    table->setAttrHandler("inline-alignment-v", attr<&P::attrInlineAlignmentV, 454>);
    table->setAttrHandler("inner-border", attr<&P::attrInnerBorder, 455>);
    table->setAttrHandler("is-disabled", attr<&P::attrIsDisabled, 456>);
    table->setAttrHandler("is-hidden", attr<&P::attrIsHidden, 457>);
    table->setAttrHandler("is-inline-vertical", attr<&P::attrIsInlineVertical, 458>);
    table->setAttrHandler("is-new-inline-row", attr<&P::attrIsNewInlineRow, 459>);
    table->setAttrHandler("is-visible", attr<&P::attrIsVisible, 460>);
    table->setAttrHandler("max-width", attr<&P::attrMaxWidth, 461>);
    table->setAttrHandler("max-height", attr<&P::attrMaxHeight, 462>);
    table->setAttrHandler("min-ratio-x", attr<&P::attrMinRatioX, 463>);
    table->setAttrHandler("min-ratio-y", attr<&P::attrMinRatioY, 464>);
    table->setAttrHandler("min-width", attr<&P::attrMinWidth, 465>);
    table->setAttrHandler("min-height", attr<&P::attrMinHeight, 466>);
    table->setAttrHandler("offset-x", attr<&P::attrOffsetX, 467>);
    table->setAttrHandler("offset-y", attr<&P::attrOffsetY, 468>);
    table->setAttrHandler("opacity", attr<&P::attrOpacity, 469>);
    table->setAttrHandler("outer-border", attr<&P::attrOuterBorder, 470>);
    table->setAttrHandler("placement", attr<&P::attrPlacement, 471>);
    table->setAttrHandler("ratio-x", attr<&P::attrRatioX, 472>);
    table->setAttrHandler("ratio-y", attr<&P::attrRatioY, 473>);
    table->setAttrHandler("scroller-width", attr<&P::attrScrollerWidth, 474>);
    table->setAttrHandler("scroller-height", attr<&P::attrScrollerHeight, 475>);
    table->setAttrHandler("spread", attr<&P::attrSpread, 476>);
    table->setAttrHandler("width", attr<&P::attrWidth, 477>);
    table->setAttrHandler("height", attr<&P::attrHeight, 478>);
}

// ---- Init -----------------------------------------------------------------------------------

CViewBasePlacement::~CViewBasePlacement() {
    // Both pointers are owned by this view. The sector map is null except on a root view, and
    // deleting null does nothing.
    delete area;
    delete sectorMap;
}

// The order matters: the base init comes first, then the links to parent and root, then the area,
// the flags and the z-order, and last the opacity products, which walk the parent links. A parent
// must have finished its own init before its children start, because they take rootView, area,
// isDynamic and zOrder from it.
CError* CViewBasePlacement::init() {
    if (CError* err = CObject::init()) return QEL_PASS_NAMED(err, fullName);
    // Starting the effective values at 1.0 gives the two update calls at the end a defined old
    // value to compare with.
    ownDrawOpacity = effectiveDrawOpacity = ownOpacity = effectiveOpacity = 1.0;
    debug = getAttrBool("debug");
    name = fullName;
    if (getAttrBool("is-root-view")) {
        // The pointer is cleared between delete and new so that, if the construction throws, the
        // destructor does not delete the old area a second time.
        delete area;
        area = nullptr;
        area = new CViewArea(this, nullptr, false);
        rootView = this;
        // The null parent ends every upward walk through parentView, such as those for opacity and
        // for the disabled state.
        parentView = nullptr;
        isDecorative = getAttrBool("is-decorative");
        isDynamic = false;
        zOrder = 0;
        delete sectorMap;
        sectorMap = new CSectorMap();
    } else {
        // The cast gives null both for a missing parent and for a parent object that is not a
        // view; either one ends init with an error.
        parentView = dynamic_cast<CViewBasePlacement*>(parent);
        if (parentView == nullptr) {
            return QEL_ERROR_NAMED(fullName, "@qelstr_CViewBasePlacement_init_NoParentView Unable to locate parent view.");
        }
        rootView = parentView->rootView;
        if (rootView == nullptr || parentView->area == nullptr) {
            return QEL_ERROR_NAMED(fullName, "@qelstr_CViewBasePlacement_init_NoRootView Unable to locate root view.");
        }
        isScrollable = getAttrBool("is-scrollable");
        delete area;
        area = nullptr;
        area = new CViewArea(this, parentView->area, isScrollable);
        // A level other than 0 on the view itself wins. Otherwise a positive parent level grows by
        // one per generation, so 2 becomes 3, a negative one is passed down unchanged, so -1 stays
        // -1, and with 0 the new area keeps its own default.
        const int32_t level = getAttrInt("unclip-level");
        if (level != 0) {
            area->setUnclipLevel(level);
        } else {
            const int32_t inherited = parentView->area->unclipLevel;
            if (inherited > 0) area->setUnclipLevel(inherited + 1);
            else if (inherited < 0) area->setUnclipLevel(inherited);
        }
        isDecorative = getAttrBool("is-decorative");
        // Being dynamic passes down from the parent, and a view can also ask for it itself.
        // "is-force-non-dynamic" is read last and beats both, and the children of such a view then
        // start from false.
        isDynamic = parentView->isDynamic;
        if (!isDynamic) isDynamic = getAttrBool("is-dynamic");
        if (getAttrBool("is-force-non-dynamic")) isDynamic = false;
        // This has to follow the flags and links above, because the calculation reads isDynamic,
        // parentView and rootView.
        zOrder = computeZOrder();
    }
    updateOpacity();
    updateDrawOpacity();
    return nullptr;
}

// "z-index" comes in two forms. A number, a blank and an object path place the view relative to
// that object: "5 some/path" with a target at 2000 gives 2005. Other text goes through the band
// formula below, where a plain number is added at the end. A target that cannot be found is logged
// and the formula is used, so init does not fail over it.
int32_t CViewBasePlacement::computeZOrder() {
    const CString& t = getAttrString("z-index");
    const int32_t blank = t.isEmpty() ? -1 : findChar(t, ' ', 0);
    if (blank >= 0) {
        const CString path = mid(t, blank + 1, -1);
        if (auto* target = dynamic_cast<CViewBasePlacement*>(findObject(path))) {
            const int32_t offset = toInt(mid(t, 0, blank), 0);
            // The sum is made with unsigned numbers so that an overflow wraps round; signed
            // overflow would be undefined behaviour. The target's zOrder is copied as it stands
            // now, and later changes to it are not followed.
            const int32_t z = static_cast<int32_t>(static_cast<uint32_t>(target->zOrder) +
                                                   static_cast<uint32_t>(offset));
            // A sum of exactly -1 is not accepted as a position and falls through to the band
            // formula.
            if (z != -1) return z;
        } else {
            CString line("Z-index target not found: ");
            CString narrowPath(path);
            if (narrowPath.isWide()) narrowPath.narrow();
            append(line, narrowPath);
            logWithName(line, fullName);
        }
    }
    // With equal base and count, a dynamic view lands 500 above a static one.
    const uint32_t band = isDynamic ? 1500u : 1000u;
    int32_t base = parentView->getAttrInt(isDynamic ? "z-index-dynamic-childs" : "z-index-static-childs");
    // A base of 0 counts as not given, so the parent's own zOrder is used instead.
    if (base == 0) base = parentView->zOrder;
    const uint32_t n = static_cast<uint32_t>(parentView->children.count());
    // The child count at this moment raises the order, so views created while the list grows come
    // out higher. A static view whose parent is at 2000 with a count of 3 gets 2000 + 3 + 1000 =
    // 3003.
    uint32_t z = static_cast<uint32_t>(base) + n + band;
    // Views directly below the root are spread 100000 apart per count, which leaves room for the
    // bands added by their nested descendants. With a root at 0 and a count of 3, a static view
    // gets 3 + 1000 + 300000 = 301003, and a "z-index" of 10 makes it 301013.
    if (parentView == rootView) z += n * 100000u;
    bool ok = false;
    const int32_t extra = t.isEmpty() ? 0 : toInt(t, 0, &ok);
    if (ok) z += static_cast<uint32_t>(extra);
    return static_cast<int32_t>(z);
}

// ---- Attribute operations -------------------------------------------------------------------

namespace {

// -1, 0 or 1 for the three keywords, else 2.
int32_t alignmentOf(const CString& text, const char* low, const char* high) {
    if (text == low) return -1;
    if (text == "center") return 0;
    if (text == high) return 1;
    return 2;
}

}  // namespace

// An unknown keyword returns an error carrying the text and leaves the area unchanged. The other
// three alignment methods follow the same pattern.
CError* CViewBasePlacement::attrAlignmentH(CAttributeValue* value) {
    const CString& text = value->toString();
    const int32_t a = alignmentOf(text, "left", "right");
    if (a == 2) {
        return QEL_ERROR_NAMED(fullName, "@qelstr_CViewBasePlacement_attrAlignmentH_InvalidAlignmentH Invalid alignment-h '%1'.", text);
    }
    area->setAlignmentH(a);
    return nullptr;
}

CError* CViewBasePlacement::attrAlignmentV(CAttributeValue* value) {
    const CString& text = value->toString();
    const int32_t a = alignmentOf(text, "top", "bottom");
    if (a == 2) {
        return QEL_ERROR_NAMED(fullName, "@qelstr_CViewBasePlacement_attrAlignmentV_InvalidAlignmentV Invalid alignment-v '%1'.", text);
    }
    area->setAlignmentV(a);
    return nullptr;
}

CError* CViewBasePlacement::attrInlineAlignmentH(CAttributeValue* value) {
    const CString& text = value->toString();
    const int32_t a = alignmentOf(text, "left", "right");
    if (a == 2) {
        return QEL_ERROR_NAMED(fullName, "@qelstr_CViewBasePlacement_attrInlineAlignmentH_InvalidAlignment Invalid inline-alignment-h '%1'.", text);
    }
    area->setInlineAlignmentH(a);
    return nullptr;
}

CError* CViewBasePlacement::attrInlineAlignmentV(CAttributeValue* value) {
    const CString& text = value->toString();
    const int32_t a = alignmentOf(text, "top", "bottom");
    if (a == 2) {
        return QEL_ERROR_NAMED(fullName, "@qelstr_CViewBasePlacement_attrInlineAlignmentV_InvalidAlignment Invalid inline-alignment-v '%1'.", text);
    }
    area->setInlineAlignmentV(a);
    return nullptr;
}

CError* CViewBasePlacement::attrCompactWidth(CAttributeValue* value) {
    const CString& text = value->toString();
    // "auto" returns without touching the area, so it does not undo a number set earlier. Any
    // other text that is not a number counts as 0.
    if (text == "auto") return nullptr;
    double x = 0.0;
    if (!parseDecimal(text, x)) x = 0.0;
    area->setCompactWidth(x * layoutUiScale());
    return nullptr;
}

CError* CViewBasePlacement::attrCompactHeight(CAttributeValue* value) {
    const CString& text = value->toString();
    if (text == "auto") return nullptr;
    double x = 0.0;
    if (!parseDecimal(text, x)) x = 0.0;
    area->setCompactHeight(x * layoutUiScale());
    return nullptr;
}

// Text that is no number falls back to 1.0, fully opaque. Percentages are not read here, so "50%"
// also ends at 1.0.
CError* CViewBasePlacement::attrDrawOpacity(CAttributeValue* value) {
    double x = 1.0;
    if (!parseDecimal(value->toString(), x)) x = 1.0;
    return applyOwnOpacityValue(clampUnit(x), true);
}

CError* CViewBasePlacement::attrOpacity(CAttributeValue* value) {
    const CString& text = value->toString();
    double x = 0.0;
    // The percentage form is tried first, since parseDecimal refuses a "%". "50%" gives 0.5,
    // "0,25" gives 0.25, "150%" is clamped to 1, and unreadable text gives 0, unlike draw-opacity.
    if (!parsePercentage(text, x) && !parseDecimal(text, x)) x = 0.0;
    return applyOwnOpacityValue(clampUnit(x), false);
}

CError* CViewBasePlacement::applyOwnOpacityValue(double x, bool draw) {
    if (!draw) {
        setOpacity(x);
        return nullptr;
    }
    // Setting the same value again costs neither a walk through the children nor a repaint.
    if (std::fabs(x - ownDrawOpacity) <= kEpsilon) return nullptr;
    ownDrawOpacity = x;
    updateDrawOpacity();
    invalidate();
    return nullptr;
}

CError* CViewBasePlacement::attrHint(CAttributeValue* value) {
    hint = value->toString();
    return nullptr;
}

CError* CViewBasePlacement::attrInnerBorder(CAttributeValue* value) {
    double l, t, r, b;
    parseBorder(this, value->toString(), l, t, r, b, true, true);
    const double currentRight = area->value(kVarInnerBorderRight);
    // The order of the two setters depends on the direction of the change. With a current right
    // border of 4, a new value of 4 or 6 sets left first and then right, while a new value of 2
    // sets right first and then left. The vertical pair below does the same with top and bottom.
    if (r > currentRight || std::fabs(r - currentRight) <= kEpsilon) {
        area->setInnerBorderLeft(l);
        area->setInnerBorderRight(r);
    } else {
        area->setInnerBorderRight(r);
        area->setInnerBorderLeft(l);
    }
    const double currentBottom = area->value(kVarInnerBorderBottom);
    if (b > currentBottom || std::fabs(b - currentBottom) <= kEpsilon) {
        area->setInnerBorderTop(t);
        area->setInnerBorderBottom(b);
    } else {
        area->setInnerBorderBottom(b);
        area->setInnerBorderTop(t);
    }
    return nullptr;
}

CError* CViewBasePlacement::attrOuterBorder(CAttributeValue* value) {
    double l, t, r, b;
    parseBorder(this, value->toString(), l, t, r, b, true, true);
    // All four sides are written each time, so sides not named in the text go back to 0.
    area->setOuterBorderRight(r);
    area->setOuterBorderBottom(b);
    area->setOuterBorderLeft(l);
    area->setOuterBorderTop(t);
    return nullptr;
}

CError* CViewBasePlacement::attrSpread(CAttributeValue* value) {
    double l, t, r, b;
    // Spread is scaled but not rounded, so fractions survive: "1" at scale 1.25 stays 1.25, where
    // a border would become 1.
    parseBorder(this, value->toString(), l, t, r, b, false, true);
    area->setSpreadLeft(l);
    area->setSpreadRight(r);
    area->setSpreadTop(t);
    area->setSpreadBottom(b);
    return nullptr;
}

CError* CViewBasePlacement::attrIsDisabled(CAttributeValue* value) {
    if (CError* err = setDisabled(value->getBool(false))) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CViewBasePlacement::attrIsHidden(CAttributeValue* value) {
    const bool hidden = value->getBool(false);
    // ownVisible holds the opposite sense, so this is true when nothing would change; layout and
    // repaint are then skipped.
    if (hidden == !area->ownVisible) return nullptr;
    // The rectangle has to be reported before the view is hidden and laid out again, because
    // totalRect is held by reference and the layout pass may change it. The sector map lives on
    // the root view, and dynamic views are not reported to it.
    if (hidden && !isDynamic && rootView != nullptr && rootView->sectorMap != nullptr) {
        const CLayoutRect& r = area->totalRect;
        rootView->sectorMap->invalidateRect(r.x, r.y, r.width, r.height);
    }
    area->setVisible(!hidden);
    if (CError* err = updateLayout()) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CViewBasePlacement::attrIsVisible(CAttributeValue* value) {
    CAttributeValue hidden;
    // Visibility is turned round and sent through the "is-hidden" attribute, so both names share
    // one path and the change test, invalidation and layout exist only once. True sends 0 and
    // false sends 1.
    hidden.setInt(value->getBool(false) ? 0 : 1);
    if (CError* err = applyAttribute(CString("is-hidden"), hidden, true)) {
        return QEL_PASS_NAMED(err, fullName);
    }
    return nullptr;
}

CError* CViewBasePlacement::attrIsInlineVertical(CAttributeValue* value) {
    area->setInlineVertical(value->getBool(false));
    return nullptr;
}

CError* CViewBasePlacement::attrIsNewInlineRow(CAttributeValue* value) {
    area->setNewInlineRow(value->getBool(false));
    return nullptr;
}

// Serves the four minimum and maximum attributes. "balanced" and "compact" are tested for minimums
// only. A percentage is passed as a plain ratio and is not scaled, so "50%" gives 0.5, while a
// number is scaled: "200" at scale 1.5 gives 300.
CError* CViewBasePlacement::applyLimit(CAttributeValue* value, bool horizontal, bool isMax) {
    const CString& text = value->toString();
    CViewArea* a = area;
    if (!isMax && text == "balanced") {
        horizontal ? a->setMinWidthBalanced() : a->setMinHeightBalanced();
        return nullptr;
    }
    if (!isMax && text == "compact") {
        horizontal ? a->setMinWidthCompact() : a->setMinHeightCompact();
        return nullptr;
    }
    double f = 0.0;
    if (parsePercentage(text, f)) {
        if (isMax) {
            horizontal ? a->setMaxWidthRatio(f) : a->setMaxHeightRatio(f);
        } else {
            horizontal ? a->setMinWidthRatio(f) : a->setMinHeightRatio(f);
        }
        return nullptr;
    }
    double x = 0.0;
    if (!parseDecimal(text, x)) x = 0.0;
    x *= layoutUiScale();
    if (isMax) {
        horizontal ? a->setMaxWidth(x) : a->setMaxHeight(x);
    } else {
        horizontal ? a->setMinWidth(x) : a->setMinHeight(x);
    }
    return nullptr;
}

CError* CViewBasePlacement::attrMaxWidth(CAttributeValue* value) { return applyLimit(value, true, true); }
CError* CViewBasePlacement::attrMaxHeight(CAttributeValue* value) { return applyLimit(value, false, true); }
CError* CViewBasePlacement::attrMinWidth(CAttributeValue* value) { return applyLimit(value, true, false); }
CError* CViewBasePlacement::attrMinHeight(CAttributeValue* value) { return applyLimit(value, false, false); }

CError* CViewBasePlacement::attrMinRatioX(CAttributeValue* value) {
    // The default is a small positive number, so falling back does not produce a ratio of zero.
    area->setMinRatioX(value->getReal(1e-4));
    return nullptr;
}

CError* CViewBasePlacement::attrMinRatioY(CAttributeValue* value) {
    area->setMinRatioY(value->getReal(1e-4));
    return nullptr;
}

CError* CViewBasePlacement::attrOffsetX(CAttributeValue* value) {
    // Offsets reach the area without layoutUiScale, unlike widths, heights and borders.
    area->setOffsetX(value->getReal(0.0));
    return nullptr;
}

CError* CViewBasePlacement::attrOffsetY(CAttributeValue* value) {
    area->setOffsetY(value->getReal(0.0));
    return nullptr;
}

CError* CViewBasePlacement::attrRatioX(CAttributeValue* value) {
    // Text that is no number gives 1.0. Empty text is read by parseDecimal as 0, so it does not
    // end in this default.
    double x = 1.0;
    if (!parseDecimal(value->toString(), x)) x = 1.0;
    area->setRatioX(x);
    return nullptr;
}

CError* CViewBasePlacement::attrRatioY(CAttributeValue* value) {
    double x = 1.0;
    if (!parseDecimal(value->toString(), x)) x = 1.0;
    area->setRatioY(x);
    return nullptr;
}

CError* CViewBasePlacement::attrScrollerWidth(CAttributeValue* value) {
    area->setScrollerWidth(value->getReal(0.0) * layoutUiScale());
    return nullptr;
}

CError* CViewBasePlacement::attrScrollerHeight(CAttributeValue* value) {
    area->setScrollerHeight(value->getReal(0.0) * layoutUiScale());
    return nullptr;
}

CError* CViewBasePlacement::attrPlacement(CAttributeValue* value) {
    // A root view has no parent to be placed in, so the attribute is ignored there without an
    // error.
    if (parentView == nullptr) return nullptr;
    const CString& text = value->toString();
    static const char* const kKinds[] = {"inline", "full", "top", "bottom", "left", "right",
                                         "overlay", "window-overlay"};
    for (int32_t i = 0; i < 8; ++i) {
        if (text == kKinds[i]) {
            // The position in the list plus one is the placement number, from 1 for "inline" to 8
            // for "window-overlay". Reordering or inserting names would therefore change what the
            // area receives.
            area->setPlacement(i + 1);
            return nullptr;
        }
    }
    if (text == "match") {
        const CString& matchPath = getAttrString("placement-match");
        // The target must be a view whose init has already created its area; otherwise an error is
        // returned and the current placement stays.
        auto* target = dynamic_cast<CViewBasePlacement*>(findObject(matchPath));
        if (target == nullptr || target->area == nullptr) {
            return QEL_ERROR_NAMED(fullName, "@qelstr_CViewBasePlacement_attrPlacement_InvalidMatch Invalid match '%1'.", matchPath);
        }
        // The partner area is set before the placement, so the area already knows whom to match
        // when its kind changes.
        area->setMatchArea(target->area);
        area->setPlacement(kPlacementMatch);
        return nullptr;
    }
    if (text == "scroller-h" || text == "scroller-v" || text == "scroller-p") {
        // The text is known to be one of the three names here, so it is not empty and its last
        // letter is enough to tell them apart.
        const uint16_t last = text.charAt(text.length() - 1);
        area->setPlacement(last == 'h' ? kPlacementScrollerH : last == 'v' ? kPlacementScrollerV : kPlacementScrollerP);
        return nullptr;
    }
    return QEL_ERROR_NAMED(fullName, "@qelstr_CViewBasePlacement_attrPlacement_InvalidPlacement Invalid placement '%1'.", text);
}

CError* CViewBasePlacement::applyWidthOrHeight(CAttributeValue* value, bool horizontal) {
    // A matched view takes no size from this attribute. Only the placement at this moment counts,
    // so a size applied earlier has already reached the area.
    if (area->placement == kPlacementMatch) return nullptr;
    const CString& text = value->toString();
    CViewArea* a = area;
    if (text == "full") {
        horizontal ? a->setWidthRatio(1.0) : a->setHeightRatio(1.0);
    } else if (text == "balanced") {
        horizontal ? a->setWidthBalanced() : a->setHeightBalanced();
    } else if (text == "compact") {
        horizontal ? a->setWidthCompact() : a->setHeightCompact();
    } else if (text == "full-compact") {
        // An inline view cannot keep that placement with this size: a full-compact width moves it
        // to "top" and a full-compact height to "left". The placement is changed first, and if
        // that fails the size is left alone.
        if (getAttrString("placement") == "inline") {
            if (CError* err = setAttribute("placement", horizontal ? "top" : "left", true)) {
                return QEL_PASS_NAMED(err, fullName);
            }
        }
        horizontal ? a->setWidthFullCompact() : a->setHeightFullCompact();
    } else {
        double f = 0.0;
        // "25%" sets a ratio of 0.25 without scaling; "120" at scale 1.25 sets 150. Text that is
        // neither sets 0.
        if (parsePercentage(text, f)) {
            horizontal ? a->setWidthRatio(f) : a->setHeightRatio(f);
        } else {
            double x = 0.0;
            if (!parseDecimal(text, x)) x = 0.0;
            x *= layoutUiScale();
            horizontal ? a->setWidth(x) : a->setHeight(x);
        }
    }
    return nullptr;
}

CError* CViewBasePlacement::attrWidth(CAttributeValue* value) { return applyWidthOrHeight(value, true); }
CError* CViewBasePlacement::attrHeight(CAttributeValue* value) { return applyWidthOrHeight(value, false); }

// ---- Invalidation ---------------------------------------------------------------------------

void CViewBasePlacement::listDirtyArea() {
    // Before init there is no area and thus no store to list it in; the marks on the view itself
    // are still kept.
    if (area != nullptr) area->store->listDirty(area);
}

// Needs no area, so it can be called at any time. Only this view is marked; callers that change
// how the subtree looks must also call invalidateDescendants.
void CViewBasePlacement::invalidate() {
    lastRenderFrame = 0;
    needsFullRedraw = true;
    listDirtyArea();
}

void CViewBasePlacement::invalidateRect(double x, double y, double width, double height) {
    // Rectangles with almost no width or height, and negative ones, are dropped before anything is
    // marked.
    if (width < 1e-5 || height < 1e-5) return;
    if (needsFullRedraw && !dirtyRects.isEmpty()) return;
    lastRenderFrame = 0;
    const CLayoutRect& total = area->totalRect;
    // Adding the origin of the total rectangle turns local coordinates into window coordinates:
    // with a view at (100, 50), the point (5, 5) is stored as (105, 55). The area must exist by
    // now.
    dirtyRects.add(CLayoutRect{x + total.x, y + total.y, width, height});
    listDirtyArea();
}

// Goes through the whole subtree but leaves out the view itself. Children that are not views are
// skipped together with everything below them.
void CViewBasePlacement::invalidateDescendants() {
    for (int32_t i = 0; i < children.count(); ++i) {
        if (auto* child = dynamic_cast<CViewBasePlacement*>(children[i])) {
            child->invalidate();
            child->invalidateDescendants();
        }
    }
}

void CViewBasePlacement::clearInvalidation() {
    needsFullRedraw = false;
    dirtyRects.setCount(0);
}

// The answer is worked out from the parent chain on each call and not stored, so disabling a
// container acts on all its descendants without touching their own flags.
bool CViewBasePlacement::isDisabledInTree() const {
    for (const CViewBasePlacement* v = this; v != nullptr; v = v->parentView) {
        if (v->isDisabled) return true;
    }
    return false;
}

CError* CViewBasePlacement::setDisabled(bool disabled) {
    if (disabled == isDisabled) return nullptr;
    isDisabled = disabled;
    // The event runs on enabling as well as on disabling, and after the flag has changed, so a
    // handler sees the new state. If it fails, the error is returned with the new flag in place
    // and before any repaint is requested.
    if (CError* err = runEvent(CString("mouse-exit"))) return QEL_PASS_NAMED(err, fullName);
    invalidate();
    // Descendants are repainted too, because isDisabledInTree may now give a different answer for
    // them.
    invalidateDescendants();
    return nullptr;
}

// The value is taken as given; attrOpacity clamps it to the range from 0 to 1 before calling, and
// other callers have to do so themselves.
void CViewBasePlacement::setOpacity(double value) {
    if (std::fabs(value - ownOpacity) <= kEpsilon) return;
    ownOpacity = value;
    updateOpacity();
    invalidate();
}

void CViewBasePlacement::updateOpacity() {
    const double old = effectiveOpacity;
    double product = 1.0;
    // The product is built afresh from the whole chain, so no rounding error piles up over
    // repeated changes. A view at 0.8 below a parent at 0.5 gets 0.4.
    for (const CViewBasePlacement* v = this; v != nullptr; v = v->parentView) product *= v->ownOpacity;
    effectiveOpacity = product;
    // When this product has not moved, those of the children cannot have moved because of it
    // either, so the walk stops here.
    if (std::fabs(product - old) <= kEpsilon) return;
    for (int32_t i = 0; i < children.count(); ++i) {
        if (auto* child = dynamic_cast<CViewBasePlacement*>(children[i])) child->updateOpacity();
    }
}

// Follows the same scheme as updateOpacity over ownDrawOpacity. The two chains are separate, and
// neither value enters the other's product.
void CViewBasePlacement::updateDrawOpacity() {
    const double old = effectiveDrawOpacity;
    double product = 1.0;
    for (const CViewBasePlacement* v = this; v != nullptr; v = v->parentView) product *= v->ownDrawOpacity;
    effectiveDrawOpacity = product;
    if (std::fabs(product - old) <= kEpsilon) return;
    for (int32_t i = 0; i < children.count(); ++i) {
        if (auto* child = dynamic_cast<CViewBasePlacement*>(children[i])) child->updateDrawOpacity();
    }
}

}  // namespace qel
