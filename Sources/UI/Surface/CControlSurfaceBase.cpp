// CControlSurfaceBase: init, layer table, point model, transactions, selection, hit tests,
// read-outs and commands of the control surface.
#include "Sources/UI/Surface/CControlSurfaceBase.h"

#include "Sources/Core/CAttributeMap.h"
#include "Sources/Core/CError.h"
#include "Sources/UI/Controls/CRuler.h"
#include "Sources/UI/Lists/CColorSwatch.h"
#include "Sources/UI/Params/CMinMax.h"
#include "Sources/UI/Params/CUIParam.h"
#include "Sources/UI/Params/CValueList.h"
#include "Sources/UI/States/CGlobalSettings.h"
#include "Sources/UI/Text/CTextView.h"

namespace qel {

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

CControlSurfaceStructs::CControlSurfaceStructs() = default;
CControlSurfaceStructs::~CControlSurfaceStructs() = default;

CControlSurfaceBase::CControlSurfaceBase() = default;
CControlSurfaceBase::~CControlSurfaceBase() = default;

// ---- Attributes, init, children ---------------------------------------------------------------

CError* CControlSurfaceBase::init() { return CView::init(); }
CError* CControlSurfaceBase::initChilds() { return CView::initChilds(); }
CError* CControlSurfaceBase::createTempPoint(CControlSurfaceTempPoint& /*point*/, CObject* /*owner*/) { return nullptr; }
std::vector<CControlSurfaceAutoBandType> CControlSurfaceBase::parseAutoBandTypes(const CString& /*text*/) { return {}; }
CTarget<CRuler*>* CControlSurfaceBase::appendRulerLink(const CString& /*name*/) { return nullptr; }
CError* CControlSurfaceBase::attrIsCrosshairShown(CAttributeValue* /*value*/) { return nullptr; }
CError* CControlSurfaceBase::attrIsSliderMode(CAttributeValue* /*value*/) { return nullptr; }
CError* CControlSurfaceBase::attrUiStyleShadowHidden(CAttributeValue* /*value*/) { return nullptr; }

// ---- Commands and click selection --------------------------------------------------------------

CError* CControlSurfaceBase::onCopyGroup(CAttributeMap* /*parameters*/) { return nullptr; }
CError* CControlSurfaceBase::onMinMaxUpdate(CAttributeMap* /*parameters*/) { return nullptr; }
CError* CControlSurfaceBase::onReset(CAttributeMap* /*parameters*/) { return nullptr; }
CError* CControlSurfaceBase::onSelNext() { return nullptr; }
CError* CControlSurfaceBase::onSelPrev() { return nullptr; }
CError* CControlSurfaceBase::onUnholdTimer() { return nullptr; }
CError* CControlSurfaceBase::onUpdateTimer() { return nullptr; }
CError* CControlSurfaceBase::onMouseEnter() { return nullptr; }
CError* CControlSurfaceBase::selectAdjacentPoint(int32_t /*direction*/) { return nullptr; }
CError* CControlSurfaceBase::selectAt(double /*x*/, double /*y*/, bool /*toggle*/, bool /*eligibleOnly*/) { return nullptr; }
void CControlSurfaceBase::addToSelection(const CControlSurfacePointRef& /*ref*/) {}
bool CControlSurfaceBase::isLayerSelectable(int32_t /*layerIndex*/) const { return false; }
bool CControlSurfaceBase::isSelectable(const CControlSurfacePointRef& /*ref*/) const { return false; }

// ---- Layer table ----------------------------------------------------------------------------------

int32_t CControlSurfaceBase::addLayer(const CString& name) {
    layers.push_back(std::make_unique<CControlSurfaceLayerInfo>(name));
    return static_cast<int32_t>(layers.size()) - 1;
}

CControlSurfaceLayerInfo* CControlSurfaceBase::layerAt(int32_t layerIndex) const {
    if (layerIndex < 0 || layerIndex >= static_cast<int32_t>(layers.size())) return nullptr;
    return layers[static_cast<size_t>(layerIndex)].get();
}

void CControlSurfaceBase::setLayerColorSwatch(int32_t /*layerIndex*/, CColorSwatch* /*swatch*/) {}
void CControlSurfaceBase::setLayerFreeformDrawingDistanceThreshold(int32_t /*layerIndex*/, double /*value*/) {}
void CControlSurfaceBase::setLayerFreeformDrawingPointCount(int32_t /*layerIndex*/, int32_t /*value*/) {}
void CControlSurfaceBase::setLayerDragSegments(int32_t /*layerIndex*/, bool /*flag*/) {}
void CControlSurfaceBase::setLayerEditable(int32_t /*layerIndex*/, bool /*flag*/) {}
void CControlSurfaceBase::setLayerSorted(int32_t /*layerIndex*/, bool /*flag*/) {}
void CControlSurfaceBase::setLayerVertical(int32_t /*layerIndex*/, bool /*flag*/) {}
void CControlSurfaceBase::setLayerVisible(int32_t /*layerIndex*/, bool /*flag*/) {}
void CControlSurfaceBase::setLayerPointInfos(int32_t /*layerIndex*/, const CControlSurfacePointInfoArray& /*infos*/) {}
void CControlSurfaceBase::syncSelectionWithBandKey() {}

// ---- Point model ---------------------------------------------------------------------------------

double CControlSurfaceBase::mapCoordinate(int32_t /*axis*/, int32_t /*layerIndex*/, double value, bool /*toParam*/) { return value; }
CError* CControlSurfaceBase::getPointCount(int32_t /*layerIndex*/, int32_t& count, int32_t& maxCount, int32_t /*group*/) {
    count = 0;
    maxCount = 0;
    return nullptr;
}
int32_t CControlSurfaceBase::getLayerGroup(int32_t /*layerIndex*/) const { return -1; }
CError* CControlSurfaceBase::onLayerParamChange(int32_t /*layerIndex*/, CUIParam* /*param*/, int32_t /*first*/, int32_t /*count*/) { return nullptr; }
void CControlSurfaceBase::refreshLayer(int32_t /*layerIndex*/) {}
void CControlSurfaceBase::updateLayerActivity(int32_t /*layerIndex*/, CUIParam* /*param*/) {}
void CControlSurfaceBase::setLayerInactive(int32_t /*layerIndex*/, CUIParam* /*param*/) {}
void CControlSurfaceBase::queuePlacementUpdate() {}

// ---- Edit transactions -----------------------------------------------------------------------------

void CControlSurfaceBase::notePointChanged(const CControlSurfacePointRef& /*ref*/) {}
CError* CControlSurfaceBase::commitPointChanges() { return nullptr; }
void CControlSurfaceBase::collectPointValues(int32_t /*layerIndex*/, int32_t /*point*/, ValueMap& /*values*/, std::set<int32_t>& /*xMovedLayers*/) {}
CError* CControlSurfaceBase::sortLayerPoints(int32_t /*layerIndex*/, bool /*sort*/, int32_t /*group*/, const CViewPoint* /*newPoint*/) { return nullptr; }
CError* CControlSurfaceBase::resetPointY(const CControlSurfacePointRef& /*ref*/) { return nullptr; }

// ---- Selection and removal ---------------------------------------------------------------------------

bool CControlSurfaceBase::isPointInSelection(CUIParam* /*uiParam*/, int32_t /*point*/) const { return false; }
void CControlSurfaceBase::clearSelection(bool /*clearBand*/) {}
void CControlSurfaceBase::clearBandSelection() {}
void CControlSurfaceBase::selectBand(const CControlSurfacePointRef& /*ref*/) {}
CError* CControlSurfaceBase::removePoint(const CControlSurfacePointRef& /*ref*/, bool /*onlyTemporary*/, int32_t /*group*/) { return nullptr; }

// ---- Hit tests and hover ---------------------------------------------------------------------------

int32_t CControlSurfaceBase::findPointAt(double /*x*/, double /*y*/, bool /*editableOnly*/, bool /*nearestXOnly*/) const { return -1; }
int32_t CControlSurfaceBase::findSegmentAt(double /*x*/, double /*y*/, bool /*editableOnly*/) const { return -1; }
bool CControlSurfaceBase::isSelectedPointAt(double /*x*/, double /*y*/) const { return false; }
bool CControlSurfaceBase::isInSelectionArea(double /*x*/, double /*y*/) const { return false; }
void CControlSurfaceBase::updateHover(double /*x*/, double /*y*/) {}
double CControlSurfaceBase::getSegmentFraction(double /*x*/, double /*y*/, const CControlSurfaceSegment& /*segment*/, CViewPoint& /*q*/) const { return 0.0; }
bool CControlSurfaceBase::getDragAnchorPosition(CViewPoint& /*position*/) { return false; }
int32_t CControlSurfaceBase::findLayerByName(const CString& /*name*/) const { return -1; }
bool CControlSurfaceBase::isLayerEligible(int32_t /*layerIndex*/) const { return false; }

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

// ---- Layer point bookkeeping -----------------------------------------------------------------------

void CControlSurfaceBase::rebuildPointOrder(int32_t /*layerIndex*/) {}
CError* CControlSurfaceBase::setLayerPointCount(int32_t /*layerIndex*/, int32_t /*count*/) { return nullptr; }
CControlSurfacePointInfo* CControlSurfaceBase::getPointInfo(const CControlSurfacePointRef& /*ref*/) const { return nullptr; }
void CControlSurfaceBase::invalidatePointAreas() {}
void CControlSurfaceBase::holdNotifications() {}
CError* CControlSurfaceBase::releaseHeldNotifications() { return nullptr; }

// ---- Adding points ---------------------------------------------------------------------------------

CError* CControlSurfaceBase::addPoint(int32_t /*layerIndex*/, double /*x*/, double /*y*/, bool /*sweep*/, int32_t /*group*/) { return nullptr; }
void CControlSurfaceBase::changeFilterType(const CControlSurfacePointRef& /*ref*/, bool /*onlySwitchOn*/, bool /*submit*/) {}
void CControlSurfaceBase::resetSliderAt(double /*x*/, double /*y*/, bool /*withLinkedLayer*/) {}

}  // namespace qel
