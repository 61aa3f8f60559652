// CLevelMeter ("ui:level-meter"): the lamp-segment level meter control.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Sources/Core/CTarget.h"
#include "Sources/Graphics/CImageLayer.h"
#include "Sources/UI/Meters/CLevelMeterBase.h"

namespace qel {

class CColor;
class CKnob;
class CMinMax;
class CRuler;

// One bar per display channel (the first listener's channels, or its bands with
// "is-multiband-display"), each a column ("is-vertical") or row of equal lamps. Layout
// (updateLamps, on placement and channel or band count changes) pre-renders a whole bar of
// lamps in their zone colours; every frame, updateRender turns the current values into a short
// draw list of lamp runs (parts of that strip at 10 % to 100 % brightness), peak indicators and
// threshold lines, which paint replays. Values map to pixels through the "ruler-scale" ruler;
// without it the meter draws nothing and writes no span. Density mode accumulates where the
// level dwelt, decaying by 20 dB per peak time (seconds through the peak-time parameter's
// time converter).
//
// Attributes: "is-density-mode", "is-flat" (handlers), "is-half-lamp-margin", "is-minimal",
// "is-mirrored-zones", "is-peak-shown", "is-update-ruler-scale", "is-vertical", "zone-red",
// "zone-yellow" (dB), "lamp-size" (pixels at scale 1), "target-knob", "min-max" (CMinMax),
// "ruler-scale", "ruler-channels", "ruler-corr-freqs" (CRuler); the base's attributes.
// UI params: "ui-param-zone-red", "ui-param-zone-yellow", "ui-param-peaktime".
//
// GUI thread only; no locks.
class CLevelMeter : public CLevelMeterBase {
public:
    struct DrawEntry {
        double opacity = 1.0;
        double x = 0.0, y = 0.0, width = 0.0, height = 0.0;  // relative to the view's area
        const CColor* color = nullptr;
        int32_t originX = 0, originY = 0;  // window pixels
        const CImageLayer* image = nullptr;
        bool clipToRect = false;
    };
    struct Point {
        int32_t x = 0;
        int32_t y = 0;
    };
    static constexpr int32_t kBarStart = -999;  // lamp number of getLampOrigin: the start of the bar

    CLevelMeter();
    ~CLevelMeter() override;

    static CObject* create(CClassTable* table) { return createObject<CLevelMeter>(table); }
    static void buildClassTable(CClassTable* table);

    CError* init() override;
    CError* initChilds() override;
    CError* onMouseEnter() override;
    CError* onMouseExit() override;
    CError* onMouseMove(CAttributeMap* parameters) override;
    CError* onMousePress(CAttributeMap* parameters) override;
    CError* onMousePressR(CAttributeMap* parameters) override;
    CError* onMouseRelease(CAttributeMap* parameters) override;
    CError* onMouseReleaseR(CAttributeMap* parameters) override;
    CError* onMouseWheel(CAttributeMap* parameters) override;
    CError* onMouseXButtonRelease(CAttributeMap* parameters) override;
    void paint() override;
    bool updateRender(int32_t frame) override;
    CError* handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip) override;

    virtual CError* attrIsDensityMode(CAttributeValue* value);
    virtual CError* attrIsFlat(CAttributeValue* value);
    virtual CError* onMinMaxUpdate();

    CError* updateValues() override;
    void putValue(int32_t listenerIndex, int32_t band, double time) override;
    void putRawValue(int32_t listenerIndex, int32_t channel, double time) override;
    void performRegisterUIParam(CUIParamSource* param) override;
    CError* performHandleUIParam(CUIParamSource* param, int32_t first, int32_t count) override;

    // ---- Layout and drawing (CLevelMeterDraw.cpp) ---------------------------------------------
    CError* rebuildLayout();
    CError* updateLamps();
    CError* updateLampColours();
    CError* updateChannelRulers();
    void buildDrawList();
    int32_t displayChannelCount();
    // The origin of lamp a of bar i (kBarStart: the start of the bar); absolute adds the view's
    // position.
    Point getLampOrigin(int32_t bar, int32_t lamp, bool absolute);
    // The lamp coordinate of a value: lamp k is fully lit from k + 0.4 pitches on.
    double lampCoordinate(double value);
    void addLampRun(int32_t bar, int32_t first, int32_t last, double brightness);

    // ---- Range and density (CLevelMeter.cpp) ---------------------------------------------------
    void updateRange();
    void resetDensity();
    void updateDensity(int32_t channel, double value, bool active);
    void updateChannelTiming(int32_t channel, double time);

    bool isDensityMode = false;
    bool isFlat = false;
    bool isHalfLampMargin = false;
    bool isMinimal = false;
    bool isMirroredZones = false;
    bool isPeakShown = false;
    bool isUpdateRulerScale = false;
    bool isVertical = false;
    bool flipped = false;
    double rangeMin = 0.0;
    double rangeSpan = -1.0;
    bool rangeValid = false;
    double zeroPos = 0.0;
    double zoneRed = 0.0;
    double zoneYellow = 0.0;
    double redPos = 0.0;
    double yellowPos = 0.0;
    double peakTime = 1.0;  // seconds
    int32_t lampCount = 1;
    CUIParam* zoneRedParam = nullptr;  // children; not owned
    CUIParam* zoneYellowParam = nullptr;
    CUIParam* peakTimeParam = nullptr;
    CTarget<CMinMax*> minMax;
    CTarget<CRuler*> rulerScale;
    CTarget<CRuler*> rulerChannels;
    CTarget<CRuler*> rulerCorrFreqs;
    std::vector<double> elapsed;
    std::vector<double> lastTime;
    std::vector<double> prevValue;
    std::vector<std::vector<double>> densityBins;

    int32_t lampPitch = 0;
    int32_t barThickness = 0;
    int32_t partialLamp = 0;
    std::vector<int32_t> wideBars;
    CImageLayer lampImage;
    CImageLayer thickLampImage;
    CImageLayer stripImage;
    CImageLayer thickStripImage;
    std::vector<const CColor*> lampColours;
    double lastColourTime = 0.0;
    int32_t runSlot = 0;
    std::vector<DrawEntry> drawList;
    bool initChildsDone = false;

private:
    CError* buildLampImage(int32_t thickness, int32_t pitch, bool thick);
    CError* buildLampStrip(bool thick);
    int32_t computeBarWidth(double crossLength);
    void addLitBar(int32_t bar, double value);
    void addDensityRuns(int32_t bar, int32_t channel);
    void addPeakIndicator(int32_t bar, double peak);
    void addThresholdLine(int32_t bar);
    const CColor* slotColour(int32_t slot);
    CKnob* getTargetKnob();
    // Runs call on the target knob (nothing without one); a release then moves the pointer.
    template <class Call>
    CError* forwardToKnob(Call call, bool thenMoveCursor);
    void moveCursorToThreshold();
    int32_t lampImageWidth = 0;
    int32_t lampImageHeight = 0;
};

}  // namespace qel
