// CControlSurfaceLayer ("ui:control-surface-layer"): one group of points of a control surface.
// It sits directly below the surface, draws nothing, writes its attributes into the surface's
// record of it (CControlSurfaceLayerInfo), builds its point definitions from "point-count" or
// its "ui:cs-point" children, and owns the UI params whose names give their roles
// ("ui-param-x", "ui-param-count", ...), routing their changes to the surface's point model.
//
// Threads: GUI thread only.
#pragma once

#include <cstdint>

#include "Sources/Core/CObject.h"
#include "Sources/UI/States/CUIParamUpdateHandler.h"
#include "Sources/UI/Surface/CControlSurfaceBase.h"

namespace qel {

class CControlSurface;
class CMinMax;
class CUIParam;

class CControlSurfaceLayer : public CObject, public CUIParamUpdateHandler {
public:
    CControlSurfaceLayer();
    ~CControlSurfaceLayer() override;

    static CObject* create(CClassTable* table);
    // CObject's table plus the twenty layer attributes.
    static void buildClassTable(CClassTable* table);

    // Registers with the parent surface (which must be a control surface).
    CError* init() override;
    // Builds the point definitions once the UI params have registered.
    CError* initChilds() override;

    // Builds the point definitions and hands them to the surface.
    CError* createPoints();

    // ---- Attribute handlers -------------------------------------------------------------------
    virtual CError* attrBasePointNum(CAttributeValue* value);
    virtual CError* attrColor(CAttributeValue* value);
    virtual CError* attrColorCycle(CAttributeValue* value);
    virtual CError* attrColorSwatch(CAttributeValue* value);
    virtual CError* attrFreeformDrawingDistanceThreshold(CAttributeValue* value);
    virtual CError* attrFreeformDrawingPointCount(CAttributeValue* value);
    virtual CError* attrIsBalanced(CAttributeValue* value);
    virtual CError* attrIsDragSegments(CAttributeValue* value);
    virtual CError* attrIsEditable(CAttributeValue* value);
    virtual CError* attrIsFixedX(CAttributeValue* value);
    virtual CError* attrIsFixedY(CAttributeValue* value);
    virtual CError* attrIsSorted(CAttributeValue* value);
    virtual CError* attrIsVertical(CAttributeValue* value);
    virtual CError* attrIsHidden(CAttributeValue* value);
    virtual CError* attrLinkedLayer(CAttributeValue* value);
    virtual CError* attrKind(CAttributeValue* value);
    virtual CError* attrMinDistance(CAttributeValue* value);
    virtual CError* attrMinMaxX(CAttributeValue* value);
    virtual CError* attrMinMaxY(CAttributeValue* value);
    virtual CError* attrMinMaxYAlt(CAttributeValue* value);

    // ---- UI param handler ----------------------------------------------------------------------
    // Files the UI param under the role its name gives; other names are ignored.
    void performRegisterUIParam(CUIParamSource* param) override;
    void onUIParamActivated(CUIParamSource* param) override;
    void onUIParamDeactivated(CUIParamSource* param) override;
    // The indexed change: the count param rebuilds the definitions, every other param goes to
    // the surface's point model.
    CError* performHandleUIParam(CUIParamSource* param, int32_t first, int32_t count) override;
    CError* onUIParamChange(CUIParam* param, int32_t first, int32_t count);

    // The surface's record of this layer, or null before init.
    CControlSurfaceLayerInfo* record() const;

    // "anchor" 3, "point" 0 (exact texts), anything else the fallback.
    static int32_t kindOf(const CString& text, int32_t fallback);

    // ---- Own fields ----------------------------------------------------------------------------
    CControlSurfacePointInfo defaultPoint;
    CControlSurface* surface = nullptr;  // the parent; not owned
    bool isBalanced = false;
    bool isVertical = false;
    int32_t layerIndex = -1;
    CUIParam* countParam = nullptr;  // not owned

private:
    // Stores a value that the point definitions depend on and rebuilds them when it changed.
    template <class T>
    CError* rebuildOnChange(T& field, T value);
    // Binds a record range link to the range named by the attribute.
    CError* bindRange(CTarget<CMinMax*>& link, const char* attrName, bool listen);
};

}  // namespace qel
