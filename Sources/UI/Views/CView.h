// CView: the class of every visual element: colour table, image slots, links, popups,
// pointer operations and the view's side of layout updates.
#pragma once

#include <cstdint>

#include "Sources/Core/CSmallArray.h"
#include "Sources/Core/CString.h"
#include "Sources/Core/CStringArray.h"
#include "Sources/Core/CTarget.h"
#include "Sources/Graphics/CLinearBitmap.h"
#include "Sources/UI/Views/CViewBaseCtlEvents.h"

namespace qel {

class CBrush;
class CBrushSet;
class CColor;
class CDynamicPalette;
class CImage;
class CImageLayer;
class CImageSet;
class CLinearBitmap;
class CPalette;
class CView;
class CWindowRenderer;
class CWindowSharedData;
struct CHIDInfo;

// A view's colour table, owned by the view or shared through "shared-color": the names, the
// variants, the bindings and the colours resolved from them (CView::updateColorSlots).
class CViewColorTable {
public:
    CViewColorTable();
    ~CViewColorTable();
    CViewColorTable(const CViewColorTable&) = delete;
    CViewColorTable& operator=(const CViewColorTable&) = delete;

    static void* operator new(std::size_t size) { return allocBlock(size); }
    static void operator delete(void* block) noexcept { freeBlock(block); }

    // Index of the variant name (exact comparison), appending it (and setting isDirty) when new.
    int32_t selectVariant(const CString& variant);

    CString name;
    CSmallArray<const CColor*> slotColors;
    CStringArray slotNames;
    CStringArray layerColorNames;
    CStringArray variantNames;
    int32_t currentVariant = 0;
    const CColor* disabledColor = nullptr;
    const CColor* disabledTextColor = nullptr;
    CDynamicPalette* dynamicPalette = nullptr;
    double gradientPosition = 0.0;
    double resolveTime = 0.0;
    bool isDirty = true;
    CPalette* palette = nullptr;
    CViewColorTable* rootTable = nullptr;
    CSmallArray<const CColor*> layerColors;
};

// The clip of a slot in one 128-pixel sector, in that sector's pixels (0 to 128).
struct SectorClip {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// An image slot: a rectangle of the view (window coordinates), its part visible inside the
// parent slot, and its integer clip in every sector that the visible part touches. The clips
// are computed when the rectangle changes (CView::updateSlotClip), never while drawing.
struct CViewSlot {
    CViewSlot* parent = nullptr;  // slot 0 for every slot but slot 0; not owned
    CLayoutRect visible;
    int32_t sectorColumns = 0;    // 0: visible nowhere
    int32_t sectorRows = 0;
    int32_t firstColumn = 0;
    int32_t firstRow = 0;
    CSmallArray<SectorClip> clips;  // [(row - firstRow) * sectorColumns + (column - firstColumn)]
    CLayoutRect rect;

    static void* operator new(std::size_t size) { return allocBlock(size); }
    static void operator delete(void* block) noexcept { freeBlock(block); }
};

// The window position at which an image of layerWidth x layerHeight lies aligned in the slot
// rectangle: 0 centres, 1 aligns right or bottom, any other value left or top; each coordinate
// rounded half away from zero.
void alignedImagePosition(const CLayoutRect& slotRect, double layerWidth, double layerHeight,
                          int32_t alignH, int32_t alignV, int32_t& x, int32_t& y);

// The window position of the frame's image aligned in the slot's rectangle (see
// alignedImagePosition); x and y are left alone without an image. Slot 0 is logged as a
// likely mistake and still answered.
void getAlignedImageCoords(CView* view, int32_t frame, bool useRange, int32_t alignH,
                           int32_t alignV, int32_t slotIndex, int32_t& x, int32_t& y);

// Points on consecutive pixel columns from floor(firstX): the first index and the count of
// those on columns left to right (inclusive); false when none is.
bool columnPointRange(double firstX, int32_t count, int32_t left, int32_t right, int32_t& first,
                      int32_t& kept);

// The tile starts along one axis that cover [sectorStart, sectorStart + sectorSize): the
// pattern p + k * size continued over the sector. Calls f(start) for each; nothing for size 0.
template <class F>
void forEachTileStart(double p, double size, double sectorStart, double sectorSize, F f) {
    if (!(size > 0.0)) return;
    double start = p;
    if (start < sectorStart) start += size * static_cast<double>(static_cast<int64_t>((sectorStart - start) / size));
    while (start > sectorStart) start -= size;
    for (; start < sectorStart + sectorSize; start += size) f(start);
}

// Point with real coordinates (pointer operations, point lists); the bitmap's point type, so
// point lists reach the line primitives without copying.
using CViewPoint = CBitmapPoint;

// The bitmap operations rendering needs (copy a rectangle, blend a rectangle with a weight,
// XOR the bytes of a rectangle, fills, images, lines and brush strokes), supplied by the graphics library through setViewBitmapOps.
// Rectangles are in the pixels of the bitmaps, which have the size of a sector tile.
class CViewBitmapOps {
public:
    virtual ~CViewBitmapOps() = default;
    // Gives `to` the size of `from` when they differ, then copies the rectangle.
    virtual void copyRect(CLinearBitmap* to, const CLinearBitmap* from, const SectorClip& r) = 0;
    // to := to + (from - to) x weight over the rectangle, byte by byte.
    virtual void blendRect(CLinearBitmap* to, const CLinearBitmap* from, double weight,
                           const SectorClip& r) = 0;
    // XORs the fourth byte with a, red with b, green with c and blue with d.
    virtual void xorRect(CLinearBitmap* bitmap, const SectorClip& r, uint8_t a, uint8_t b,
                         uint8_t c, uint8_t d) = 0;
    // Fills the rectangle with the colour at the ramp position; returns the alpha used.
    virtual int32_t fillRect(CLinearBitmap* bitmap, const SectorClip& r, const CColor* color,
                             int32_t ramp, double factor) = 0;
    // The layer at (x, y) plus its own offsets, in sector pixels, clipped to the clip.
    virtual void drawImage(CLinearBitmap* bitmap, const CImageLayer& layer, int32_t x, int32_t y,
                           const SectorClip& clip, const CColor* color, double opacity,
                           bool ignoreOpacity) = 0;
    // Segments between consecutive points (plus the offset), or with fillUnder the columns
    // from each point down to the clip's bottom, in the ramp colour.
    virtual void drawPolyline(CLinearBitmap* bitmap, const CViewPoint* points, int32_t count,
                              double offsetX, double offsetY, const SectorClip& clip,
                              const CColor* color, int32_t ramp, double opacity,
                              bool fillUnder) = 0;
    // The polyline stroked with the brush.
    virtual void fillPolygon(CLinearBitmap* bitmap, const CViewPoint* points, int32_t count,
                             double offsetX, double offsetY, CBrush* brush,
                             const SectorClip& clip, const CColor* color, int32_t ramp,
                             double opacity) = 0;
};
// Process-wide; the linear-bitmap operations unless a test installs others; null restores them.
void setViewBitmapOps(CViewBitmapOps* ops);
CViewBitmapOps* viewBitmapOps();

// Process-wide: the window renderer drops the next pointer move when set (the pointer was moved
// by the program). GUI thread.
extern bool skipNextPointerMove;

// The view. Classes derived from it append their own virtual operations after paint and
// updateRender. GUI thread only.
class CView : public CViewBaseCtlEvents {
public:
    CView();
    ~CView() override;

    // Creator of "ui:view" and "ui:knob-multichange-item"; builder of their tables (the view
    // answers to 39 attribute and 30 event names).
    static CObject* create(CClassTable* table);
    static void buildClassTable(CClassTable* table);

    // ---- Object operations ------------------------------------------------------------------
    CError* init() override;
    CError* applyDeferredAttributes() override;
    CError* initChilds() override;
    void detachFromParent() override;

    CError* updateLayout() override;

    // ---- View attributes and events ---------------------------------------------------------
    virtual CError* attrBrushSet(CAttributeValue* value);
    virtual CError* attrColor(CAttributeValue* value);
    virtual CError* attrImageSet(CAttributeValue* value);
    virtual CError* attrImageSetRange(CAttributeValue* value);
    virtual CError* attrIsGradientAnimated(CAttributeValue* value);
    virtual CError* attrPalette(CAttributeValue* value);
    virtual CError* onCloseWindow();
    virtual CError* onDynamicPaletteUpdated();
    virtual CError* onGradientTimer();
    // The gradient's share of the window's "render" events: onGradientTimer.
    CError* stepGradient() override { return onGradientTimer(); }
    virtual CError* onPreCloseWindow(CAttributeMap* parameters);
    virtual CError* onPopupClosed();
    virtual CError* onPopupCreated(CAttributeMap* parameters);
    virtual CError* onPopupToggle(CAttributeMap* parameters);
    virtual CError* onPopupResult(CAttributeMap* parameters);
    virtual CError* onRequestViewAreaUpdates();

    // ---- Drawing ------------------------------------------------------------------------------
    // Draws the view into renderTarget; CView draws nothing.
    virtual void paint();
    // Brings display data up to date; true when there is something to draw.
    virtual bool updateRender(int32_t frame);

    // ---- Layout reports -----------------------------------------------------------------------
    CError* handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip) override;
    // updateRender at most once per frame number.
    bool updateRenderOnce(int32_t frame);
    // Renders the view into one sector tile (column, row) within the dirty rectangle d (sector
    // pixels): opacity layer, state cross-fade and debug highlight around paint.
    void render(CLinearBitmap* tile, int32_t column, int32_t row, const SectorClip& d);
    // The frame's image (frame index, plus the first index of the state's range or
    // "image-set-range" with useRange) drawn layer by layer in its layer colours at the window
    // position p, clipped to the slot; with tileX / tileY repeated every image width / height
    // over the sector. ignoreColorOpacity draws at full strength.
    void drawSlot(int32_t frame, bool useRange, int32_t px, int32_t py, int32_t index,
                  double opacity, bool tileX, bool tileY, bool ignoreColorOpacity);
    // One layer at the window position p, clipped to the slot, in the colour (the disabled or
    // disabled-text colour while disabled in the tree).
    void drawImageInSlot(const CImageLayer* layer, int32_t px, int32_t py, int32_t index,
                         const CColor* color, double opacity, bool useDisabledText,
                         bool ignoreColorOpacity);
    // The image of the frame (see drawSlot), or null: no set, index outside the set, a missing
    // image or one without layers. A range name the set lacks is logged and counts as base 0.
    CImage* findFrameImage(int32_t frame, bool useRange);
    // The slot fill colour of the frame's first layer and its ramp position; null and 0
    // without an image.
    void getFrameFillColor(int32_t frame, bool useRange, const CColor*& color, int32_t& ramp);
    // The first layer's width and height, 0 and 0 without an image.
    void getSlotImageRect(int32_t frame, bool useRange, double& width, double& height);
    // The part of the slot in the current sector XORed (debug highlight).
    void xorSlot(int32_t index);
    // Fills the slot's clip; 0 without one, else the fill's alpha.
    int32_t fillSlot(int32_t index, const CColor* color, int32_t ramp);
    // A polyline (or the area under it) and a brush stroke, clipped to the view slot. With
    // onePerColumn the points lie on consecutive pixel columns and only those of the current
    // sector (widened by the brush) are handed on.
    void drawPolylineInSlot(const CViewPoint* points, int32_t count, double opacity,
                            const CColor* color, int32_t ramp, bool onePerColumn, bool fillUnder);
    void fillPolygonInSlot(const CViewPoint* points, int32_t count, double opacity,
                           const CColor* color, int32_t ramp, bool onePerColumn);

    // ---- Slots and colours --------------------------------------------------------------------
    CViewSlot* appendSlot();
    // A new slot (index 2 and up are the control's own), parented to slot 0; its index.
    int32_t addSlot();
    // Rectangle relative to the total rectangle's top-left corner; slots up to viewSlot and
    // indexes that name no slot are left alone.
    void setSlotRect(int32_t index, double x, double y, double width, double height);
    void clearSlotRect(int32_t index);
    // Recomputes the visible part and the per-sector clips of the slot.
    static void updateSlotClip(CViewSlot* slot);
    // The slot's clip in the current render sector cut to the sector's dirty rectangle; false
    // when it has none there (also for an index that names no slot, which is logged).
    bool slotClipInSector(int32_t index, SectorClip& clip);
    void setLayerColor(int32_t index, const CString& name);
    CError* updatePalette();
    // Colour slot names, filled by the controls: grows the names to index + 1 (empty names)
    // and replaces a differing name, flagging the table changed. A negative index is ignored.
    void setColorSlot(int32_t index, const CString& name);
    // The resolved colour of the slot in the current variant (after updateColorSlots); an index
    // outside the resolved colours logs "WRONG COLOR INDEX %i" and gives the palette's default
    // colour, else the root colour set's, else null.
    const CColor* getSlotColor(int32_t index);
    // Resolves every slot and layer name of every variant again when the table changed or the
    // root view's palette did: base name + slot name (a slot name starting with "/" is taken
    // without the base), then "_" + variant when the variant is not empty, looked up at the
    // gradient phase; also "Disabled" and "DisabledText". Every reader of resolved colours
    // calls it first.
    void updateColorSlots();

    // ---- Popups and close requests -------------------------------------------------------------
    CError* answerCloseRequest(CAttributeMap* parameters, bool confirm);

    // ---- Pointer, window and error messages -----------------------------------------------------
    // The object the root view's "window" names, as a window renderer (null when missing).
    CWindowRenderer* getWindowRenderer();
    uint64_t getWindowHandle();
    bool getMousePosInView(CViewPoint& point, bool useClip);
    CHIDInfo* getMouseState();
    void setCursorPos(const CViewPoint& point, bool ignoreNextMove);
    void setCursorPosWithOriginUpdate(const CViewPoint& point, bool ignoreNextMove);
    CError* sendUpdateScroller();
    void showCursor(bool show);
    CError* forwardMouseWheel(CAttributeMap* parameters);
    // Takes the error over; true when an error window was requested.
    bool showErrorMessage(CError* error, const CString& title, bool copyAllowed);

    // ---- The record, in declaration order ----------------------------------------------------
    bool debugArea = false;
    int32_t viewSlot = 0;
    CTarget<CWindowSharedData*> windowSharedData;
    CBrushSet* brushSet = nullptr;
    CLinearBitmap* renderTarget = nullptr;
    CSmallArray<CViewSlot*> slots;  // owned records
    CViewColorTable* colorTable = nullptr;
    int32_t sectorColumn = 0;
    int32_t sectorRow = 0;
    int32_t sectorX = 0;
    int32_t sectorY = 0;
    int32_t sectorWidth = 0;
    int32_t sectorHeight = 0;
    int32_t sectorDirtyRect[4] = {0, 0, 0, 0};
    CBrush* brush = nullptr;
    double brushSize = 1.0;
    double gradientStart = 0.0;
    CImageSet* imageSet = nullptr;
    CString stateRangeName;
    CString imageSetRange;
    bool isAutoRatio = false;
    bool sharesColorTable = false;
    bool disabledInTree = false;
    bool isGradientAnimated = false;
    bool popupOpen = false;
    bool lastRenderResult = false;
    bool viewAreaUpdatesRequested = false;
    bool isWindowDraggable = false;
    CLayoutRect lastClipRect;
    CLayoutRect lastTotalRect;
    CView* parentCView = nullptr;
    CString popupWindowName;
    CTarget<CView*> redirectTarget;
    CView* rootCView = nullptr;
    CTarget<CView*> scrollerHTarget;
    CTarget<CView*> scrollerVTarget;
    CLinearBitmap* layerBitmap = nullptr;
    CLinearBitmap* morphBitmapA = nullptr;
    CLinearBitmap* morphBitmapB = nullptr;

};

}  // namespace qel
