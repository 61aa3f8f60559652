/*
 * Turns drags, wheel steps and timer ticks into changes of a scroll bar's visible range and of the
 * thumb drawn for it. The input methods convert pixels or tenths into fractions and hand them to
 * setOffset or setRatio, which clamp the value, test whether it moved and carry the thumb along.
 * layoutThumb turns the stored fractions back into pixels; hitZone and pagingDelta read that
 * layout, so it must be built first and again after a change.
 */
#include "Sources/UI/Controls/CScrollerModel.h"

#include <algorithm>
#include <cmath>

#include "Sources/Core/CStringOps.h"

namespace qel {

namespace {

double clampTo(double v, double lo, double hi) { return v < lo ? lo : std::min(v, hi); }

}  // namespace

bool CScrollerModel::setOffset(double x, bool moveThumb) {
    const double e = x < 0.0 ? 0.0 : std::min(x, 1.0 - ratio);
    const double d = e - offset;
    if (std::fabs(d) <= kEpsilon) return false;
    offset = e;
    if (moveThumb) {
        double p;
        // With ratio 0.1, thumbSize 0.4 and both positions at 0, a move to 0.2 puts the thumb at
        // 0.1. A further move to 0.9 gives 0.45 by half speed, but the range then ends at 1.0, so
        // the thumb is pushed to 0.6.
        if (thumbSize > ratio) {
            // The range travels inside a thumb held at its minimum size.
            p = thumbPos + d / 2.0;
            if (d < 0.0 && p > e)
                p = e;
            else if (d > 0.0 && ratio + e > thumbSize + p)
                p = ratio + e - thumbSize;
        } else {
            p = thumbPos + d;
        }
        thumbPos = clampTo(p, 0.0, 1.0 - thumbSize);
    }
    return true;
}

bool CScrollerModel::setRatio(double x, RatioMode mode, double barLength, double minRatio) {
    if (barLength < 0.1) return false;
    // A 200 pixel bar gives 0.2; a bar of 40 pixels or less gives 1, so the thumb fills it.
    const double m = std::min(barLength, kMinThumbPixels) / barLength;
    const double r = x < minRatio ? minRatio : std::min(x, 1.0);
    double h = r - ratio;
    if (std::fabs(h) <= kEpsilon) return false;

    const double oldRatio = ratio;
    const double oldOffset = offset;
    double pos = thumbPos;
    double size = thumbSize;
    switch (mode) {
    case KeepStart:
        // Growth stops at the content's end, because this mode must not move the offset.
        ratio = offset > 1.0 - r ? 1.0 - offset : r;
        if (ratio > m) {
            pos = offset;
            size = ratio;
        } else {
            size = m;
            if (ratio > oldRatio && offset - m + ratio > pos) pos = offset - m + ratio;
        }
        break;
    case KeepCentre:
        ratio = r;
        // The new ratio must already be stored, since setOffset clamps against it. Going from 0.2
        // to 0.4 at offset 0.3 gives offset 0.2, and the centre stays at 0.4. The thumb is left
        // alone here because it is placed below.
        setOffset(offset > 1.01 - r ? 1.0 - r : offset - h / 2.0, false);
        if (m > ratio) {
            size = m;
            pos = clampTo((ratio - m) / 2.0 + offset, 0.0, 1.0 - m);
        } else {
            pos = offset;
            size = ratio;
        }
        break;
    case KeepEnd: {
        // Growth stops at the content's start: offset 0.1 and ratio 0.3 asked for 0.6 become 0 and
        // 0.4, so the end stays at 0.4.
        if (offset - h < 0.0) h = offset;
        ratio = oldRatio + h;
        const double n = offset - h;
        if (ratio > m) {
            size = ratio;
            pos = clampTo(n, 0.0, 1.0 - ratio);
        } else {
            size = m;
            if (ratio > oldRatio && pos > oldOffset && pos + thumbSize > ratio + oldOffset)
                pos = oldOffset;
            else
                pos = pos - m + thumbSize;  // the thumb's end stays
        }
        setOffset(n, false);
        break;
    }
    }
    thumbPos = pos;
    thumbSize = size;
    return true;
}

CScrollerModel::Layout CScrollerModel::layoutThumb(double barLength, const PartLengths& parts) const {
    Layout out;
    const double p = thumbPos * barLength;
    const double s = thumbSize * barLength;
    const double a = parts.startCap, b = parts.endCap, c = parts.startHandle, d = parts.endHandle;
    // The rounding applies to the starts; the lengths are passed on as computed.
    out.startCap = {roundTenth(p), a};
    out.body = {roundTenth(p + a), s - a - b};
    out.endCap = {roundTenth(p + s - b), b};
    out.startHandle = {p, c};
    out.endHandle = {p + s - d, d};
    out.zoneBody = {p + c, s - c - d};
    out.zoneEnd = {p + s - d, d};
    out.zoneStart = {p, c};
    out.realRange = {offset * barLength, ratio * barLength};
    return out;
}

int32_t CScrollerModel::hitZone(const Layout& layout, double along, double across, double thickness) {
    if (!(across >= 0.0 && across < thickness)) return NoZone;
    // The order must match the Zone values, because the array index is returned as the zone.
    const Span* zones[] = {&layout.zoneBody, &layout.zoneEnd, &layout.zoneStart};
    int32_t hit = NoZone;
    for (int32_t z = 0; z < 3; ++z)
        if (along >= zones[z]->start && along < zones[z]->start + zones[z]->length) hit = z;
    return hit;
}

double CScrollerModel::pagingDelta(const Layout& layout, double along) const {
    const double sign = along < layout.zoneBody.start ? -1.0 : 1.0;
    // startRepeat multiplies by 0.1 again: ratio 0.25 gives 2.5 here and a step of 0.25 there.
    return sign * 10.0 * ratio;
}

void CScrollerModel::dragRange(double barLength, double& minimum, double& maximum) const {
    // With offset 0.3, ratio 0.2 and a 100 pixel bar, the travel runs from -30 to 50.
    minimum = -offset * barLength;
    maximum = (1.0 - ratio) * barLength - offset * barLength;
}

bool CScrollerModel::dragStep(int32_t zone, double step, double barLength, double minRatio,
                              bool isVertical, bool isResizeable, bool isRightButton) {
    const double r = step / barLength;
    switch (zone) {
    case BodyZone:
        if (isResizeable && isRightButton)
            return setRatio(isVertical ? ratio - r : ratio + r, KeepCentre, barLength, minRatio);
        return setOffset(offset + r, true);
    case EndZone:
        return setRatio(ratio + r, KeepStart, barLength, minRatio);
    case StartZone:
        // A step towards the start is negative, so subtracting it enlarges the range.
        return setRatio(ratio - r, KeepEnd, barLength, minRatio);
    default:
        return false;
    }
}

bool CScrollerModel::wheel(double delta, double barLength, double minRatio, bool isResizeable) {
    if (isResizeable) return setRatio(ratio + 0.1 * delta, KeepCentre, barLength, minRatio);
    return setOffset(offset - 0.1 * delta, true);
}

bool CScrollerModel::startRepeat(double delta) {
    scrollStep = delta * 0.1;
    isRepeating = true;
    // The tick comes before the delay is set; the other way round it would use up a delay tick and
    // the first step would never be immediate.
    const bool stepped = stepOrDelay();
    scrollDelay = kRepeatDelayTicks;
    return stepped;
}

bool CScrollerModel::repeatTick() { return isRepeating && stepOrDelay(); }

bool CScrollerModel::stepOrDelay() {
    if (scrollDelay > 0) {
        --scrollDelay;
        return false;
    }
    // At either end the clamped offset no longer moves, so this returns false while repeating
    // stays on.
    return setOffset(offset + scrollStep, true);
}

void CScrollerModel::stopRepeat() {
    isRepeating = false;
    scrollDelay = 0;
}

double CScrollerModel::roundTenth(double v) { return roundToInt(v * 10.0) * 0.1; }

}  // namespace qel
