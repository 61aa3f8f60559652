// CControlSurfaceBase: the control surface's data model (layers, point descriptors, drawn
// records, the temporary point) and its core operations: init, layer table, point model and
// coordinate mapping, edit transactions, selection, hit tests, read-outs and commands.
//
// The surface family, each level deriving from the one before:
//   CView <- CControlSurfaceStructs (the members) <- CControlSurfaceBase (model, selection,
//   hit tests, read-outs, commands) <- CControlSurfaceEvents (input, timers, popup, sweep,
//   free-form drawing) <- CControlSurfaceVisual (painting, rulers, sliders) <- CControlSurface
//   (the concrete class the factory creates for "ui:control-surface").
//
// Coordinates: a point's x and y are fractions 0..1 of the plot axes (x from the left edge, y
// from the bottom edge of plotRect) after the layer's range mapping; hit tests and point
// centres are view pixels (relative to the view's total rectangle); image positions and
// segment coordinates are window pixels.
//
// Threads: GUI thread only, one event at a time; nothing is locked.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "Sources/Core/CString.h"
#include "Sources/Core/CTarget.h"
#include "Sources/UI/Controls/CUIParamController.h"
#include "Sources/UI/Params/CUIParamSet.h"
#include "Sources/UI/States/CUIParamUpdateHandler.h"
#include "Sources/UI/Views/CView.h"
#include "Sources/UI/Windows/CDragInfo.h"

namespace qel {

class CAttributeMap;
class CAttributeValue;
class CAudioInterfaceClient;
class CColorSwatch;
class CControlSurface;
class CGlobalSettings;
class CMinMax;
class CObject;
class CRuler;
class CSpectrumContainer;
class CTextView;
class CUIParam;
class CValueList;

// Small helpers shared by the surface's source units.
namespace surfaceutil {
// The tolerance of real comparisons.
inline constexpr double kEpsilon = 2.220446049250313e-16;
inline double clamp01(double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }
// Writes an error of a step without a caller to the debug log and frees it.
void logError(CError* err);
}  // namespace surfaceutil

// A point of the surface: (layer index in the layer table, point index within the layer).
// (-1, -1) is none. Selections, hover state, drags and the temporary point hold pairs, never
// pointers.
struct CControlSurfacePointRef {
    int32_t layer = -1;
    int32_t point = -1;

    // Neither index is -1 (range checks against the tables are the caller's).
    bool isValid() const { return layer != -1 && point != -1; }
    bool operator==(const CControlSurfacePointRef& other) const {
        return layer == other.layer && point == other.point;
    }
    bool operator!=(const CControlSurfacePointRef& other) const { return !(*this == other); }
    bool operator<(const CControlSurfacePointRef& other) const {
        return layer != other.layer ? layer < other.layer : point < other.point;
    }
};

// The descriptor of one point of a layer. x and y are plot fractions; bandwidth is the
// normalised value of the point's bandwidth parameter.
struct CControlSurfacePointInfo {
    static constexpr int32_t kKindPoint = 0;
    static constexpr int32_t kKindAnchor = 3;

    double bandwidth = 0.0;
    int32_t labelBase = 49;  // character code of the first point's label: "1"
    int32_t colorIndex = 0;
    int32_t kind = kKindPoint;
    bool isFixedX = false;
    bool isFixedY = false;
    double x = 0.0;
    double y = 0.0;
};

using CControlSurfacePointInfoArray = std::vector<CControlSurfacePointInfo>;

// The surface's record of one layer (created by addLayer when a layer registers; the layer
// object writes its attributes into it). The UI params are the layer's children: not owned.
class CControlSurfaceLayerInfo {
public:
    explicit CControlSurfaceLayerInfo(const CString& layerName);
    CControlSurfaceLayerInfo(const CControlSurfaceLayerInfo&) = delete;
    CControlSurfaceLayerInfo& operator=(const CControlSurfaceLayerInfo&) = delete;

    // Descriptor n, growing the array with copies of defaultPoint when n lies beyond its end.
    CControlSurfacePointInfo& pointInfoAt(int32_t n);
    // The UI params that carry point positions and values, in the fixed role order count, xy,
    // x, y, bandwidth, dyn, filter mode, previous filter mode (null entries included).
    std::array<CUIParam*, 8> valueParams() const;
    // The same without the count: xy, x, y, bandwidth, dyn, filter mode, previous filter mode.
    std::array<CUIParam*, 7> pointParams() const;

    CTarget<CColorSwatch*> colorSwatch;
    // Above 1: point g takes the swatch entry of its colour index plus g modulo this count, so
    // that consecutive bands take consecutive colours; 0 or 1: the colour index alone.
    int32_t colorCycle = 0;
    CControlSurfacePointInfo defaultPoint;
    CString filterModeValueListName;
    double freeformDrawingDistanceThreshold = 0.05;
    int32_t freeformDrawingPointCount = 60;
    bool isInactive = false;
    bool isDragSegments = false;
    bool isEditable = false;
    bool isFreeformDrawing = false;
    bool isPointsHidden = false;
    bool isSorted = false;
    bool isVertical = false;
    bool isVisible = true;
    CString linkedLayerName;
    double minDistance = -1.0;
    CTarget<CMinMax*> minMaxX;
    CTarget<CMinMax*> minMaxY;
    CTarget<CMinMax*> minMaxYAlt;
    CString name;
    int32_t pointCount = 0;
    std::vector<int32_t> pointOrder;  // point indexes in display order
    CUIParam* countParam = nullptr;
    CUIParam* xyParam = nullptr;
    CUIParam* xParam = nullptr;
    CUIParam* yParam = nullptr;
    CUIParam* bwParam = nullptr;
    CUIParam* dynParam = nullptr;
    CUIParam* filterModeParam = nullptr;
    CUIParam* prevFilterModeParam = nullptr;
    CUIParam* selParam = nullptr;
    CUIParam* resetParam = nullptr;
    CUIParam* freeformDrawingParam = nullptr;
    CUIParam* hidePointsParam = nullptr;
    CControlSurfacePointInfoArray pointInfos;  // only the first pointCount are points
};

// One drawn point (rebuilt as a whole by updateSliders; read by hit tests, read-outs, paint).
struct CControlSurfacePoint {
    double x = 0.0;  // centre, view pixels
    double y = 0.0;
    CString colorName;
    int32_t pixelX = 0;  // image position, window pixels
    int32_t pixelY = 0;
    bool hasCurrentLine = false;  // anchor: a one-pixel vertical line through the point
    int32_t imageIndex = 0;
    bool isInRange = false;
    int32_t layer = -1;
    int32_t point = -1;
    double boxX = 0.0;  // hit box, view pixels
    double boxY = 0.0;
    double boxW = 0.0;
    double boxH = 0.0;

    CControlSurfacePointRef ref() const { return {layer, point}; }
};

// One drawn segment between consecutive points of a layer in display order.
struct CControlSurfaceSegment {
    const CColor* color = nullptr;
    int32_t layerA = -1;
    int32_t pointA = -1;
    int32_t layerB = -1;
    int32_t pointB = -1;
    double coords[4] = {0.0, 0.0, 0.0, 0.0};  // x0, y0, x1, y1 in window pixels
};

// A slider-mode bar: end caps and the slot that clips the middle of the track.
struct CControlSurfaceSliderBar {
    int32_t imageBase = 0;  // 100 vertical layer, 200 otherwise
    int32_t endX = 0;
    int32_t endY = 0;
    int32_t slot = 0;  // 0: not added yet
    int32_t startX = 0;
    int32_t startY = 0;
};

// Slider mode: the state of a drawn point when the bars were last compared.
struct CControlSurfaceSliderSnapshot {
    double x = 0.0;
    double y = 0.0;
    int32_t layer = -1;
    int32_t point = -1;
    bool hovered = false;
    bool selected = false;
};

// One entry of "add-band-auto-types": new bands from fromFreq to toFreq get filterType.
struct CControlSurfaceAutoBandType {
    int32_t filterType = 0;
    int32_t fromFreq = 0;
    int32_t toFreq = 0;
};

// A relative move waiting for the next commit; dx, dy are added to normalised values.
struct CControlSurfacePointMove {
    double dx = 0.0;
    double dy = 0.0;
    bool moveX = false;
    bool moveY = false;
    int32_t layer = -1;
    int32_t point = -1;
};

// The temporary point of the press-and-hold sweep.
struct CControlSurfaceTempPoint {
    double bandwidth = 0.5;
    int32_t filterMode = -1;
    int32_t layerIndex = 0;
    // Group -> the temporary point added in that group; not empty exactly while a sweep runs.
    std::map<int32_t, CControlSurfacePointRef> mirrors;
    CControlSurfacePointRef pointRef;  // the point in the current layer's group
    std::vector<int32_t> audioGroupList;
    CTarget<CValueList*> audioGroups;
    int32_t savedLayer = -1;
    CString savedTitleX;
    CString savedTitleY;
    CControlSurface* owner = nullptr;
};

// An image position in whole window pixels.
struct CControlSurfacePixel {
    int32_t x = 0;
    int32_t y = 0;
};

// The data members of the surface, in the order of its record.
class CControlSurfaceStructs : public CView {
public:
    static constexpr int32_t kMaxSliders = 30;

    CControlSurfaceStructs();
    ~CControlSurfaceStructs() override;

    CControlSurfacePointRef currentPointAtPress;
    CControlSurfacePointRef currentPoint;
    CControlSurfacePointRef selParamPoint;
    CLayoutRect plotRect;  // view pixels: x left, y top
    std::vector<CControlSurfaceAutoBandType> autoBandTypes;
    int32_t currentLineSlot = 0;
    CViewPoint autoScrollTarget;
    CTarget<CObject*> autoScrollTimerLink;
    int32_t crosshairHSlot = 0;
    int32_t crosshairVSlot = 0;
    CDragInfo dragInfo;
    CControlSurfacePointRef dragPoint;
    int32_t dragSegment = -1;
    CViewPoint grabOffset;
    std::vector<CViewPoint> dragStartPositions;
    double dragSegmentFraction = 0.0;
    std::vector<std::unique_ptr<CControlSurfacePoint>> points;
    std::vector<CControlSurfaceSliderSnapshot> sliderSnapshots;
    CViewPoint strokeLastPos;
    double freehandRightButtonDelta = 0.0;
    double strokeLength = 0.0;
    CTarget<CGlobalSettings*> globalSettings;
    std::vector<std::unique_ptr<CTarget<CView*>>> hairlineViews;
    CControlSurfacePointRef hoverPoint;
    std::vector<CControlSurfacePointRef> hoverPoints;
    int32_t hoverSegment = -1;
    CControlSurfacePointRef hoverSlider;
    CTarget<CAudioInterfaceClient*> interfaceClient;
    bool isBandwidthDragActive = false;
    bool isCrosshairShown = false;
    bool didCtrlDoubleClickReset = false;
    bool isDblclickAddPoint = false;
    bool segmentEndsChanged = false;
    bool isDragStarted = false;
    bool isDrawSegments = false;
    bool isExportX = false;
    bool isExportY = false;
    bool isExportBw = false;
    bool isStrokeActive = false;
    bool isFreehandModeAllowed = false;
    bool isGainShown = false;
    bool isPointerOutside = true;
    bool isAreaDragActive = false;
    bool isSelectionAreaEnabled = false;
    bool uiStyleShadowHidden = true;
    bool isShowHairlines = false;
    bool pointsFromBridge = false;
    bool skipGraphPointRefresh = false;
    bool isSimpleXyIgnoreMinmax = false;
    bool isSimpleXyParamMode = false;
    bool isSliderMode = false;
    bool isZoomArea = false;
    bool isZoomingEnabled = false;
    bool isPanActive = false;
    CControlSurfacePointRef addedPoint;
    std::vector<std::unique_ptr<CControlSurfaceLayerInfo>> layers;  // index = layer index
    std::vector<CControlSurfacePointMove> pendingMoves;
    CTarget<CColorSwatch*> colorSwatch;
    int32_t currentLayer = 0;
    int32_t maxPointNumberShown = 0;
    int32_t maxPointNumberShownGroups = 0;
    bool isFollowingPoints = false;
    bool needsUpdate = false;
    bool isMovingPoints = false;
    bool needsSliderRebuild = false;
    CUIParamSet paramSet;
    std::vector<std::unique_ptr<CTarget<CView*>>> pointNumViews;
    CControlSurfaceSliderBar sliderBars[kMaxSliders];
    int32_t sliderCount = 0;
    CControlSurfacePixel sliderKnobPos[kMaxSliders];
    CLayoutRect sliderTrackRect[kMaxSliders];
    CControlSurfacePointRef sliderPoint[kMaxSliders];
    int32_t lastLayerVertical = 0;
    std::vector<std::unique_ptr<CTarget<CRuler*>>> rulers;
    CTarget<CView*> scrollerBaseViewX;
    CTarget<CView*> scrollerBaseViewY;
    CTarget<CView*> scrollerBaseViewYAlt;
    std::vector<std::unique_ptr<CControlSurfaceSegment>> segments;
    std::vector<CControlSurfacePointRef> selection;  // selection order
    std::vector<CControlSurfacePointRef> pressedSegmentEnds;
    CString selectionKey;
    CString bandKey;
    std::vector<CControlSurfacePointRef> selectionBeforePress;
    std::vector<CControlSurfacePointRef> selectionAtPress;
    int32_t hitSegment = -1;
    CLayoutRect selectionArea;
    int32_t selectionAreaSlot = 0;
    CControlSurfacePixel areaCornerImages[4];
    CViewPoint areaAnchor;
    CViewPoint areaCorner;
    std::map<CString, std::vector<CControlSurfacePointRef>> savedSelections;
    CTarget<CSpectrumContainer*> spectrumContainer;
    CControlSurfaceTempPoint tempPoint;
    std::set<int32_t> changedLayers;
    std::map<int32_t, std::set<int32_t>> changedPoints;
    CTarget<CObject*> unholdTimerLink;
    CTarget<CObject*> updateTimerLink;
    bool hadSelectionAtPress = false;
    CViewPoint zoomAnchor;  // normalised
    CTarget<CTextView*> zoomInLabel;
};

// The core operations. GUI thread; a returned CError pointer is null on success. The surface
// is the selection that limits a scale drag of the UI param controller.
class CControlSurfaceBase : public CControlSurfaceStructs, public CPointSelection {
public:
    CControlSurfaceBase();
    ~CControlSurfaceBase() override;

    // ---- Attributes, init, children (surface attributes, class table) ------------------------
    CError* init() override;
    CError* initChilds() override;
    // Sets the temporary point up from the owner's attributes; never fails.
    CError* createTempPoint(CControlSurfaceTempPoint& point, CObject* owner);
    // "add-band-auto-types": groups of three comma-separated integers (from, to, type); empty
    // items are dropped, a surplus at the end is ignored, an item that does not parse is 0.
    static std::vector<CControlSurfaceAutoBandType> parseAutoBandTypes(const CString& text);
    // Appends a ruler link bound to the fixed object name.
    CTarget<CRuler*>* appendRulerLink(const CString& name);
    virtual CError* attrIsCrosshairShown(CAttributeValue* value);
    virtual CError* attrIsSliderMode(CAttributeValue* value);
    virtual CError* attrUiStyleShadowHidden(CAttributeValue* value);

    // ---- Commands and click selection --------------------------------------------------------
    // Event handlers of the class table (all forward through CControlSurface's table).
    virtual CError* onCopyGroup(CAttributeMap* parameters);
    virtual CError* onMinMaxUpdate(CAttributeMap* parameters);
    virtual CError* onReset(CAttributeMap* parameters);
    virtual CError* onSelNext();
    virtual CError* onSelPrev();
    virtual CError* onUnholdTimer();
    virtual CError* onUpdateTimer();
    // Pointer enters: clears isPointerOutside and refreshes the read-outs (no base handling).
    CError* onMouseEnter() override;
    CError* selectAdjacentPoint(int32_t direction);
    CError* selectAt(double x, double y, bool toggle, bool eligibleOnly);
    void addToSelection(const CControlSurfacePointRef& ref);
    // A layer is selectable when neither inactive nor hidden; a ref when it indexes one.
    bool isLayerSelectable(int32_t layerIndex) const;
    bool isSelectable(const CControlSurfacePointRef& ref) const;

    // ---- Layer table and layer settings ------------------------------------------------------
    int32_t addLayer(const CString& name);
    // The record of a valid index, else null.
    CControlSurfaceLayerInfo* layerAt(int32_t layerIndex) const;
    void setLayerColorSwatch(int32_t layerIndex, CColorSwatch* swatch);
    void setLayerColorCycle(int32_t layerIndex, int32_t count);
    void setLayerFreeformDrawingDistanceThreshold(int32_t layerIndex, double value);
    void setLayerFreeformDrawingPointCount(int32_t layerIndex, int32_t value);
    void setLayerDragSegments(int32_t layerIndex, bool flag);
    void setLayerEditable(int32_t layerIndex, bool flag);
    void setLayerSorted(int32_t layerIndex, bool flag);
    void setLayerVertical(int32_t layerIndex, bool flag);
    void setLayerVisible(int32_t layerIndex, bool flag);
    // Stores a layer flag; a change queues a placement update.
    void setLayerFlag(int32_t layerIndex, bool CControlSurfaceLayerInfo::*field, bool flag);
    // New descriptors of a layer: fixed coordinates from them, the others kept.
    void setLayerPointInfos(int32_t layerIndex, const CControlSurfacePointInfoArray& infos);
    // Files the selection under its band key and restores the one of the current key.
    void syncSelectionWithBandKey();

    // ---- Point model and coordinate mapping --------------------------------------------------
    // axis 0 x, 1 y; toParam false: normalised parameter value -> plot fraction, else back.
    double mapCoordinate(int32_t axis, int32_t layerIndex, double value, bool toParam);
    CError* getPointCount(int32_t layerIndex, int32_t& count, int32_t& maxCount, int32_t group);
    int32_t getLayerGroup(int32_t layerIndex) const;
    // count < 1: all elements.
    CError* onLayerParamChange(int32_t layerIndex, CUIParam* param, int32_t first, int32_t count);
    void refreshLayer(int32_t layerIndex);
    void updateLayerActivity(int32_t layerIndex, CUIParam* param);
    void setLayerInactive(int32_t layerIndex, CUIParam* param);
    // Flags the view area and queues it once for placement.
    void queuePlacementUpdate();

    // ---- Edit transactions -------------------------------------------------------------------
    void notePointChanged(const CControlSurfacePointRef& ref);
    CError* commitPointChanges();
    // The commit's value map: UI param -> element -> normalised values.
    using ValueMap = std::map<CUIParam*, std::map<int32_t, CUIParamValues>>;
    void collectPointValues(int32_t layerIndex, int32_t point, ValueMap& values, std::set<int32_t>& xMovedLayers);
    CError* sortLayerPoints(int32_t layerIndex, bool sort, int32_t group, const CViewPoint* newPoint);
    CError* resetPointY(const CControlSurfacePointRef& ref);

    // ---- Selection and removal ---------------------------------------------------------------
    bool isPointInSelection(CUIParam* uiParam, int32_t point) const override;
    void clearSelection(bool clearBand);
    void clearBandSelection();
    void selectBand(const CControlSurfacePointRef& ref);
    CError* removePoint(const CControlSurfacePointRef& ref, bool onlyTemporary, int32_t group);

    // ---- Hit tests and hover -----------------------------------------------------------------
    // Index into points, or -1.
    int32_t findPointAt(double x, double y, bool editableOnly, bool nearestXOnly) const;
    // Index into segments, or -1.
    int32_t findSegmentAt(double x, double y, bool editableOnly) const;
    bool isSelectedPointAt(double x, double y) const;
    bool isInSelectionArea(double x, double y) const;
    void updateHover(double x, double y);
    double getSegmentFraction(double x, double y, const CControlSurfaceSegment& segment, CViewPoint& q) const;
    bool getDragAnchorPosition(CViewPoint& position);
    int32_t findLayerByName(const CString& name) const;
    // Editable, active and shown.
    bool isLayerEligible(int32_t layerIndex) const;

    // ---- Cursor read-outs --------------------------------------------------------------------
    CError* updateCursorReadouts();
    CError* updateDbDeltaReadout();
    bool areReadoutsHidden();
    // Clamps value into lo..hi (lo checked first); returns the old value.
    static double clampValue(double& value, double lo, double hi);
    // Stores a read-out attribute (handler and observers run) unless it holds that value already.
    CError* setReadout(const char* name, const CString& text);
    CError* setReadout(const char* name, int32_t value);
    CError* setReadoutReal(const char* name, double value);
    // The range's value at the fraction t (power, then linear or logarithmic).
    static double rangeValue(const CMinMax& range, double t);
    // Note name with octave ("A4", "D#5") and cents from it for a frequency; both empty for a
    // frequency that is not above 0.
    static void noteText(double frequency, CString& note, CString& cents);

    // ---- Current point, current graph, labels ------------------------------------------------
    CError* updateBandSelectionReadout(const CControlSurfacePointRef& ref);
    CError* updateCurrentGraphPoint(bool force);
    void getPointLabelText(CString& text, const CControlSurfacePointRef& ref);

    // ---- Layer point bookkeeping -------------------------------------------------------------
    void rebuildPointOrder(int32_t layerIndex);
    CError* setLayerPointCount(int32_t layerIndex, int32_t count);
    // The descriptor of a ref within the tables' ranges, else null.
    CControlSurfacePointInfo* getPointInfo(const CControlSurfacePointRef& ref) const;
    void invalidatePointAreas();
    // No point hovered: empties hoverPoints, clears hoverPoint and redraws.
    void dropHover();
    void holdNotifications();
    CError* releaseHeldNotifications();

    // ---- Adding points and filter types ------------------------------------------------------
    // x, y view pixels; group -1: each UI param's own group. addedPoint tells what was added.
    CError* addPoint(int32_t layerIndex, double x, double y, bool sweep, int32_t group);
    void changeFilterType(const CControlSurfacePointRef& ref, bool onlySwitchOn, bool submit);
    void resetSliderAt(double x, double y, bool withLinkedLayer);
    // The filter type "add-band-auto-types" gives the x parameter's normalised value (0: none).
    int32_t autoFilterType(int32_t layerIndex, double normalizedX);
    // The first of the layer's bands (below its count, in the group) whose filter type is 0
    // (off); -1 when every band is on or the layer has no filter-type or count parameter.
    static int32_t firstOffBand(const CControlSurfaceLayerInfo& layer, int32_t group);
    // Writes the text into the status line of the surface's window, as the hint under the pointer.
    void showHint(const CString& text);
    // The hint of an add that finds every band switched on.
    static constexpr const char* kHintNoBandOff =
        "All bands are on: switch one off (double-click it) to place it here.";

    // ---- Hooks of the derived levels ---------------------------------------------------------
    // Lets auto-scroll keep the changed points in view; nothing here.
    virtual void startFollowingPoints() {}
    // Rebuilds the drawn points, segments, slider bars and point numbers; nothing here.
    virtual CError* updateSliders() { return nullptr; }
};

}  // namespace qel
