// CView: the class of every visual element: colour table, image slots, links, popups,
// pointer operations and the view's side of layout updates.
#pragma once

#include <cstdint>

#include "Sources/Core/CSmallArray.h"
#include "Sources/Core/CString.h"
#include "Sources/Core/CStringArray.h"
#include "Sources/Core/CTarget.h"
#include "Sources/UI/CViewBaseCtlEvents.h"

namespace qel {

class CBrush;
class CBrushSet;
class CColor;
class CDynamicPalette;
class CImageSet;
class CLinearBitmap;
class CPalette;
class CView;
class CWindowRenderer;
class CWindowSharedData;
struct CHIDInfo;

// A view's colour table, owned by the view or shared through "shared-color". The colour
// resolution itself (palettes to colours) belongs to the state layer; this record holds the
// names, variants and bindings.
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

// An image slot: a rectangle (window coordinates) and the slot it is clipped to. The per-sector
// clip table is filled by the drawing code.
struct CViewSlot {
    CLayoutRect rect;
    int32_t parentSlot = -1;
    void* sectorClips = nullptr;
};

// Point with real coordinates (pointer operations).
struct CViewPoint {
    double x = 0.0;
    double y = 0.0;
};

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

    // ---- Slots and colours --------------------------------------------------------------------
    CViewSlot* appendSlot();
    void setLayerColor(int32_t index, const CString& name);
    CError* updatePalette();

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
