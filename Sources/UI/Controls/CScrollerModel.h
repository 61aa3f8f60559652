// CScrollerModel: the arithmetic of a scroll bar along one axis, free of views. The visible part
// of the content is `offset` .. `offset` + `ratio` (fractions of the content); the thumb drawn for
// it is `thumbPos` .. `thumbPos` + `thumbSize` (fractions of the bar's length), which differ from
// the range while the thumb is held at its minimum length of 40 pixels.
//
// Invariants kept by setOffset and setRatio: 0 <= offset <= 1 - ratio; minRatio <= ratio <= 1;
// thumbSize >= min(L, 40) / L; 0 <= thumbPos <= 1 - thumbSize.
//
// The 2^-52 comparisons end the exchange bar -> view -> layout pass -> bar when a value comes
// back unchanged: the operations then report "no change", and the caller neither writes the view
// nor redraws.
#pragma once

#include <cstdint>

namespace qel {

class CScrollerModel {
public:
    // Which end of the visible range setRatio keeps in place.
    enum RatioMode : int32_t { KeepStart = -1, KeepCentre = 0, KeepEnd = 1 };

    // Along-axis extent of one drawn part or hit zone, in pixels from the bar's start.
    struct Span {
        double start = 0.0;
        double length = 0.0;
    };

    // Lengths along the axis of the thumb images: the caps always, the handles on resizeable
    // bars only (0 otherwise).
    struct PartLengths {
        double startCap = 0.0;
        double endCap = 0.0;
        double startHandle = 0.0;
        double endHandle = 0.0;
    };

    // Everything layoutThumb places. Parts are rounded to a tenth of a pixel (the handles are
    // not); hit zones are unrounded. realRange is the visible range itself, unrounded.
    struct Layout {
        Span body, endCap, startCap, endHandle, startHandle;  // the part order of the image range
        Span zoneBody, zoneEnd, zoneStart;                    // hit zones 0, 1, 2
        Span realRange;
    };

    // Hit zones and the zone being dragged or hovered: none, thumb body, end or start handle.
    enum Zone : int32_t { NoZone = -1, BodyZone = 0, EndZone = 1, StartZone = 2 };

    static constexpr double kEpsilon = 2.220446049250313e-16;  // 2^-52
    static constexpr double kMinThumbPixels = 40.0;
    static constexpr int32_t kRepeatDelayTicks = 4;

    double offset = 0.0;
    double ratio = 1.0;
    double thumbPos = 0.0;
    double thumbSize = 1.0;
    // Auto-repeat: offset added per step, ticks still to skip, and whether ticks step at all.
    double scrollStep = 0.0;
    int32_t scrollDelay = 0;
    bool isRepeating = false;

    // Clamps x into 0 .. 1 - ratio and stores it; with moveThumb the thumb follows (at half the
    // speed of the range while it is held at its minimum size, pushed by the range's ends).
    // Returns false, changing nothing, when the offset moves by no more than 2^-52.
    bool setOffset(double x, bool moveThumb);

    // Clamps x into minRatio .. 1 and stores it as the ratio, moving the offset as the mode
    // demands and recomputing the thumb for a bar `barLength` pixels long. Returns false,
    // changing nothing, on a bar shorter than 0.1 pixel or when the ratio moves by no more
    // than 2^-52.
    bool setRatio(double x, RatioMode mode, double barLength, double minRatio);

    // The parts, hit zones and real-range span for a bar `barLength` pixels long.
    Layout layoutThumb(double barLength, const PartLengths& parts) const;

    // The zone under the point (along the axis, across it on a bar `thickness` thick). Zones are
    // tested body, end handle, start handle, and the last hit wins, so a handle takes
    // precedence over the body; a zone holds its start but not its end.
    static int32_t hitZone(const Layout& layout, double along, double across, double thickness);
    // The "delta" of "scroll-start" for a press on the track: one visible range (10 x ratio
    // steps of a tenth) towards the point.
    double pagingDelta(const Layout& layout, double along) const;
    // Pointer travel along the axis that keeps the offset within 0 .. 1 - ratio, in pixels
    // from the drag's origin.
    void dragRange(double barLength, double& minimum, double& maximum) const;
    // One drag step of `step` pixels along the axis on zone z: the body scrolls (zooms about
    // the centre on a right drag of a resizeable bar, up or right enlarging the range), the
    // end handle keeps the start, the start handle keeps the end. Returns true when the
    // offset or ratio changed.
    bool dragStep(int32_t zone, double step, double barLength, double minRatio, bool isVertical,
                  bool isResizeable, bool isRightButton);
    // A wheel step: a resizeable bar zooms about the centre, others scroll; a positive delta
    // scrolls towards the start or enlarges the range. Returns true on change.
    bool wheel(double delta, double barLength, double minRatio, bool isResizeable);

    // "scroll-start": the step becomes delta x 0.1, one tick is taken at once (which steps only
    // when no delay runs), and the four-tick delay starts again. Returns true when it stepped.
    bool startRepeat(double delta);
    // "scroll-timer": skips a delay tick or steps the offset; nothing while not repeating.
    bool repeatTick();
    // "scroll-stop": no further steps until the next start.
    void stopRepeat();

    // Rounds to a tenth of a pixel, half away from zero.
    static double roundTenth(double v);

private:
    // One auto-repeat tick: uses up a delay tick, or steps the offset when none is left.
    bool stepOrDelay();
};

}  // namespace qel
