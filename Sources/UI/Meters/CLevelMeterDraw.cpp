// The level meter control: lamp layout, lamp and strip images, colours, rulers and the draw list.
#include <algorithm>
#include <cmath>

#include "Sources/Core/CDebugLog.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CStringOps.h"
#include "Sources/Graphics/CDynamicPalette.h"
#include "Sources/Graphics/CLinearBitmap.h"
#include "Sources/Graphics/CPalette.h"
#include "Sources/UI/Controls/CRuler.h"
#include "Sources/UI/Meters/CLevelMeter.h"
#include "Sources/UI/Meters/CLevelMeterListener.h"
#include "Sources/UI/Params/CMinMax.h"
#include "Sources/UI/Params/CValueList.h"
#include "Sources/UI/Views/CViewArea.h"
#include "Sources/UI/Views/LayoutScale.h"

namespace qel {

namespace {

// Tolerance for comparing fractions of the meter length and lamp coordinates, and for spotting a
// divisor that is practically zero.
constexpr double kEpsilon = 2.220446049250313e-16;

// Halves move away from zero on both sides, so 2.5 gives 3 and -2.5 gives -3. Positions left and
// right of an origin therefore round symmetrically.
double roundHalf(double x) { return x >= 0 ? std::floor(x + 0.5) : -std::floor(0.5 - x); }
// NaN and infinity become 0 and large results stop at one billion, because converting an
// out-of-range double to int32_t is undefined behaviour.
int32_t roundInt(double x) {
    const double r = roundHalf(x);
    return static_cast<int32_t>(std::fmax(-1e9, std::fmin(1e9, std::isfinite(r) ? r : 0.0)));
}
// Rounds to tenths first and then to a whole number, so the switch to the next integer comes at
// about .45 instead of .5: 2.46 becomes 2.5 and then 3, while 2.44 becomes 2.4 and then 2.
double round1(double x) { return roundHalf(roundHalf(x * 10.0) * 0.1); }
// The tiny addend keeps the logarithm finite: an input of 0 gives -400 dB, the same number
// buildDrawList uses for a bar without a reading.
double toDb(double v) { return 20.0 * std::log10(std::fabs(v) + 1e-20); }

// Ends the life of an error in places that cannot return one, such as updateRender. The pointer
// must not be used afterwards; null means success and is ignored.
void reportAndDrop(CError* err) {
    if (err == nullptr) return;
    reportError(err);
    CError::destroy(err);
}

}  // namespace

// The first listener alone decides how many bars there are. Zero is a normal result before a
// listener is attached, so callers that divide by it or size a vector from it must handle it.
int32_t CLevelMeter::displayChannelCount() {
    if (listeners.empty()) return 0;
    CLevelMeterListener* first = listeners.front();
    return multibandDisplay ? first->bandCount() : first->channelCount();
}

CError* CLevelMeter::handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip) {
    if (CError* err = CLevelMeterBase::handleViewAreaUpdate(total, clip)) return QEL_PASS_NAMED(err, fullName);
    // Cleared before the rebuild, not after it, so that a change flagged while the layout is being
    // built survives and is picked up by the loop in updateRender.
    layoutChanged = false;
    if (CError* err = rebuildLayout()) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

// The order matters: updateLamps settles the pitch, bar thickness and lamp count, and
// updateLampColours then makes one colour per lamp and redraws the strips from those numbers.
CError* CLevelMeter::rebuildLayout() {
    if (CError* err = updateLamps()) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = updateChannelRulers()) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = updateLampColours()) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

// Splits the cross length into whole-pixel bars and returns the common width. The pixels left over
// by the division go one each to the bars flagged in wideBars. 103 pixels for 4 bars give a width
// of 25 with bars 0, 1 and 3 flagged, and 26 + 26 + 25 + 26 is 103 again.
int32_t CLevelMeter::computeBarWidth(double crossLength) {
    const int32_t n = isMinimal ? 1 : std::max(displayChannelCount(), 1);
    double x = crossLength;
    int32_t t = n > 1 ? static_cast<int32_t>(std::floor(x / n)) : roundInt(x);
    // With the half margin, the outer bars reach past the view by half a bar, so the length to
    // share out grows by one bar width. 100 pixels and 4 bars first give 25, then 125 / 4 gives
    // 31. getLampOrigin moves the bars back by half a thickness to match.
    if (isHalfLampMargin) {
        x += t;
        t = n > 1 ? static_cast<int32_t>(std::floor(x / n)) : roundInt(x);
    }
    wideBars.assign(n, 0);
    if (n > 1) {
        // Rounding the cumulative edges, not the widths, keeps the error from adding up: the last
        // edge lands exactly on the floored length.
        const double e = std::floor(x) / n;
        for (int32_t i = 0; i < n; ++i) {
            const int32_t width = roundInt((i + 1) * e) - roundInt(i * e);
            wideBars[i] = width != t ? 1 : 0;
        }
    }
    return t;
}

// Derives pitch, bar width and lamp count from the view area, then tells the scale ruler which
// pixels the lamps really cover. With no area it stops after refreshing the range, and the
// previous layout stays in place.
CError* CLevelMeter::updateLamps() {
    updateRange();
    if (area == nullptr) return nullptr;
    // Without channels yet (no reading has come) the lamps are laid out for one bar: the meter
    // shows its unlit well until data arrives.
    const CLayoutRect& r = area->totalRect;
    if (isFlat) {
        lampPitch = 1;
    } else {
        lampPitch = roundInt(getAttrDouble("lamp-size") * layoutUiScale());
        if (lampPitch < 1) {
            // A pitch of 0 marks the layout as unusable; lampCoordinate tests for it before
            // dividing.
            lampPitch = 0;
            return QEL_ERROR_NAMED(fullName, "@qelstr_CLevelMeter_updateLamps_BadLampHeight Invalid lamp height.");
        }
    }
    const int32_t thickness = computeBarWidth(isVertical ? r.width : r.height);
    // When the lamp size changes, this also redraws the strips, still with the lamp count and
    // colours of the previous layout. That is why updateLampColours has to follow in
    // rebuildLayout.
    if (CError* err = buildLampImage(thickness, lampPitch, false)) return QEL_PASS_NAMED(err, fullName);
    partialLamp = 0;
    const double length = isVertical ? r.height : r.width;
    const double f = length - 1;
    double lo = 0;
    double hi = f;
    const int32_t p = lampPitch;
    // The middle lamp is centred on the view and b lamps go on either side, so the count is odd.
    // For length 100 and pitch 6 the middle lamp starts at w = 47 and 47 pixels remain after it,
    // which holds 7 whole lamps per side.
    if (zeroBase) {
        const double c = round1(length / 2);
        const double w = c - p / 2;
        const double a = roundHalf(length) - p - w;
        int32_t b = static_cast<int32_t>(std::min(w, a) / p);
        // One more lamp per side is accepted when roughly two thirds of it would be visible. In
        // the example 5 pixels are left over and 4 are enough, so b becomes 8 and lampCount 17.
        if (a - p * b >= p - p / 3 && w - p * b >= p - p / 3) ++b;
        lampCount = 2 * std::max(b, 0) + 1;
        if (!isUpdateRulerScale) return nullptr;
        lo = std::max(0.0, w - p * b);
        hi = std::min(f, w + p * (b + 1) - 1);
    } else {
        lampCount = std::max(1, static_cast<int32_t>(std::ceil(length / p)));
        if (!isUpdateRulerScale) return nullptr;
        const double overhang = static_cast<double>(p) * lampCount - std::floor(length);
        // The last lamp may stick out of the view. If more than a third of it is cut off, the
        // scale ends at the last whole lamp: length 100 and pitch 7 give 15 lamps, an overhang of
        // 5, a partialLamp of 2 and a scale end at pixel 97.
        if (overhang > p / 3) {
            partialLamp = static_cast<int32_t>(p - overhang);
            hi = (lampCount - 1) * p - 1;
        } else {
            hi = f;
        }
        lo = 0;
        // A flipped layout mirrors the span within 0 to f, so the example's 0 to 97 becomes 2 to
        // 99.
        if (flipped) {
            lo = f - hi;
            hi = f;
        }
    }
    // Without a scale ruler nothing maps values to pixels: the span is not written.
    CRuler* ruler = rulerScale.resolve();
    if (ruler == nullptr) return nullptr;
    // lo and hi are mirrored back into the ruler's direction. For a flipped horizontal meter the
    // start is the larger number, so code reading the scale must not assume start is below end.
    const bool g = !flipped || isVertical;
    ruler->scale.start = g ? f - hi : f - lo;
    ruler->scale.end = g ? f - lo : f - hi;
    // Marks the span as set from outside; it is written before the rebuild request so that the
    // rebuild finds both ends in place.
    ruler->isExternalSpan = true;
    ruler->requestRebuild();
    return nullptr;
}

// Draws one lamp as a grey ramp inside a darker frame. The call for the normal size goes on to
// build the one-pixel-thicker variant and then the strips, so callers pass thick as false and
// leave the second pass to the recursion.
CError* CLevelMeter::buildLampImage(int32_t t, int32_t p, bool thick) {
    const int32_t width = isVertical ? t : p;
    const int32_t height = isVertical ? p : t;
    // The size check looks at the normal lamp only. The thick pass must skip it, because its image
    // depends on the same stored size and has no record of its own.
    if (!thick && width == lampImageWidth && height == lampImageHeight) return nullptr;
    CImageLayer& layer = thick ? thickLampImage : lampImage;
    if (width <= 0 || height <= 0) {
        layer.clear();
    } else {
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
        for (size_t i = 0; i < pixels.size(); i += 4) {
            pixels[i] = pixels[i + 1] = pixels[i + 2] = 160;
            pixels[i + 3] = 255;
        }
        const int32_t along = isVertical ? height : width;
        const int32_t across = isVertical ? width : height;
        // One line along the meter axis keeps the frame grey and separates neighbouring lamps. It
        // is the last line by default and the first when shift applies. A pitch of 1 still gets
        // its single line filled, since last never drops below 0.
        int32_t first = 0;
        int32_t last = std::max(along - 2, 0);
        const bool shift = isVertical ? (inverted && !zeroBase) : (!inverted && !zeroBase);
        if (shift && along > 2) {
            first = 1;
            last = along - 1;
        }
        const int32_t n = along;
        // k is the number of lines over which m climbs through the 32-bit range. Dividing the full
        // range by k means k steps cannot wrap around.
        const int32_t k = n <= 2 ? 2 : static_cast<int32_t>(std::ceil((n - 2) * 0.99));
        const uint32_t step = static_cast<uint32_t>(0xFFFFFFFFu / static_cast<uint32_t>(k));
        uint32_t m = 0;
        for (int32_t line = first, i = 0; line <= last; ++line, ++i) {
            // The top six bits of m darken the line by 0 to 63, so grey runs from 255 down to 192.
            // With along = 10, k is 8, and the nine lines start 255, 248, 240 and end at 192.
            const uint8_t grey = static_cast<uint8_t>(255 - (m >> 26));
            for (int32_t q = 1; q <= across - 2; ++q) {
                const int32_t x = isVertical ? q : line;
                const int32_t y = isVertical ? line : q;
                uint8_t* px = &pixels[(static_cast<size_t>(y) * width + x) * 4];
                px[0] = px[1] = px[2] = grey;
            }
            // After k lines the ramp turns back instead of overflowing, which would jump from the
            // darkest grey to the lightest.
            if (i < k) m += step;
            else m -= step;
        }
        // Grey levels with coverage: drawn in a colour, the grey picks the colour's ramp position.
        layer.encode(1.0, 0, pixels.data(), width, height, 32, 0, 0, 0, 0, 0.0, 2, false);
    }
    if (thick) return nullptr;
    // The stored size and barThickness must be set before the calls below, because buildLampStrip
    // reads barThickness.
    lampImageWidth = width;
    lampImageHeight = height;
    barThickness = isVertical ? width : height;
    // The thick image has to exist before the strips are built: the strip for wide bars is put
    // together from it.
    if (CError* err = buildLampImage(t + 1, p, true)) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = buildLampStrip(false)) return QEL_PASS_NAMED(err, fullName);
    invalidate();
    return nullptr;
}

const CColor* CLevelMeter::slotColour(int32_t slot) { return getSlotColor(slot); }

// Gives each lamp a position on a colour ramp and looks that colour up. The lower half of the
// ramp, 0 to 0.5, serves the part before the yellow position, and the upper half the part from
// there to red. The strips are redrawn at the end.
CError* CLevelMeter::updateLampColours() {
    lampColours.clear();
    const CColor* fallback = nullptr;
    CString name;
    CPalette* palette = nullptr;
    CDynamicPalette* dynamic = nullptr;
    if (colorTable != nullptr) {
        updateColorSlots();
        palette = colorTable->palette;
        dynamic = colorTable->dynamicPalette;
        // The ramp's name is the table name followed by slot name 3, so at least four slot names
        // are needed. With fewer, one fixed slot colour serves all lamps.
        if (colorTable->slotNames.count() > 3) {
            name = colorTable->name;
            append(name, colorTable->slotNames[3]);
        } else {
            writeLogLine(CString("WRONG COLOR INDEX 3"));
            fallback = getSlotColor(3);
        }
    }
    // The dynamic palette takes precedence over the plain one. The result may be null when there
    // is no table or palette, so lampColours can hold null entries.
    auto colourAt = [&](double g) -> const CColor* {
        if (fallback != nullptr || name.isEmpty()) return fallback;
        if (dynamic != nullptr) return dynamic->findColor(name, g);
        return palette != nullptr ? palette->findColor(name, g) : nullptr;
    };
    // A single lamp has no position between first and last; going on would divide by lampCount -
    // 1, which is 0.
    if (lampCount <= 1) {
        lampColours.push_back(colourAt(0.0));
        return nullptr;
    }
    if (rangeValid) {
        // Turns the zone limits into fractions of the range. For -60 to 0 with yellow at -18 and
        // red at -6, yellowPos is 0.7 and redPos 0.9. An inverted meter mirrors them to 0.3 and
        // 0.1, which selects the branches for red below yellow.
        redPos = (zoneRed - rangeMin) / rangeSpan;
        yellowPos = (zoneYellow - rangeMin) / rangeSpan;
        if (inverted) {
            redPos = 1 - redPos;
            yellowPos = 1 - yellowPos;
        }
    } else {
        redPos = yellowPos = -0.0001;
    }
    const bool close = std::fabs(redPos - yellowPos) <= kEpsilon;
    for (int32_t i = 0; i < lampCount; ++i) {
        const double d = static_cast<double>(i) / (lampCount - 1);
        bool upper = false;
        double e = 0;
        // Red above yellow. With the limits 0.7 and 0.9, lamp position 0.35 gives e = 0.5 in the
        // lower half, 0.8 gives e = 0.5 in the upper half, and from 0.9 on the ramp stays at its
        // end.
        if (redPos > yellowPos) {
            if (d < yellowPos || close) {
                e = std::fabs(yellowPos) <= kEpsilon ? 0.0 : d / yellowPos;
            } else if (d < redPos) {
                upper = true;
                e = (d - yellowPos) / (redPos - yellowPos);
            } else {
                upper = true;
                e = 1;
            }
        } else if (zeroBase) {
            // Here red lies at the low end: the upper half fades from 1 at the first lamp to 0 at
            // redPos, and the lower half then falls to 0 at yellowPos. Both meet at ramp position
            // 0.5, so no colour step shows at the border.
            e = std::fabs(redPos) <= kEpsilon ? 1.0 : 1 - d / redPos;
            if (d < redPos || close) {
                upper = true;
            } else if (d < yellowPos) {
                const double s = std::sqrt(1 - (d - redPos) / (yellowPos - redPos));
                e = (s + std::sqrt(s)) * 0.5;
            } else {
                e = 0;
            }
        } else {
            // The mirror image of the first branch. With red at 0.1 and yellow at 0.3, position
            // 0.2 gives e = 0.5 in the upper half and 0.65 gives e = 0.5 in the lower.
            if (d < redPos || close) {
                upper = true;
                e = 1;
            } else if (d < yellowPos) {
                upper = true;
                e = 1 - (d - redPos) / (yellowPos - redPos);
            } else if (std::fabs(1 - yellowPos) <= kEpsilon) {
                e = 1;
            } else {
                e = 1 - (d - yellowPos) / (1 - yellowPos);
            }
        }
        // Squaring e keeps more lamps near the start of each half. An e of 0.5 gives 0.125 in the
        // lower half and 0.625 in the upper.
        lampColours.push_back(colourAt(e * e * 0.5 + (upper ? 0.5 : 0.0)));
    }
    if (CError* err = buildLampStrip(false)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

// Paints a whole bar with all its lamps in their colours. Drawing later reveals parts of this
// picture at different opacities, so a changed level needs no new image. The normal call also
// builds the strip for wide bars.
CError* CLevelMeter::buildLampStrip(bool thick) {
    CImageLayer& strip = thick ? thickStripImage : stripImage;
    if (lampColours.empty() || area == nullptr) {
        strip.clear();
        return nullptr;
    }
    const int32_t across = barThickness + (thick ? 1 : 0);
    const int32_t width = isVertical ? across : roundInt(area->totalRect.width);
    const int32_t height = isVertical ? roundInt(area->totalRect.height) : across;
    if (width <= 0 || height <= 0) return nullptr;
    CLinearBitmap bitmap;
    if (CError* err = bitmap.resize(width, height)) return QEL_PASS_NAMED(err, fullName);
    // The compositing below starts from zeroed pixels; the alpha pass relies on untouched pixels
    // still being zero.
    std::fill(bitmap.pixels, bitmap.pixels + static_cast<size_t>(bitmap.stride) * height, uint8_t{0});
    const double z = round1(zeroPos * (lampCount - 1));
    const CImageLayer& lamp = thick ? thickLampImage : lampImage;
    const CBitmapRect clip{0, 0, width, height};
    const int32_t colours = static_cast<int32_t>(lampColours.size());
    for (int32_t j = 0; j < lampCount; ++j) {
        int32_t h = j;
        // Lamps at equal distance from the zero lamp share a colour. With z = 8, lamp 12 and lamp
        // 4 both take colour 11.
        if (isMirroredZones) h = static_cast<int32_t>((z < j ? j : 2 * z - j) - 1);
        // The mirrored index can leave the list: with z = 0, lamp 0 yields -1.
        h = std::clamp(h, 0, colours - 1);
        Point o = getLampOrigin(0, j, false);
        if (zeroBase && flipped && isVertical) o.y -= 1;
        bitmap.drawImage(lamp, o.x, o.y, clip, lampColours[h], 1.0, false);
    }
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* px = bitmap.pixel(x, y);
            // Alpha is rebuilt from the colour: a pixel with any colour becomes opaque and a black
            // one fully transparent.
            px[3] = (px[0] | px[1] | px[2]) != 0 ? 255 : 0;
        }
    }
    strip.encode(1.0, 0, bitmap.pixels, width, height, 32, 0, 0, 0, 0, 0.0, 4, false);
    if (thick) return nullptr;
    if (CError* err = buildLampStrip(true)) return QEL_PASS_NAMED(err, fullName);
    invalidate();
    return nullptr;
}

// Returns the top left corner of a lamp, relative to the view or, with absolute set, in the
// coordinates of the view's parent rectangle. Lamp 0 sits at the low end of the axis when flipped
// and at the high end otherwise. kBarStart asks for the start of the bar itself. Lamp numbers
// outside the meter are allowed and give positions outside it.
CLevelMeter::Point CLevelMeter::getLampOrigin(int32_t bar, int32_t lamp, bool absolute) {
    int32_t cross = bar * barThickness;
    // Each wide bar before this one pushes it one pixel further.
    for (int32_t i = 0; i < bar && i < static_cast<int32_t>(wideBars.size()); ++i) cross += wideBars[i];
    int32_t along = 0;
    const double length = area != nullptr ? (isVertical ? area->totalRect.height : area->totalRect.width) : 0.0;
    if (lamp != kBarStart) {
        const int32_t lr = roundInt(length);
        along = flipped ? lamp * lampPitch : lr - lampPitch * (lamp + 1);
        if (zeroBase && zeroPos > kEpsilon && zeroPos < 1 - kEpsilon) {
            // Shifts all lamps so that the one containing zero is centred on the zero position.
            // Flipped, with length 100, pitch 6, 17 lamps and zeroPos 0.5, lamp 8 moves from 48 to
            // 47, the start updateLamps computed for the middle lamp.
            const int32_t z = static_cast<int32_t>(std::floor(lampCount * zeroPos));
            const int32_t zp = static_cast<int32_t>(round1((1 - zeroPos) * length));
            along += zp - (flipped ? z * lampPitch : lr - lampPitch * (z + 1)) - lampPitch / 2;
        }
    }
    if (absolute && area != nullptr) {
        along += roundInt(isVertical ? area->totalRect.y : area->totalRect.x);
        cross += roundInt(isVertical ? area->totalRect.x : area->totalRect.y);
        if (isHalfLampMargin) cross -= barThickness / 2;
    }
    return isVertical ? Point{cross, along} : Point{along, cross};
}

// Aligns the channel titles and the frequency ruler with the bars. Both rulers are optional, and
// the cell size comes from the channel count, so this runs again whenever the layout changes.
CError* CLevelMeter::updateChannelRulers() {
    CRuler* channels = rulerChannels.resolve();
    CRuler* freqs = rulerCorrFreqs.resolve();
    if (channels == nullptr && freqs == nullptr) return nullptr;
    if (channels != nullptr) {
        if (CError* err = channels->setAttribute(CString("is-hidden"), CString(isMinimal ? "true" : "false"), true)) {
            return QEL_PASS_NAMED(err, fullName);
        }
    }
    const double g = area != nullptr ? (isVertical ? area->totalRect.width : area->totalRect.height) : 0.0;
    const int32_t n = isMinimal ? 1 : displayChannelCount();
    const double c = n < 1 ? 0.0 : g / n;
    // The scale runs between the centres of the first and last cell: 4 channels on 100 pixels have
    // cells of 25 and a scale from 12.5 to 87.5.
    double first = c * 0.5;
    double last = (n - 0.5) * c;
    if (isHalfLampMargin && freqs != nullptr) {
        first = 0;
        last = g - 1;
    }
    auto place = [&](CRuler* ruler, CValueList* titles) -> CError* {
        ruler->scale.start = first;
        ruler->scale.end = last;
        ruler->isExternalSpan = true;
        if (CError* err = ruler->setAttrReal(CString("label-size"), c, true)) return QEL_PASS_NAMED(err, fullName);
        if (titles != nullptr) {
            // The ruler receives the name of the list, not its texts.
            if (CError* err = ruler->setAttribute(CString("titles"), titles->fullName, true)) {
                return QEL_PASS_NAMED(err, fullName);
            }
        }
        ruler->requestRebuild();
        return nullptr;
    };
    CValueList* list = listeners.empty() ? nullptr : listeners.front()->channelList;
    if (!isMinimal && list != nullptr && channels != nullptr) {
        if (CError* err = place(channels, list)) return err;
    }
    if (freqs != nullptr) {
        if (CError* err = place(freqs, nullptr)) return err;
    }
    return nullptr;
}

// Brings colours and layout up to date before the draw list is made, since the list refers to the
// strip images and lamp counts. It returns false with an empty list when there is nothing valid to
// show.
bool CLevelMeter::updateRender(int32_t frame) {
    CLevelMeterBase::updateRender(frame);
    CViewColorTable* root = rootCView != nullptr ? rootCView->colorTable : colorTable;
    if (root != nullptr && root->resolveTime > lastColourTime) {
        // The time is stored before the colours are rebuilt, so a failing rebuild is reported once
        // per colour change and not on every frame.
        lastColourTime = root->resolveTime;
        reportAndDrop(updateLampColours());
    }
    // The flag is cleared before each pass, so a request raised during the pass causes another
    // one. An error leaves the loop, which keeps a lasting failure from blocking the frame.
    while (layoutChanged) {
        layoutChanged = false;
        CError* err = updateLamps();
        if (err == nullptr) err = updateChannelRulers();
        if (err == nullptr) err = updateLampColours();
        if (err != nullptr) {
            reportAndDrop(QEL_PASS_NAMED(err, fullName));
            break;
        }
    }
    drawList.clear();
    if (minMax.resolve() == nullptr || !rangeValid || wideBars.empty() || lampImageWidth == 0 ||
        lampImageHeight == 0) {
        return false;
    }
    buildDrawList();
    return true;
}

// Plays back the list in order, so later entries cover earlier ones: lamp runs first, then the
// peak lamp, then the threshold line.
void CLevelMeter::paint() {
    for (const DrawEntry& entry : drawList) {
        int32_t slot = viewSlot;
        if (entry.clipToRect) {
            // All clipped entries share runSlot, so its rectangle must be set immediately before
            // the entry that uses it is drawn.
            setSlotRect(runSlot, entry.x, entry.y, entry.width, entry.height);
            slot = runSlot;
        }
        if (entry.image != nullptr) {
            drawImageInSlot(entry.image, entry.originX, entry.originY, slot, entry.color, entry.opacity, false, false);
        } else {
            fillSlot(slot, entry.color, 255);
        }
    }
}

// Maps a value to a fractional lamp number: the whole part is the lamp, the fraction tells how far
// the value reaches towards the next one. Without a scale ruler or a pitch the result is 0.
double CLevelMeter::lampCoordinate(double value) {
    CRuler* ruler = rulerScale.resolve();
    if (ruler == nullptr || lampPitch <= 0) return 0.0;
    const double p = ruler->valueToPos(value, !flipped && !zeroBase);
    if (zeroBase) {
        // Counts from the zero lamp in pitches. Flipped, with the zero lamp at 8, zero at pixel
        // 50, the value at pixel 62 and a pitch of 6, the result is 10.
        const double z = std::floor(lampCount * zeroPos);
        const double zp = ruler->valueToPos(0.0, false);
        return flipped ? z - (zp - p) / lampPitch : z + (zp - p) / lampPitch;
    }
    // With pitch 6, pixel 30 gives 4.6 and pixel 0 gives -0.4, so the low end of the scale lies
    // just before lamp 0.
    return p / lampPitch - 0.4;
}

// Queues lamps first to last at one brightness by opening a window onto the finished strip. An
// empty range, with last below first, is ignored, so callers need not test their runs.
void CLevelMeter::addLampRun(int32_t bar, int32_t first, int32_t last, double brightness) {
    if (last < first || area == nullptr) return;
    const CLayoutRect& view = area->totalRect;
    // The rectangle starts at the lamp nearest the low end of the axis, which is the first when
    // flipped and the last otherwise. Unflipped, with length 100 and pitch 6, lamps 2 to 4 cover
    // pixels 70 to 87.
    const Point o = getLampOrigin(bar, flipped ? first : last, true);
    DrawEntry e;
    e.x = o.x - view.x;
    e.y = o.y - view.y;
    const double runLength = static_cast<double>(lampPitch) * (last - first + 1);
    e.width = isVertical ? view.width : runLength;
    e.height = isVertical ? runLength : view.height;
    // In density mode the run is cut back to the whole lamps, leaving out the strip of partialLamp
    // pixels at the far end.
    if (isDensityMode && partialLamp > 0 && e.width >= 1e-5 && e.height >= 1e-5) {
        const double axisLength = (isVertical ? view.height : view.width) - partialLamp;
        const double from = flipped ? 0.0 : partialLamp;
        if (axisLength < 1e-5) {
            e.width = e.height = 0;
        } else {
            double& pos = isVertical ? e.y : e.x;
            double& len = isVertical ? e.height : e.width;
            const double lo = std::max(pos, from);
            const double hi = std::min(pos + len, from + axisLength);
            pos = lo;
            len = std::max(hi - lo, 0.0);
        }
    }
    // The view's own opacity is applied when the image is drawn.
    e.opacity = std::clamp(brightness * 0.9 + 0.1, 0.0, 1.0) * (isDisabledInTree() ? 0.25 : 1.0);
    e.color = colorTable != nullptr ? colorTable->disabledColor : nullptr;
    // The image is placed at the bar's start whatever the run is, so the window shows the lamps in
    // their own places and colours.
    const Point start = getLampOrigin(bar, kBarStart, true);
    e.originX = start.x;
    e.originY = start.y;
    const bool wide = bar < static_cast<int32_t>(wideBars.size()) && wideBars[bar] != 0;
    e.image = wide ? &thickStripImage : &stripImage;
    e.clipToRect = true;
    drawList.push_back(e);
}

// Splits the bar into unlit, partly lit and fully lit runs between the value and its base. The two
// border lamps take the fractions, so the bar moves smoothly instead of in whole lamps.
void CLevelMeter::addLitBar(int32_t bar, double v) {
    double u = v;
    if (zeroBase) {
        u = 0;
    } else if (rangeValid) {
        double rel = (v - rangeMin) / rangeSpan;
        if (inverted) rel = 1 - rel;
        // The base is the end of the range the bar grows from. A value at or beyond that end keeps
        // u equal to v, which leaves no length to light.
        if (rel > 0) u = inverted ? rangeMin + rangeSpan : rangeMin;
    }
    double lo = lampCoordinate(v);
    double hi = lampCoordinate(u);
    if (hi < lo && std::fabs(hi - lo) > kEpsilon) std::swap(lo, hi);
    const int32_t fl = static_cast<int32_t>(std::floor(lo));
    const int32_t fh = static_cast<int32_t>(std::floor(hi));
    // Example: lo = -0.4 and hi = 4.6 give fl = -1 and fh = 4. Lamp -1 falls outside the view,
    // lamps 0 to 4 are fully lit, lamp 5 gets 0.6 and the rest stay unlit.
    addLampRun(bar, 0, fl - 1, 0.0);
    addLampRun(bar, fl, fl, 1 - (lo - fl));
    addLampRun(bar, fl + 1, fh, 1.0);
    addLampRun(bar, fh + 1, fh + 1, hi - fh);
    addLampRun(bar, fh + 2, lampCount - 1, 0.0);
}

// Merges neighbouring lamps of equal brightness to keep the draw list short. For 5 lamps and bins
// 0, 0, 0.5, 0.5, 0 the runs are -1 to 1, 2 to 3 and 4 to 5. Missing bins count as 0, so a channel
// without data shows one unlit run.
void CLevelMeter::addDensityRuns(int32_t bar, int32_t channel) {
    const std::vector<double>* bins =
        channel >= 0 && channel < static_cast<int32_t>(densityBins.size()) ? &densityBins[channel] : nullptr;
    auto brightness = [&](int32_t j) {
        if (bins == nullptr || j < 0 || j >= static_cast<int32_t>(bins->size())) return 0.0;
        return std::clamp((*bins)[j], 0.0, 1.0);
    };
    int32_t runStart = -1;
    double runValue = 0.0;
    for (int32_t j = 0; j <= lampCount; ++j) {
        const double b = brightness(j);
        // The comparison is with the value the run started with, not the previous lamp, so a slow
        // drift cannot hide inside one long run.
        if (std::fabs(b - runValue) <= 0.001) continue;
        addLampRun(bar, runStart, j - 1, runValue);
        runStart = j;
        runValue = b;
    }
    addLampRun(bar, runStart, lampCount, runValue);
}

// Places a single lamp image between two lamp positions, so the peak glides by pixels. It is not
// clipped to a run.
void CLevelMeter::addPeakIndicator(int32_t bar, double peak) {
    if (area == nullptr) return;
    const double a = lampCoordinate(peak);
    const double fa = std::floor(a);
    // Limits the lamp number so that the cast and the pixel arithmetic in getLampOrigin stay
    // within range for extreme peaks.
    const int32_t la = static_cast<int32_t>(std::fmax(-1e6, std::fmin(1e6, fa)));
    const Point o1 = getLampOrigin(bar, la, true);
    const Point o2 = getLampOrigin(bar, la + 1, true);
    const double r = a - fa;
    const CLayoutRect& view = area->totalRect;
    // At coordinate 4.6 the position is 40 percent of lamp 4 and 60 percent of lamp 5: flipped
    // with pitch 6, 24 and 30 give 27.6, rounded to 28.
    double q = isVertical ? round1(o1.y * (1 - r) + o2.y * r) : round1(o1.x * (1 - r) + o2.x * r);
    const double start = isVertical ? view.y : view.x;
    const double length = isVertical ? view.height : view.width;
    // Holds the lamp inside the view at the end towards which the bar grows.
    q = flipped ? std::min(q, round1(start + length - lampPitch)) : std::max(q, round1(start));
    double rel = rangeValid ? (peak - rangeMin) / rangeSpan : -0.0001;
    // Mirrored in the same way as redPos, so the comparison below also holds for inverted meters.
    // redPos comes from updateLampColours, which must run before the list is built.
    if (rangeValid && inverted) rel = 1 - rel;
    DrawEntry e;
    e.color = slotColour(rel > redPos || std::fabs(rel - redPos) <= kEpsilon ? 1 : 0);
    e.originX = isVertical ? o1.x : static_cast<int32_t>(q);
    e.originY = isVertical ? static_cast<int32_t>(q) : o1.y;
    const bool wide = bar < static_cast<int32_t>(wideBars.size()) && wideBars[bar] != 0;
    e.image = wide ? &thickLampImage : &lampImage;
    drawList.push_back(e);
}

void CLevelMeter::addThresholdLine(int32_t bar) {
    auto found = thresholds.find(bar);
    CRuler* ruler = rulerScale.resolve();
    if (found == thresholds.end() || ruler == nullptr || area == nullptr) return;
    const double pos = ruler->valueToPos(found->second, false);
    const Point o = getLampOrigin(bar, 0, true);
    const bool wide = bar < static_cast<int32_t>(wideBars.size()) && wideBars[bar] != 0;
    // Matches the thickness of the bar, including the extra pixel of a wide one.
    const int32_t across = (isVertical ? lampImageWidth : lampImageHeight) + (wide ? 1 : 0);
    DrawEntry e;
    if (isVertical) {
        e.x = o.x - area->totalRect.x;
        e.y = pos;
        e.width = across;
        e.height = 2;
    } else {
        e.x = pos;
        e.y = o.y - area->totalRect.y;
        e.width = 2;
        e.height = across;
    }
    // No image is set, and paint therefore fills the rectangle with this colour.
    e.color = slotColour(2);
    e.clipToRect = true;
    drawList.push_back(e);
}

// Chooses for each bar between an unlit well, density runs and a lit bar, then adds the peak and
// threshold on top. Minimal mode draws one bar from the summed values instead.
void CLevelMeter::buildDrawList() {
    drawList.clear();
    CLevelMeterListener* first = listeners.empty() ? nullptr : listeners.front();
    const int32_t n = displayChannelCount();
    if (first == nullptr || n == 0) {
        addLampRun(0, -1, lampCount, 0.0);  // the unlit well of a meter that has no channel yet
        return;
    }
    const bool showThresholds = !thresholds.empty();
    if (isMinimal) {
        if (activeChannelCount <= 0) {
            addLampRun(0, -1, lampCount, 0.0);
        } else if (isDensityMode) {
            addDensityRuns(0, 0);
        } else {
            addLitBar(0, sumValue);
        }
        if (activeChannelCount > 0 && isPeakShown) addPeakIndicator(0, sumPeak);
        if (showThresholds) addThresholdLine(0);
        return;
    }
    // wideBars dates from the last layout while the channel count is current, so the smaller of
    // the two limits the loop.
    const int32_t bars = std::min<int32_t>(n, static_cast<int32_t>(wideBars.size()));
    for (int32_t i = 0; i < bars; ++i) {
        auto isActive = [&](int32_t c) { return multibandDisplay ? first->isBandActive(c) : first->isChannelActive(c); };
        auto groupOf = [&](int32_t c) {
            return c < static_cast<int32_t>(first->groupPerChannel.size()) ? first->groupPerChannel[c] : -1;
        };
        int32_t c = -1;
        if (isActive(i)) {
            c = i;
        } else {
            // An inactive channel borrows the first active one before it in the same group: with
            // channel 0 active and 1 silent in the same group, both bars show channel 0. Channels
            // beyond the group list share group -1.
            for (int32_t k = 0; k < i && c < 0; ++k) {
                if (isActive(k) && (multibandDisplay || groupOf(k) == groupOf(i))) c = k;
            }
        }
        double v = -400.0;
        bool active = false;
        if (c >= 0) {
            if (!multibandDisplay) {
                if (c < first->channelCount()) v = first->channelLevels[c].value;
                active = first->isChannelActive(c);
            } else if (c < first->bandCount()) {
                // Band levels are stored unconverted, unlike channel levels, which onVizData has
                // already converted, so the dB conversion happens here.
                v = rawData ? first->bandLevels[c] : toDb(first->bandLevels[c]);
                active = first->isBandActive(c);
            }
        }
        if (!active || c < 0) {
            addLampRun(i, -1, lampCount, 0.0);
        } else if (isDensityMode) {
            addDensityRuns(i, c);
        } else {
            addLitBar(i, v);
        }
        if (c >= 0 && isPeakShown) {
            double peak = 0.0;
            if (!multibandDisplay) {
                peak = c < first->channelCount() ? first->channelPeaks[c].value : -400.0;
            } else {
                peak = toDb(c < static_cast<int32_t>(first->bandPeaks.size()) ? first->bandPeaks[c] : 1.0);
            }
            addPeakIndicator(i, peak);
        }
        if (showThresholds) addThresholdLine(i);
    }
}

}  // namespace qel
