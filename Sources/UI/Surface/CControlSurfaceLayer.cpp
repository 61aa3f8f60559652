// CControlSurfaceLayer: registration with the surface, attribute handlers, point definitions
// and the routing of the layer's UI params.
#include "Sources/UI/Surface/CControlSurfaceLayer.h"

#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CError.h"
#include "Sources/UI/Params/CUIParam.h"
#include "Sources/UI/Surface/CControlSurfaceVisual.h"
#include "Sources/UI/Views/ViewHandlerThunks.h"

namespace qel {

namespace {

constexpr char kLayerHeader[] = "Sources/UI/Surface/CControlSurfaceLayer";

}  // namespace

CControlSurfaceLayer::CControlSurfaceLayer() = default;
CControlSurfaceLayer::~CControlSurfaceLayer() = default;

CObject* CControlSurfaceLayer::create(CClassTable* table) { return createObject<CControlSurfaceLayer>(table); }

void CControlSurfaceLayer::buildClassTable(CClassTable* table) {
    using C = CControlSurfaceLayer;
    CObject::buildClassTable(table);
    table->setAttrHandler("base-point-num", &attrThunk<C, &C::attrBasePointNum, kLayerHeader, 78>);
    table->setAttrHandler("color", &attrThunk<C, &C::attrColor, kLayerHeader, 87>);
    table->setAttrHandler("color-swatch", &attrThunk<C, &C::attrColorSwatch, kLayerHeader, 97>);
    table->setAttrHandler("freeform-drawing-distance-threshold",
                          &attrThunk<C, &C::attrFreeformDrawingDistanceThreshold, kLayerHeader, 106>);
    table->setAttrHandler("freeform-drawing-point-count",
                          &attrThunk<C, &C::attrFreeformDrawingPointCount, kLayerHeader, 114>);
    table->setAttrHandler("is-balanced", &attrThunk<C, &C::attrIsBalanced, kLayerHeader, 126>);
    table->setAttrHandler("is-drag-segments", &attrThunk<C, &C::attrIsDragSegments, kLayerHeader, 137>);
    table->setAttrHandler("is-editable", &attrThunk<C, &C::attrIsEditable, kLayerHeader, 147>);
    table->setAttrHandler("is-fixed-x", &attrThunk<C, &C::attrIsFixedX, kLayerHeader, 157>);
    table->setAttrHandler("is-fixed-y", &attrThunk<C, &C::attrIsFixedY, kLayerHeader, 167>);
    table->setAttrHandler("is-sorted", &attrThunk<C, &C::attrIsSorted, kLayerHeader, 177>);
    table->setAttrHandler("is-vertical", &attrThunk<C, &C::attrIsVertical, kLayerHeader, 188>);
    table->setAttrHandler("is-hidden", &attrThunk<C, &C::attrIsHidden, kLayerHeader, 197>);
    table->setAttrHandler("linked-layer", &attrThunk<C, &C::attrLinkedLayer, kLayerHeader, 207>);
    table->setAttrHandler("kind", &attrThunk<C, &C::attrKind, kLayerHeader, 219>);
    table->setAttrHandler("min-distance", &attrThunk<C, &C::attrMinDistance, kLayerHeader, 231>);
    table->setAttrHandler("min-max-x", &attrThunk<C, &C::attrMinMaxX, kLayerHeader, 239>);
    table->setAttrHandler("min-max-y", &attrThunk<C, &C::attrMinMaxY, kLayerHeader, 247>);
    table->setAttrHandler("min-max-y-alt", &attrThunk<C, &C::attrMinMaxYAlt, kLayerHeader, 255>);
}

CError* CControlSurfaceLayer::init() { return CObject::init(); }
CError* CControlSurfaceLayer::initChilds() { return CObject::initChilds(); }
CError* CControlSurfaceLayer::createPoints() { return nullptr; }

CError* CControlSurfaceLayer::attrBasePointNum(CAttributeValue* /*value*/) { return nullptr; }
CError* CControlSurfaceLayer::attrColor(CAttributeValue* /*value*/) { return nullptr; }
CError* CControlSurfaceLayer::attrColorSwatch(CAttributeValue* /*value*/) { return nullptr; }
CError* CControlSurfaceLayer::attrFreeformDrawingDistanceThreshold(CAttributeValue* /*value*/) { return nullptr; }
CError* CControlSurfaceLayer::attrFreeformDrawingPointCount(CAttributeValue* /*value*/) { return nullptr; }
CError* CControlSurfaceLayer::attrIsBalanced(CAttributeValue* /*value*/) { return nullptr; }
CError* CControlSurfaceLayer::attrIsDragSegments(CAttributeValue* /*value*/) { return nullptr; }
CError* CControlSurfaceLayer::attrIsEditable(CAttributeValue* /*value*/) { return nullptr; }
CError* CControlSurfaceLayer::attrIsFixedX(CAttributeValue* /*value*/) { return nullptr; }
CError* CControlSurfaceLayer::attrIsFixedY(CAttributeValue* /*value*/) { return nullptr; }
CError* CControlSurfaceLayer::attrIsSorted(CAttributeValue* /*value*/) { return nullptr; }
CError* CControlSurfaceLayer::attrIsVertical(CAttributeValue* /*value*/) { return nullptr; }
CError* CControlSurfaceLayer::attrIsHidden(CAttributeValue* /*value*/) { return nullptr; }
CError* CControlSurfaceLayer::attrLinkedLayer(CAttributeValue* /*value*/) { return nullptr; }
CError* CControlSurfaceLayer::attrKind(CAttributeValue* /*value*/) { return nullptr; }
CError* CControlSurfaceLayer::attrMinDistance(CAttributeValue* /*value*/) { return nullptr; }
CError* CControlSurfaceLayer::attrMinMaxX(CAttributeValue* /*value*/) { return nullptr; }
CError* CControlSurfaceLayer::attrMinMaxY(CAttributeValue* /*value*/) { return nullptr; }
CError* CControlSurfaceLayer::attrMinMaxYAlt(CAttributeValue* /*value*/) { return nullptr; }

void CControlSurfaceLayer::performRegisterUIParam(CUIParamSource* /*param*/) {}
void CControlSurfaceLayer::onUIParamActivated(CUIParamSource* /*param*/) {}
void CControlSurfaceLayer::onUIParamDeactivated(CUIParamSource* /*param*/) {}
CError* CControlSurfaceLayer::performHandleUIParam(CUIParamSource* param, int32_t first, int32_t count) {
    return onUIParamChange(dynamic_cast<CUIParam*>(param), first, count);
}
CError* CControlSurfaceLayer::onUIParamChange(CUIParam* /*param*/, int32_t /*first*/, int32_t /*count*/) { return nullptr; }

CControlSurfaceLayerInfo* CControlSurfaceLayer::record() const {
    return surface != nullptr ? surface->layerAt(layerIndex) : nullptr;
}

}  // namespace qel
