// CControlSurfaceBase: the point model (descriptors following the layers' UI params, range
// mapping), edit transactions, point bookkeeping, adding and removing points and filter types.
#include <algorithm>
#include <cmath>
#include <map>

#include "Sources/Core/CDebugLog.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CStringOps.h"
#include "Sources/UI/Params/CMinMax.h"
#include "Sources/UI/Params/CParamBridge.h"
#include "Sources/UI/Params/CUIParam.h"
#include "Sources/UI/Surface/CControlSurfaceBase.h"
#include "Sources/UI/Views/CViewArea.h"
#include "Sources/UI/Windows/CWindowSharedData.h"
#include "Sources/UI/Windows/RoundHalfAway.h"

namespace qel {

using surfaceutil::clamp01;
using surfaceutil::kEpsilon;
using surfaceutil::logError;

namespace {

// Keeps each layer's point records and its UI params in step in both directions. Param changes
// enter through onLayerParamChange, which converts elements with mapCoordinate, stores them in the
// records, then rebuilds the point order and queues a placement update. Edits leave through
// notePointChanged or pendingMoves, and commitPointChanges gathers them into one value map and
// writes it out. Adding and removing points writes to the params first and then re-reads the layer
// with refreshLayer. Selection, hover and drag state name points by index, so code that reorders
// or removes points must renumber or drop those refs.
CUIParamValues single(double value) {
    CUIParamValues v;
    v.values[0] = value;
    return v;
}

// How far a recomputed normalised value may lie from the element's value and still count as the
// same: the plot mapping's round trip moves a value by a few units in the last place.
constexpr double kSameNormalized = 1e-9;

// Files an element's recomputed value for the commit unless it is the value the element holds
// (the gesture left that coordinate alone): a write-back through the round trip would change it
// by a rounding step and automate a parameter nobody touched. A value an earlier step of the
// same commit filed for that element gives way to the element's value, bit for bit.
void fileIfChanged(CControlSurfaceBase::ValueMap& values, CUIParam* param, int32_t point, double normalized) {
    const double current = param->getElementData(point, -1).values[0];
    if (std::fabs(normalized - current) > kSameNormalized) {
        values[param][point] = single(normalized);
        return;
    }
    // Uses find rather than the subscript operator, which would create a default entry that the
    // commit would then write to the param.
    const auto filed = values.find(param);
    if (filed == values.end()) return;
    const auto element = filed->second.find(point);
    if (element != filed->second.end()) element->second = single(current);
}

}  // namespace

// ---- Point model ---------------------------------------------------------------------------------

double CControlSurfaceBase::mapCoordinate(int32_t axis, int32_t layerIndex, double value, bool toParam) {
    // Converts between a param's normalised scale and the plot's normalised scale, passing through
    // display numbers. Without a layer, param or range, or with the range ignored in simple XY
    // mode, the value comes back unchanged. The result is not clamped, so a value outside the plot
    // can fall below 0 or above 1, and callers that need a limit apply clamp01 themselves.
    if (isSimpleXyParamMode && isSimpleXyIgnoreMinmax) return value;
    CControlSurfaceLayerInfo* layer = layerAt(layerIndex);
    if (layer == nullptr) return value;
    CUIParam* param = layer->xyParam;
    // An XY param holds both axes in one element, so the axis picks the sub-value. Separate x and
    // y params hold their number in sub-value 0.
    const int32_t subValue = layer->xyParam != nullptr ? axis : 0;
    if (param == nullptr) param = axis == 1 ? layer->yParam : layer->xParam;
    CMinMax* range = axis == 1 ? layer->minMaxY.tryGet() : layer->minMaxX.tryGet();
    if (param == nullptr || range == nullptr) return value;

    // c and d are what the param displays at its two ends, lo and hi what the plot shows at its
    // own. With c 0, d 100, lo 20 and hi 60, param value 0.4 displays 40 and lands at plot
    // position 0.5; going back, 0.5 gives 40 and then 0.4.
    const double c = param->getDisplayNumber(0.0, subValue);
    const double d = param->getDisplayNumber(1.0, subValue);
    const double lo = range->min;
    const double hi = range->max;
    const double power = range->scalePower;
    const bool powered = std::fabs(power - 1.0) > kEpsilon;
    if (toParam) {
        double t = value;
        // Undoes the power applied in the other direction. With power 2, a plot position of 0.25
        // goes back to 0.5 before the range is applied.
        if (powered) t = std::pow(t, 1.0 / power);
        if (!range->isLog) {
            const double v = lo + (hi - lo) * t;
            return (v - c) / (d - c);
        }
        // A logarithm needs a start other than zero, so a param whose display starts at 0 maps to
        // 0 here. The opposite direction treats a plot range starting at 0 the same way.
        if (std::fabs(c) <= kEpsilon) return 0.0;
        // Interpolates by ratio rather than by difference. With lo 10 and hi 1000, t 0.5 gives
        // 100; on a param running from 10 to 100000 that is one decade out of four, so the result
        // is 0.25.
        const double v = std::exp(std::log(hi / lo) * t + std::log(lo));
        return (std::log(v) - std::log(c)) / std::log(d / c);
    }
    double t = 0.0;
    if (!range->isLog) {
        const double v = c + (d - c) * value;
        t = (v - lo) / (hi - lo);
    } else if (std::fabs(lo) > kEpsilon) {
        const double v = std::exp(std::log(d / c) * value + std::log(c));
        t = (std::log(v) - std::log(lo)) / std::log(hi / lo);
    }
    if (!powered) return t;
    // A negative base with a fractional exponent would give NaN, so a position before the plot's
    // start becomes 0 when a power is in use.
    return t < 0.0 ? 0.0 : std::pow(t, power);
}

CError* CControlSurfaceBase::getPointCount(int32_t layerIndex, int32_t& count, int32_t& maxCount, int32_t group) {
    // The outputs are zeroed first, so a missing layer reports an empty list without an error. The
    // count param has priority; in simple XY mode the number of elements in the layer's param
    // stands in for it.
    count = 0;
    maxCount = 0;
    CControlSurfaceLayerInfo* layer = layerAt(layerIndex);
    if (layer == nullptr) return nullptr;
    if (layer->countParam != nullptr) {
        count = roundToInt32(layer->countParam->getValues(0, group).values[0]);
        maxCount = roundToInt32(layer->countParam->getMaxValue(0));
        return nullptr;
    }
    if (!isSimpleXyParamMode) {
        // Outside simple XY mode a layer must have a count param, as the length cannot be taken
        // from the value params there.
        return QEL_ERROR_NAMED(fullName, "@qelstr_CControlSurfaceBase_getPointCount_NoUIParamCount UIParamCount not defined.");
    }
    CUIParam* param = layer->xyParam != nullptr ? layer->xyParam : (layer->xParam != nullptr ? layer->xParam : layer->yParam);
    if (param != nullptr) {
        count = param->getElementCount(group);
        maxCount = 999;
    }
    return nullptr;
}

int32_t CControlSurfaceBase::getLayerGroup(int32_t layerIndex) const {
    // The x param's group wins, then y, then XY, and -1 means no group was found.
    // collectPointValues uses the answer to leave the layer's own group out of the mirrors.
    const CControlSurfaceLayerInfo* layer = layerAt(layerIndex);
    if (layer == nullptr) return -1;
    if (layer->xParam != nullptr) return layer->xParam->group;
    if (layer->yParam != nullptr) return layer->yParam->group;
    if (layer->xyParam != nullptr) return layer->xyParam->group;
    return -1;
}

// Routes one param's change to the state that depends on it. Switch, count, selection and filter
// mode params are handled and return early, so just the value params reach the loop that fills the
// point records. A count below 1 asks for all elements, which is how refreshLayer reloads a layer.
CError* CControlSurfaceBase::onLayerParamChange(int32_t layerIndex, CUIParam* param, int32_t first, int32_t count) {
    CControlSurfaceLayerInfo* layer = layerAt(layerIndex);
    if (layer == nullptr || param == nullptr) return nullptr;
    // Nothing in the point records comes from this param, so its changes, including those passed
    // on by setLayerPointCount, end here.
    if (param == layer->dynParam) return nullptr;
    if (param == layer->freeformDrawingParam) {
        layer->isFreeformDrawing = param->getValues(0, -1).values[0] > 0.5;
        queuePlacementUpdate();
        return nullptr;
    }
    if (param == layer->hidePointsParam) {
        layer->isPointsHidden = param->getValues(0, -1).values[0] > 0.5;
        // Points that are not shown must not stay selected, because later edits work on the
        // selection. The clear covers the selection of all layers, not just this one.
        if (layer->isPointsHidden) {
            selection.clear();
            clearBandSelection();
            needsUpdate = true;
            invalidate();
        }
        queuePlacementUpdate();
        return nullptr;
    }

    // The key identifies the group and bridge of the editable current layer, for example
    // "Group=2,Bridge=" followed by the bridge's full name. It is built before the branches below,
    // so a count or selection change refreshes it too.
    if (layer->isEditable && layerIndex == currentLayer) {
        CUIParam* keyParam = isSimpleXyParamMode ? layer->xyParam : layer->xParam;
        if (keyParam != nullptr && keyParam->bridge != nullptr) {
            bandKey = CString("Group=");
            append(bandKey, fromInt(keyParam->group, 0, 10));
            append(bandKey, ",Bridge=");
            append(bandKey, keyParam->bridge->fullName);
        }
    }
    if (param == layer->countParam) {
        const int32_t n = roundToInt32(param->getValues(0, -1).values[0]);
        // A larger count makes setLayerPointCount call back into this method for the added
        // elements, so their values need no separate read here.
        if (CError* err = setLayerPointCount(layerIndex, n)) return QEL_PASS_NAMED(err, fullName);
        return nullptr;
    }
    // The list length comes from the param itself in this mode, so it is synchronised before first
    // and count are checked against pointCount. The nested calls this can cause end by themselves,
    // as the new count is already stored when they arrive.
    if (isSimpleXyParamMode) {
        int32_t n = 0;
        int32_t maxCount = 0;
        if (CError* err = getPointCount(layerIndex, n, maxCount, -1)) return QEL_PASS_NAMED(err, fullName);
        if (CError* err = setLayerPointCount(layerIndex, n)) return QEL_PASS_NAMED(err, fullName);
    }
    if (param == layer->selParam) {
        const int32_t v = roundToInt32(param->getValues(0, -1).values[0]);
        // The param counts from 1 and uses 0 for no selection: 3 selects point 2, and 0 is passed
        // on as point -1.
        if (v != 0) {
            selParamPoint = {layerIndex, v - 1};
            // The render pass applies it, and runs the surface's update only when it redraws.
            invalidate();
            return nullptr;
        }
        if (CError* err = updateBandSelectionReadout({layerIndex, v - 1})) return QEL_PASS_NAMED(err, fullName);
        return nullptr;
    }

    // Chooses the elements to read. First 2 with count 3 reads 2 to 4; a range that does not fit
    // the point count falls back to the whole list.
    int32_t last = 0;
    if (count < 1) {
        first = 0;
        // Takes the larger of the two counts, so elements the param holds beyond the present point
        // count are read as well.
        last = std::max(layer->pointCount, param->getElementCount(-1)) - 1;
    } else if (first < 0 || first + count > layer->pointCount) {
        first = 0;
        last = layer->pointCount - 1;
    } else {
        last = first + count - 1;
    }
    if (param == layer->filterModeParam) {
        // The readout for the current point is brought up to date before listeners hear about the
        // mode change. Each band in the range then gets its own event carrying its index.
        if (CError* err = updateCurrentGraphPoint(false)) return QEL_PASS_NAMED(err, fullName);
        for (int32_t i = first; i <= last; ++i) {
            CAttributeMap map;
            map.getOrInsertCStr("index").setInt(i);
            if (CError* err = sendEventParams(CString("band-mode-changed"), &map)) return QEL_PASS_NAMED(err, fullName);
        }
        // A band switched off or on changes its point's colour: the drawn records follow.
        queuePlacementUpdate();
        return nullptr;
    }
    for (int32_t i = first; i <= last; ++i) {
        // From here on the records follow the params, so in simple XY mode a later
        // notePointChanged marks single points instead of the whole layer.
        pointsFromBridge = false;
        if (param == layer->xyParam) {
            const CUIParamValues v = param->getElementData(i, -1);
            CControlSurfacePointInfo& info = layer->pointInfoAt(i);
            info.x = mapCoordinate(0, layerIndex, v.values[0], false);
            info.y = mapCoordinate(1, layerIndex, v.values[1], false);
        } else if (param == layer->xParam) {
            layer->pointInfoAt(i).x = mapCoordinate(0, layerIndex, param->getElementData(i, -1).values[0], false);
        } else if (param == layer->yParam) {
            layer->pointInfoAt(i).y = mapCoordinate(1, layerIndex, param->getElementData(i, -1).values[0], false);
        } else if (param == layer->bwParam) {
            // The bandwidth is stored as the param holds it. It has no plot axis, so
            // collectPointValues writes it back without mapping too.
            layer->pointInfoAt(i).bandwidth = param->getElementData(i, -1).values[0];
        }
    }
    // These steps read the records filled above, so they come after the loop: the area check
    // compares the records with its snapshots and the order is sorted by the new positions.
    if (CError* err = updateCursorReadouts()) return QEL_PASS_NAMED(err, fullName);
    invalidatePointAreas();
    rebuildPointOrder(layerIndex);
    queuePlacementUpdate();
    startFollowingPoints();
    return nullptr;
}

void CControlSurfaceBase::refreshLayer(int32_t layerIndex) {
    CControlSurfaceLayerInfo* layer = layerAt(layerIndex);
    if (layer == nullptr) return;
    rebuildPointOrder(layerIndex);
    // Range 0, 0 makes onLayerParamChange reload each param completely. The method returns
    // nothing, so an error is logged and the remaining params are still read.
    for (CUIParam* param : layer->valueParams()) {
        if (param != nullptr) logError(onLayerParamChange(layerIndex, param, 0, 0));
    }
    queuePlacementUpdate();
}

void CControlSurfaceBase::updateLayerActivity(int32_t layerIndex, CUIParam* /*param*/) {
    CControlSurfaceLayerInfo* layer = layerAt(layerIndex);
    if (layer == nullptr) return;
    // Starts from active on each call, so a layer can recover. One point param that reports itself
    // inactive is enough to disable the whole layer, and isLayerEligible then keeps its points out
    // of editable hit tests.
    layer->isInactive = false;
    for (CUIParam* role : layer->pointParams()) {
        if (role != nullptr && !role->updateActive()) {
            layer->isInactive = true;
            break;
        }
    }
    queuePlacementUpdate();
}

void CControlSurfaceBase::setLayerInactive(int32_t layerIndex, CUIParam* /*param*/) {
    if (CControlSurfaceLayerInfo* layer = layerAt(layerIndex)) layer->isInactive = true;
    queuePlacementUpdate();
}

void CControlSurfaceBase::queuePlacementUpdate() {
    if (area == nullptr || area->store == nullptr) return;
    // Reported even when the rectangles stay the same: the report rebuilds the drawn records.
    area->forceNotify = true;
    queueAreaPlacementUpdate(area->store, area);
}

// ---- Edit transactions -----------------------------------------------------------------------------

void CControlSurfaceBase::notePointChanged(const CControlSurfacePointRef& ref) {
    // A layer is marked either as a whole or by single points, never both. Marking it as a whole
    // drops its single points, and later points of that layer are ignored, because
    // commitPointChanges will collect all of them anyway.
    if (isSimpleXyParamMode && pointsFromBridge) {
        changedLayers.insert(ref.layer);
        changedPoints.erase(ref.layer);
        return;
    }
    if (changedLayers.count(ref.layer) != 0) return;
    changedPoints[ref.layer].insert(ref.point);
}

CError* CControlSurfaceBase::commitPointChanges() {
    // Gathers all edits into one map before writing. Relative moves come first, then whole layers,
    // then single points, so for the same element a later step replaces what an earlier one filed.
    // The maps and lists may name points that have gone since, so each step checks its layer or
    // point.
    ValueMap values;
    std::set<int32_t> xMoved;
    for (const CControlSurfacePointMove& move : pendingMoves) {
        if (getPointInfo({move.layer, move.point}) == nullptr || !(move.moveX || move.moveY)) continue;
        // Direct indexing is valid here because getPointInfo has just confirmed that both the
        // layer and the point exist.
        const CControlSurfaceLayerInfo& layer = *layers[static_cast<size_t>(move.layer)];
        if (layer.xyParam != nullptr) {
            // A move is added to the element's own normalised value, with no trip through the plot
            // mapping and its rounding. At 0.95 a move of 0.1 is held at 1.
            CUIParamValues v = layer.xyParam->getElementData(move.point, -1);
            v.values[0] = clamp01(v.values[0] + move.dx);
            v.values[1] = clamp01(v.values[1] + move.dy);
            values[layer.xyParam][move.point] = v;
        }
        if (move.moveX && layer.xParam != nullptr) {
            values[layer.xParam][move.point] = single(clamp01(layer.xParam->getElementData(move.point, -1).values[0] + move.dx));
        }
        if (move.moveY && layer.yParam != nullptr) {
            values[layer.yParam][move.point] = single(clamp01(layer.yParam->getElementData(move.point, -1).values[0] + move.dy));
        }
    }
    pendingMoves.clear();
    for (int32_t layerIndex : changedLayers) {
        const CControlSurfaceLayerInfo* layer = layerAt(layerIndex);
        if (layer == nullptr) continue;
        for (int32_t point = 0; point < layer->pointCount; ++point) collectPointValues(layerIndex, point, values, xMoved);
    }
    // The lists of edits are emptied before the first param is written, so a change noted during
    // the writes stays for the next commit instead of being wiped.
    changedLayers.clear();
    for (const auto& [layerIndex, pointSet] : changedPoints) {
        if (layerAt(layerIndex) == nullptr) continue;
        for (int32_t point : pointSet) collectPointValues(layerIndex, point, values, xMoved);
    }
    changedPoints.clear();

    std::vector<CUIParamValues> run;
    for (auto& [param, elements] : values) {
        auto it = elements.begin();
        while (it != elements.end()) {
            const int32_t firstIndex = it->first;
            run.clear();
            int32_t next = firstIndex;
            // Joins neighbouring elements into one write and starts a new one at each gap.
            // Elements 2, 3, 4 and 7 become a run of three from 2 and a run of one from 7. This
            // relies on the map yielding indices in ascending order.
            while (it != elements.end() && it->first == next) {
                run.push_back(it->second);
                ++next;
                ++it;
            }
            // The param joins the change set before its value is altered, the same order as in
            // addPoint, removePoint and changeFilterType.
            paramSet.add(param);
            param->setValueRange(firstIndex, static_cast<int32_t>(run.size()), run.data(), false, -1);
        }
    }
    // Sorting reads the elements back from the param, so it has to wait until all the values are
    // written.
    if (isSimpleXyParamMode) {
        for (int32_t layerIndex : xMoved) {
            if (CError* err = sortLayerPoints(layerIndex, true, -1, nullptr)) return QEL_PASS_NAMED(err, fullName);
        }
    }
    return nullptr;
}

void CControlSurfaceBase::collectPointValues(int32_t layerIndex, int32_t point, ValueMap& values,
                                             std::set<int32_t>& xMovedLayers) {
    CControlSurfaceLayerInfo* layer = layerAt(layerIndex);
    if (layer == nullptr || point < 0) return;
    // Turns a point record back into param values for the commit, the reverse of what
    // onLayerParamChange does. The layer is added to xMovedLayers whenever it has a param that
    // holds x, even if x kept its value; sortLayerPoints finds out whether the order changed.
    const CControlSurfacePointInfo info = layer->pointInfoAt(point);
    const double nx = mapCoordinate(0, layerIndex, info.x, true);
    const double ny = mapCoordinate(1, layerIndex, info.y, true);
    const double bw = info.bandwidth;
    if (layer->xyParam != nullptr) {
        // An XY element is filed without comparing it to the current value. Separate params go
        // through fileIfChanged, which leaves untouched coordinates out.
        CUIParamValues& v = values[layer->xyParam][point];
        v.values[0] = nx;
        v.values[1] = ny;
        xMovedLayers.insert(layerIndex);
    }
    if (layer->xParam != nullptr) {
        fileIfChanged(values, layer->xParam, point, nx);
        xMovedLayers.insert(layerIndex);
    }
    if (layer->yParam != nullptr) fileIfChanged(values, layer->yParam, point, ny);
    if (layer->bwParam != nullptr) fileIfChanged(values, layer->bwParam, point, bw);

    // The temporary point also exists in other groups, under its own index in each. Those copies
    // are written at once, because the value map has no place for a group and the commit writes it
    // with group -1.
    if (!(CControlSurfacePointRef{layerIndex, point} == tempPoint.pointRef)) return;
    const int32_t ownGroup = getLayerGroup(layerIndex);
    for (const auto& [group, mirror] : tempPoint.mirrors) {
        // The layer's own group is already covered by the values filed above.
        if (group == ownGroup) continue;
        if (layer->xyParam != nullptr) {
            CUIParamValues v;
            v.values[0] = nx;
            v.values[1] = ny;
            layer->xyParam->setNormalizedValues(mirror.point, v, group);
            xMovedLayers.insert(layerIndex);
        }
        if (layer->xParam != nullptr) {
            layer->xParam->setNormalizedValues(mirror.point, single(nx), group);
            xMovedLayers.insert(layerIndex);
        }
        if (layer->yParam != nullptr) layer->yParam->setNormalizedValues(mirror.point, single(ny), group);
        if (layer->bwParam != nullptr) layer->bwParam->setNormalizedValues(mirror.point, single(bw), group);
    }
}

// Rewrites an XY list in ascending x, optionally with one new point, and moves the refs in drag,
// hover, selection and pressed ends to the new numbers. It does nothing outside simple XY mode.
// Both addPoint and commitPointChanges depend on it to keep index order equal to x order.
CError* CControlSurfaceBase::sortLayerPoints(int32_t layerIndex, bool sort, int32_t group, const CViewPoint* newPoint) {
    CControlSurfaceLayerInfo* layer = layerAt(layerIndex);
    if (!isSimpleXyParamMode || layer == nullptr || layer->xyParam == nullptr || !sort) return nullptr;
    int32_t n = 0;
    int32_t maxCount = 0;
    if (CError* err = getPointCount(layerIndex, n, maxCount, group)) return QEL_PASS_NAMED(err, fullName);
    struct Entry {
        int32_t oldIndex;
        double x;
        double y;
    };
    std::map<int64_t, Entry> keyed;
    auto file = [&](int32_t oldIndex, double x, double y) {
        // The key settles the order and leaves the stored x alone. Two points at 0.25 get 2500 and
        // 2501, so both survive and the one filed first stays in front.
        int64_t key = static_cast<int64_t>(roundHalfAway(x * 10000.0));
        while (keyed.count(key) != 0) ++key;
        keyed[key] = Entry{oldIndex, x, y};
    };
    for (int32_t k = 0; k < n; ++k) {
        const CUIParamValues v = layer->xyParam->getElementData(k, group);
        file(k, v.values[0], v.values[1]);
    }
    if (newPoint != nullptr) {
        // Index -1 marks the new point, which has no old number and so no refs to move. Being
        // filed last, it goes behind an existing point with the same key.
        file(-1, newPoint->x, newPoint->y);
        ++n;
    }
    const bool dragActive = dragInfo.isActive;
    // Refs are matched against copies taken before the loop. If points 1 and 2 swap, a selected 1
    // becomes 2; matched against the live list it would then be caught by the step from 2 to 1 and
    // end up where it began.
    const CControlSurfacePointRef oldDrag = dragPoint;
    const CControlSurfacePointRef oldHover = hoverPoint;
    const std::vector<CControlSurfacePointRef> oldHovers = hoverPoints;
    const std::vector<CControlSurfacePointRef> oldSelection = selection;
    const std::vector<CControlSurfacePointRef> oldEnds = pressedSegmentEnds;
    auto renumber = [&](const std::vector<CControlSurfacePointRef>& before, std::vector<CControlSurfacePointRef>& after,
                        int32_t k, int32_t j) {
        for (size_t i = 0; i < before.size(); ++i) {
            if (before[i] == CControlSurfacePointRef{layerIndex, k}) {
                // The live list has the same length and sequence as its copy, so the position
                // found in one is valid in the other. The search stops at the first match.
                after[i].point = j;
                return;
            }
        }
    };
    std::vector<CUIParamValues> output;
    bool changed = false;
    int32_t j = 0;
    for (const auto& [key, entry] : keyed) {
        CUIParamValues v;
        v.values[0] = entry.x;
        v.values[1] = entry.y;
        output.push_back(v);
        CControlSurfacePointInfo& info = layer->pointInfoAt(j);
        // The records are refilled for each point even if the order turns out to be unchanged, so
        // they match the param on every path from here.
        info.x = mapCoordinate(0, layerIndex, entry.x, false);
        info.y = mapCoordinate(1, layerIndex, entry.y, false);
        if (entry.oldIndex != j) changed = true;
        if (entry.oldIndex != -1 && entry.oldIndex != j) {
            const CControlSurfacePointRef old{layerIndex, entry.oldIndex};
            // The drag and hover points follow just while a drag is running, whereas the lists are
            // renumbered regardless.
            if (dragActive && oldDrag == old) dragPoint.point = j;
            if (dragActive && oldHover == old) hoverPoint.point = j;
            renumber(oldHovers, hoverPoints, entry.oldIndex, j);
            renumber(oldSelection, selection, entry.oldIndex, j);
            renumber(oldEnds, pressedSegmentEnds, entry.oldIndex, j);
        }
        ++j;
    }
    // An unchanged order means the param already holds this list, so it is not written again. A
    // new point never ends here, since its -1 differs from any position.
    if (!changed) return nullptr;
    if (dragSegment >= 0 && dragSegment < static_cast<int32_t>(segments.size()) && pressedSegmentEnds.size() == 2) {
        // The segment records still carry the numbers from the last drawing, so comparing them
        // with the renumbered ends shows whether the dragged segment's ends have moved in the
        // list.
        const CControlSurfaceSegment& segment = *segments[static_cast<size_t>(dragSegment)];
        segmentEndsChanged = !(pressedSegmentEnds[0] == CControlSurfacePointRef{segment.layerA, segment.pointA} &&
                               pressedSegmentEnds[1] == CControlSurfacePointRef{segment.layerB, segment.pointB});
    }
    // n already includes the new point, so it matches the number of values in output.
    layer->xyParam->setValueRange(0, n, output.data(), true, group);
    return nullptr;
}

CError* CControlSurfaceBase::resetPointY(const CControlSurfacePointRef& ref) {
    // removePoint uses this in place of a removal for the first and last point of a list. The new
    // y goes into the record and then through the normal commit, so the param is written the same
    // way as after a drag.
    if (!isSimpleXyParamMode || getPointInfo(ref) == nullptr) return nullptr;
    CControlSurfaceLayerInfo& layer = *layers[static_cast<size_t>(ref.layer)];
    if (layer.xyParam == nullptr) return nullptr;
    layer.pointInfoAt(ref.point).y = clamp01(mapCoordinate(1, ref.layer, layer.xyParam->getNormalized(ref.point, 1), false));
    notePointChanged(ref);
    if (CError* err = commitPointChanges()) return QEL_PASS_NAMED(err, fullName);
    // The point is no longer the object of an edit, so selection and hover are dropped once the
    // value has been committed.
    selection.clear();
    clearBandSelection();
    dropHover();
    queuePlacementUpdate();
    return nullptr;
}

// ---- Layer point bookkeeping -----------------------------------------------------------------------

void CControlSurfaceBase::rebuildPointOrder(int32_t layerIndex) {
    CControlSurfaceLayerInfo* layer = layerAt(layerIndex);
    if (layer == nullptr) return;
    // pointOrder lists point indices in drawing sequence. An unsorted layer keeps 0, 1, 2 and so
    // on; a sorted one with x values 0.7, 0.2 and 0.5 gets 1, 2, 0. The points themselves keep
    // their numbers.
    layer->pointOrder.clear();
    for (int32_t i = 0; i < layer->pointCount; ++i) layer->pointOrder.push_back(i);
    if (!layer->isSorted) return;
    // A stable sort keeps points at one position in index order.
    std::vector<double> keys;
    for (int32_t i = 0; i < layer->pointCount; ++i) {
        // Keys are stored by point index, as the comparison receives the indices held in
        // pointOrder, not positions within it.
        const CControlSurfacePointInfo& info = layer->pointInfoAt(i);
        keys.push_back(layer->isVertical ? info.y : info.x);
    }
    std::stable_sort(layer->pointOrder.begin(), layer->pointOrder.end(),
                     [&](int32_t a, int32_t b) { return keys[static_cast<size_t>(a)] < keys[static_cast<size_t>(b)]; });
}

CError* CControlSurfaceBase::setLayerPointCount(int32_t layerIndex, int32_t count) {
    CControlSurfaceLayerInfo* layer = layerAt(layerIndex);
    if (layer == nullptr || layer->pointCount == count) return nullptr;
    const int32_t old = layer->pointCount;
    // The count is stored before the new elements are read. onLayerParamChange checks its range
    // against it and in simple XY mode calls back here, where an equal count ends the recursion.
    layer->pointCount = count;
    if (count > old) {
        // Growth reads just the added elements: from 3 to 5 points the range starts at 3 with
        // count 2. Shrinking needs no read, because getPointInfo refuses indices at or above the
        // count.
        CUIParam* const roles[] = {layer->xyParam, layer->xParam, layer->yParam, layer->bwParam, layer->dynParam};
        for (CUIParam* role : roles) {
            if (role == nullptr) continue;
            if (CError* err = onLayerParamChange(layerIndex, role, old, count - old)) return QEL_PASS_NAMED(err, fullName);
        }
    }
    rebuildPointOrder(layerIndex);
    invalidate();
    return nullptr;
}

CControlSurfacePointInfo* CControlSurfaceBase::getPointInfo(const CControlSurfacePointRef& ref) const {
    CControlSurfaceLayerInfo* layer = layerAt(ref.layer);
    // Refs can outlive their points, so callers test for null before using a record. The limit is
    // pointCount, not the number of records held.
    if (layer == nullptr || ref.point < 0 || ref.point >= layer->pointCount) return nullptr;
    return &layer->pointInfoAt(ref.point);
}

void CControlSurfaceBase::invalidatePointAreas() {
    // Outside slider mode the whole surface is redrawn. In slider mode a snapshot of position,
    // hover and selection per drawn point limits the redraw to the tracks that differ from their
    // last state.
    if (!isSliderMode) {
        invalidate();
        return;
    }
    auto contains = [](const std::vector<CControlSurfacePointRef>& list, const CControlSurfacePointRef& ref) {
        return std::find(list.begin(), list.end(), ref) != list.end();
    };
    if (sliderSnapshots.size() == points.size()) {
        for (CControlSurfaceSliderSnapshot& snapshot : sliderSnapshots) {
            const CControlSurfacePointRef ref{snapshot.layer, snapshot.point};
            const CControlSurfacePointInfo* info = getPointInfo(ref);
            if (info == nullptr) continue;
            const bool moved = std::fabs(info->x - snapshot.x) > kEpsilon || std::fabs(info->y - snapshot.y) > kEpsilon;
            const bool hovered = contains(hoverPoints, ref);
            const bool selected = contains(selection, ref);
            // A slider that neither moved nor changed its hover or selection state is left alone.
            // Otherwise the snapshot takes the new state, so the next call compares with what was
            // requested here.
            if (!moved && hovered == snapshot.hovered && selected == snapshot.selected) continue;
            snapshot.hovered = hovered;
            snapshot.selected = selected;
            snapshot.x = info->x;
            snapshot.y = info->y;
            // Just the first sliderCount points have a track rectangle, so the index is checked
            // before the array is read.
            if (ref.point < sliderCount) {
                needsSliderRebuild = true;
                CLayoutRect r = sliderTrackRect[ref.point];
                // The redrawn strip spans the whole area along the slider's direction and keeps
                // the track's extent across it. Without an area the track's own length is kept.
                if (layers[static_cast<size_t>(ref.layer)]->isVertical) {
                    r.y = 0.0;
                    r.height = area != nullptr ? area->totalRect.height : r.height;
                } else {
                    r.x = 0.0;
                    r.width = area != nullptr ? area->totalRect.width : r.width;
                }
                invalidateRect(r.x, r.y, r.width, r.height);
            }
        }
        return;
    }
    // Reached when the number of drawn points no longer matches the snapshots. They are taken
    // afresh and everything is redrawn, since there is no earlier state to compare with.
    sliderSnapshots.clear();
    for (const auto& record : points) {
        CControlSurfaceSliderSnapshot snapshot;
        snapshot.layer = record->layer;
        snapshot.point = record->point;
        const CControlSurfacePointRef ref = record->ref();
        snapshot.hovered = contains(hoverPoints, ref);
        snapshot.selected = contains(selection, ref);
        if (const CControlSurfacePointInfo* info = getPointInfo(ref)) {
            snapshot.x = info->x;
            snapshot.y = info->y;
        }
        // The snapshot is kept even if its point has no record, because the size test above needs
        // one entry per drawn point.
        sliderSnapshots.push_back(snapshot);
    }
    invalidate();
}

void CControlSurfaceBase::dropHover() {
    // Hover refs are indices, so addPoint and removePoint drop them before the numbering changes.
    // hoverSlider is not cleared here, and resetSliderAt does that itself.
    hoverPoints.clear();
    hoverPoint = {};
    needsUpdate = true;
    invalidate();
}

void CControlSurfaceBase::holdNotifications() {
    for (const auto& layer : layers) {
        if (!layer->isEditable) continue;
        for (CUIParam* role : layer->pointParams()) {
            // A param already deferred is skipped, so one shared by several layers or held by an
            // earlier call is not deferred a second time. releaseHeldNotifications flushes the
            // same params.
            if (role != nullptr && !role->isNotifyDeferred) role->deferNotifications();
        }
    }
}

CError* CControlSurfaceBase::releaseHeldNotifications() {
    // The pending timer is released and unlinked first, as the flush it would have led to is done
    // right here.
    if (CObject* timer = unholdTimerLink.resolve()) {
        timer->postSelfRelease();
        unholdTimerLink.unbind();
    }
    for (size_t i = 0; i < layers.size(); ++i) {
        CControlSurfaceLayerInfo* layer = layers[i].get();
        if (!layer->isEditable) continue;
        for (CUIParam* role : layer->pointParams()) {
            if (role == nullptr) continue;
            // A flush rebuilds points and may not change the table, but re-read the record.
            if (CError* err = role->flushPendingNotifications()) return QEL_PASS_NAMED(err, fullName);
        }
    }
    return nullptr;
}

// ---- Adding points and filter types ----------------------------------------------------------------

int32_t CControlSurfaceBase::autoFilterType(int32_t layerIndex, double normalizedX) {
    const CControlSurfaceLayerInfo* layer = layerAt(layerIndex);
    if (layer == nullptr) return 0;
    CUIParam* param = isSimpleXyParamMode ? layer->xyParam : layer->xParam;
    if (param == nullptr) return 0;
    // The types are chosen by the number the param displays, so the input must be on the param's
    // scale, not the plot's.
    const int32_t f = roundToInt32(param->getDisplayNumber(normalizedX, 0));
    for (const CControlSurfaceAutoBandType& entry : autoBandTypes) {
        // Both limits are inclusive and the first match wins: with ranges 100 to 200 and 200 to
        // 1000, a value of 200 takes the first one. If none fits, the result is 0, the value
        // firstOffBand reads as off.
        if (entry.fromFreq <= f && f <= entry.toFreq) return entry.filterType;
    }
    return 0;
}

CError* CControlSurfaceBase::addPoint(int32_t layerIndex, double x, double y, bool sweep, int32_t group) {
    // Blank until the end, so a caller can tell from addedPoint whether a point was really added;
    // the early returns below leave it empty without reporting an error.
    addedPoint = {};
    CControlSurfaceLayerInfo* layer = layerAt(layerIndex);
    if (layer == nullptr) return nullptr;
    if (layer->countParam == nullptr && !isSimpleXyParamMode) return nullptr;
    dropHover();
    clearSelection(true);
    // Points not yet written back are committed first, because the insertion below works on the
    // param's elements and would otherwise miss them.
    if (isSimpleXyParamMode && pointsFromBridge) {
        changedLayers.insert(layerIndex);
        changedPoints.erase(layerIndex);
        if (CError* err = commitPointChanges()) return QEL_PASS_NAMED(err, fullName);
    }
    // Converts surface coordinates to the plot's 0 to 1 scale with y pointing up. In a plot
    // starting at (10,20) and sized 200 by 100, position (60,45) gives 0.25 and 0.75.
    const double px = (x - plotRect.x) / plotRect.width;
    const double py = 1.0 - (y - plotRect.y) / plotRect.height;
    int32_t n = 0;
    if (isSimpleXyParamMode && !sweep) {
        const int32_t needed = std::max(1, layer->pointCount);
        layer->pointInfoAt(needed - 1);
        // An empty layer has no span to insert into: record 0 stands for both ends.
        const CControlSurfacePointInfo& firstInfo = layer->pointInfos[0];
        const CControlSurfacePointInfo& lastInfo = layer->pointInfos[static_cast<size_t>(needed - 1)];
        // A new point must lie between the first and last with a margin of 0.001, so the ends stay
        // the ends. With a single record one of the two tests always holds, and nothing is
        // inserted.
        if (px < firstInfo.x + 0.001 || px > lastInfo.x - 0.001) return nullptr;
        int32_t maxCount = 0;
        if (CError* err = getPointCount(layerIndex, n, maxCount, group)) return QEL_PASS_NAMED(err, fullName);
        CViewPoint inserted{clamp01(mapCoordinate(0, layerIndex, px, true)), clamp01(mapCoordinate(1, layerIndex, py, true))};
        if (layer->xyParam != nullptr) paramSet.add(layer->xyParam);
        if (CError* err = sortLayerPoints(layerIndex, true, group, &inserted)) return QEL_PASS_NAMED(err, fullName);
    } else {
        if (layer->countParam == nullptr) return nullptr;
        // Bands that switch off are a fixed set, every one of them seen and stored by the host:
        // a new band is the first of them that is off, placed and switched on where the user
        // asked, and the band count stays. Only the sweep's temporary band goes past the set.
        const bool reuseOffBand = !sweep && layer->filterModeParam != nullptr;
        if (reuseOffBand) {
            n = firstOffBand(*layer, group);
            if (n < 0) {
                showHint(CString(kHintNoBandOff));
                return nullptr;
            }
        } else {
            // Counting from 0, the present count is the index of the first element past the list:
            // with 4 bands the new one is element 4.
            n = roundToInt32(layer->countParam->getValues(0, group).values[0]);
        }
        const double mappedX = mapCoordinate(0, layerIndex, px, true);
        // The count comes last, so the new band's values are already in place when it becomes part
        // of the list. A reused band is within the count already and leaves it alone.
        CUIParam* const order[] = {layer->xParam, layer->yParam, layer->bwParam, layer->dynParam,
                                   layer->filterModeParam, layer->prevFilterModeParam, layer->countParam};
        for (CUIParam* param : order) {
            if (param == nullptr || (reuseOffBand && param == layer->countParam)) continue;
            // The sweep's temporary band is kept out of the change set, and submitChange is
            // skipped for it further down.
            if (!sweep) paramSet.add(param);
            if (param == layer->countParam) {
                param->setValues(0, single(param->getValues(0, group).values[0] + 1.0), group);
            } else if (param == layer->xParam) {
                param->setNormalizedValues(n, single(clamp01(mappedX)), group);
            } else if (param == layer->yParam) {
                param->setNormalizedValues(n, single(clamp01(mapCoordinate(1, layerIndex, py, true))), group);
            } else if (param == layer->filterModeParam && layer->xParam != nullptr) {
                // A sweep keeps the filter mode set for the temporary point, if there is one.
                // Otherwise the type follows from the horizontal position.
                const int32_t type = sweep && tempPoint.filterMode != -1 ? tempPoint.filterMode : autoFilterType(layerIndex, mappedX);
                param->setValues(n, single(type), group);
            } else if (param == layer->bwParam && sweep) {
                param->setValues(n, single(tempPoint.bandwidth), group);
            } else {
                param->setNormalizedValues(n, single(param->getNormalized(n, 0)), group);
            }
        }
        if (!sweep) {
            // Submitted once all the params are written, so the new band forms one change rather
            // than one per param.
            paramSet.submitChange(CString("Control point add"));
            if (layer->bwParam != nullptr) layer->bwParam->reset(n, false, true, group, -1);
        }
        if (layer->dynParam != nullptr) layer->dynParam->reset(n, false, true, group, -1);
    }
    // The records are reloaded before the band is selected and the sliders are updated, so both
    // work with the new point present.
    refreshLayer(layerIndex);
    if (!isSimpleXyParamMode) selectBand({layerIndex, n});
    if (CError* err = updateSliders()) return QEL_PASS_NAMED(err, fullName);
    addedPoint = {layerIndex, n};
    return nullptr;
}

int32_t CControlSurfaceBase::firstOffBand(const CControlSurfaceLayerInfo& layer, int32_t group) {
    // A filter mode of 0 means the band is off. The answer is -1 if all are on or the layer lacks
    // one of the two params, and addPoint then shows a hint instead of adding.
    if (layer.filterModeParam == nullptr || layer.countParam == nullptr) return -1;
    const int32_t count = roundToInt32(layer.countParam->getValues(0, group).values[0]);
    for (int32_t band = 0; band < count; ++band) {
        if (roundToInt32(layer.filterModeParam->getValues(band, group).values[0]) == 0) return band;
    }
    return -1;
}

void CControlSurfaceBase::showHint(const CString& text) {
    CWindowSharedData* shared = windowSharedData.tryGet();
    if (shared == nullptr) return;
    // The status line shows the text in place of the surface's own hint until the pointer
    // brings another view's hint there.
    const CString ownHint = hint;
    hint = text;
    logError(shared->setHintView(this, nullptr));
    logError(shared->refreshHint());
    hint = ownHint;
}

void CControlSurfaceBase::changeFilterType(const CControlSurfacePointRef& ref, bool onlySwitchOn, bool submit) {
    CControlSurfaceLayerInfo* layer = layerAt(ref.layer);
    if (layer == nullptr || layer->filterModeParam == nullptr || layer->prevFilterModeParam == nullptr) return;
    CUIParam* mode = layer->filterModeParam;
    CUIParam* prevMode = layer->prevFilterModeParam;
    // Works as a toggle with memory. A band of type 3 stores 3 as its previous type and goes to 0;
    // the next call finds 0, reads 3 back and switches it on again.
    const double typeValue = mode->getValues(ref.point, -1).values[0];
    const double prevValue = prevMode->getValues(ref.point, -1).values[0];
    paramSet.add(mode);
    if (roundToInt32(typeValue) != 0) {
        // With onlySwitchOn a running band is left as it is, and nothing is submitted.
        if (onlySwitchOn) return;
        paramSet.add(prevMode);
        prevMode->setValues(ref.point, single(typeValue), -1);
        mode->setValues(ref.point, single(0.0), -1);
    } else {
        if (roundToInt32(prevValue) != 0) {
            mode->setValues(ref.point, single(prevValue), -1);
        } else {
            // Without a remembered type, one is chosen by position. The record holds plot
            // coordinates, so x is mapped back to the param's scale that autoFilterType expects.
            const double x = mapCoordinate(0, ref.layer, layer->pointInfoAt(ref.point).x, true);
            mode->setValues(ref.point, single(autoFilterType(ref.layer, x)), -1);
        }
        logError(updateCurrentGraphPoint(true));
    }
    // Without submit the params stay registered in paramSet, which lets the caller combine this
    // step with others into one change.
    if (submit) paramSet.submitChange(CString("Filter type change"));
}

void CControlSurfaceBase::resetSliderAt(double x, double y, bool withLinkedLayer) {
    if (!isSliderMode) return;
    const int32_t found = findPointAt(x, y, true, false);
    auto resetPoint = [](CControlSurfaceLayerInfo& layer, int32_t point) {
        // Resets all point params of the layer for this index, not just the one that sets the
        // slider's height.
        for (CUIParam* role : layer.pointParams()) {
            if (role != nullptr) role->reset(point, true, false, -1, -1);
        }
    };
    if (found >= 0) {
        const CControlSurfacePointRef ref = points[static_cast<size_t>(found)]->ref();
        // The hit comes from the drawn records, which may still show a point the model no longer
        // has.
        if (getPointInfo(ref) != nullptr) {
            CControlSurfaceLayerInfo& layer = *layers[static_cast<size_t>(ref.layer)];
            resetPoint(layer, ref.point);
            if (withLinkedLayer) {
                CControlSurfaceLayerInfo* linked = layerAt(findLayerByName(layer.linkedLayerName));
                // The linked layer is matched by point index and may be shorter, so the index is
                // checked against its own count.
                if (linked != nullptr && ref.point < linked->pointCount) resetPoint(*linked, ref.point);
            }
        }
    }
    dropHover();
    hoverSlider = {};
}

// ---- Selection and removal ---------------------------------------------------------------------------

bool CControlSurfaceBase::isPointInSelection(CUIParam* uiParam, int32_t point) const {
    // An empty selection means no restriction, so each point counts as selected. Otherwise a layer
    // is considered if the param is its XY or y param, and the point must be selected in one such
    // layer.
    if (selection.empty()) return true;
    for (size_t i = 0; i < layers.size(); ++i) {
        const CControlSurfaceLayerInfo& layer = *layers[i];
        if (layer.xyParam != uiParam && layer.yParam != uiParam) continue;
        const CControlSurfacePointRef ref{static_cast<int32_t>(i), point};
        if (std::find(selection.begin(), selection.end(), ref) != selection.end()) return true;
    }
    return false;
}

void CControlSurfaceBase::clearBandSelection() {
    const CControlSurfaceLayerInfo* layer = layerAt(currentPoint.layer);
    // The selection param is written just for the current point's layer and when it has a bridge.
    // Writing 0 stands for no band, as onLayerParamChange reads it.
    if (layer != nullptr && layer->selParam != nullptr && layer->selParam->bridge != nullptr) {
        logError(layer->selParam->setValues(0, single(0.0), -1));
    }
}

void CControlSurfaceBase::clearSelection(bool clearBand) {
    selection.clear();
    if (clearBand) clearBandSelection();
    needsUpdate = true;
    invalidate();
}

void CControlSurfaceBase::selectBand(const CControlSurfacePointRef& ref) {
    const CControlSurfaceLayerInfo* currentLayerInfo = layerAt(currentPoint.layer);
    const CControlSurfaceLayerInfo* targetLayer = layerAt(ref.layer);
    CUIParam* current = currentLayerInfo != nullptr ? currentLayerInfo->selParam : nullptr;
    CUIParam* target = targetLayer != nullptr ? targetLayer->selParam : nullptr;
    // The old selection is cleared first if the new one goes to a different bridge or has no
    // selection param. On the same bridge the write below replaces it, with no moment of empty
    // selection in between.
    if (current != nullptr && current->bridge != nullptr && (target == nullptr || target->bridge != current->bridge)) {
        logError(current->setValues(0, single(0.0), -1));
    }
    // Stored counting from 1, because 0 means none: point 2 is written as 3.
    if (target != nullptr) logError(target->setValues(0, single(ref.point + 1), -1));
}

CError* CControlSurfaceBase::removePoint(const CControlSurfacePointRef& ref, bool onlyTemporary, int32_t group) {
    CControlSurfaceLayerInfo* layer = layerAt(ref.layer);
    if (layer == nullptr) return nullptr;
    // Removal changes which point an index stands for, so hover and selection are dropped before
    // anything is written.
    dropHover();
    clearSelection(true);
    if (isSimpleXyParamMode && pointsFromBridge) {
        changedLayers.insert(ref.layer);
        changedPoints.erase(ref.layer);
        if (CError* err = commitPointChanges()) return QEL_PASS_NAMED(err, fullName);
    }
    // A simple XY list is rewritten without the point. The temporary point's layer uses the band
    // path even in this mode, because its length is held in a count param.
    const bool listMode = isSimpleXyParamMode && ref.layer != tempPoint.layerIndex;
    int32_t n = 0;
    if (listMode) {
        // The ends of a list define its span, which addPoint depends on, so they are never
        // removed; their y is reset instead.
        if (ref.point == 0 || ref.point == layer->pointCount - 1) {
            if (CError* err = resetPointY(ref)) return QEL_PASS_NAMED(err, fullName);
            return nullptr;
        }
        int32_t maxCount = 0;
        if (CError* err = getPointCount(ref.layer, n, maxCount, group)) return QEL_PASS_NAMED(err, fullName);
    } else {
        if (layer->countParam == nullptr) return nullptr;
        n = roundToInt32(layer->countParam->getValues(0, group).values[0]);
    }
    // Guards the clean-up of a temporary band: if the element at this index has a different filter
    // mode by now, it is another band and stays.
    if (onlyTemporary && tempPoint.filterMode != -1 && layer->filterModeParam != nullptr &&
        roundToInt32(layer->filterModeParam->getValues(ref.point, group).values[0]) != tempPoint.filterMode) {
        return nullptr;
    }
    CUIParam* const order[] = {layer->xyParam, layer->xParam, layer->yParam, layer->bwParam, layer->dynParam,
                               layer->filterModeParam, layer->prevFilterModeParam, layer->countParam};
    std::vector<CUIParamValues> kept;
    // As in addPoint the count param comes last, so the last band's values are still within the
    // list while they are copied.
    for (CUIParam* param : order) {
        if (param == nullptr) continue;
        if (!onlyTemporary) paramSet.add(param);
        if (listMode) {
            kept.clear();
            for (int32_t i = 0; i < n; ++i) {
                // The remaining elements close up in their old sequence, which keeps the list
                // sorted by x. With 4 elements and point 1 removed, old 2 and 3 become 1 and 2.
                if (i != ref.point) kept.push_back(param->getElementData(i, group));
            }
            param->setValueRange(0, n - 1, kept.data(), true, group);
        } else if (param == layer->countParam) {
            // The count is held at 0, so removing from an empty list cannot make it negative.
            logError(param->setValues(0, single(std::max(0.0, param->getValues(0, group).values[0] - 1.0)), group));
        } else if (n > 0) {
            // The last band fills the gap instead of all later ones moving down. Removing band 1
            // of 5 copies element 4 to 1 and leaves 4 bands, so the former last band has a new
            // index afterwards.
            param->setNormalizedValues(ref.point, param->getElementData(n - 1, group), group);
        }
    }
    // Removing a temporary band is not submitted, which matches its params being left out of the
    // change set above.
    if (!onlyTemporary) paramSet.submitChange(CString("Control point remove"));
    refreshLayer(ref.layer);
    return nullptr;
}

}  // namespace qel
