// CControlSurfaceVisual: the control surface's drawing: the per-frame render update, painting,
// the plot area with its rulers and slider hairlines, and the drawn point records, segments,
// slider bars and point numbers. CControlSurface is the concrete class of "ui:control-surface".
//
// Threads: GUI thread only. The render update and paint allocate nothing once the records
// exist (the record arrays keep their blocks).
#pragma once

#include <cstdint>

#include "Sources/UI/Surface/CControlSurfaceEvents.h"

namespace qel {

class CControlSurfaceVisual : public CControlSurfaceEvents {
public:
    CControlSurfaceVisual();
    ~CControlSurfaceVisual() override;

    // ---- Frames ------------------------------------------------------------------------------
    void paint() override;
    // Applies pending band selection, refreshes the current graph point and rebuilds the drawn
    // records when needed; true when there is something to draw.
    bool updateRender(int32_t frame) override;

    // ---- Plot area, rulers, hairlines --------------------------------------------------------
    CError* handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip) override;
    CError* updateRulers();
    void resizeHairlineViews(int32_t count);
    void applyPlotSpanToRulers();

    // ---- Drawn records -----------------------------------------------------------------------
    CError* updateSliders() override;
    CControlSurfacePoint* appendPointRecord();
    CTarget<CView*>* appendPointNumView();
    // Fills slider table entry n for the drawn point p (rx, ry: its 0.1-pixel-rounded centre).
    void buildSliderBar(int32_t n, const CControlSurfacePointRef& ref, const CControlSurfacePoint& p, int32_t image,
                        double rx, double ry, bool vertical);

    // ---- Drawing helpers -----------------------------------------------------------------------
    // Sets the view's colour name (the images' colour); an equal name changes nothing.
    void setViewColorName(const CString& name);
    // Makes the brush nearest to width the current brush (none without a brush set).
    void selectBrush(double width);

    // The slider tables overflowed once and it was logged.
    bool sliderOverflowLogged = false;
    // The sweep's temporary point when the point numbers were last coloured.
    CControlSurfacePointRef numberedTempPoint;
};

// The concrete surface: creator and class table of "ui:control-surface".
class CControlSurface final : public CControlSurfaceVisual {
public:
    static CObject* create(CClassTable* table);
    // CView's table plus the surface's attributes and events (handler slots 84 to 96).
    static void buildClassTable(CClassTable* table);
};

}  // namespace qel
