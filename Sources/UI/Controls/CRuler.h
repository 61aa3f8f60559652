// CRuler ("ui:ruler"): a labelled axis beside another view (the ruled view). It draws tick
// images on the ruled view's edge and shows its scale's numbers as child text views; the level
// meters map their values through it and the graph grid reads its tick positions.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "Sources/Core/CString.h"
#include "Sources/Core/CTarget.h"
#include "Sources/UI/Views/CView.h"

namespace qel {

class CMinMax;
class CUIParam;
class CValueList;

// Tick levels: 0 minor steps (every tick of a logarithmic scale), 1 major steps, 2 the ends and
// zero of a linear scale.
constexpr int32_t kRulerLevels = 3;

// One label of a scale: the centre along the axis (scale coordinates) and its text.
struct CRulerLabel {
    double pos = 0.0;
    CString text;
};

// One item of "ruler-stepping": "1/3" is minor 1, major 3.
struct CRulerStep {
    double minor = 0.0;
    double major = 0.0;
};

// The arithmetic of a ruler: range, pixel span and step settings in; tick positions by level,
// labels and (in stepping mode) the value of every label out.
//
// Scale coordinates are pixels along the axis from the top (vertical) or left (horizontal) edge
// of the ruled view's total rectangle; `start` is where `max` stands and `end` where `min`
// stands. valueToPos answers positions relative to `low`, the smaller of the two.
//
// rebuild tries, in order: nothing for a 0..0 range, one label for a zero span, line-count mode
// (lineCount >= 2), linear-titles mode, then stepping mode (edge labels, step pairs picked by
// pixel distance, a linear or logarithmic walk, repeated texts dropped, mirrored labels on a
// waveform scale). Every walk is bounded: a zero, negative or non-finite step adds no steps, and
// a logarithmic range whose ends are not positive builds nothing (logged). The containers keep
// their capacity, so rebuilding an unchanged scale allocates nothing.
//
// GUI thread only.
class CRulerScale {
public:
    void rebuild(bool isVertical);
    void addSteps(bool isMajor, bool isVertical);
    void addEvenLines(double from, double step, bool isFirst);
    void addEdgeLabels();
    void dedupeLabels(int32_t keep);
    // The relative position of value (see CRuler::valueToPos).
    double valueToPos(double value, bool invert) const;
    // Drops every label (keeping the list's storage).
    void clearLabels() { labelCount = 0; }
    int32_t getLabelCount() const { return labelCount; }
    const CRulerLabel& getLabel(int32_t i) const { return labels[static_cast<size_t>(i)]; }

    // ---- Settings -----------------------------------------------------------------------------
    double start = 0.0;
    double end = 0.0;
    std::array<std::vector<double>, kRulerLevels> tickMap;
    bool isLabelsLinear = false;
    bool isLog = false;
    bool isWaveform = false;
    CString labelFormat;
    double labelSize = 0.0;
    int32_t lineCount = 0;
    CUIParam* lineCountParam = nullptr;  // not owned
    std::vector<CRulerStep> stepping;
    double steppingThreshold = 0.0;
    double power = 1.0;
    double minorStep = 0.0;
    double majorStep = 0.0;
    CTarget<CValueList*> titles;
    double min = 0.0;
    double max = 1.0;
    double visibleFrom = 0.0;
    double visibleTo = 0.0;
    // ---- Derived ------------------------------------------------------------------------------
    double low = 0.0;
    std::vector<double> stepValues;
    double span = 0.0;

private:
    void addLabel(double pos, double value);
    void addLabelText(double pos, const CString& text);
    CString format(double value);
    void emit(double v, bool isMajor, bool isVertical, int32_t level, double posMin, double posMax,
              double pos0, double& prevTick, double& prevLabel);

    // labels[0 .. labelCount - 1] are live; entries beyond keep their strings' storage.
    std::vector<CRulerLabel> labels;
    int32_t labelCount = 0;
    std::vector<CRulerLabel> dedupeScratch;
    CValueList* titleList = nullptr;  // titles as resolved by the running rebuild
    double pos(double value) const;   // valueToPos without the finite-result guard
    double relativePos(double value, bool invert) const;
    CRulerLabel& nextLabel();
};

// The text of one label: with a list, the entry nearest to the value's fraction of min..max;
// else printf of format (one floating-point conversion) with a "k" suffix for values above 999.9
// on a logarithmic scale; "-0" reads "0".
CString formatRulerLabel(double value, bool isLog, const CString& format, CValueList* titles,
                         double min, double max);

// The ruler view. Owners that write the span themselves (level meters, the control surface)
// set scale.start / scale.end and isExternalSpan, then call requestRebuild; the next layout pass
// runs update (handleViewAreaUpdate), which rebuilds the scale, the tick points and the label
// views and sends "hairlines-update".
//
// Attributes with handlers: "label-format", "label-shift", "label-size", "min-max",
// "ruler-stepping", "step-major", "step-minor" (an unchanged value requests no rebuild).
// Events: "titles-update", "update-hint", "update-ruler". Sends "ruler-ready" after initChilds.
//
// GUI thread only; nothing is locked.
class CRuler : public CView {
public:
    struct Point {
        int32_t x = 0;
        int32_t y = 0;
    };

    ~CRuler() override;

    static CObject* create(CClassTable* table);
    static void buildClassTable(CClassTable* table);

    CError* init() override;
    CError* initChilds() override;
    void paint() override;
    bool updateRender(int32_t frame) override;
    // The ruler's update: the scale, the tick points and the label views.
    CError* handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip) override;

    virtual CError* attrLabelFormat(CAttributeValue* value);
    virtual CError* attrLabelShift(CAttributeValue* value);
    virtual CError* attrLabelSize(CAttributeValue* value);
    virtual CError* attrMinMax(CAttributeValue* value);
    virtual CError* attrRulerStepping(CAttributeValue* value);
    virtual CError* attrStepMajor(CAttributeValue* value);
    virtual CError* attrStepMinor(CAttributeValue* value);
    virtual CError* onTitlesUpdate(CAttributeMap* parameters);
    virtual CError* onUpdateHint(CAttributeMap* parameters);
    virtual CError* onUpdateRuler(CAttributeMap* parameters);

    // Flags the ruler's area for placement and lists it once; the next layout pass rebuilds.
    void requestRebuild();
    // The relative position of value on the current scale: t is the value's fraction of the
    // range (logarithmic or linear), skewed by the power, inverted on request; the result is
    // (1 - t) x span for end > start, else -t x span (span halved on a waveform scale). A result
    // that is not finite (an empty or non-positive logarithmic range) reads 0.
    double valueToPos(double value, bool invert) const { return scale.valueToPos(value, invert); }
    // Empties out, then appends every tick point as a fraction of the axis (0 top or left,
    // 1 bottom or right), minor ticks first; nothing when the span is under one pixel.
    void getHairlinePositions(std::vector<double>& out);
    // Reads text[from, to) as [-]digits[(.|,)digits] (either digit run may be empty); false,
    // with value untouched, for any other form.
    static bool parseNumber(const CString& text, int32_t from, int32_t to, double& value);

    // ---- The record, after the view's ---------------------------------------------------------
    CTarget<CValueList*> audioRoutingLabels;
    std::array<std::vector<Point>, kRulerLevels> tickPoints;
    CString hintTemplate;
    bool isExternalSpan = false;
    bool isExportChannelsToHint = false;
    bool isHairlineInward = false;
    bool isShowHairlines = false;
    bool isShowLabels = false;
    bool isVertical = true;
    double labelFontHeight = 0.0;
    std::vector<CView*> labelViews;  // not owned (children)
    double labelShift = 0.0;
    CString labelTag;
    std::vector<CString> labelTitles;
    CTarget<CMinMax*> minMax;
    CTarget<CView*> ruledView;
    CRulerScale scale;
    double rulerSize = 0.0;

private:
    // The size and outer-border position last given to each label view (building an area's
    // size anew allocates, so unchanged labels are left alone).
    std::vector<std::array<double, 4>> labelPlaces;
    // Stores value in field and requests a rebuild unless it lies within 2^-52 of it.
    void setSetting(double& field, double value);
    CError* placeLabels(const CLayoutRect& w, const CLayoutRect& clip);
};

}  // namespace qel
