// CControlSurfaceBase: init, layer table, point model, transactions, selection, hit tests,
// read-outs and commands of the control surface.
#include "Sources/UI/Surface/CControlSurfaceBase.h"

#include <algorithm>
#include <string>

#include "Sources/Audio/Interface/CAudioInterfaceClient.h"
#include "Sources/Core/CAttributeMap.h"
#include "Sources/Core/CDebugLog.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CStringArray.h"
#include "Sources/Core/CStringOps.h"
#include "Sources/UI/Controls/CRuler.h"
#include "Sources/UI/Lists/CColorSwatch.h"
#include "Sources/UI/Params/CMinMax.h"
#include "Sources/UI/Params/CUIParam.h"
#include "Sources/UI/Params/CValueList.h"
#include "Sources/UI/States/CGlobalSettings.h"
#include "Sources/UI/Surface/CControlSurfaceVisual.h"
#include "Sources/UI/Text/CTextView.h"
#include "Sources/UI/Windows/InputParams.h"

namespace qel {

namespace {

// An event parameter as text; the shared empty text when the event does not carry it.
const CString& readText(CAttributeMap* parameters, const char* key) {
    CAttributeValue* value = inputparams::find(parameters, key);
    return value != nullptr ? value->toString() : CString::sharedEmpty();
}

}  // namespace

// ---- Records ------------------------------------------------------------------------------

CControlSurfaceLayerInfo::CControlSurfaceLayerInfo(const CString& layerName) : name(layerName) {}

CControlSurfacePointInfo& CControlSurfaceLayerInfo::pointInfoAt(int32_t n) {
    if (n >= static_cast<int32_t>(pointInfos.size())) {
        pointInfos.resize(static_cast<size_t>(n) + 1, defaultPoint);
    }
    return pointInfos[static_cast<size_t>(n)];
}

std::array<CUIParam*, 8> CControlSurfaceLayerInfo::valueParams() const {
    return {countParam, xyParam, xParam, yParam, bwParam, dynParam, filterModeParam, prevFilterModeParam};
}

std::array<CUIParam*, 7> CControlSurfaceLayerInfo::pointParams() const {
    return {xyParam, xParam, yParam, bwParam, dynParam, filterModeParam, prevFilterModeParam};
}

void surfaceutil::logError(CError* err) {
    if (err == nullptr) return;
    reportError(err);
    CError::destroy(err);
}

CControlSurfaceStructs::CControlSurfaceStructs() = default;
CControlSurfaceStructs::~CControlSurfaceStructs() = default;

CControlSurfaceBase::CControlSurfaceBase() = default;
CControlSurfaceBase::~CControlSurfaceBase() = default;

// ---- Attributes, init, children ---------------------------------------------------------------

CError* CControlSurfaceBase::init() {
    if (CError* err = CView::init()) return QEL_PASS_NAMED(err, fullName);
    globalSettings.init(this, CString("ui.global-settings"), CString(), nullptr, CString());
    globalSettings.isRequired = true;
    interfaceClient.init(this, CString(), CString(), nullptr, CString("interface-client"));
    interfaceClient.isRequired = true;
    colorSwatch.init(this, CString(), CString(), nullptr, CString("color-swatch"));
    colorSwatch.isRequired = true;
    paramSet.attachClient(interfaceClient.resolve());

    CStringArray rulerNames;
    split(getAttrString("ruler"), rulerNames, ' ', true);
    for (int32_t i = 0; i < rulerNames.count(); ++i) appendRulerLink(rulerNames[i]);

    freehandRightButtonDelta = getAttrDouble("freehand-right-button-delta");
    isDblclickAddPoint = getAttrBool("is-dblclick-add-point");
    isDrawSegments = getAttrBool("is-draw-segments");
    isExportX = getAttrBool("is-export-x");
    isExportY = getAttrBool("is-export-y");
    isExportBw = getAttrBool("is-export-bw");
    isFreehandModeAllowed = getAttrBool("is-freehand-mode-allowed");
    isGainShown = getAttrBool("is-gain-shown");
    isSelectionAreaEnabled = getAttrBool("is-selection-area-enabled");
    isSimpleXyIgnoreMinmax = getAttrBool("is-simple-xy-ignore-minmax");
    isSimpleXyParamMode = getAttrBool("is-simple-xy-param-mode");
    isZoomingEnabled = getAttrBool("is-zooming-enabled");
    maxPointNumberShown = getAttrInt("max-point-number-shown");
    maxPointNumberShownGroups = getAttrInt("max-point-number-shown-groups");
    if (isSimpleXyParamMode) isFreehandModeAllowed = true;
    needsUpdate = true;

    // The read-out state, published before anything moves.
    if (CError* err = setAttribute("curpos-active-color", "Default", true)) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = setAttribute("curpos-alignment", "bottom", true)) return QEL_PASS_NAMED(err, fullName);
    static const char* const kHiddenFlags[] = {"curpos-band-sel", "curpos-hide-labels", "curpos-hide-spectrum",
                                               "curpos-hide-values", "curpos-hide-td-values"};
    for (const char* name : kHiddenFlags) {
        const int32_t value = name == kHiddenFlags[0] ? -1 : 1;
        if (CError* err = setAttrInt(CString(name), value, true)) return QEL_PASS_NAMED(err, fullName);
    }

    plotRect.width = 0.001;
    plotRect.height = 0.001;
    selectionAreaSlot = addSlot();
    crosshairHSlot = addSlot();
    crosshairVSlot = addSlot();
    isCrosshairShown = false;
    currentLineSlot = addSlot();
    isShowHairlines = getAttrBool("is-show-hairlines");

    setColorSlot(0, CString("/CSSelectBG"));
    setColorSlot(1, CString("/CSSelectLine"));
    setColorSlot(2, CString("/CSSegment"));
    setColorSlot(3, getAttrString("segment-underlay-color"));
    setColorSlot(4, CString("/CrosshairLine"));
    setColorSlot(5, CString("/GraphCurrentLines"));

    const CString& autoTypes = getAttrString("add-band-auto-types");
    if (!autoTypes.isEmpty()) autoBandTypes = parseAutoBandTypes(autoTypes);

    scrollerBaseViewX.init(this, CString(), CString(), nullptr, CString("scroller-base-view-x"));
    scrollerBaseViewY.init(this, CString(), CString(), nullptr, CString("scroller-base-view-y"));
    scrollerBaseViewYAlt.init(this, CString(), CString(), nullptr, CString("scroller-base-view-y-alt"));

    CAttributeMap timerAttrs;
    timerAttrs.getOrInsertCStr("fps").setInt(60);
    CObject* timer = nullptr;
    if (CError* err = createChild(timer, getAttrString("timer-tag"), CString("auto-scroll-timer"), true, nullptr,
                                  &timerAttrs)) {
        return QEL_PASS_NAMED(err, fullName);
    }
    autoScrollTimerLink.init(this, timer->fullName, CString(), nullptr, CString());
    autoScrollTimerLink.isRequired = true;
    autoScrollTimerLink.listenEvent(CString("tick"), CString("auto-scroll-timer"));
    return nullptr;
}

CError* CControlSurfaceBase::initChilds() {
    if (CError* err = CView::initChilds()) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = createTempPoint(tempPoint, this)) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = updateCursorReadouts()) return QEL_PASS_NAMED(err, fullName);
    if (isZoomingEnabled) {
        zoomInLabel.init(this, CString(), CString(), nullptr, CString("zoom-in-label"));
        zoomInLabel.isRequired = true;
    }
    if (CError* err = sendEvent(CString("control-surface-ready"))) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CControlSurfaceBase::createTempPoint(CControlSurfaceTempPoint& point, CObject* owner) {
    point.owner = dynamic_cast<CControlSurface*>(owner);
    point.filterMode = owner->getAttrInt("temp-point-filter-mode");
    if (point.filterMode != -1) {
        point.audioGroups.init(owner, CString(), CString(), nullptr, CString("temp-point-audio-groups"));
        point.audioGroups.isRequired = true;
    }
    const CString& layerName = owner->getAttrString("temp-point-layer-name");
    const int32_t found = findLayerByName(layerName);
    if (found >= 0) point.layerIndex = found;
    return nullptr;
}

std::vector<CControlSurfaceAutoBandType> CControlSurfaceBase::parseAutoBandTypes(const CString& text) {
    std::vector<CControlSurfaceAutoBandType> out;
    CStringArray items;
    split(text, items, ',', true);
    auto number = [&](int32_t i) { return toInt(trimmed(items[i]), 0); };
    for (int32_t i = 0; i + 2 < items.count(); i += 3) {
        CControlSurfaceAutoBandType entry;
        entry.fromFreq = number(i);
        entry.toFreq = number(i + 1);
        entry.filterType = number(i + 2);
        out.push_back(entry);
    }
    return out;
}

CTarget<CRuler*>* CControlSurfaceBase::appendRulerLink(const CString& name) {
    rulers.push_back(std::make_unique<CTarget<CRuler*>>());
    rulers.back()->init(this, name, CString(), nullptr, CString());
    return rulers.back().get();
}

CError* CControlSurfaceBase::attrIsCrosshairShown(CAttributeValue* value) {
    const bool flag = value->getBool(false);
    if (flag != isCrosshairShown) {
        isCrosshairShown = flag;
        invalidate();
    }
    return nullptr;
}

CError* CControlSurfaceBase::attrIsSliderMode(CAttributeValue* value) {
    const bool flag = value->getBool(false);
    if (flag != isSliderMode) {
        isSliderMode = flag;
        queuePlacementUpdate();
    }
    return nullptr;
}

CError* CControlSurfaceBase::attrUiStyleShadowHidden(CAttributeValue* value) {
    uiStyleShadowHidden = value->getBool(false);
    invalidate();
    return nullptr;
}

// ---- Commands and click selection --------------------------------------------------------------

CError* CControlSurfaceBase::onCopyGroup(CAttributeMap* parameters) {
    const int32_t target = toInt(readText(parameters, "text"), 0) - 1;
    // Every role of the layer goes to the target group: the count, positions, widths and types
    // together make a band, and copying only one of them would leave a half-copied curve.
    for (const auto& layer : layers) {
        if (!layer->isEditable || layer->isInactive) continue;
        for (CUIParam* param : layer->valueParams()) {
            if (param != nullptr) param->copyToGroup(target);
        }
    }
    return nullptr;
}

CError* CControlSurfaceBase::onMinMaxUpdate(CAttributeMap* parameters) {
    const CString sender = CString::copy(readText(parameters, "sender"));
    CTarget<CMinMax*> link;
    link.init(this, sender, CString(), nullptr, CString());
    if (link.resolve() == nullptr) {
        CString line("Unable to find min/max object: ");
        append(line, sender);
        if (!fullName.isEmpty()) {
            append(line, " // ");
            append(line, fullName);
        }
        writeLogLine(line);
        return nullptr;
    }
    auto names = [&](CTarget<CMinMax*>& range) { return range.targetName() == link.targetName(); };
    for (int32_t i = 0; i < static_cast<int32_t>(layers.size()); ++i) {
        CControlSurfaceLayerInfo& layer = *layers[static_cast<size_t>(i)];
        if (layer.xyParam != nullptr && (names(layer.minMaxX) || names(layer.minMaxY))) {
            if (CError* err = onLayerParamChange(i, layer.xyParam, 0, 0)) return QEL_PASS_NAMED(err, fullName);
        }
        if (names(layer.minMaxX) && layer.xParam != nullptr) {
            if (CError* err = onLayerParamChange(i, layer.xParam, 0, 0)) return QEL_PASS_NAMED(err, fullName);
        }
        if (names(layer.minMaxY) && layer.yParam != nullptr) {
            if (CError* err = onLayerParamChange(i, layer.yParam, 0, 0)) return QEL_PASS_NAMED(err, fullName);
        }
    }
    return nullptr;
}

CError* CControlSurfaceBase::onReset(CAttributeMap* parameters) {
    CAudioInterfaceClient* client = interfaceClient.resolve();
    const CString& given = readText(parameters, "title");
    CString title("Control surface reset");
    if (!given.isEmpty()) {
        CString groupName;
        if (client != nullptr) client->getGroupName(groupName, inputparams::readInt(parameters, "group"));
        title = CString::copy(given);
        append(title, " (");
        append(title, groupName);
        append(title, ") reset");
    }
    const int32_t undoId = client != nullptr ? static_cast<int32_t>(client->createUndoData(title, false, 0xFFFFFFFFu)) : -1;
    for (const auto& layer : layers) {
        if (layer->isInactive) continue;
        if (layer->freeformDrawingParam != nullptr) layer->freeformDrawingParam->reset(0, true, false, -1, undoId);
        CUIParam* const order[] = {layer->xyParam, layer->xParam, layer->yParam, layer->bwParam, layer->dynParam,
                                   layer->filterModeParam, layer->prevFilterModeParam, layer->countParam};
        for (CUIParam* param : order) {
            if (param != nullptr) param->reset(-1, true, false, -1, undoId);
        }
    }
    if (client != nullptr && undoId > 0) client->submitUndoData(static_cast<uint32_t>(undoId), CString());
    return nullptr;
}

CError* CControlSurfaceBase::onSelNext() { return isSimpleXyParamMode ? nullptr : selectAdjacentPoint(1); }
CError* CControlSurfaceBase::onSelPrev() { return isSimpleXyParamMode ? nullptr : selectAdjacentPoint(-1); }

CError* CControlSurfaceBase::onUnholdTimer() {
    if (CError* err = releaseHeldNotifications()) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CControlSurfaceBase::onUpdateTimer() {
    if (CError* err = commitPointChanges()) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CControlSurfaceBase::onMouseEnter() {
    isPointerOutside = false;
    if (CError* err = updateCursorReadouts()) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CControlSurfaceBase::selectAdjacentPoint(int32_t direction) {
    if (layers.empty()) return nullptr;
    CControlSurfacePointRef next{currentLayer, 0};
    if (currentPoint.layer != -1 && currentPoint.point != -1) {
        std::map<int64_t, CControlSurfacePointRef> ordered;
        for (const auto& record : points) {
            int64_t key = static_cast<int64_t>(record->pixelX) * 1000;
            while (ordered.count(key) != 0) ++key;
            ordered[key] = record->ref();
        }
        std::vector<CControlSurfacePointRef> line;
        for (const auto& entry : ordered) line.push_back(entry.second);
        next = currentPoint;
        if (!line.empty()) {
            int32_t e = -1;
            for (int32_t i = 0; i < static_cast<int32_t>(line.size()); ++i) {
                if (line[static_cast<size_t>(i)] == currentPoint) e = i;
            }
            e += direction;
            if (e < 0) e = static_cast<int32_t>(line.size()) - 1;
            if (e >= static_cast<int32_t>(line.size())) e = 0;
            next = line[static_cast<size_t>(e)];
        }
        if (getPointInfo(next) == nullptr) {
            const CControlSurfaceLayerInfo* current = layerAt(currentLayer);
            next.point = direction < 1 ? (current != nullptr ? current->pointCount - 1 : -1) : 0;
        }
    }
    selection.clear();
    needsUpdate = true;
    invalidate();
    addToSelection(next);
    selectBand(next);
    return nullptr;
}

CError* CControlSurfaceBase::selectAt(double x, double y, bool toggle, bool eligibleOnly) {
    needsUpdate = true;
    invalidate();
    if (points.empty()) return nullptr;
    const int32_t found = findPointAt(x, y, eligibleOnly, false);
    if (found >= 0) {
        const CControlSurfacePointRef p = points[static_cast<size_t>(found)]->ref();
        auto at = std::find(selection.begin(), selection.end(), p);
        if (toggle && at != selection.end()) {
            if (p == currentPoint) clearBandSelection();
            selection.erase(at);
            invalidatePointAreas();
            return nullptr;
        }
        selectBand(p);
        addToSelection(p);
        invalidatePointAreas();
        return nullptr;
    }
    hitSegment = findSegmentAt(x, y, eligibleOnly);
    if (hitSegment >= 0) {
        const CControlSurfaceSegment& segment = *segments[static_cast<size_t>(hitSegment)];
        dragInfo.lockX = true;
        dragInfo.lockValueX = dragInfo.offsetX;
        const CControlSurfacePointRef a{segment.layerA, segment.pointA};
        const CControlSurfacePointRef b{segment.layerB, segment.pointB};
        addToSelection(a);
        addToSelection(b);
        pressedSegmentEnds = {a, b};
    }
    invalidatePointAreas();
    return nullptr;
}

void CControlSurfaceBase::addToSelection(const CControlSurfacePointRef& ref) {
    if (!isSelectable(ref)) return;
    if (std::find(selection.begin(), selection.end(), ref) == selection.end()) selection.push_back(ref);
}

bool CControlSurfaceBase::isLayerSelectable(int32_t layerIndex) const {
    const CControlSurfaceLayerInfo* layer = layerAt(layerIndex);
    return layer != nullptr && !layer->isInactive && !layer->isPointsHidden;
}

bool CControlSurfaceBase::isSelectable(const CControlSurfacePointRef& ref) const {
    return ref.point >= 0 && isLayerSelectable(ref.layer) && ref.point < layerAt(ref.layer)->pointCount;
}

// ---- Layer table ----------------------------------------------------------------------------------

int32_t CControlSurfaceBase::addLayer(const CString& name) {
    layers.push_back(std::make_unique<CControlSurfaceLayerInfo>(name));
    return static_cast<int32_t>(layers.size()) - 1;
}

CControlSurfaceLayerInfo* CControlSurfaceBase::layerAt(int32_t layerIndex) const {
    if (layerIndex < 0 || layerIndex >= static_cast<int32_t>(layers.size())) return nullptr;
    return layers[static_cast<size_t>(layerIndex)].get();
}

void CControlSurfaceBase::setLayerColorSwatch(int32_t layerIndex, CColorSwatch* swatch) {
    CControlSurfaceLayerInfo* layer = layerAt(layerIndex);
    if (layer == nullptr || swatch == layer->colorSwatch.resolve()) return;
    layer->colorSwatch.init(this, swatch != nullptr ? swatch->fullName : CString(), CString(), nullptr, CString());
    layer->colorSwatch.isRequired = true;
    queuePlacementUpdate();
}

void CControlSurfaceBase::setLayerFreeformDrawingDistanceThreshold(int32_t layerIndex, double value) {
    if (CControlSurfaceLayerInfo* layer = layerAt(layerIndex)) layer->freeformDrawingDistanceThreshold = value;
}

void CControlSurfaceBase::setLayerFreeformDrawingPointCount(int32_t layerIndex, int32_t value) {
    if (CControlSurfaceLayerInfo* layer = layerAt(layerIndex)) layer->freeformDrawingPointCount = value;
}

void CControlSurfaceBase::setLayerFlag(int32_t layerIndex, bool CControlSurfaceLayerInfo::*field, bool flag) {
    CControlSurfaceLayerInfo* layer = layerAt(layerIndex);
    if (layer == nullptr || layer->*field == flag) return;
    layer->*field = flag;
    queuePlacementUpdate();
}

void CControlSurfaceBase::setLayerDragSegments(int32_t layerIndex, bool flag) {
    setLayerFlag(layerIndex, &CControlSurfaceLayerInfo::isDragSegments, flag);
}

void CControlSurfaceBase::setLayerEditable(int32_t layerIndex, bool flag) {
    setLayerFlag(layerIndex, &CControlSurfaceLayerInfo::isEditable, flag);
}

void CControlSurfaceBase::setLayerVisible(int32_t layerIndex, bool flag) {
    setLayerFlag(layerIndex, &CControlSurfaceLayerInfo::isVisible, flag);
}

void CControlSurfaceBase::setLayerSorted(int32_t layerIndex, bool flag) {
    CControlSurfaceLayerInfo* layer = layerAt(layerIndex);
    if (layer == nullptr || layer->isSorted == flag) return;
    layer->isSorted = flag;
    if (flag) rebuildPointOrder(layerIndex);
}

void CControlSurfaceBase::setLayerVertical(int32_t layerIndex, bool flag) {
    CControlSurfaceLayerInfo* layer = layerAt(layerIndex);
    if (layer == nullptr || layer->isVertical == flag) return;
    layer->isVertical = flag;
    if (layer->isSorted) rebuildPointOrder(layerIndex);
}

void CControlSurfaceBase::setLayerPointInfos(int32_t layerIndex, const CControlSurfacePointInfoArray& infos) {
    CControlSurfaceLayerInfo* layer = layerAt(layerIndex);
    if (layer == nullptr) return;
    const CControlSurfacePointInfoArray old = layer->pointInfos;
    layer->pointInfos = infos;
    const size_t kept = std::min(old.size(), infos.size());
    for (size_t i = 0; i < kept; ++i) {
        CControlSurfacePointInfo& info = layer->pointInfos[i];
        if (!info.isFixedX) info.x = old[i].x;
        if (!info.isFixedY) info.y = old[i].y;
    }
    dropHover();
    if (getPointInfo(currentPoint) != nullptr) addToSelection(currentPoint);
    refreshLayer(layerIndex);
}

void CControlSurfaceBase::syncSelectionWithBandKey() {
    if (selectionKey == bandKey) return;
    savedSelections[selectionKey] = selection;
    selectionKey = bandKey;
    selection = savedSelections[selectionKey];
    selection.erase(std::remove_if(selection.begin(), selection.end(),
                                   [&](const CControlSurfacePointRef& ref) { return getPointInfo(ref) == nullptr; }),
                    selection.end());
}

// ---- Read-outs -------------------------------------------------------------------------------------

CError* CControlSurfaceBase::updateCursorReadouts() { return nullptr; }
CError* CControlSurfaceBase::updateDbDeltaReadout() { return nullptr; }
bool CControlSurfaceBase::areReadoutsHidden() { return true; }
double CControlSurfaceBase::clampValue(double& value, double lo, double hi) {
    const double old = value;
    if (lo > value) {
        value = lo;
    } else if (hi < value) {
        value = hi;
    }
    return old;
}

CError* CControlSurfaceBase::updateBandSelectionReadout(const CControlSurfacePointRef& /*ref*/) { return nullptr; }
CError* CControlSurfaceBase::updateCurrentGraphPoint(bool /*force*/) { return nullptr; }
void CControlSurfaceBase::getPointLabelText(CString& text, const CControlSurfacePointRef& /*ref*/) { text = CString(); }

}  // namespace qel
