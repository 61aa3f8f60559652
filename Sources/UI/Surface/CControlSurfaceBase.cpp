// CControlSurfaceBase: init, layer table, point model, transactions, selection, hit tests,
// read-outs and commands of the control surface.
#include "Sources/UI/Surface/CControlSurfaceBase.h"

#include <algorithm>
#include <string>

#include <cmath>

#include "Sources/Audio/Converters/CAudioParamConverterFreq.h"
#include "Sources/Audio/Interface/CAudioInterfaceClient.h"
#include "Sources/Core/CAttributeMap.h"
#include "Sources/Core/CDebugLog.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CStringArray.h"
#include "Sources/Core/CStringOps.h"
#include "Sources/UI/Controls/CRuler.h"
#include "Sources/UI/Graphs/CSpectrum.h"
#include "Sources/UI/Graphs/CSpectrumContainer.h"
#include "Sources/UI/Lists/CColorSwatch.h"
#include "Sources/UI/Params/CMinMax.h"
#include "Sources/UI/Params/CParamBridge.h"
#include "Sources/UI/Params/CUIParam.h"
#include "Sources/UI/Params/CValueList.h"
#include "Sources/UI/States/CGlobalSettings.h"
#include "Sources/UI/Surface/CControlSurfaceVisual.h"
#include "Sources/UI/Text/CTextView.h"
#include "Sources/UI/Views/CViewArea.h"
#include "Sources/UI/Views/LayoutScale.h"
#include "Sources/UI/Windows/CHIDInfo.h"
#include "Sources/UI/Windows/InputParams.h"
#include "Sources/UI/Windows/RoundHalfAway.h"

namespace qel {

using surfaceutil::clamp01;
using surfaceutil::kEpsilon;

namespace {

// An event parameter as text; the shared empty text when the event does not carry it.
const CString& readText(CAttributeMap* parameters, const char* key) {
    CAttributeValue* value = inputparams::find(parameters, key);
    return value != nullptr ? value->toString() : CString::sharedEmpty();
}

}  // namespace

// ---- Records ------------------------------------------------------------------------------

CControlSurfaceLayerInfo::CControlSurfaceLayerInfo(const CString& layerName) : name(layerName) {}

// Grows the table on demand: asking for index 5 in a table of two adds four copies of
// defaultPoint, for indexes 2 to 5. Growing may move the records, so a reference from an earlier
// call must not be kept across this one. n must not be negative.
CControlSurfacePointInfo& CControlSurfaceLayerInfo::pointInfoAt(int32_t n) {
    if (n >= static_cast<int32_t>(pointInfos.size())) {
        pointInfos.resize(static_cast<size_t>(n) + 1, defaultPoint);
    }
    return pointInfos[static_cast<size_t>(n)];
}

// The order is fixed, with the count first. A role the layer does not have is a null entry, so
// callers test each pointer.
std::array<CUIParam*, 8> CControlSurfaceLayerInfo::valueParams() const {
    return {countParam, xyParam, xParam, yParam, bwParam, dynParam, filterModeParam, prevFilterModeParam};
}

// The roles of valueParams without countParam, in the same order; null entries are possible here
// too.
std::array<CUIParam*, 7> CControlSurfaceLayerInfo::pointParams() const {
    return {xyParam, xParam, yParam, bwParam, dynParam, filterModeParam, prevFilterModeParam};
}

// Takes over the error: it is reported and then destroyed, so the caller must not use or return
// err afterwards. Null is accepted and does nothing.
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
    // Has to follow the init of interfaceClient above, because the link is resolved right here.
    paramSet.attachClient(interfaceClient.resolve());

    CStringArray rulerNames;
    // The attribute may name several rulers separated by blanks; each name gets a link of its own.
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
    // Must come after the attribute reads: simple XY mode allows freehand drawing even when
    // "is-freehand-mode-allowed" is false.
    if (isSimpleXyParamMode) isFreehandModeAllowed = true;
    needsUpdate = true;

    // The read-out state, published before anything moves.
    if (CError* err = setAttribute("curpos-active-color", "Default", true)) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = setAttribute("curpos-alignment", "bottom", true)) return QEL_PASS_NAMED(err, fullName);
    static const char* const kHiddenFlags[] = {"curpos-band-sel", "curpos-hide-labels", "curpos-hide-spectrum",
                                               "curpos-hide-values", "curpos-hide-td-values"};
    for (const char* name : kHiddenFlags) {
        // This compares pointers, not text. name is a copy of the array element, so it equals
        // kHiddenFlags[0] in the first pass. "curpos-band-sel" thus starts at -1, the value for no
        // band, and the hide flags start at 1.
        const int32_t value = name == kHiddenFlags[0] ? -1 : 1;
        if (CError* err = setAttrInt(CString(name), value, true)) return QEL_PASS_NAMED(err, fullName);
    }

    // The size starts just above zero, so a ratio taken over it before a real size is set stays
    // finite.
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

    // These links are not marked as required. The read-outs use tryGet for the alternate view and
    // the spectrum container and skip their part when it gives null.
    scrollerBaseViewX.init(this, CString(), CString(), nullptr, CString("scroller-base-view-x"));
    scrollerBaseViewY.init(this, CString(), CString(), nullptr, CString("scroller-base-view-y"));
    scrollerBaseViewYAlt.init(this, CString(), CString(), nullptr, CString("scroller-base-view-y-alt"));
    spectrumContainer.init(this, CString(), CString(), nullptr, CString("spectrum-container"));

    CAttributeMap timerAttrs;
    timerAttrs.getOrInsertCStr("fps").setInt(60);
    CObject* timer = nullptr;
    // The timer has to exist before the link below, which is set up with the full name of the new
    // child. Its rate of 60 goes in as an attribute at creation.
    if (CError* err = createChild(timer, getAttrString("timer-tag"), CString("auto-scroll-timer"), true, &timerAttrs)) {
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
    // Without zooming the label link is never set up here, so code that uses it has to depend on
    // isZoomingEnabled too.
    if (isZoomingEnabled) {
        zoomInLabel.init(this, CString(), CString(), nullptr, CString("zoom-in-label"));
        zoomInLabel.isRequired = true;
    }
    // Sent last, so that a listener finds the children, the temporary point and the first
    // read-outs in place.
    if (CError* err = sendEvent(CString("control-surface-ready"))) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CControlSurfaceBase::createTempPoint(CControlSurfaceTempPoint& point, CObject* owner) {
    point.owner = dynamic_cast<CControlSurface*>(owner);
    point.filterMode = owner->getAttrInt("temp-point-filter-mode");
    // Only -1 leaves out the audio group link; any other mode, 0 included, makes it required.
    if (point.filterMode != -1) {
        point.audioGroups.init(owner, CString(), CString(), nullptr, CString("temp-point-audio-groups"));
        point.audioGroups.isRequired = true;
    }
    const CString& layerName = owner->getAttrString("temp-point-layer-name");
    const int32_t found = findLayerByName(layerName);
    // A name that matches no layer is no error: layerIndex keeps the value it had. Layers have to
    // be added before this runs for the name to be found.
    if (found >= 0) point.layerIndex = found;
    return nullptr;
}

// Reads triples of from, to and filter type. Six items give two entries, at i = 0 and i = 3; seven
// or eight items also give two, because the loop needs three items for an entry and ignores the
// remainder.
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

// The vector holds each link through a unique_ptr, so the returned pointer stays valid when later
// links are appended. The surface keeps ownership.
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
    // The mode affects placement and not just drawing, so a change queues a placement update where
    // the crosshair flag above only repaints. Setting the same value again costs nothing.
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
    // The event text counts groups from 1 while the params count from 0, so "3" becomes group 2.
    const int32_t target = toInt(readText(parameters, "text"), 0) - 1;
    // Every role of the layer goes to the target group: the count, positions, widths and types
    // together make a band, and copying only one of them would leave a half-copied curve.
    for (const auto& layer : layers) {
        // Locked and inactive layers are passed over, so their values in the target group stay as
        // they are.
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
    // A temporary link is set up for the sender so that its targetName can be compared with those
    // of the layers' own range links below.
    link.init(this, sender, CString(), nullptr, CString());
    // An unknown sender is only logged; the event still succeeds and no layer is touched.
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
        // One test covers both ranges, so a sender that serves as the X and the Y range still
        // causes a single update of the xy param. Separate x and y params are handled below, each
        // for its own axis.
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
    // A title of "EQ" and a group named "Left" give "EQ (Left) reset". Without a title the fixed
    // text above stays.
    if (!given.isEmpty()) {
        CString groupName;
        if (client != nullptr) client->getGroupName(groupName, inputparams::readInt(parameters, "group"));
        title = CString::copy(given);
        append(title, " (");
        append(title, groupName);
        append(title, ") reset");
    }
    // The client answers 0 when it opened no step: the resets then make steps of their own.
    const uint32_t opened = client != nullptr ? client->createUndoData(title, false, 0xFFFFFFFFu) : 0u;
    const int32_t undoId = opened != 0 ? static_cast<int32_t>(opened) : -1;
    for (const auto& layer : layers) {
        if (layer->isInactive) continue;
        if (layer->freeformDrawingParam != nullptr) layer->freeformDrawingParam->reset(0, true, false, -1, undoId);
        // The count comes last here, unlike in valueParams, so the point values are reset before
        // the number of points is.
        CUIParam* const order[] = {layer->xyParam, layer->xParam, layer->yParam, layer->bwParam, layer->dynParam,
                                   layer->filterModeParam, layer->prevFilterModeParam, layer->countParam};
        for (CUIParam* param : order) {
            if (param != nullptr) param->reset(-1, true, false, -1, undoId);
        }
    }
    // Closes the step opened above. Every reset carried its id, so together they form one undo
    // step.
    if (client != nullptr && undoId > 0) client->submitUndoData(static_cast<uint32_t>(undoId), CString());
    return nullptr;
}

// In simple XY mode stepping through points does nothing and succeeds.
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
    // Has to be cleared before the update, since areReadoutsHidden reports the read-outs as hidden
    // while it is set.
    isPointerOutside = false;
    if (CError* err = updateCursorReadouts()) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

// Steps from the current point to its neighbour by pixel column and wraps at both ends. Without a
// current point it starts at point 0 of the current layer, whatever the direction.
CError* CControlSurfaceBase::selectAdjacentPoint(int32_t direction) {
    if (layers.empty()) return nullptr;
    CControlSurfacePointRef next{currentLayer, 0};
    if (currentPoint.layer != -1 && currentPoint.point != -1) {
        std::map<int64_t, CControlSurfacePointRef> ordered;
        for (const auto& record : points) {
            // The map sorts by column, and the factor 1000 leaves room for points that share one.
            // Two points at column 120 get the keys 120000 and 120001, so neither replaces the
            // other and they keep their order from points.
            int64_t key = static_cast<int64_t>(record->pixelX) * 1000;
            while (ordered.count(key) != 0) ++key;
            ordered[key] = record->ref();
        }
        std::vector<CControlSurfacePointRef> line;
        for (const auto& entry : ordered) line.push_back(entry.second);
        next = currentPoint;
        if (!line.empty()) {
            // With three points, a step of 1 from index 2 gives 3 and wraps to 0, and a step of -1
            // from index 0 wraps to 2. If the current point is not in the line, e stays -1:
            // forward then gives the first point and backward the last.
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
    // The selection was emptied above, so it holds at most this point. addToSelection refuses a
    // point that cannot be selected, and the selection then stays empty.
    addToSelection(next);
    selectBand(next);
    return nullptr;
}

CError* CControlSurfaceBase::selectAt(double x, double y, bool toggle, bool eligibleOnly) {
    needsUpdate = true;
    invalidate();
    if (points.empty()) return nullptr;
    const int32_t found = findPointAt(x, y, eligibleOnly, false);
    // Points win over segments: the segment search below runs only when no point is hit.
    if (found >= 0) {
        const CControlSurfacePointRef p = points[static_cast<size_t>(found)]->ref();
        auto at = std::find(selection.begin(), selection.end(), p);
        if (toggle && at != selection.end()) {
            // A point that is toggled off may also be the current band, which then has to be given
            // up. The iterator at is used after this call, so clearBandSelection must not change
            // selection.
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
        // The lock takes the drag offset of this moment, so a press on a segment starts with X
        // held at that value.
        dragInfo.lockX = true;
        dragInfo.lockValueX = dragInfo.offsetX;
        // The selection holds only points, so a segment is selected through its two ends.
        // pressedSegmentEnds remembers the pair that belongs to this press.
        const CControlSurfacePointRef a{segment.layerA, segment.pointA};
        const CControlSurfacePointRef b{segment.layerB, segment.pointB};
        addToSelection(a);
        addToSelection(b);
        pressedSegmentEnds = {a, b};
    }
    invalidatePointAreas();
    return nullptr;
}

// Adds neither a duplicate nor a point that cannot be selected; both are ignored without a sign to
// the caller. New entries go to the end, so the order is that of adding.
void CControlSurfaceBase::addToSelection(const CControlSurfacePointRef& ref) {
    if (!isSelectable(ref)) return;
    if (std::find(selection.begin(), selection.end(), ref) == selection.end()) selection.push_back(ref);
}

// Neither isEditable nor isVisible is tested, so the points of a locked layer can still be
// selected.
bool CControlSurfaceBase::isLayerSelectable(int32_t layerIndex) const {
    const CControlSurfaceLayerInfo* layer = layerAt(layerIndex);
    return layer != nullptr && !layer->isInactive && !layer->isPointsHidden;
}

bool CControlSurfaceBase::isSelectable(const CControlSurfacePointRef& ref) const {
    // The order of the tests matters: isLayerSelectable is false for an unknown layer, which keeps
    // the null result of layerAt from being dereferenced.
    return ref.point >= 0 && isLayerSelectable(ref.layer) && ref.point < layerAt(ref.layer)->pointCount;
}

// ---- Layer table ----------------------------------------------------------------------------------

int32_t CControlSurfaceBase::addLayer(const CString& name) {
    // Layers are held through unique_ptr, so a pointer obtained from layerAt stays valid when more
    // layers are added.
    layers.push_back(std::make_unique<CControlSurfaceLayerInfo>(name));
    return static_cast<int32_t>(layers.size()) - 1;
}

// Gives null for an index out of range, -1 included. The setters below rely on this and do nothing
// for an unknown layer.
CControlSurfaceLayerInfo* CControlSurfaceBase::layerAt(int32_t layerIndex) const {
    if (layerIndex < 0 || layerIndex >= static_cast<int32_t>(layers.size())) return nullptr;
    return layers[static_cast<size_t>(layerIndex)].get();
}

void CControlSurfaceBase::setLayerColorSwatch(int32_t layerIndex, CColorSwatch* swatch) {
    CControlSurfaceLayerInfo* layer = layerAt(layerIndex);
    // A null swatch is a valid argument: it sets the link up with an empty name, unless the link
    // already resolves to null, in which case nothing changes.
    if (layer == nullptr || swatch == layer->colorSwatch.resolve()) return;
    layer->colorSwatch.init(this, swatch != nullptr ? swatch->fullName : CString(), CString(), nullptr, CString());
    layer->colorSwatch.isRequired = true;
    queuePlacementUpdate();
}

void CControlSurfaceBase::setLayerColorCycle(int32_t layerIndex, int32_t count) {
    CControlSurfaceLayerInfo* layer = layerAt(layerIndex);
    if (layer == nullptr || layer->colorCycle == count) return;
    layer->colorCycle = count;
    queuePlacementUpdate();
}

// The value is only stored; unlike the colour and flag setters, this queues no placement update.
void CControlSurfaceBase::setLayerFreeformDrawingDistanceThreshold(int32_t layerIndex, double value) {
    if (CControlSurfaceLayerInfo* layer = layerAt(layerIndex)) layer->freeformDrawingDistanceThreshold = value;
}

void CControlSurfaceBase::setLayerFreeformDrawingPointCount(int32_t layerIndex, int32_t value) {
    if (CControlSurfaceLayerInfo* layer = layerAt(layerIndex)) layer->freeformDrawingPointCount = value;
}

// Shared body of the plain flag setters. field is a pointer to member that names the flag to
// change, so each setter differs only in that argument. An unknown layer or an unchanged value
// queues nothing.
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
    // The point order matters only while the layer is sorted, so turning sorting off just clears
    // the flag.
    if (flag) rebuildPointOrder(layerIndex);
}

void CControlSurfaceBase::setLayerVertical(int32_t layerIndex, bool flag) {
    CControlSurfaceLayerInfo* layer = layerAt(layerIndex);
    if (layer == nullptr || layer->isVertical == flag) return;
    layer->isVertical = flag;
    // The orientation affects the sorting, so a sorted layer needs its order rebuilt; an unsorted
    // one only stores the flag.
    if (layer->isSorted) rebuildPointOrder(layerIndex);
}

// Replaces the point records but keeps free points where they are. With three old and five new
// records, points 0 to 2 keep their old x and y unless that axis is fixed, and points 3 and 4 take
// everything from infos.
void CControlSurfaceBase::setLayerPointInfos(int32_t layerIndex, const CControlSurfacePointInfoArray& infos) {
    CControlSurfaceLayerInfo* layer = layerAt(layerIndex);
    if (layer == nullptr) return;
    // A copy is needed because the next line overwrites the positions that the loop reads back.
    const CControlSurfacePointInfoArray old = layer->pointInfos;
    layer->pointInfos = infos;
    const size_t kept = std::min(old.size(), infos.size());
    for (size_t i = 0; i < kept; ++i) {
        CControlSurfacePointInfo& info = layer->pointInfos[i];
        if (!info.isFixedX) info.x = old[i].x;
        if (!info.isFixedY) info.y = old[i].y;
    }
    // The hover state was found with the old records, so it is dropped. The current point stays
    // only if it still has a record, and then it is put back into the selection if missing.
    dropHover();
    if (getPointInfo(currentPoint) != nullptr) addToSelection(currentPoint);
    refreshLayer(layerIndex);
}

void CControlSurfaceBase::syncSelectionWithBandKey() {
    if (selectionKey == bandKey) return;
    // Each band key has its own remembered selection. The current one must be stored before
    // selectionKey changes, or it would be filed under the new key. A key seen for the first time
    // starts with an empty selection.
    savedSelections[selectionKey] = selection;
    selectionKey = bandKey;
    selection = savedSelections[selectionKey];
    // Points may have gone while another key was in use, so references without a record are
    // dropped from the restored selection.
    selection.erase(std::remove_if(selection.begin(), selection.end(),
                                   [&](const CControlSurfacePointRef& ref) { return getPointInfo(ref) == nullptr; }),
                    selection.end());
}

// ---- Read-outs -------------------------------------------------------------------------------------

CError* CControlSurfaceBase::updateCursorReadouts() {
    // With nothing to export or no layer, both crosshair lines are cleared and the read-out
    // attributes keep their last values.
    if (!(isExportX || isExportY || isExportBw) || layers.empty()) {
        clearSlotRect(crosshairHSlot);
        clearSlotRect(crosshairVSlot);
        return nullptr;
    }
    const CLayoutRect total = area != nullptr ? area->totalRect : CLayoutRect{};
    const CLayoutRect clip = area != nullptr ? area->clipRect : CLayoutRect{};
    // Both lines start at -1, outside the view, and move in only when their axis is exported and
    // shown. An early start position that is never changed thus hides the line when the slots are
    // set at the end.
    CLayoutRect h{0.0, -1.0, total.width, 1.0};
    CLayoutRect v{-1.0, 0.0, 1.0, total.height};
    CViewPoint m;
    getMousePosInView(m, false);
    const bool hidden = areReadoutsHidden();
    // Position 1.0 lies on the last pixel, so the span is the width minus 1: a plot 401 wide puts
    // 1.0 at offset 400. The floor of 1.1 keeps the span at 0.1 or more, so an empty plot causes
    // no division by zero.
    const double wx = std::max(1.1, plotRect.width) - 1.0;
    double hy = std::max(1.1, plotRect.height) - 1.0;
    // m is the position that is read out. It starts as the pointer, moves onto a hovered segment,
    // and during a segment drag follows the drag anchor if there is one.
    if (dragSegment < 0 && hoverSegment >= 0 && hoverSegment < static_cast<int32_t>(segments.size())) {
        CViewPoint q;
        getSegmentFraction(m.x, m.y, *segments[static_cast<size_t>(hoverSegment)], q);
        m = q;
    } else if (dragSegment >= 0) {
        CViewPoint anchor;
        if (getDragAnchorPosition(anchor)) {
            m = anchor;
            hy += 1.0;
        }
    }
    CControlSurfacePointRef subject;
    // The temporary point comes first while it has mirrors, then the hovered point, then the
    // current point, but that only during a drag. If none applies, subject stays invalid and the
    // values follow m.
    if (!tempPoint.mirrors.empty()) {
        subject = tempPoint.pointRef;
    } else if (hoverPoint.isValid()) {
        subject = hoverPoint;
    } else if (currentPoint.isValid() && dragInfo.isActive) {
        subject = currentPoint;
    }
    const CControlSurfacePointInfo* info = getPointInfo(subject);
    const int32_t layerIndex = subject.isValid() ? subject.layer : currentLayer;
    CControlSurfaceLayerInfo* layer = layerAt(layerIndex);
    std::vector<double> heights;

    if (isExportX && !hidden && layer != nullptr) {
        // A point brings its own normalised x; otherwise the position is converted. With
        // plotRect.x 10, wx 400 and m.x 110 this gives (110 - 10) / 400 = 0.25, and the next line
        // turns that back into 110.
        const double xn = info != nullptr ? info->x : (m.x - plotRect.x) / wx;
        v.x = wx * xn + plotRect.x;
        double vn = mapCoordinate(0, layerIndex, xn, true);
        // Only the value of a point is clamped. A free position outside the plot keeps its value
        // beyond 0..1.
        if (info != nullptr) vn = clamp01(vn);
        CString text;
        double f = 0.0;
        // Formatting needs a bridge, so the xy param is used only if it has one, then the x param,
        // and last the layer's own range, formatted as a frequency. If none is there, f stays 0
        // and noteText leaves note and cents empty.
        CUIParam* param = layer->xyParam != nullptr && layer->xyParam->bridge != nullptr ? layer->xyParam : nullptr;
        if (param == nullptr && layer->xParam != nullptr && layer->xParam->bridge != nullptr) param = layer->xParam;
        if (param != nullptr) {
            param->bridge->formatValue(text, vn, 0, 0);
            f = param->getDisplayNumber(vn, 0);
        } else if (CMinMax* range = layer->minMaxX.tryGet()) {
            f = rangeValue(*range, vn);
            text = CAudioParamConverterFreq::formatFreq(f, 0);
        }
        CString note;
        CString cents;
        noteText(f, note, cents);
        if (CError* err = setReadout("curpos-x", text)) return QEL_PASS_NAMED(err, fullName);
        if (CError* err = setReadout("curpos-note", note)) return QEL_PASS_NAMED(err, fullName);
        if (CError* err = setReadout("curpos-detone", cents)) return QEL_PASS_NAMED(err, fullName);
    }

    if (isExportY && !hidden && layer != nullptr) {
        // Screen y grows downwards and values grow upwards. With plotRect.y 0, hy 200 and m.y 50
        // this gives 1 - 0.25 = 0.75, and the line returns to (1 - 0.75) * 200 = 50.
        const double yn = info != nullptr ? info->y : 1.0 - (m.y - plotRect.y) / hy;
        // The line of an anchor point sits at a fixed distance of 15 scaled units from the lower
        // end of the plot, whatever y the point has.
        h.y = info != nullptr && info->kind == CControlSurfacePointInfo::kKindAnchor
                  ? plotRect.y + hy - 15.0 * layoutUiScale()
                  : (1.0 - yn) * hy + plotRect.y;
        // Kept for the choice of alignment below. Without a Y read-out the list stays empty and
        // the alignment does not change.
        heights.push_back(yn);
        double vn = mapCoordinate(1, layerIndex, yn, true);
        if (info != nullptr) vn = clamp01(vn);
        CString text;
        if (layer->xyParam != nullptr && layer->xyParam->bridge != nullptr) {
            // The xy param carries both axes, so Y is its value index 1, while a separate y param
            // uses index 0.
            layer->xyParam->bridge->formatValue(text, vn, 1, 0);
        } else if (layer->yParam != nullptr && layer->yParam->bridge != nullptr) {
            layer->yParam->bridge->formatValue(text, vn, 0, 0);
        } else if (CMinMax* range = layer->minMaxY.tryGet()) {
            text = fromDouble(rangeValue(*range, vn), 1);
        }
        CString alt;
        CMinMax* altRange = layer->minMaxYAlt.tryGet();
        CView* altView = scrollerBaseViewYAlt.tryGet();
        if (altRange != nullptr && altView != nullptr && altView->area != nullptr) {
            double ya = 0.0;
            if (info != nullptr) {
                // The second scale is measured in another view. Adding this view's top and
                // subtracting the other's turns the point's y into a distance from the top of that
                // view.
                ya = (1.0 - info->y) * hy + plotRect.y + total.y - altView->area->totalRect.y;
            } else {
                CViewPoint pointer;
                altView->getMousePosInView(pointer, false);
                ya = pointer.y;
            }
            const double ha = altView->area->totalRect.height - 1.0;
            // A view of height 1 makes ha 0; t is then 0 instead of the result of a division by
            // zero.
            const double t = std::fabs(ha) <= kEpsilon ? 0.0 : clamp01(1.0 - ya / ha);
            alt = fromDouble(rangeValue(*altRange, t), 1);
        }
        CHIDInfo* hid = getMouseState();
        // The level shows all the time with isGainShown, and otherwise only while Ctrl is held.
        // getMouseState may give null, which counts as Ctrl not held.
        const bool show = isGainShown || (hid != nullptr && hid->isCtrl);
        if (CError* err = setReadout("curpos-y", show ? text : CString())) return QEL_PASS_NAMED(err, fullName);
        if (CError* err = setReadoutReal("curpos-y-opacity", show && !text.isEmpty() ? 1.0 : 0.0)) {
            return QEL_PASS_NAMED(err, fullName);
        }
        if (CError* err = setReadout("curpos-y-alt", alt)) return QEL_PASS_NAMED(err, fullName);
    }

    if (isExportBw && !hidden && layer != nullptr) {
        CString text;
        // A bandwidth belongs to a point, so without one the text stays empty and the opacity
        // below becomes 0.
        if (info != nullptr && layer->bwParam != nullptr && layer->bwParam->bridge != nullptr) {
            layer->bwParam->bridge->formatValue(text, info->bandwidth, 0, 0);
        }
        if (CError* err = setReadout("curpos-bw", text)) return QEL_PASS_NAMED(err, fullName);
        if (CError* err = setReadoutReal("curpos-bw-opacity", text.isEmpty() ? 0.0 : 1.0)) {
            return QEL_PASS_NAMED(err, fullName);
        }
    }

    const bool wasBottom = getAttrString("curpos-alignment").equalsText("bottom");
    bool bottom = wasBottom;
    // The two limits lie far apart so that the label does not flip back and forth. In a clip from
    // 0 to 300, a line at 280 moves it to the top, one at 150 leaves it where it is, and one at 20
    // moves it to the bottom.
    for (double y : heights) {
        const double r = (1.0 - y) * total.height + total.y;
        if (bottom && r > clip.y + clip.height - 30.0) bottom = false;
        else if (!bottom && r < clip.y + 30.0) bottom = true;
    }
    if (bottom != wasBottom) {
        if (CError* err = setReadout("curpos-alignment", CString(bottom ? "bottom" : "top"))) {
            return QEL_PASS_NAMED(err, fullName);
        }
    }
    if (CError* err = setReadout("curpos-hide-labels", hidden ? 1 : 0)) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = setReadout("curpos-hide-spectrum", hidden ? 1 : 0)) return QEL_PASS_NAMED(err, fullName);

    bool ok = false;
    // The current point may no longer exist, so its index is checked against the present count
    // before its values are shown.
    if (currentPoint.isValid()) {
        int32_t count = 0;
        int32_t maxCount = 0;
        if (CError* err = getPointCount(currentPoint.layer, count, maxCount, -1)) return QEL_PASS_NAMED(err, fullName);
        ok = currentPoint.point >= 0 && currentPoint.point < count;
    }
    // A point of the current layer shows one set of values and a point of another layer the other
    // set. At most one of the two is true, so at least one set is hidden.
    const bool inCurrent = ok && currentPoint.layer == currentLayer;
    const bool inOther = ok && currentPoint.layer != currentLayer;
    if (CError* err = setReadout("curpos-hide-values", inCurrent ? 0 : 1)) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = setReadout("curpos-hide-td-values", inOther ? 0 : 1)) return QEL_PASS_NAMED(err, fullName);
    if (inCurrent || inOther) {
        for (const auto& record : points) {
            if (record->ref() != currentPoint) continue;
            if (CError* err = setReadout("curpos-active-color", record->colorName)) {
                return QEL_PASS_NAMED(err, fullName);
            }
            break;
        }
    }
    setSlotRect(crosshairHSlot, h.x, h.y, h.width, h.height);
    setSlotRect(crosshairVSlot, v.x, v.y, v.width, v.height);
    return nullptr;
}

// A pointer move sets every read-out: an unchanged value is not stored again, which would only
// make its observers redo their work.
CError* CControlSurfaceBase::setReadout(const char* name, const CString& text) {
    const CString key(name);
    // The find call tells an absent attribute from one that holds an empty text; a text read-out
    // is therefore stored the first time even when it is empty.
    if (attributes.find(key) != nullptr && getAttrString(key) == text) return nullptr;
    return setAttribute(key, text, true);
}

CError* CControlSurfaceBase::setReadout(const char* name, int32_t value) {
    const CString key(name);
    if (attributes.find(key) != nullptr && getAttrInt(key) == value) return nullptr;
    return setAttrInt(key, value, true);
}

CError* CControlSurfaceBase::setReadoutReal(const char* name, double value) {
    const CString key(name);
    if (attributes.find(key) != nullptr && getAttrDouble(key) == value) return nullptr;
    return setAttrReal(key, value, true);
}

// The level of a spectrum's drawn curve at a pixel column of the layout (the points' own
// coordinates, from the curve's first x on); -400 dB beyond its points.
static double displayedLevel(const CSpectrum& spectrum, int32_t column) {
    const CSpectrumCurve& curve = spectrum.curve;
    // The smaller of the two counts is used, so neither of them can lead to a read beyond the
    // points.
    const int32_t count = std::min(curve.pointCount, curve.points.count());
    int32_t first = 0;
    int32_t kept = 0;
    // points[0] is read only after count has proved to be above 0, so the order of the two tests
    // matters.
    if (count <= 0 || !columnPointRange(curve.points[0].x, count, column, column, first, kept)) return -400.0;
    return curve.levelAt(curve.points[first].y);
}

CError* CControlSurfaceBase::updateDbDeltaReadout() {
    CSpectrumContainer* container = spectrumContainer.tryGet();
    if (container == nullptr) return nullptr;
    // The current group's spectrum against the underlay group's, or against its own secondary
    // spectrum when no underlay shows.
    const CSpectrum* p = container->mainRecord.primary;
    const CSpectrum* q = container->underlayRecord.primary;
    if (q == nullptr || !q->isAnySlotActive()) q = container->mainRecord.secondary;
    CViewPoint pointer;
    const bool inside = getMousePosInView(pointer, true);
    const bool valid = !isPointerOutside && inside && !isPanActive && p != nullptr && p->isAnySlotActive() &&
                       q != nullptr && q->isAnySlotActive();
    // When the comparison is not possible only the opacity changes, to 0; the last number stays in
    // "curpos-db-delta".
    if (valid) {
        // The pointer is relative to the visible part, so adding the clip offset gives the layout
        // column that the curve points use.
        const auto column = static_cast<int32_t>(roundHalfAway(pointer.x + area->clipRect.x));
        // The sign is dropped: levels of -20 and -26.5 give 6.5 in either order.
        const double delta = std::fabs(displayedLevel(*q, column) - displayedLevel(*p, column));
        if (CError* err = setReadout("curpos-db-delta", fromDouble(delta, 1))) return QEL_PASS_NAMED(err, fullName);
    }
    if (CError* err = setReadoutReal("curpos-db-delta-opacity", valid ? 1.0 : 0.0)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

// Turns a position t into a value of the range. A scale power other than 1 is undone first: with
// power 2, t = 0.25 becomes 0.5. A log range interpolates between logarithms, so 20 to 20000 gives
// 200 at t = 1/3; its min and max must both be above 0.
double CControlSurfaceBase::rangeValue(const CMinMax& range, double t) {
    if (std::fabs(range.scalePower - 1.0) > kEpsilon) t = std::pow(t, 1.0 / range.scalePower);
    if (!range.isLog) return range.min + (range.max - range.min) * t;
    return std::exp(std::log(range.max / range.min) * t + std::log(range.min));
}

void CControlSurfaceBase::noteText(double frequency, CString& note, CString& cents) {
    note = CString();
    cents = CString();
    // No pitch below or at 0 Hz (and none for a value that is not a number).
    if (!(frequency > 0.0) || !std::isfinite(frequency)) return;
    // The factor is 12 / ln 2, so e is the distance from 440 Hz in semitones: 880 Hz gives 12 and
    // 220 Hz gives -12.
    const double e = std::log(frequency / 440.0) * 17.312340490667562;
    const int32_t n = roundToInt32(e);
    // In C++ the remainder of a negative number is negative, so 12 is added before the second
    // modulo. For n = -1 this gives 11, which reads as G#.
    const int32_t k = ((n % 12) + 12) % 12;
    static const char kLetters[] = "AABCCDDEFFGG";
    static const char kSharps[] = " #  # #  # #";
    char text[16];
    int32_t length = 0;
    text[length++] = kLetters[k];
    if (kSharps[k] != ' ') text[length++] = kSharps[k];
    text[length] = 0;
    note = CString(text);
    // Octave numbers change at C, which lies three semitones above A, hence the shift by 9. n = 0
    // gives floor(0.75) + 4 = 4, so A4, and n = 3 gives floor(1.0) + 4 = 5, so C5.
    append(note, fromInt(static_cast<int32_t>(std::floor((n + 9) / 12.0)) + 4, 0, 10));
    // The remainder is in hundredths of a semitone: 450 Hz gives e of about 0.389 and n = 0, so
    // the note is A4 and the cents are 39.
    cents = fromInt(roundToInt32((e - n) * 100.0), 0, 10);
}

bool CControlSurfaceBase::areReadoutsHidden() {
    CViewPoint pointer;
    return isPointerOutside || !getMousePosInView(pointer, true) || isPanActive;
}
// Limits value in place and returns what it was before: 1.2 within 0..1 becomes 1.0 and the call
// returns 1.2, so a caller can tell how much was cut off. lo must not be above hi.
double CControlSurfaceBase::clampValue(double& value, double lo, double hi) {
    const double old = value;
    if (lo > value) {
        value = lo;
    } else if (hi < value) {
        value = hi;
    }
    return old;
}

CError* CControlSurfaceBase::updateBandSelectionReadout(const CControlSurfacePointRef& ref) {
    const CControlSurfacePointRef old = currentPoint;
    if (getPointInfo(ref) != nullptr) {
        // Set before the attribute, so that anything that runs on the attribute change already
        // finds the new current point.
        currentPoint = ref;
        if (CError* err = setAttrInt(CString("curpos-band-sel"), ref.point, true)) return QEL_PASS_NAMED(err, fullName);
        addToSelection(ref);
    } else {
        // A reference without a record clears the current point, but the selection itself is left
        // as it is.
        if (CError* err = setAttrInt(CString("curpos-band-sel"), -1, true)) return QEL_PASS_NAMED(err, fullName);
        currentPoint = {};
    }
    if (currentPoint != old) invalidate();
    return nullptr;
}

CError* CControlSurfaceBase::updateCurrentGraphPoint(bool force) {
    const CControlSurfacePointRef subject = hoverPoint.isValid() ? hoverPoint : currentPoint;
    int32_t value = -1;
    if (getPointInfo(subject) != nullptr) {
        CUIParam* mode = layers[static_cast<size_t>(subject.layer)]->filterModeParam;
        // The group -1 stands for the current group. A mode that rounds to 0 or less reports no
        // point unless force is set; a layer without a filter mode param gives -1 even with force.
        if (mode != nullptr && (roundToInt32(mode->getValues(subject.point, -1).values[0]) > 0 || force)) {
            value = subject.point;
        }
    }
    if (CError* err = setAttrInt(CString("current-graph-point"), value, true)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

void CControlSurfaceBase::getPointLabelText(CString& text, const CControlSurfacePointRef& ref) {
    text = CString();
    // Points listed as mirrors of the temporary point get no label.
    for (const auto& entry : tempPoint.mirrors) {
        if (entry.second == ref) return;
    }
    const CControlSurfacePointInfo* info = getPointInfo(ref);
    if (info == nullptr) return;
    const CControlSurfaceLayerInfo& layer = *layers[static_cast<size_t>(ref.layer)];
    // The param serves only to tell the group, so the first one the layer has is enough.
    CUIParam* param = layer.xParam != nullptr ? layer.xParam : (layer.yParam != nullptr ? layer.yParam : layer.xyParam);
    // Both limits are exclusive: with maxPointNumberShown 8, points 0 to 7 get a label and point 8
    // gets none.
    if (param == nullptr || param->group < 0 || param->group >= maxPointNumberShownGroups ||
        ref.point >= maxPointNumberShown) {
        return;
    }
    // The label is a single character counted up from labelBase: a base of 65 and point 2 give 67,
    // which is "C".
    const char label[2] = {static_cast<char>(static_cast<uint8_t>(info->labelBase + ref.point)), 0};
    text = CString(label);
}

}  // namespace qel
