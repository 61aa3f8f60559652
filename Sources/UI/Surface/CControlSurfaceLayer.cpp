// CControlSurfaceLayer: registration with the surface, attribute handlers, point definitions
// and the routing of the layer's UI params.
#include "Sources/UI/Surface/CControlSurfaceLayer.h"

#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CError.h"
#include "Sources/UI/Lists/CColorSwatch.h"
#include "Sources/UI/Params/CMinMax.h"
#include "Sources/UI/Params/CUIParam.h"
#include "Sources/UI/Surface/CControlSurfaceVisual.h"
#include "Sources/UI/Views/ViewHandlerThunks.h"

namespace qel {

namespace {

// Acts as the node that describes one layer of a control surface: it holds the settings for
// building points, while the layer's state lives in a record owned by the surface and reached by
// index. Initialisation finds the surface and adds the layer, and the child stage then builds the
// points. Attribute handlers either write straight to the surface or record, or change a default
// and rebuild the point list. UI params are sorted into record fields by name; later changes go to
// the surface, except the count param, which rebuilds the points here.
constexpr char kLayerHeader[] = "Sources/UI/Surface/CControlSurfaceLayer";

}  // namespace

CControlSurfaceLayer::CControlSurfaceLayer() = default;
CControlSurfaceLayer::~CControlSurfaceLayer() = default;

CObject* CControlSurfaceLayer::create(CClassTable* table) { return createObject<CControlSurfaceLayer>(table); }

// Base entries go in first, then this level's. "point-count" gets no handler here, so code that
// sets it has to call createPoints itself, as onUIParamChange does.
void CControlSurfaceLayer::buildClassTable(CClassTable* table) {
    using C = CControlSurfaceLayer;
    CObject::buildClassTable(table);
    table->setAttrHandler("base-point-num", &attrThunk<C, &C::attrBasePointNum, kLayerHeader, 78>);
    table->setAttrHandler("color", &attrThunk<C, &C::attrColor, kLayerHeader, 87>);
    table->setAttrHandler("color-swatch", &attrThunk<C, &C::attrColorSwatch, kLayerHeader, 97>);
    table->setAttrHandler("color-cycle", &attrThunk<C, &C::attrColorCycle, kLayerHeader, 98>);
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

// After this succeeds, surface and layerIndex are both set, which record() and the handlers that
// call the surface directly depend on.
CError* CControlSurfaceLayer::init() {
    if (CError* err = CObject::init()) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = findObjectChecked(surface, CString("^"))) return QEL_PASS_NAMED(err, fullName);
    // The index must be stored before the record() call below, since record() looks the layer up
    // by it.
    layerIndex = surface->addLayer(getAttrString("name"));
    const CString& listPath = getAttrString("filter-mode-value-list");
    // An empty path stays empty instead of being resolved, so "no list" remains recognisable in
    // the record.
    record()->filterModeValueListName = listPath.isEmpty() ? CString() : resolveFullName(listPath);
    return nullptr;
}

// The points are built after the base stage because createPoints reads the child nodes and their
// attributes.
CError* CControlSurfaceLayer::initChilds() {
    if (CError* err = CObject::initChilds()) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = createPoints()) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

// Builds the whole point list anew and hands it to the surface, replacing the infos set before. A
// non-zero "point-count" produces that many copies of the default point; zero takes one point from
// each "ui:cs-point" child. Without a record it does nothing and reports no error, so defaults set
// early are simply picked up by a later call.
CError* CControlSurfaceLayer::createPoints() {
    CControlSurfaceLayerInfo* info = record();
    if (info == nullptr) return nullptr;
    const int32_t requested = getAttrInt("point-count");
    std::vector<CObject*> pointNodes;
    for (int32_t i = 0; i < children.count(); ++i) {
        if (children[i]->tag.equalsText("ui:cs-point")) pointNodes.push_back(children[i]);
    }
    // A negative count is not zero, so it still overrides the child nodes: the loop below then
    // adds nothing and the layer ends up with no points.
    const int32_t n = requested != 0 ? requested : static_cast<int32_t>(pointNodes.size());
    // Balanced points cover 0 to 1 with both ends included: five points get a step of 0.25 and
    // land on 0, 0.25, 0.5, 0.75 and 1. A single point sits in the middle at 0.5, and the n < 2
    // test also keeps 1.0 / (n - 1) from dividing by zero.
    const double start = n < 2 ? 0.5 : 0.0;
    const double step = n < 2 ? 0.0 : 1.0 / (n - 1);
    // The spread goes to one axis at most: x for a vertical layer, y otherwise. The other axis,
    // and both axes when the layer is not balanced, start at 0.
    auto spreadX = [&](int32_t i) { return isVertical && isBalanced ? start + i * step : 0.0; };
    auto spreadY = [&](int32_t i) { return isBalanced && !isVertical ? start + i * step : 0.0; };

    CControlSurfacePointInfoArray list;
    if (requested != 0) {
        for (int32_t i = 0; i < n; ++i) {
            CControlSurfacePointInfo p;
            p.labelBase = defaultPoint.labelBase;
            p.colorIndex = defaultPoint.colorIndex;
            p.kind = defaultPoint.kind;
            p.isFixedX = defaultPoint.isFixedX;
            p.isFixedY = defaultPoint.isFixedY;
            p.x = spreadX(i);
            p.y = spreadY(i);
            list.push_back(p);
        }
    } else {
        for (int32_t i = 0; i < static_cast<int32_t>(pointNodes.size()); ++i) {
            CObject* node = pointNodes[static_cast<size_t>(i)];
            CControlSurfacePointInfo p;
            p.labelBase = defaultPoint.labelBase;
            const int32_t color = node->getAttrInt("color");
            // -1 means the node names no color of its own and takes the layer's default.
            p.colorIndex = color == -1 ? defaultPoint.colorIndex : color;
            // The text is tested for emptiness first so that an explicit false can override a
            // default of true; getAttrBool alone would not tell it from a missing attribute.
            p.isFixedX = node->getAttrString("is-fixed-x").isEmpty() ? defaultPoint.isFixedX : node->getAttrBool("is-fixed-x");
            p.isFixedY = node->getAttrString("is-fixed-y").isEmpty() ? defaultPoint.isFixedY : node->getAttrBool("is-fixed-y");
            p.kind = kindOf(node->getAttrString("kind"), defaultPoint.kind);
            // An explicit position, including 0, wins over the balanced spread. With three nodes
            // on a balanced, non-vertical layer, a middle node without "y" gets 0.5, while one
            // with y set to 0.2 keeps 0.2.
            p.x = node->getAttrString("x").isEmpty() ? spreadX(i) : node->getAttrDouble("x");
            p.y = node->getAttrString("y").isEmpty() ? spreadY(i) : node->getAttrDouble("y");
            list.push_back(p);
        }
    }
    info->defaultPoint = defaultPoint;
    // The surface is told the new count before it receives the infos, and a failure here leaves
    // the infos unsent.
    if (CError* err = surface->setLayerPointCount(layerIndex, static_cast<int32_t>(list.size()))) {
        return QEL_PASS_NAMED(err, fullName);
    }
    surface->setLayerPointInfos(layerIndex, list);
    return nullptr;
}

// Unknown or empty text yields the fallback, so a node inherits the layer's kind and the layer
// keeps its current one.
int32_t CControlSurfaceLayer::kindOf(const CString& text, int32_t fallback) {
    if (text.equalsText("anchor")) return CControlSurfacePointInfo::kKindAnchor;
    if (text.equalsText("point")) return CControlSurfacePointInfo::kKindPoint;
    return fallback;
}

// Shared path for defaults that are baked into the points at build time: an equal value returns
// early, since a rebuild would replace the surface's point infos for nothing. The field is
// assigned before createPoints because that reads it.
template <class T>
CError* CControlSurfaceLayer::rebuildOnChange(T& field, T value) {
    if (field == value) return nullptr;
    field = value;
    if (CError* err = createPoints()) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

// Keeps the code of the first character as the label base: "1" gives 49 and "A" gives 65, and
// further characters are ignored. Empty text leaves the previous base in place.
CError* CControlSurfaceLayer::attrBasePointNum(CAttributeValue* value) {
    const CString& text = value->toString();
    if (text.isEmpty()) return nullptr;
    return rebuildOnChange(defaultPoint.labelBase, static_cast<int32_t>(text.charAt(0)));
}

// The new default reaches generated points and nodes whose color is -1; nodes with another color
// keep theirs through the rebuild.
CError* CControlSurfaceLayer::attrColor(CAttributeValue* value) {
    return rebuildOnChange(defaultPoint.colorIndex, value->getInt(0));
}

// Goes directly to the surface by layer index; the point list does not depend on it, so no rebuild
// follows.
CError* CControlSurfaceLayer::attrColorCycle(CAttributeValue* value) {
    surface->setLayerColorCycle(layerIndex, value->getInt(0));
    return nullptr;
}

// Empty text clears the swatch by passing null. A failed lookup returns before the surface is
// touched, so the earlier swatch stays.
CError* CControlSurfaceLayer::attrColorSwatch(CAttributeValue* value) {
    CColorSwatch* swatch = nullptr;
    if (!value->toString().isEmpty()) {
        if (CError* err = findObjectByAttr(swatch, CString("color-swatch"), true)) return QEL_PASS_NAMED(err, fullName);
    }
    surface->setLayerColorSwatch(layerIndex, swatch);
    return nullptr;
}

CError* CControlSurfaceLayer::attrFreeformDrawingDistanceThreshold(CAttributeValue* value) {
    surface->setLayerFreeformDrawingDistanceThreshold(layerIndex, value->getReal(0.0));
    return nullptr;
}

CError* CControlSurfaceLayer::attrFreeformDrawingPointCount(CAttributeValue* value) {
    surface->setLayerFreeformDrawingPointCount(layerIndex, value->getInt(0));
    return nullptr;
}

CError* CControlSurfaceLayer::attrIsBalanced(CAttributeValue* value) {
    return rebuildOnChange(isBalanced, value->getBool(false));
}

CError* CControlSurfaceLayer::attrIsDragSegments(CAttributeValue* value) {
    surface->setLayerDragSegments(layerIndex, value->getBool(false));
    return nullptr;
}

CError* CControlSurfaceLayer::attrIsEditable(CAttributeValue* value) {
    surface->setLayerEditable(layerIndex, value->getBool(false));
    return nullptr;
}

CError* CControlSurfaceLayer::attrIsFixedX(CAttributeValue* value) {
    return rebuildOnChange(defaultPoint.isFixedX, value->getBool(false));
}

CError* CControlSurfaceLayer::attrIsFixedY(CAttributeValue* value) {
    return rebuildOnChange(defaultPoint.isFixedY, value->getBool(false));
}

CError* CControlSurfaceLayer::attrIsSorted(CAttributeValue* value) {
    surface->setLayerSorted(layerIndex, value->getBool(false));
    return nullptr;
}

// The local copy is what createPoints consults to choose the axis for the balanced spread; the
// surface gets the same value for its layer.
CError* CControlSurfaceLayer::attrIsVertical(CAttributeValue* value) {
    isVertical = value->getBool(false);
    surface->setLayerVertical(layerIndex, isVertical);
    return nullptr;
}

// The attribute says hidden while the surface stores visible, hence the negation; the false
// fallback means visible.
CError* CControlSurfaceLayer::attrIsHidden(CAttributeValue* value) {
    surface->setLayerVisible(layerIndex, !value->getBool(false));
    return nullptr;
}

// Only the name is stored, with no lookup at this point, so the linked layer need not exist yet.
CError* CControlSurfaceLayer::attrLinkedLayer(CAttributeValue* value) {
    if (CControlSurfaceLayerInfo* info = record()) info->linkedLayerName = CString::copy(value->toString());
    return nullptr;
}

// Unrecognised text maps to the current default kind, which rebuildOnChange then sees as
// unchanged, so no points are rebuilt.
CError* CControlSurfaceLayer::attrKind(CAttributeValue* value) {
    return rebuildOnChange(defaultPoint.kind, kindOf(value->toString(), defaultPoint.kind));
}

CError* CControlSurfaceLayer::attrMinDistance(CAttributeValue* value) {
    if (CControlSurfaceLayerInfo* info = record()) info->minDistance = value->getReal(0.0);
    return nullptr;
}

// Points one of the record's range links at the CMinMax named by the attribute. The attribute is
// read by name here, which is why the callers ignore their value argument.
CError* CControlSurfaceLayer::bindRange(CTarget<CMinMax*>& link, const char* attrName, bool listen) {
    // An emptied attribute names no range: the binding stays as it was.
    if (getAttrString(attrName).isEmpty()) return nullptr;
    CMinMax* range = nullptr;
    if (CError* err = findObjectByAttr(range, CString(attrName), true)) return QEL_PASS_NAMED(err, fullName);
    // The range is looked up from this layer first, and the link is then set up on the surface
    // with the range's full name, so it does not depend on where the layer's path started.
    link.init(surface, range->fullName, CString(), nullptr, CString());
    // Ranges that listen pass "min-max-update" on under the same event name; the alternative y
    // range does not listen and is marked required instead.
    if (listen) {
        link.listenEvent(CString("min-max-update"), CString("min-max-update"));
    } else {
        link.isRequired = true;
    }
    return nullptr;
}

CError* CControlSurfaceLayer::attrMinMaxX(CAttributeValue* /*value*/) {
    CControlSurfaceLayerInfo* info = record();
    return info != nullptr ? bindRange(info->minMaxX, "min-max-x", true) : nullptr;
}

CError* CControlSurfaceLayer::attrMinMaxY(CAttributeValue* /*value*/) {
    CControlSurfaceLayerInfo* info = record();
    return info != nullptr ? bindRange(info->minMaxY, "min-max-y", true) : nullptr;
}

CError* CControlSurfaceLayer::attrMinMaxYAlt(CAttributeValue* /*value*/) {
    CControlSurfaceLayerInfo* info = record();
    return info != nullptr ? bindRange(info->minMaxYAlt, "min-max-y-alt", false) : nullptr;
}

// Files a param into the record field that matches its "name" attribute. Sources that are not a
// CUIParam, unknown names and calls made before the layer has a record are ignored; a second param
// with the same name replaces the first.
void CControlSurfaceLayer::performRegisterUIParam(CUIParamSource* source) {
    auto* param = dynamic_cast<CUIParam*>(source);
    CControlSurfaceLayerInfo* info = record();
    if (param == nullptr || info == nullptr) return;
    const CString& name = param->getAttrString("name");
    static const struct {
        const char* name;
        CUIParam* CControlSurfaceLayerInfo::*field;
    } kRoles[] = {
        {"ui-param-count", &CControlSurfaceLayerInfo::countParam},
        {"ui-param-xy", &CControlSurfaceLayerInfo::xyParam},
        {"ui-param-x", &CControlSurfaceLayerInfo::xParam},
        {"ui-param-y", &CControlSurfaceLayerInfo::yParam},
        {"ui-param-bw", &CControlSurfaceLayerInfo::bwParam},
        {"ui-param-dyn", &CControlSurfaceLayerInfo::dynParam},
        {"ui-param-filter-mode", &CControlSurfaceLayerInfo::filterModeParam},
        {"ui-param-prev-filter-mode", &CControlSurfaceLayerInfo::prevFilterModeParam},
        {"ui-param-sel", &CControlSurfaceLayerInfo::selParam},
        {"ui-param-reset", &CControlSurfaceLayerInfo::resetParam},
        {"ui-param-freeform-drawing", &CControlSurfaceLayerInfo::freeformDrawingParam},
        {"ui-param-hide-points", &CControlSurfaceLayerInfo::hidePointsParam},
    };
    for (const auto& role : kRoles) {
        if (!name.equalsText(role.name)) continue;
        // The table holds pointers to members, so a new role needs just a record field and a table
        // row.
        info->*role.field = param;
        // The layer keeps its own pointer to the count param as well, since onUIParamChange
        // recognises that param by identity.
        if (role.field == &CControlSurfaceLayerInfo::countParam) countParam = param;
        return;
    }
}

void CControlSurfaceLayer::onUIParamActivated(CUIParamSource* param) {
    if (surface != nullptr) surface->updateLayerActivity(layerIndex, dynamic_cast<CUIParam*>(param));
}

void CControlSurfaceLayer::onUIParamDeactivated(CUIParamSource* param) {
    if (surface != nullptr) surface->setLayerInactive(layerIndex, dynamic_cast<CUIParam*>(param));
}

CError* CControlSurfaceLayer::performHandleUIParam(CUIParamSource* param, int32_t first, int32_t count) {
    return onUIParamChange(dynamic_cast<CUIParam*>(param), first, count);
}

// The count param is handled in the layer because it changes how many points exist; other params
// are forwarded with the layer index and the changed range.
CError* CControlSurfaceLayer::onUIParamChange(CUIParam* param, int32_t first, int32_t count) {
    if (surface == nullptr || param == nullptr) return nullptr;
    if (param == countParam) {
        // The value is written to "point-count" because createPoints takes the count from that
        // attribute. A value of 3 on a balanced, non-vertical layer gives points at y 0, 0.5 and
        // 1; a value of 0 brings back the points described by the child nodes.
        if (CError* err = setAttrReal(CString("point-count"), param->getValues(0, -1).values[0], false)) {
            return QEL_PASS_NAMED(err, fullName);
        }
        if (CError* err = createPoints()) return QEL_PASS_NAMED(err, fullName);
        return nullptr;
    }
    if (CError* err = surface->onLayerParamChange(layerIndex, param, first, count)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

// Null until init has found the surface, so callers that can run earlier test the result. The
// record is fetched by index on each call and the layer keeps no pointer to it.
CControlSurfaceLayerInfo* CControlSurfaceLayer::record() const {
    return surface != nullptr ? surface->layerAt(layerIndex) : nullptr;
}

}  // namespace qel
