// CRuler: attributes, rebuild requests, the update that turns the scale into tick points and
// label views, and paint.
#include "Sources/UI/Controls/CRuler.h"

#include <cmath>

#include "Sources/Core/CAttributeMap.h"
#include "Sources/Core/CAttributeValue.h"
#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CStringOps.h"
#include "Sources/UI/Params/CMinMax.h"
#include "Sources/UI/Params/CUIParam.h"
#include "Sources/UI/Params/CValueList.h"
#include "Sources/UI/Views/CViewArea.h"
#include "Sources/UI/Views/LayoutScale.h"
#include "Sources/UI/Views/ViewHandlerThunks.h"

namespace qel {

namespace {
// Draws tick marks and places label views along the edge of another view. Attribute and event
// handlers store a setting where needed and queue an area update through requestRebuild; the work
// itself is done in handleViewAreaUpdate. That reads the range and the ruled view's rectangles,
// has the scale compute ticks and labels, turns the ticks into whole-pixel points and then places
// the labels. paint and getHairlinePositions use those stored points, so they show the state of
// the last update.
constexpr char kRulerHeader[] = "Sources/UI/Controls/CRuler";
// An absolute tolerance: from 2 upwards neighbouring doubles lie further apart than this, so there
// the comparison is exact.
constexpr double kEps = 2.220446049250313e-16;

// Rounded to a tenth of a pixel, then to a whole pixel.
int32_t rnd(double x) { return static_cast<int32_t>(roundToInt(roundToInt(10.0 * x) / 10.0)); }
// Skips the step through tenths: 10.46 gives 10 here, while rnd first makes it 10.5.
int32_t roundInt(double x) { return static_cast<int32_t>(roundToInt(x)); }

// Written as a negated "<=" so that a NaN on either side counts as different.
bool isDifferent(double a, double b) { return !(std::fabs(a - b) <= kEps); }
}  // namespace

CRuler::~CRuler() {
    ruledView.unbind();
    minMax.unbind();
    scale.titles.unbind();
    audioRoutingLabels.unbind();
}

CObject* CRuler::create(CClassTable* table) { return createObject<CRuler>(table); }

void CRuler::buildClassTable(CClassTable* table) {
    using C = CRuler;
    CView::buildClassTable(table);
    table->setAttrHandler("label-format", &attrThunk<C, &C::attrLabelFormat, kRulerHeader, 1>);
    table->setAttrHandler("label-shift", &attrThunk<C, &C::attrLabelShift, kRulerHeader, 2>);
    table->setAttrHandler("label-size", &attrThunk<C, &C::attrLabelSize, kRulerHeader, 3>);
    table->setAttrHandler("min-max", &attrThunk<C, &C::attrMinMax, kRulerHeader, 4>);
    table->setAttrHandler("ruler-stepping", &attrThunk<C, &C::attrRulerStepping, kRulerHeader, 5>);
    table->setAttrHandler("step-major", &attrThunk<C, &C::attrStepMajor, kRulerHeader, 6>);
    table->setAttrHandler("step-minor", &attrThunk<C, &C::attrStepMinor, kRulerHeader, 7>);
    table->setEventParams("titles-update", &eventParamsThunk<C, &C::onTitlesUpdate, kRulerHeader, 8>);
    table->setEventParams("update-hint", &eventParamsThunk<C, &C::onUpdateHint, kRulerHeader, 9>);
    table->setEventParams("update-ruler", &eventParamsThunk<C, &C::onUpdateRuler, kRulerHeader, 10>);
}

// Only queues the update; nothing is computed before handleViewAreaUpdate runs. Without an area or
// its store the request is dropped.
void CRuler::requestRebuild() {
    if (area == nullptr || area->store == nullptr) return;
    // Reported even when the ruler's own rectangles stay the same.
    area->forceNotify = true;
    queueAreaPlacementUpdate(area->store, area);
}

// ---- Init -------------------------------------------------------------------------------------

CError* CRuler::init() {
    if (CError* err = CView::init()) return QEL_PASS_NAMED(err, fullName);
    minMax.init(this, CString(), CString("update-ruler"), nullptr, CString("min-max"));
    minMax.listenEvent(CString("min-max-update"), CString("update-ruler"));
    ruledView.init(this, CString(), CString("update-ruler"), nullptr, CString("ruled-view"));
    ruledView.listenEvent(CString("view-area-update"), CString("update-ruler"));
    // The ruled view may be created after the ruler. In that case the ruler waits for "view-ready"
    // under the view's full name and rebuilds then.
    if (ruledView.resolve() == nullptr) {
        const CString& path = getAttrString("ruled-view");
        if (!path.isEmpty()) listenObject(resolveFullName(path), CString("view-ready"), CString("update-ruler"));
    }
    isExternalSpan = false;
    isExportChannelsToHint = getAttrBool("is-export-channels-to-hint");
    isHairlineInward = getAttrBool("is-hairline-inward");
    isShowHairlines = getAttrBool("is-show-hairlines");
    isShowLabels = getAttrBool("is-show-labels");
    // A starting value only; each completed update sets it again from the area's placement.
    isVertical = true;
    labelFontHeight = getAttrDouble("label-font-height");
    labelShift = getAttrDouble("label-shift");
    labelTag = getAttrString("label-tag");
    rulerSize = getAttrDouble("ruler-size");
    scale.isLabelsLinear = getAttrBool("is-labels-linear");
    scale.isWaveform = getAttrBool("is-waveform");
    // Kept in scaled pixels, unlike labelShift, labelFontHeight and rulerSize, which are
    // multiplied by the scale where they are used. A label size of 30 at a scale of 1.5 is stored
    // as 45, which makes the threshold below 54.
    scale.labelSize = roundToInt(getAttrDouble("label-size") * layoutUiScale());
    scale.lineCount = getAttrInt("line-count");
    scale.steppingThreshold = 1.2 * scale.labelSize;
    return nullptr;
}

CError* CRuler::initChilds() {
    if (CError* err = CView::initChilds()) return QEL_PASS_NAMED(err, fullName);
    scale.titles.init(this, CString(), CString(), nullptr, CString("titles"));
    if (!getAttrBool("is-ignore-titles-update")) {
        scale.titles.listenEvent(CString("values-changed"), CString("titles-update"));
    }
    if (isExportChannelsToHint) {
        // Saved before onUpdateHint overwrites "hint"; otherwise the "%s" would be gone after the
        // first update.
        hintTemplate = getAttrString("hint");
        audioRoutingLabels.init(this, CString(), CString(), nullptr, CString("audio-routing-labels"));
        audioRoutingLabels.isRequired = true;
        audioRoutingLabels.listenEvent(CString("values-changed"), CString("update-hint"));
        // Fills the hint once now, without waiting for a change of the labels. The handler doesn't
        // use its parameters, so null will do.
        if (CError* err = onUpdateHint(nullptr)) return QEL_PASS_NAMED(err, fullName);
    }
    if (CError* err = sendEvent(CString("ruler-ready"))) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

// ---- Attribute and event handlers ---------------------------------------------------------------

CError* CRuler::attrLabelFormat(CAttributeValue* value) {
    const CString& text = value->toString();
    if (text == scale.labelFormat) return nullptr;
    scale.labelFormat = text;
    requestRebuild();
    return nullptr;
}

// A value equal to the stored one within kEps causes no rebuild.
void CRuler::setSetting(double& field, double value) {
    if (!isDifferent(value, field)) return;
    field = value;
    requestRebuild();
}

CError* CRuler::attrLabelShift(CAttributeValue* value) {
    setSetting(labelShift, value->getReal(0.0));
    return nullptr;
}

CError* CRuler::attrLabelSize(CAttributeValue* value) {
    // Scaled and rounded just as in init, so the comparison is between like values.
    setSetting(scale.labelSize, roundToInt(value->getReal(0.0) * layoutUiScale()));
    return nullptr;
}

CError* CRuler::attrStepMajor(CAttributeValue* value) {
    setSetting(scale.majorStep, value->getReal(0.0));
    return nullptr;
}

CError* CRuler::attrStepMinor(CAttributeValue* value) {
    setSetting(scale.minorStep, value->getReal(0.0));
    return nullptr;
}

CError* CRuler::attrMinMax(CAttributeValue*) {
    // The value isn't needed here, since the update takes the range from the minMax target.
    requestRebuild();
    return nullptr;
}

// Reads parts of the form minor/major, separated by spaces: "1/5 2/10" gives the steps 1 and 5,
// then 2 and 10. An empty text leaves no steps. A badly formed part ends the reading with an
// error; the parts before it stay stored and no rebuild is requested.
CError* CRuler::attrRulerStepping(CAttributeValue* value) {
    scale.stepping.clear();
    const CString& text = value->toString();
    const int32_t n = text.length();
    int32_t i = 0;
    while (i < n) {
        while (i < n && text.charAt(i) == ' ') ++i;
        if (i == n) break;
        int32_t partEnd = i;
        while (partEnd < n && text.charAt(partEnd) != ' ') ++partEnd;
        // The part's numbers: runs between slashes, empty runs dropped.
        int32_t bounds[3][2] = {};
        int32_t numbers = 0;
        for (int32_t j = i; j < partEnd;) {
            while (j < partEnd && text.charAt(j) == '/') ++j;
            if (j == partEnd) break;
            int32_t k = j;
            while (k < partEnd && text.charAt(k) != '/') ++k;
            // Only three runs are recorded but all are counted, so "1/2/3/4" can't write past the
            // array and is still rejected below.
            if (numbers < 3) {
                bounds[numbers][0] = j;
                bounds[numbers][1] = k;
            }
            ++numbers;
            j = k;
        }
        if (numbers != 2) {
            return QEL_ERROR_NAMED(fullName, "@qelstr_CRuler_init_BadRulerStepping Invalid ruler-stepping format.");
        }
        CRulerStep step;
        // A run that is no number counts as 0 and is not an error: "a/5" gives the steps 0 and 5.
        if (!parseNumber(text, bounds[0][0], bounds[0][1], step.minor)) step.minor = 0.0;
        if (!parseNumber(text, bounds[1][0], bounds[1][1], step.major)) step.major = 0.0;
        scale.stepping.push_back(step);
        i = partEnd;
    }
    requestRebuild();
    return nullptr;
}

CError* CRuler::onTitlesUpdate(CAttributeMap*) {
    requestRebuild();
    return nullptr;
}

CError* CRuler::onUpdateRuler(CAttributeMap*) {
    requestRebuild();
    return nullptr;
}

CError* CRuler::onUpdateHint(CAttributeMap*) {
    if (!isExportChannelsToHint) return nullptr;
    CValueList* list = audioRoutingLabels.resolve();
    // With no list to read, the hint stays as it is.
    if (list == nullptr) return nullptr;
    CString joined;
    for (int32_t i = 0; i < list->titles.count(); ++i) {
        if (i > 0) append(joined, ", ");
        append(joined, list->titles[i]);
    }
    if (joined.isEmpty()) joined = CString("N/A");
    CString hint;
    const int32_t n = hintTemplate.length();
    int32_t from = 0;
    // Replaces each "%s" in the template: "Out: %s" with the titles "L" and "R" becomes "Out: L,
    // R". The scan runs over the template and not the result, so a "%s" inside a title is not
    // expanded.
    for (int32_t i = 0; i + 1 < n; ++i) {
        if (hintTemplate.charAt(i) == '%' && hintTemplate.charAt(i + 1) == 's') {
            append(hint, mid(hintTemplate, from, i - from));
            append(hint, joined);
            from = i + 2;
            ++i;
        }
    }
    // Adds what follows the last "%s", or the whole template if it has none.
    append(hint, mid(hintTemplate, from, n - from));
    if (CError* err = setAttribute(CString("hint"), hint, true)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

// ---- Update -------------------------------------------------------------------------------------

CError* CRuler::handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip) {
    if (CError* err = CView::handleViewAreaUpdate(total, clip)) return QEL_PASS_NAMED(err, fullName);
    CView* ruled = ruledView.resolve();
    // Without a ruled view there is nothing to measure, and the points and labels of the last
    // update remain.
    if (ruled == nullptr || ruled->area == nullptr) return nullptr;
    // If no range resolves, the scale keeps the one it has.
    if (CMinMax* range = minMax.resolve()) {
        scale.isLog = range->isLog;
        scale.min = range->min;
        scale.max = range->max;
        // CMinMax counts a skew that is not a positive finite number as none.
        const double p = range->scalePower;
        scale.power = p > 0.0 && std::isfinite(p) ? p : 1.0;
    }
    const int32_t placement = area->placement;
    isVertical = placement == kPlacementLeft || placement == kPlacementRight;
    const double thickness = rulerSize * layoutUiScale();
    if (isVertical) {
        // Set only when it differs, so a ruler that already has its thickness doesn't resize
        // itself during its own area update.
        if (isDifferent(area->totalRect.width, thickness)) area->setWidth(thickness);
    } else if (isDifferent(area->totalRect.height, thickness)) {
        area->setHeight(thickness);
    }
    const CLayoutRect& t = ruled->area->totalRect;
    const CLayoutRect& c = ruled->area->clipRect;
    // A vertical scale runs from 0 down to height - 1, a horizontal one from width - 1 back to 0:
    // a width of 200 gives start 199 and end 0. With an external span, start and end are left
    // untouched.
    if (!isExternalSpan) {
        scale.start = isVertical ? 0.0 : t.width - 1.0;
        scale.end = isVertical ? t.height - 1.0 : 0.0;
    }
    // The visible part, counted from the ruled view's origin: with t.y at 100, c.y at 130 and a
    // clip height of 50 it runs from 30 to 80.
    scale.visibleFrom = isVertical ? c.y - t.y : c.x - t.x;
    scale.visibleTo = scale.visibleFrom + (isVertical ? c.height : c.width);
    // Looked up on each update until it is found, then kept.
    if (scale.lineCountParam == nullptr) {
        const CString& path = getAttrString("line-count-ui-param");
        if (!path.isEmpty()) scale.lineCountParam = dynamic_cast<CUIParam*>(findObject(path));
    }
    // Needs the range, the span, the visible part and the line count parameter, so it comes after
    // all of them.
    scale.rebuild(isVertical);

    CLayoutRect w;
    if (isVertical) {
        // Full extent along the scale but clipped extent across it. Ticks are thus counted from
        // the ruled view's true origin, while the ruler sits at the edge that can be seen.
        w = CLayoutRect{c.x, t.y, c.width, t.height};
    } else {
        w = CLayoutRect{t.x, c.y, t.width, c.height};
    }
    // q and r are the corner the ticks start from. Across the scale that is the edge facing the
    // ruler: the far edge for right and bottom, the near one otherwise.
    const double q = placement == kPlacementRight ? w.x + w.width : w.x;
    const double r = placement == kPlacementBottom ? w.y + w.height : w.y;
    for (int32_t level = 0; level < kRulerLevels; ++level) {
        std::vector<Point>& points = tickPoints[static_cast<size_t>(level)];
        points.clear();
        for (double tick : scale.tickMap[static_cast<size_t>(level)]) {
            Point p;
            if (isVertical) {
                p = Point{rnd(q), rnd(tick + r)};
                // The last pixel kept is one before the end: a clip from 100 with a height of 50
                // keeps 100 to 149.
                if (p.y < rnd(c.y) || p.y > rnd(c.y + c.height) - 1) continue;
            } else if (placement == kPlacementTop || placement == kPlacementBottom) {
                p = Point{rnd(tick + q), rnd(r)};
                if (p.x < rnd(c.x) || p.x > rnd(c.x + c.width) - 1) continue;
            }
            points.push_back(p);
        }
    }
    // The error already carries this object's name, so it is returned as it is.
    if (CError* err = placeLabels(w, c)) return err;
    // Sent once tickPoints is complete, because listeners may call getHairlinePositions straight
    // away.
    if (CError* err = sendEvent(CString("hairlines-update"))) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CRuler::placeLabels(const CLayoutRect& w, const CLayoutRect& c) {
    // With no labels in the scale n becomes 0, and the next loop hides each existing view.
    if (!isShowLabels) scale.clearLabels();
    const int32_t n = scale.getLabelCount();
    const int32_t v = static_cast<int32_t>(labelViews.size());
    // Surplus views are hidden and not destroyed, so a later update with more labels can use them
    // again.
    for (int32_t i = n; i < v; ++i) labelViews[static_cast<size_t>(i)]->setOpacity(0.0);
    // Views are appended only once created, so a failed creation leaves no empty entry behind.
    for (int32_t k = v; k < n; ++k) {
        CAttributeMap attributes;
        attributes.getOrInsertCStr("element").setInt(k);
        // Starts invisible, so the label doesn't show before it has its text and place.
        attributes.getOrInsertCStr("opacity").setInt(0);
        attributes.getOrInsertCStr("title").setText(CString("?"));
        attributes.getOrInsertCStr("tab-group").setText(getAttrString("tab-group"));
        if (isVertical) attributes.getOrInsertCStr("text-alignment-v").setText(CString("center"));
        CObject* made = nullptr;
        CError* err = createChild(made, labelTag, CString("label"), true, &attributes);
        if (made != nullptr) made->pendingAttributes = nullptr;  // the map dies with this pass
        if (err != nullptr) return QEL_PASS_NAMED(err, fullName);
        auto* label = dynamic_cast<CView*>(made);
        // The template may produce an object that is no view; it is released again and the update
        // fails.
        if (label == nullptr) {
            if (made != nullptr) made->postSelfRelease();
            return QEL_ERROR_NAMED(fullName, "@qelstr_CRuler_update_FailLabel Unable to create a label.");
        }
        // labelViews, labelTitles and labelPlaces share one index and must grow together. The
        // sizes of -1 match no real size, so the first placement is always applied.
        labelViews.push_back(label);
        labelTitles.emplace_back();
        labelPlaces.push_back({-1.0, -1.0, -1.0, -1.0});
    }
    const double uiScale = layoutUiScale();
    const int32_t placement = area->placement;
    for (int32_t i = 0; i < n; ++i) {
        CView* view = labelViews[static_cast<size_t>(i)];
        const CRulerLabel& label = scale.getLabel(i);
        // Moves the label to the nearest tick of any level, so that text and mark line up: 49.6
        // with ticks at 40 and 50 becomes 50. On a tie the tick met first wins, and without ticks
        // the label's own position stays.
        double j = label.pos;
        double nearest = 9999.0;
        for (const auto& level : scale.tickMap) {
            for (double tick : level) {
                const double d = std::fabs(tick - label.pos);
                if (d < nearest) {
                    nearest = d;
                    j = tick;
                }
            }
        }
        int32_t x = rnd(w.x);
        int32_t y = rnd(w.y);
        if (placement == kPlacementTop || placement == kPlacementBottom) {
            const int32_t a = rnd(j + w.x);
            // The test is on the label's tick, with the same limits as for the points, so a label
            // disappears together with its mark.
            if (a < rnd(c.x) || a > rnd(c.x + c.width) - 1) {
                view->setOpacity(0.0);
                continue;
            }
            // Centres the label on its tick: a label size of 40 with the tick at 120 starts at
            // 100.
            x = a - roundInt(scale.labelSize / 2.0);
            // A positive shift moves the label away from the ruled view on either side. On top the
            // font height is subtracted too, because y is the label's upper edge.
            y = placement == kPlacementBottom
                    ? rnd(w.y) + roundInt(labelShift * uiScale + w.height)
                    : rnd(w.y) - roundInt((labelFontHeight + labelShift) * uiScale);
        } else if (placement == kPlacementLeft || placement == kPlacementRight) {
            const int32_t a = rnd(j + w.y);
            if (a < rnd(c.y) || a > rnd(c.y + c.height) - 1) {
                view->setOpacity(0.0);
                continue;
            }
            y = a - roundInt(scale.labelSize / 2.0) + 1;
            // On the left the label starts a full ruler thickness further out, so that with no
            // shift it ends at the ruled view's edge.
            x = placement == kPlacementRight ? rnd(w.x) + roundInt(labelShift * uiScale + w.width)
                                             : rnd(w.x) - roundInt((rulerSize + labelShift) * uiScale);
        }
        CString& title = labelTitles[static_cast<size_t>(i)];
        // The title is set only when the text has changed, which spares the view's title handler
        // on plain moves.
        if (!(title == label.text)) {
            title = label.text;
            if (CError* err = view->setAttribute(CString("title"), title, true)) {
                return QEL_PASS_NAMED(err, fullName);
            }
        }
        const double thickness = rulerSize * uiScale;
        // Width, height, left and top. The last two are counted from the ruler's own area, so x =
        // 130 in an area that starts at 100 gives 30.
        const std::array<double, 4> place = {isVertical ? thickness : scale.labelSize,
                                             isVertical ? scale.labelSize : thickness,
                                             x - area->totalRect.x, y - area->totalRect.y};
        std::array<double, 4>& last = labelPlaces[static_cast<size_t>(i)];
        // While the view has no area, last isn't updated, so the placement is tried again on the
        // next update.
        if (view->area != nullptr && place != last) {
            if (place[0] != last[0]) view->area->setWidth(place[0]);
            if (place[1] != last[1]) view->area->setHeight(place[1]);
            view->area->setOuterBorderLeft(place[2]);
            view->area->setOuterBorderTop(place[3]);
            last = place;
        }
        view->setOpacity(1.0);
    }
    return nullptr;
}

// Gives each tick as a fraction of the span, counted from the top or the left whichever way the
// scale runs. With start 0 and end 100, a point 25 below the origin gives 0.25; with start 200 and
// end 0, a point 50 to the right gives 50 / 200, also 0.25.
void CRuler::getHairlinePositions(std::vector<double>& out) {
    out.clear();
    const double d = scale.end - scale.start;
    // A span shorter than one pixel yields no positions, which also keeps the division below away
    // from zero.
    if (std::fabs(d) < 1.0) return;
    double offset = 0.0;
    if (!isExternalSpan) {
        CView* ruled = ruledView.resolve();
        if (ruled != nullptr && ruled->area != nullptr) {
            // The points include the ruled view's origin, but start and end don't, so it is
            // subtracted. With an external span the offset stays 0.
            offset = isVertical ? ruled->area->totalRect.y : ruled->area->totalRect.x;
        }
    }
    for (const auto& level : tickPoints) {
        for (const Point& p : level) {
            const double c = isVertical ? p.y : p.x;
            out.push_back(d > 0.0 ? (c - scale.start - offset) / d : -(c - scale.end - offset) / d);
        }
    }
}

// ---- Paint --------------------------------------------------------------------------------------

bool CRuler::updateRender(int32_t) {
    // With hairlines switched off or no points at all there is nothing to render.
    if (!isShowHairlines) return false;
    for (const auto& level : tickPoints) {
        if (!level.empty()) return true;
    }
    return false;
}

void CRuler::paint() {
    int32_t side = 0;
    switch (area != nullptr ? area->placement : kPlacementNone) {
        case kPlacementBottom: side = 1; break;
        case kPlacementLeft: side = 2; break;
        case kPlacementRight: side = 3; break;
        default: side = 0; break;
    }
    const int32_t variant = isHairlineInward ? 0 : 1;
    for (int32_t level = 0; level < kRulerLevels; ++level) {
        // The image set holds eight images per level: two for each side in the order top, bottom,
        // left, right, the inward one first. Level 1 on the right, outward, is 8 + 6 + 1 = 15. An
        // area without one of these placements uses the images for top.
        const int32_t image = level * 8 + side * 2 + variant;
        for (const Point& p : tickPoints[static_cast<size_t>(level)]) {
            drawSlot(image, true, p.x, p.y, viewSlot, 1.0, false, false, false);
        }
    }
}

}  // namespace qel
