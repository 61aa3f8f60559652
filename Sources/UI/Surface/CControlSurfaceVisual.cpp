// CControlSurfaceVisual: render update, painting, plot area, rulers, hairlines and the drawn
// records; the creator and class table of CControlSurface.
#include "Sources/UI/Surface/CControlSurfaceVisual.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CDebugLog.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CStringOps.h"
#include "Sources/Graphics/CBrush.h"
#include "Sources/Graphics/CBrushSet.h"
#include "Sources/UI/Controls/CRuler.h"
#include "Sources/UI/Lists/CColorSwatch.h"
#include "Sources/UI/Params/CUIParam.h"
#include "Sources/UI/Views/CViewArea.h"
#include "Sources/UI/Views/LayoutScale.h"
#include "Sources/UI/Views/ViewHandlerThunks.h"
#include "Sources/UI/Windows/RoundHalfAway.h"

namespace qel {

using surfaceutil::clamp01;
using surfaceutil::kEpsilon;
using surfaceutil::logError;

namespace {

// Location of the class-table entries: they forward to the handler slots.
constexpr char kEventsHeader[] = "Sources/UI/Surface/CControlSurfaceEvents";

}  // namespace

CControlSurfaceVisual::CControlSurfaceVisual() = default;
CControlSurfaceVisual::~CControlSurfaceVisual() = default;

// ---- Frames ----------------------------------------------------------------------------------

void CControlSurfaceVisual::setViewColorName(const CString& name) {
    // Setting the name it already has leaves the table alone, so drawing many points of one colour
    // does not mark it dirty again. A shared table is not renamed from here.
    if (colorTable == nullptr || sharesColorTable || colorTable->name == name) return;
    colorTable->name = name;
    colorTable->isDirty = true;
}

// Picks the brush whose nominal size is closest. The comparison is strict, so a tie keeps the
// earlier brush: for 4.5 with sizes 3 and 6, the one listed first wins. Without a brush set, or
// with an empty one, brush stays null.
void CControlSurfaceVisual::selectBrush(double width) {
    brush = nullptr;
    brushSize = width;
    if (brushSet == nullptr) return;
    double best = 99999.0;
    for (const auto& candidate : brushSet->brushes) {
        const double d = std::fabs(candidate->nominalSize - width);
        if (d < best) {
            best = d;
            brush = candidate.get();
        }
    }
}

void CControlSurfaceVisual::paint() {
    // While a sweep holds temporary points in simple XY mode, the surface draws nothing. Leaving
    // here is possible because the colour name has not been changed yet.
    if (isSimpleXyParamMode && !tempPoint.mirrors.empty()) return;
    // The drawing below renames the colour table again and again; the name found here is restored
    // at the end, so no point colour leaks out of paint().
    const CString savedColor = colorTable != nullptr ? colorTable->name : CString();
    auto contains = [](const std::vector<CControlSurfacePointRef>& list, const CControlSurfacePointRef& ref) {
        return std::find(list.begin(), list.end(), ref) != list.end();
    };

    if (isSliderMode) {
        setViewColorName(CString("CSSliderBarPit"));
        for (int32_t i = 0; i < sliderCount; ++i) {
            // A bar has three images counted from its base: for a vertical bar with base 100, 102
            // is the start, 104 the end and 103 the stretch between, which is held to the bar's
            // own slot.
            const CControlSurfaceSliderBar& bar = sliderBars[i];
            drawSlot(bar.imageBase + 2, false, bar.startX, bar.startY, viewSlot, 1.0, false, false, false);
            drawSlot(bar.imageBase + 3, false, bar.startX, bar.startY, bar.slot, 1.0, false, false, false);
            drawSlot(bar.imageBase + 4, false, bar.endX, bar.endY, viewSlot, 1.0, false, false, false);
        }
    } else {
        if (isCrosshairShown && !isPanActive) {
            fillSlot(crosshairHSlot, getSlotColor(4), 255);
            fillSlot(crosshairVSlot, getSlotColor(4), 255);
        }
        if (isDrawSegments) {
            for (int32_t i = 0; i < static_cast<int32_t>(segments.size()); ++i) {
                const CControlSurfaceSegment& segment = *segments[static_cast<size_t>(i)];
                // The hovered segment is drawn thicker, except while segmentEndsChanged is set.
                // The brush must be chosen before the fill, which takes no width of its own.
                selectBrush(i == hoverSegment && !segmentEndsChanged ? 4.5 : 3.0);
                // The segment ends already contain the view's origin, added in updateSliders(), so
                // they are used as they are.
                const CViewPoint line[2] = {{segment.coords[0], segment.coords[1]}, {segment.coords[2], segment.coords[3]}};
                fillPolygonInSlot(line, 2, 1.0, segment.color, 255, false);
            }
            const CControlSurfaceLayerInfo* current = layerAt(currentLayer);
            // With no segments to show, a simple XY layer whose param has a bridge gets a flat
            // line across the plot at half its height. The origin is added here because plotRect
            // is relative to the area.
            if (isSimpleXyParamMode && segments.empty() && current != nullptr && current->xyParam != nullptr &&
                current->xyParam->bridge != nullptr && area != nullptr) {
                const double y = area->totalRect.y + plotRect.y + plotRect.height / 2.0;
                const double left = area->totalRect.x + plotRect.x;
                const CViewPoint line[2] = {{left, y}, {left + plotRect.width, y}};
                fillPolygonInSlot(line, 2, 1.0, getSlotColor(2), 255, false);
            }
        }
    }

    CString hoverName;
    for (const auto& record : points) {
        const CControlSurfacePoint& p = *record;
        const CControlSurfaceLayerInfo* layer = layerAt(p.layer);
        // Faces are skipped for the sweep's temporary point, freeform strokes and layers with
        // hidden points. updateSliders() repeats these tests to colour the numbers, so the two
        // places must change together.
        if (layer == nullptr || p.ref() == tempPoint.pointRef || layer->isFreeformDrawing || layer->isPointsHidden) continue;
        if (p.hasCurrentLine && area != nullptr) {
            // The line's slot takes x relative to the area, so it uses p.x and not pixelX, which
            // includes the area's origin.
            setSlotRect(currentLineSlot, p.x, 0.0, 1.0, area->totalRect.height);
            fillSlot(currentLineSlot, getSlotColor(5), 255);
        }
        // During a stroke the hover list is not consulted: all points of an eligible layer light
        // up at once.
        const bool hover = isStrokeActive ? isLayerEligible(p.layer) : contains(hoverPoints, p.ref());
        if (hover) {
            // The suffix goes onto a copy, so the record keeps its plain colour name for the next
            // frame.
            hoverName = CString::copy(p.colorName);
            append(hoverName, "_Hover");
            setViewColorName(hoverName);
        } else {
            setViewColorName(p.colorName);
        }
        int32_t image = p.imageIndex;
        if (isSliderMode) {
            // A selected slider knob uses the next image, 101 instead of 100 for a vertical one.
            // An unselected knob gets a faint shadow, drawn first so that it lies under the face.
            if (contains(selection, p.ref())) {
                ++image;
            } else if (!uiStyleShadowHidden) {
                drawSlot(image + 5, false, p.pixelX, p.pixelY, viewSlot, 0.33, false, false, false);
            }
        }
        // The two reductions multiply: a point out of range on an inactive layer is drawn at 0.25
        // * 0.5 = 0.125.
        double opacity = layer->isInactive ? 0.25 : 1.0;
        if (!p.isInRange) opacity *= 0.5;
        drawSlot(image, false, p.pixelX, p.pixelY, viewSlot, opacity, false, false, false);
    }

    if (!isSliderMode) {
        // Selection rings get a pass of their own after all faces, so the face of a neighbouring
        // point cannot cover a ring.
        setViewColorName(CString("CSSelectLine"));
        for (const auto& record : points) {
            const CControlSurfacePoint& p = *record;
            const CControlSurfaceLayerInfo* layer = layerAt(p.layer);
            if (layer == nullptr || p.ref() == tempPoint.pointRef || layer->isFreeformDrawing) continue;
            bool selected = contains(selection, p.ref());
            const bool current = p.ref() == currentPoint;
            // While an area is dragged, the rings preview the result: points inside it count as
            // selected if their layer is selectable and they are either editable or selected
            // already. The selection list itself is not touched.
            if (isAreaDragActive && !isZoomArea && isInSelectionArea(p.x, p.y)) {
                selected = isLayerSelectable(p.layer) && (selected || layer->isEditable);
            }
            if (!selected && !current) continue;
            // The ring for a face lies ten images further on, and the current point has a stronger
            // set. Face 2 has ring 12 and current ring 22; anchor face 31 has ring 41 and current
            // ring 71.
            const int32_t ring = p.imageIndex + 10;
            if (!current) {
                drawSlot(ring, false, p.pixelX, p.pixelY, viewSlot, 0.5, false, false, false);
                continue;
            }
            int32_t image = ring;
            if (ring >= 10 && ring < 20) image = ring + 10;
            if (ring >= 40 && ring < 50) image = ring + 30;
            drawSlot(image, false, p.pixelX, p.pixelY, viewSlot, 1.0, false, false, false);
        }
        if (isAreaDragActive) {
            // The area fill and its corners come last and therefore lie over the faces and rings.
            fillSlot(selectionAreaSlot, getSlotColor(0), 255);
            const CControlSurfacePixel* c = areaCornerImages;
            drawSlot(50, false, c[1].x, c[1].y, selectionAreaSlot, 1.0, true, false, false);
            drawSlot(50, false, c[3].x, c[3].y, selectionAreaSlot, 1.0, true, false, false);
            drawSlot(60, false, c[0].x, c[0].y, selectionAreaSlot, 1.0, false, true, false);
            drawSlot(60, false, c[2].x, c[2].y, selectionAreaSlot, 1.0, false, true, false);
        }
    }
    setViewColorName(savedColor);
}

bool CControlSurfaceVisual::updateRender(int32_t /*frame*/) {
    // A sweep names its temporary point after the point was added (and the records built): the
    // numbers are coloured again for the point that paint() now draws without a face.
    if (maxPointNumberShown > 0 && !(numberedTempPoint == tempPoint.pointRef)) needsSliderRebuild = true;
    // The flag is cleared before the call, so a rebuild requested while updateSliders() runs is
    // kept for the next update. Records are rebuilt before the readouts below use them.
    if (needsSliderRebuild) {
        needsSliderRebuild = false;
        logError(updateSliders());
    }
    // The skip flag swallows one refresh completely: needsUpdate is cleared with it, so the
    // pending request does not come back on the next frame.
    if (skipGraphPointRefresh) {
        skipGraphPointRefresh = false;
        needsUpdate = false;
    } else if (needsUpdate) {
        needsUpdate = false;
        logError(updateCurrentGraphPoint(false));
    }
    syncSelectionWithBandKey();
    // A point is named here only when both indexes are set. It is reset afterwards, so its
    // readouts are refreshed once and not on every frame.
    if (selParamPoint.layer != -1 && selParamPoint.point != -1) {
        logError(updateBandSelectionReadout(selParamPoint));
        logError(updateCursorReadouts());
        logError(updateCurrentGraphPoint(false));
        selParamPoint = {};
    }
    logError(updateDbDeltaReadout());
    // Slider mode, an area drag, segments, simple XY mode or any point record is enough for true;
    // an otherwise empty surface depends on its crosshair.
    if (isSliderMode || isAreaDragActive || !segments.empty() || isSimpleXyParamMode || !points.empty()) return true;
    return isCrosshairShown;
}

// ---- Plot area, rulers, hairlines -----------------------------------------------------------------

CError* CControlSurfaceVisual::handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip) {
    // The base class runs first; the sizes below come from the area when there is one and from the
    // passed rectangle otherwise.
    if (CError* err = CView::handleViewAreaUpdate(total, clip)) return QEL_PASS_NAMED(err, fullName);
    double mx = 0.0;
    double my = 0.0;
    bool useX = false;
    bool useY = false;
    if (isSliderMode) {
        for (const auto& layer : layers) {
            // The margins leave room for half a knob at the ends of its travel. One vertical
            // slider with a 20 x 30 knob gets margins of 0 across and 15 along; a second point in
            // that layer makes the plot keep the 10 across as well.
            if (layer->pointCount > 1) (layer->isVertical ? useX : useY) = true;
            double w = 0.0;
            double h = 0.0;
            getSlotImageRect(layer->isVertical ? 100 : 200, false, w, h);
            for (int32_t i = 0; i < layer->pointCount; ++i) {
                if (w / 2.0 > mx) {
                    mx = w / 2.0;
                    if (!layer->isVertical) useX = true;
                }
                if (h / 2.0 > my) {
                    my = h / 2.0;
                    if (layer->isVertical) useY = true;
                }
            }
        }
    }
    if (!useX) mx = 0.0;
    if (!useY) my = 0.0;
    const double width = area != nullptr ? area->totalRect.width : total.width;
    const double height = area != nullptr ? area->totalRect.height : total.height;
    // The floor keeps the plot's size above zero when the margins exceed the view: a width of 15
    // with margins of 10 gives 0.001 instead of -5.
    const CLayoutRect next{mx, my, std::max(0.001, width - 2.0 * mx), std::max(0.001, height - 2.0 * my)};
    const bool changed = std::fabs(next.x - plotRect.x) > kEpsilon || std::fabs(next.y - plotRect.y) > kEpsilon ||
                         std::fabs(next.width - plotRect.width) > kEpsilon ||
                         std::fabs(next.height - plotRect.height) > kEpsilon;
    plotRect = next;
    // Rulers are rebuilt only when the plot moved or changed size by more than the tolerance,
    // which spares them on layout passes that change nothing.
    if (changed) applyPlotSpanToRulers();
    // updateSliders() must run before updateRulers(), which reads the slider count, track
    // rectangles and knob positions it produces.
    if (CError* err = updateSliders()) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = updateRulers()) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

// Keeps one hairline view per slider bar: creates the missing ones, removes the surplus from the
// end, then places them all beside their knobs. Outside slider mode it leaves everything as it is.
CError* CControlSurfaceVisual::updateRulers() {
    if (!isSliderMode) return nullptr;
    const int32_t n = sliderCount;
    const int32_t c = static_cast<int32_t>(hairlineViews.size());
    if (c < n) {
        // The links are made first, because the loop binds the new child to the link at the same
        // index.
        resizeHairlineViews(n);
        for (int32_t i = c; i < n; ++i) {
            CAttributeMap attrs;
            attrs.getOrInsertCStr("min-max").setFromText(getAttrString("min-max"));
            // The track width is in scaled pixels and is divided back for the attribute: 30 at a
            // UI scale of 1.5 becomes 20.
            attrs.getOrInsertCStr("width").setReal(sliderTrackRect[i].width / layoutUiScale());
            CObject* child = nullptr;
            if (CError* err = createChild(child, getAttrString("hairlines-tag"), CString("hairlines"), true, nullptr, &attrs)) {
                return QEL_PASS_NAMED(err, fullName);
            }
            hairlineViews[static_cast<size_t>(i)]->init(this, child->fullName, CString(), nullptr, CString());
            hairlineViews[static_cast<size_t>(i)]->isRequired = true;
            CString name = CString::copy(child->fullName);
            append(name, ".ruler1");
            // Each hairline child brings two rulers, linked by the child's full name plus a
            // suffix. The removal below finds the links by the same names, so both places must use
            // the same suffixes.
            appendRulerLink(name);
            name = CString::copy(child->fullName);
            append(name, ".ruler2");
            appendRulerLink(name);
        }
        if (!rulers.empty()) applyPlotSpanToRulers();
    } else if (n < c) {
        for (int32_t i = n; i < c; ++i) {
            // The view and its name are fetched while the link still exists; resizeHairlineViews()
            // drops the links only after this loop.
            CView* view = hairlineViews[static_cast<size_t>(i)]->resolve();
            const CString viewName = CString::copy(hairlineViews[static_cast<size_t>(i)]->targetName());
            for (const char* suffix : {".ruler1", ".ruler2"}) {
                CString name = CString::copy(viewName);
                append(name, suffix);
                for (auto it = rulers.begin(); it != rulers.end(); ++it) {
                    if ((*it)->targetName() == name) {
                        // Erasing invalidates the iterator, so the search has to stop right here.
                        rulers.erase(it);
                        break;
                    }
                }
            }
            if (view != nullptr) view->postSelfRelease();
        }
        resizeHairlineViews(n);
        if (!rulers.empty()) applyPlotSpanToRulers();
    }
    const double areaLeft = area != nullptr ? area->totalRect.x : 0.0;
    for (int32_t i = 0; i < sliderCount && i < static_cast<int32_t>(hairlineViews.size()); ++i) {
        CView* view = hairlineViews[static_cast<size_t>(i)]->get();
        if (view == nullptr || view->area == nullptr) continue;
        // The knob position includes the area's origin but the border does not, so the origin is
        // subtracted. Knob 150, area left 100 and track width 20 give 150 - 0.5 - 100 - 10 = 39.5.
        view->area->setOuterBorderLeft(sliderKnobPos[i].x - 0.5 - areaLeft - sliderTrackRect[i].width / 2.0);
    }
    return nullptr;
}

void CControlSurfaceVisual::resizeHairlineViews(int32_t count) {
    // A negative count is treated as zero. Links are added and removed at the end only, so the
    // remaining ones keep their index and thus their slider.
    if (count < 0) count = 0;
    while (static_cast<int32_t>(hairlineViews.size()) > count) hairlineViews.pop_back();
    while (static_cast<int32_t>(hairlineViews.size()) < count) {
        hairlineViews.push_back(std::make_unique<CTarget<CView*>>());
    }
}

// Gives each linked ruler the plot's extent along its own axis. The end is the last pixel inside
// the plot: start 10 and size 200 give an end of 209. Links that do not resolve are skipped.
void CControlSurfaceVisual::applyPlotSpanToRulers() {
    for (const auto& link : rulers) {
        CRuler* ruler = link->resolve();
        if (ruler == nullptr) continue;
        const double first = ruler->isVertical ? plotRect.y : plotRect.x;
        const double size = ruler->isVertical ? plotRect.height : plotRect.width;
        ruler->scale.start = first;
        ruler->scale.end = first + size - 1.0;
        ruler->isExternalSpan = true;
        ruler->requestRebuild();
    }
}

// ---- Drawn records --------------------------------------------------------------------------------

CError* CControlSurfaceVisual::updateSliders() {
    // The old count is kept for the comparison at the end, where an event tells listeners that the
    // number of bars changed.
    const int32_t oldSliderCount = sliderCount;
    sliderCount = 0;
    // All point and segment records are destroyed here, so no pointer or reference to one may be
    // kept across a call of this method. Layer and point indexes can be kept instead.
    points.clear();
    segments.clear();
    const double areaLeft = area != nullptr ? area->totalRect.x : 0.0;
    const double areaTop = area != nullptr ? area->totalRect.y : 0.0;
    const double areaWidth = area != nullptr ? area->totalRect.width : 0.0;
    const double areaHeight = area != nullptr ? area->totalRect.height : 0.0;
    const double scale = layoutUiScale();
    bool sliderTableFull = false;

    // Layers are taken from last to first and paint() draws in record order, so layer 0 ends up on
    // top.
    for (int32_t k = static_cast<int32_t>(layers.size()) - 1; k >= 0; --k) {
        CControlSurfaceLayerInfo& layer = *layers[static_cast<size_t>(k)];
        CColorSwatch* swatch = layer.colorSwatch.resolve();
        if (swatch == nullptr) swatch = colorSwatch.resolve();
        // The layer's own swatch wins over the surface's. The test stands before the visibility
        // check, so even a hidden or empty layer fails the whole update when neither swatch
        // resolves.
        if (swatch == nullptr) {
            return QEL_ERROR_NAMED(fullName, "Unable to locate color swatch");
        }
        if (!layer.isVisible || layer.pointOrder.empty()) continue;
        for (size_t j = 0; j < layer.pointOrder.size(); ++j) {
            const int32_t g = layer.pointOrder[j];
            const CControlSurfacePointInfo d = layer.pointInfoAt(g);
            lastLayerVertical = layer.isVertical ? 1 : 0;
            // Outside slider mode the base image follows the kind: 0 for a plain point, 30 for an
            // anchor of kind 3. The offsets added below stay under ten, within that kind's set.
            int32_t image = isSliderMode ? (layer.isVertical ? 100 : 200) : d.kind * 10;
            double w = 0.0;
            double h = 0.0;
            getSlotImageRect(image, false, w, h);
            // The sizes are reduced only for the record's box, not for the drawing. A slider
            // shrinks across its travel alone, other points on both sides.
            if (isSliderMode) {
                (layer.isVertical ? w : h) *= 0.65;
            } else {
                w *= 0.85;
                h *= 0.85;
            }
            CControlSurfacePoint* p = appendPointRecord();
            // The range is tested on the raw values, before clamping, with a small tolerance for
            // rounding. A point outside sits at the edge of the plot and paint() halves its
            // opacity.
            p->isInRange = d.x > -0.00001 && d.x < 1.00001 && d.y > -0.00001 && d.y < 1.00001;
            p->x = clamp01(d.x) * (plotRect.width - 1.0) + plotRect.x;
            // Values grow upwards while pixels grow downwards, hence the flip: with the plot at 0
            // and 200 high, 0.75 lands at 50.
            p->y = (1.0 - clamp01(d.y)) * plotRect.height + plotRect.y;
            if (d.kind == CControlSurfacePointInfo::kKindAnchor) {
                p->hasCurrentLine = true;
                // An anchor fixed in Y ignores its value and stands 15 scaled units above the
                // plot's bottom edge.
                if (d.isFixedY) p->y = plotRect.y + plotRect.height - 15.0 * scale;
            }
            // Consecutive bands take consecutive swatch entries (an index past int32 has none).
            const int64_t colorIndex = static_cast<int64_t>(d.colorIndex) + (layer.colorCycle > 1 ? g % layer.colorCycle : 0);
            // The cycle is counted by point index: with base entry 2 and a cycle of 3, points 0 to
            // 4 take entries 2, 3, 4, 2 and 3. A cycle of 0 or 1 gives all points the base entry.
            p->colorName = CString::copy(colorIndex <= INT32_MAX ? swatch->colorAt(static_cast<int32_t>(colorIndex)) : CString::sharedEmpty());
            // A filter mode of zero overrides the colour chosen above with swatch entry 0.
            if (layer.filterModeParam != nullptr && std::fabs(layer.filterModeParam->getValues(g, -1).values[0]) <= kEpsilon) {
                p->colorName = CString::copy(swatch->colorAt(0));
            }
            const double rx = roundHalfAway(p->x * 10.0) / 10.0;
            const double ry = roundHalfAway(p->y * 10.0) / 10.0;
            p->pixelX = roundToInt32(areaLeft + rx);
            p->pixelY = roundToInt32(areaTop + ry);
            if (!isSliderMode) {
                // Positions about half a pixel off use another image instead of a rounded place.
                // With the area at 0, both 10.3 and 10.7 end at pixel 10 with image + 1, while
                // 10.2 stays at 10 with the plain image. The vertical test adds 2, so all four
                // combinations have their own image.
                const double ex = p->pixelX - rx - areaLeft;
                if (ex > 0.25) {
                    --p->pixelX;
                    image += 1;
                } else if (ex < -0.25) {
                    image += 1;
                }
                const double ey = p->pixelY - ry - areaTop;
                if (ey > 0.25) {
                    --p->pixelY;
                    image += 2;
                } else if (ey < -0.25) {
                    image += 2;
                }
            }
            if (isSliderMode && layer.isEditable) {
                // The bar arrays have a fixed size, so this check must precede buildSliderBar(),
                // which writes at the index it is given without testing it.
                if (sliderCount >= kMaxSliders) {
                    sliderTableFull = true;
                } else {
                    buildSliderBar(sliderCount, {k, g}, *p, image, rx, ry, layer.isVertical);
                    ++sliderCount;
                }
            }
            p->imageIndex = image;
            p->layer = k;
            p->point = g;
            p->boxX = rx - w / 2.0;
            p->boxY = ry - h / 2.0;
            p->boxW = w;
            p->boxH = h;
            // Segments join neighbours in pointOrder, not in index order, so n points give at most
            // n - 1 of them. A following entry at or above pointCount gets none.
            if (layer.isDragSegments && j + 1 < layer.pointOrder.size() && layer.pointOrder[j + 1] < layer.pointCount) {
                const int32_t g2 = layer.pointOrder[j + 1];
                const CControlSurfacePointInfo d2 = layer.pointInfoAt(g2);
                auto segment = std::make_unique<CControlSurfaceSegment>();
                segment->color = getSlotColor(layer.isEditable ? 2 : 3);
                segment->layerA = k;
                segment->pointA = g;
                segment->layerB = k;
                segment->pointB = g2;
                // The ends use the raw values, not the clamped ones of the faces, so a line
                // towards a point outside the plot keeps its true slope.
                segment->coords[0] = d.x * (plotRect.width - 1.0) + areaLeft + plotRect.x;
                segment->coords[1] = (1.0 - d.y) * plotRect.height + areaTop + plotRect.y;
                segment->coords[2] = d2.x * (plotRect.width - 1.0) + areaLeft + plotRect.x;
                segment->coords[3] = (1.0 - d2.y) * plotRect.height + areaTop + plotRect.y;
                segments.push_back(std::move(segment));
            }
        }
    }
    if (sliderTableFull && !sliderOverflowLogged) {
        // The bar tables are fixed: further editable points are drawn but get no bar.
        sliderOverflowLogged = true;
        CString line("Control surface: more than 30 slider bars, the rest are not shown // ");
        append(line, fullName);
        writeLogLine(line);
    }
    (void)areaWidth;
    (void)areaHeight;

    if (maxPointNumberShown > 0) {
        // Remembers which temporary point the number colours were made for; updateRender()
        // compares it and asks for a rebuild when the sweep's point has changed.
        numberedTempPoint = tempPoint.pointRef;
        const int32_t n = static_cast<int32_t>(points.size());
        // Number views are only ever added here. Those beyond the current number of points are
        // hidden further down and used again when points return.
        while (static_cast<int32_t>(pointNumViews.size()) < n) {
            CObject* child = nullptr;
            if (CError* err = createChild(child, getAttrString("point-num-tag"), CString("point-num"), true)) {
                return QEL_PASS_NAMED(err, fullName);
            }
            CTarget<CView*>* link = appendPointNumView();
            link->init(this, child->fullName, CString(), nullptr, CString());
            link->isRequired = true;
        }
        CString label;
        // A label's new title may lay the surface out again at once, and that rebuilds the
        // point records: each one is read before its label changes, and the loop stops where
        // the records end.
        for (int32_t i = 0; i < n && i < static_cast<int32_t>(points.size()); ++i) {
            CView* view = pointNumViews[static_cast<size_t>(i)]->get();
            if (view == nullptr) continue;
            const CControlSurfacePoint& record = *points[static_cast<size_t>(i)];
            const CControlSurfacePointRef ref = record.ref();
            const double px = record.x;
            const double py = record.y;
            getPointLabelText(label, ref);
            // A point without label text hides its view and leaves the title and position
            // untouched.
            if (label.isEmpty()) {
                if (CError* err = view->setAttrInt(CString("is-hidden"), 1, true)) return QEL_PASS_NAMED(err, fullName);
                continue;
            }
            // The number stands on the point's light face, bold and dark so that it stays
            // legible at the smallest UI scale; where paint() draws no face (the sweep's
            // temporary point, a freeform stroke, hidden points) or only a faint one (an
            // inactive layer), it is light on the display's dark background.
            const CControlSurfaceLayerInfo* layer = layerAt(record.layer);
            const bool onFace = layer != nullptr && !(ref == tempPoint.pointRef) && !layer->isFreeformDrawing &&
                                !layer->isPointsHidden && !layer->isInactive;
            if (CObject* text = view->findObject(CString(".label"))) {
                if (CError* err = text->setAttribute(CString("text-color"), CString(onFace ? "/SelectionText" : "/Text"), true)) {
                    return QEL_PASS_NAMED(err, fullName);
                }
            }
            CString bold("[B]");
            append(bold, label);
            append(bold, CString("[/B]"));
            if (CError* err = view->setAttribute(CString("title"), bold, true)) return QEL_PASS_NAMED(err, fullName);
            if (CError* err = view->setAttrInt(CString("is-hidden"), 0, true)) return QEL_PASS_NAMED(err, fullName);
            if (view->area != nullptr) {
                // The view's corner goes 10 scaled units left of and above the point: at a scale
                // of 2, a point at 100 puts it at 80. The record's position is already relative to
                // the area, as the border is.
                view->area->setOuterBorderLeft(px - 10.0 * scale);
                view->area->setOuterBorderTop(py - 10.0 * scale);
            }
        }
        for (int32_t i = n; i < static_cast<int32_t>(pointNumViews.size()); ++i) {
            CView* view = pointNumViews[static_cast<size_t>(i)]->get();
            if (view == nullptr) continue;
            if (CError* err = view->setAttrInt(CString("is-hidden"), 1, true)) return QEL_PASS_NAMED(err, fullName);
        }
    }
    // The event goes out after the bars, records and numbers are complete, so a handler that reads
    // them finds the new state.
    if (sliderCount != oldSliderCount) {
        if (CError* err = sendEvent(CString("slider-count-changed"))) return QEL_PASS_NAMED(err, fullName);
    }
    if (CError* err = updateCursorReadouts()) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

// Fills the tables for bar n, which the caller keeps below kMaxSliders. The image and position
// must be final by now, since both are stored.
void CControlSurfaceVisual::buildSliderBar(int32_t n, const CControlSurfacePointRef& ref, const CControlSurfacePoint& p,
                                           int32_t image, double rx, double ry, bool vertical) {
    const double areaLeft = area != nullptr ? area->totalRect.x : 0.0;
    const double areaTop = area != nullptr ? area->totalRect.y : 0.0;
    sliderPoint[n] = ref;
    sliderKnobPos[n] = {p.pixelX, p.pixelY};
    double w4 = 0.0, h4 = 0.0, w2 = 0.0, h2 = 0.0;
    getSlotImageRect(image + 4, false, w4, h4);
    getSlotImageRect(image + 2, false, w2, h2);
    // The track runs the full length of the plot and is as wide as the start image. It is relative
    // to the area, whereas the knob position and the bar's ends include the area's origin.
    sliderTrackRect[n] = vertical ? CLayoutRect{rx - w2 / 2.0, plotRect.y, w2, plotRect.height}
                                  : CLayoutRect{plotRect.x, ry - h2 / 2.0, plotRect.width, h2};
    CControlSurfaceSliderBar& bar = sliderBars[n];
    // Both ends begin at the knob, and only the coordinate along the travel is replaced below, so
    // the bar stays centred on its knob across it.
    bar.imageBase = image;
    bar.startX = bar.endX = p.pixelX;
    bar.startY = bar.endY = p.pixelY;
    if (vertical) {
        bar.endY = roundToInt32(areaTop + plotRect.y + plotRect.height);
        bar.startY = roundToInt32(areaTop + plotRect.y);
    } else {
        bar.endX = roundToInt32(areaLeft + plotRect.x + plotRect.width);
        bar.startX = roundToInt32(areaLeft + plotRect.x);
    }
    CLayoutRect clip{0.0, 0.0, area != nullptr ? area->totalRect.width : 0.0, area != nullptr ? area->totalRect.height : 0.0};
    // The stretch is cut to begin half a start image into the plot and to stop half an end image
    // before its end. With the plot at 15, 200 high, and images 10 and 20 high, it runs from 20
    // for 185 and ends at 205, which is 10 short of 215.
    if (vertical) {
        clip.y = h2 / 2.0 + plotRect.y;
        clip.height = plotRect.height - (h4 + h2) / 2.0;
    } else {
        clip.x = w2 / 2.0 + plotRect.x;
        clip.width = plotRect.width - (w4 + w2) / 2.0;
    }
    // Slot 0 means that the bar has none yet. A slot is made once and kept for later rebuilds, so
    // repeated updates do not add more.
    if (bar.slot == 0) bar.slot = addSlot();
    setSlotRect(bar.slot, clip.x, clip.y, clip.width, clip.height);
}

// The vector owns the record; the pointer holds while further records are appended, because each
// has its own allocation, but ends with the next clear in updateSliders().
CControlSurfacePoint* CControlSurfaceVisual::appendPointRecord() {
    points.push_back(std::make_unique<CControlSurfacePoint>());
    return points.back().get();
}

// Links are allocated one by one, so a link already initialised keeps its address when the vector
// grows.
CTarget<CView*>* CControlSurfaceVisual::appendPointNumView() {
    pointNumViews.push_back(std::make_unique<CTarget<CView*>>());
    return pointNumViews.back().get();
}

// ---- CControlSurface ------------------------------------------------------------------------

CObject* CControlSurface::create(CClassTable* table) { return createObject<CControlSurface>(table); }

void CControlSurface::buildClassTable(CClassTable* table) {
    // Each thunk names the level that declares the handler.
    using B = CControlSurfaceBase;
    using E = CControlSurfaceEvents;
    // The view's own entries are put in first and the surface's are added to them. Handlers set
    // with setEvent go through eventThunk, those set with setEventParams through eventParamsThunk;
    // a new entry has to keep that pairing.
    CView::buildClassTable(table);
    table->setAttrHandler("is-crosshair-shown", &attrThunk<B, &B::attrIsCrosshairShown, kEventsHeader, 64>);
    table->setAttrHandler("is-slider-mode", &attrThunk<B, &B::attrIsSliderMode, kEventsHeader, 65>);
    table->setAttrHandler("ui-style-shadow-hidden", &attrThunk<B, &B::attrUiStyleShadowHidden, kEventsHeader, 66>);
    table->setAttrHandler("update-fps", &attrThunk<E, &E::attrUpdateFps, kEventsHeader, 67>);
    table->setEvent("auto-scroll-timer", &eventThunk<E, &E::onAutoScrollTimer, kEventsHeader, 75>);
    table->setEventParams("copy-group", &eventParamsThunk<B, &B::onCopyGroup, kEventsHeader, 85>);
    table->setEventParams("min-max-update", &eventParamsThunk<B, &B::onMinMaxUpdate, kEventsHeader, 94>);
    table->setEventParams("reset", &eventParamsThunk<B, &B::onReset, kEventsHeader, 103>);
    table->setEvent("sel-next", &eventThunk<B, &B::onSelNext, kEventsHeader, 112>);
    table->setEvent("sel-prev", &eventThunk<B, &B::onSelPrev, kEventsHeader, 121>);
    table->setEventParams("toggle-freeform-drawing",
                          &eventParamsThunk<E, &E::onToggleFreeformDrawing, kEventsHeader, 129>);
    table->setEvent("unhold-timer", &eventThunk<B, &B::onUnholdTimer, kEventsHeader, 138>);
    table->setEvent("update-timer", &eventThunk<B, &B::onUpdateTimer, kEventsHeader, 148>);
}

}  // namespace qel
