// CRulerScale: steps, labels and the value-to-pixel mapping of a ruler.
#include <cmath>
#include <cstdio>
#include <utility>

#include "Sources/Core/CDebugLog.h"
#include "Sources/Core/CStringOps.h"
#include "Sources/UI/Controls/CRuler.h"
#include "Sources/UI/Params/CParamBridge.h"
#include "Sources/UI/Params/CUIParam.h"
#include "Sources/UI/Params/CValueList.h"

namespace qel {

namespace {

// An absolute tolerance, not scaled to the operands: it catches exact zeros and tiny rounding
// residue near zero, while large values that differ by ordinary rounding still count as different.
constexpr double kEps = 2.220446049250313e-16;
// A linear walk visits about range / step values; more than this many is a step far too small
// for any axis (pixel thinning would drop almost all of them), so the pass adds nothing.
constexpr double kMaxWalkRounds = 100000.0;
// Refinement of line-count mode stops once lines would lie closer than this many pixels.
constexpr double kMinLineGap = 0.5;

bool isZero(double x) { return std::fabs(x) <= kEps; }

// True for a printf format with exactly one floating-point conversion ("%%" allowed) and
// nothing that reads further arguments: flags, width and precision as digits only.
bool isSafeRealFormat(const char* f) {
    // The scan accepts "%.1f dB" and "%5.1f%%", but turns down "%d", "%*f", "%lf" and plain text
    // without a conversion. formatRulerLabel passes exactly one double, so anything else would
    // make snprintf read an argument that is not there.
    int32_t conversions = 0;
    for (const char* p = f; *p != 0; ++p) {
        if (*p != '%') continue;
        ++p;
        if (*p == '%') continue;
        while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0') ++p;
        while (*p >= '0' && *p <= '9') ++p;
        if (*p == '.') {
            ++p;
            while (*p >= '0' && *p <= '9') ++p;
        }
        switch (*p) {
            case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A':
                ++conversions;
                break;
            // A format ending in a lone "%" also lands here, on the terminator, so the loop's ++p
            // never steps past the end of the string.
            default:
                return false;
        }
    }
    return conversions == 1;
}

// Formats with decimals: "*.*" but not "*.0f".
bool formatHasDecimals(const CString& format) {
    return matchWildcard(format, CString("*.*")) && !matchWildcard(format, CString("*.0f"));
}

}  // namespace

// The whole stretch must be used up: "-1,5" gives -1.5, while "12k" stops at the "k" and fails. An
// empty stretch succeeds with 0, since no digit is required.
bool CRuler::parseNumber(const CString& text, int32_t from, int32_t to, double& value) {
    int32_t i = from;
    bool negative = false;
    if (i < to && text.charAt(i) == '-') {
        negative = true;
        ++i;
    }
    double whole = 0.0;
    while (i < to && text.charAt(i) >= '0' && text.charAt(i) <= '9') {
        whole = whole * 10.0 + (text.charAt(i) - '0');
        ++i;
    }
    double fraction = 0.0;
    if (i < to && (text.charAt(i) == '.' || text.charAt(i) == ',')) {
        ++i;
        // Weight of the next decimal digit: "25" after the point adds 2 x 0.1 and 5 x 0.01.
        double scale = 0.1;
        while (i < to && text.charAt(i) >= '0' && text.charAt(i) <= '9') {
            fraction += (text.charAt(i) - '0') * scale;
            scale *= 0.1;
            ++i;
        }
    }
    if (i != to) return false;
    value = negative ? -(whole + fraction) : whole + fraction;
    return true;
}

CString formatRulerLabel(double value, bool isLog, const CString& format, CValueList* titles,
                         double min, double max) {
    if (titles != nullptr) {
        const int32_t n = titles->titles.count();
        double g = isZero(max - min) ? 0.0 : (value - min) / (max - min);
        // Written as a negated test so that a NaN fraction also becomes 0.
        if (!(g >= 0.0)) g = 0.0;
        if (g > 1.0) g = 1.0;
        // With five titles and a fraction of 0.3, 4 x 0.3 = 1.2 picks entry 1. An empty list makes
        // n - 1 negative, and the range check below then returns an empty text.
        const double i = roundToInt((n - 1) * g);
        if (i < 0.0 || i > n - 1) return CString();
        return CString(titles->titles[static_cast<int32_t>(i)]);
    }
    const char* suffix = "";
    // The limit lies just under 1000 so that rounding cannot print "1000": with "%.0f", 999.95
    // becomes 0.99995 and reads "1k".
    if (isLog && value > 999.9) {
        suffix = "k";
        value /= 1000.0;
    }
    const char* f = !format.isWide() && isSafeRealFormat(format.narrowData()) ? format.narrowData() : "%g";
    // snprintf may fill 128 bytes including the terminator; the remaining room takes the suffix,
    // which is appended without a further check.
    char text[136];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(text, 128, f, value);
#pragma GCC diagnostic pop
    // -0.3 through "%.0f" prints "-0". The test on the third character leaves texts such as "-0.5"
    // alone, and it must run before the suffix is added.
    if (text[0] == '-' && text[1] == '0' && text[2] == 0) text[0] = '0', text[1] = 0;
    size_t n = 0;
    while (text[n] != 0) ++n;
    for (const char* s = suffix; *s != 0; ++s) text[n++] = *s;
    text[n] = 0;
    return CString(text);
}

// The steps compare raw positions on purpose. On a logarithmic scale with power 1, zero lies
// infinitely far away, so the distance tests against it pass; a guarded 0 would suppress ticks and
// labels near that pixel instead.
double CRulerScale::pos(double value) const { return relativePos(value, false); }

double CRulerScale::valueToPos(double value, bool invert) const {
    const double r = relativePos(value, invert);
    return std::isfinite(r) ? r : 0.0;
}

// For min -60, max 0, start 0 and end 300, the value -15 has t = 0.75 and stands at 0.25 x 300 =
// 75. With start 300 and end 0 it gives -0.75 x -300 = 225, counted from low = 0.
double CRulerScale::relativePos(double value, bool invert) const {
    double t;
    if (isLog) {
        t = isZero(min) ? 0.0 : (std::log(value) - std::log(min)) / std::log(max / min);
    } else {
        t = (value - min) / (max - min);
    }
    // pow of a negative base with a fractional exponent is NaN, hence the clamp. With power 1
    // nothing is clamped, and values outside the range map outside the span.
    if (std::fabs(power - 1.0) > kEps) t = t < 0.0 ? 0.0 : std::pow(t, power);
    if (invert) t = 1.0 - t;
    double g = end - start;
    if (isWaveform) g *= 0.5;
    return end > start ? (1.0 - t) * g : -t * g;
}

// The entry may still hold an earlier label's position and text, so callers must set both. The
// reference lasts only until the next call, which may reallocate the list.
CRulerLabel& CRulerScale::nextLabel() {
    if (static_cast<size_t>(labelCount) == labels.size()) labels.emplace_back();
    return labels[static_cast<size_t>(labelCount++)];
}

CString CRulerScale::format(double value) {
    return formatRulerLabel(value, isLog, labelFormat, titleList, min, max);
}

void CRulerScale::addLabelText(double at, const CString& text) {
    CRulerLabel& label = nextLabel();
    label.pos = at;
    label.text = text;
}

// Pushing the value and the label together keeps stepValues[i] belonging to labels[i], which
// dedupeLabels relies on. Modes that use addLabelText directly return before deduplication.
void CRulerScale::addLabel(double at, double value) {
    stepValues.push_back(value);
    addLabelText(at, format(value));
}

void CRulerScale::rebuild(bool isVertical) {
    for (auto& level : tickMap) level.clear();
    labelCount = 0;
    stepValues.clear();
    titleList = titles.resolve();
    low = start + std::fmin(end - start, 0.0);
    // The span is signed: negative when end lies before start. On a waveform scale it covers only
    // the first half, and the other half is filled by mirroring.
    span = end - start;
    if (isWaveform) span *= 0.5;
    if (isZero(min) && isZero(max)) return;
    // The negated form also rejects NaN ends.
    if (isLog && !(min > 0.0 && max > 0.0)) {
        debugLog("Ruler: a logarithmic range needs positive ends (min %g, max %g)", min, max);
        return;
    }
    if (isZero(span)) {
        addLabelText(start, format(max));
        return;
    }
    if (lineCount >= 2) {
        addEvenLines(0.0, 1.0 / (lineCount - 1), true);
        return;
    }
    if (isLabelsLinear) {
        if (titleList == nullptr) return;
        const int32_t n = titleList->titles.count();
        for (int32_t i = 0; i < n; ++i) {
            // Three titles over a span of 200 stand at 0, 100 and 200 from start, the first title
            // at start. A single title is centred, which also avoids dividing by n - 1 = 0.
            const double t = n < 2 ? 0.0 : static_cast<double>(i) / (n - 1);
            const double at = n < 2 ? start + 0.5 * span : start + span * t;
            addLabelText(at, format(min + t * (max - min)));
        }
        return;
    }
    addEdgeLabels();
    // Edge labels come first in the list; this count marks where step labels begin, for both
    // dedupeLabels and the mirroring below.
    const int32_t keep = static_cast<int32_t>(stepValues.size());
    if (!stepping.empty()) {
        const double minor = minorStep;
        const double major = majorStep;
        const double zero = pos(0.0);
        // The first pair whose minor step spans more than the threshold wins, else the last one
        // stays. At 2 pixels per unit and a threshold of 8, "1/3" gives 2 pixels and "5/10" gives
        // 10, so 5/10 is used. addSteps reads the step fields, so the configured values are put
        // back afterwards.
        for (const CRulerStep& item : stepping) {
            minorStep = item.minor;
            majorStep = item.major;
            if (std::fabs(zero - pos(item.minor)) > steppingThreshold) break;
        }
        addSteps(true, isVertical);
        addSteps(false, isVertical);
        minorStep = minor;
        majorStep = major;
    } else {
        if (isZero(minorStep)) return;
        // Major steps go first: the minor pass checks its ticks and labels against those already
        // placed and gives way to them.
        addSteps(true, isVertical);
        addSteps(false, isVertical);
    }
    // Rounded formats can print neighbouring steps alike, such as 1.5 and 2 both as "2" with
    // "%.0f".
    if (!formatHasDecimals(labelFormat)) dedupeLabels(keep);
    if (isWaveform) {
        // The count is fixed before the loop because nextLabel raises labelCount. Edge labels are
        // skipped, as addEdgeLabels already places max at both ends. With start 0 and end 200, a
        // label at 30 is repeated at 170.
        const int32_t n = labelCount;
        for (int32_t i = keep; i < n; ++i) {
            CRulerLabel& mirrored = nextLabel();  // may move the list: index afterwards
            const CRulerLabel& source = labels[static_cast<size_t>(i)];
            mirrored.pos = end - source.pos + start;
            mirrored.text = source.text;
        }
    }
}

void CRulerScale::addEdgeLabels() {
    const int32_t e = isLog ? 0 : 2;
    const double z = pos(0.0);
    tickMap[e].push_back(start);
    addLabel(start, max);
    if (isWaveform) {
        tickMap[e].push_back(end);
        addLabel(end, max);
    }
    tickMap[e].push_back(start + span);
    addLabel(start + span, min);
    if (isLog) return;
    // Compared in scale coordinates, so that an owner's span that does not start at 0 places
    // the zero tick only where zero lies inside it.
    const double zs = z + low;
    // The comparison follows the sign of the span and is strict, so a range that begins or ends at
    // zero gets no second tick there.
    const bool inside = span > 0.0 ? (start < zs && zs < start + span) : (start + span < zs && zs < start);
    if (!inside) return;
    tickMap[2].push_back(zs);
    // On a short axis zero may lie within a label of an end (a meter's 0 a few pixels below
    // its +6): its tick stays, its label would stand over the end's and is left out, as the
    // step labels are.
    if (std::fabs(z - pos(max)) > labelSize && std::fabs(z - pos(min)) > labelSize) addLabel(zs, 0.0);
    if (isWaveform) tickMap[2].push_back(end - low + start - z);
}

void CRulerScale::emit(double v, bool isMajor, bool isVertical, int32_t level, double posMin,
                       double posMax, double pos0, double& prevTick, double& prevLabel) {
    // The ends and zero already have their ticks and labels from addEdgeLabels.
    if (isZero(v - min) || isZero(v - max) || isZero(v)) return;
    const double p = pos(v);
    // Ticks and labels are thinned separately, so a step may get a tick but no label. prevTick and
    // prevLabel move only when something is placed, so distances are measured from the last one
    // kept.
    if (std::fabs(prevTick - p) > 2.0 && std::fabs(pos0 - p) > 3.0 && std::fabs(posMin - p) > 3.0 &&
        std::fabs(posMax - p) > 3.0) {
        bool ok = true;
        if (!isMajor) {
            for (double t : tickMap[1]) {
                if (std::fabs(t - (p + low) + 1.0) < 2.0) ok = false;
            }
        }
        if (isVertical && !(p + low <= start + span)) ok = false;
        if (ok) {
            prevTick = p;
            tickMap[level].push_back(p + low);
            if (isWaveform) tickMap[level].push_back(end - low + start - p);
        }
    }
    if (std::fabs(prevLabel - p) > labelSize && std::fabs(posMin - p) > labelSize &&
        std::fabs(posMax - p) > labelSize && std::fabs(pos0 - p) > labelSize) {
        bool ok = true;
        if (!isMajor) {
            for (int32_t i = 0; i < labelCount && ok; ++i) {
                if (std::fabs(labels[static_cast<size_t>(i)].pos - p - low) < labelSize) ok = false;
            }
        }
        // The walks can hand in values beyond the ends: the linear one may step once past min, and
        // the logarithmic one starts at 1000000 whatever max is.
        const bool outside = max < min ? (v > min || v < max) : (v < min || v > max);
        if (outside) ok = false;
        if (ok) {
            prevLabel = p;
            addLabel(p + low, v);
        }
    }
}

void CRulerScale::addSteps(bool isMajor, bool isVertical) {
    const double posMin = pos(min);
    const double posMax = pos(max);
    const double pos0 = pos(0.0);
    const int32_t level = isLog ? 0 : (isMajor ? 1 : 0);
    // Twice the span is at least one full span from any position inside the range, so the first
    // candidate is not thinned against a previous one.
    double prevTick = 2.0 * span;
    double prevLabel = 2.0 * span;
    if (isLog) {
        // The walk runs from 100 x 10000 down in steps of 10000, then 9000, 8000 and so on through
        // each decade, ending after 2. Its length hardly depends on the range, and the step
        // settings are not read.
        double decade = 10000.0;
        double c = 100.0;
        bool first = true;
        double previous = max;
        for (;;) {
            const double h = c * decade;
            double candidate = h;
            bool countDown = true;
            // When the walk crosses max, max takes one round, which emit ignores. If the round
            // value below it lies within a label's size of max, it is skipped; otherwise c stays
            // put and the next round emits it.
            if (first && previous > max && max > h) {
                first = false;
                candidate = max;
                countDown = std::fabs(pos(max) - pos(h)) <= labelSize;
            }
            if (countDown) {
                c -= 1.0;
                if (c <= 0.0) {
                    decade /= 10.0;
                    c = 9.0;
                    if (decade < 0.9) return;
                }
            }
            emit(candidate, isMajor, isVertical, level, posMin, posMax, pos0, prevTick, prevLabel);
            previous = candidate;
        }
    }
    double k = isMajor ? majorStep : minorStep;
    // Steps are positive; a zero, negative or non-finite one would never end the walk.
    if (!(k > kEps) || !std::isfinite(k) || !std::isfinite(min) || !std::isfinite(max)) return;
    if (std::fabs(max - min) / k > kMaxWalkRounds) {
        debugLog("Ruler: step %g is too small for the range %g .. %g", k, min, max);
        return;
    }
    const bool reversed = max < min;
    if (reversed) k = -k;
    // Steps are multiples of k, not offsets from min. For max 12 and k 5, n is 2 and value starts
    // at 20; the loop subtracts first, passes over 15 and emits 10. A reversed range negates k and
    // walks upward from max to min.
    const double n = roundToInt(max / k);
    double value = k + (n + 1.0) * k;
    for (;;) {
        if (isZero(value - min) || (reversed ? value > min : value < min)) return;
        value -= k;
        if (reversed ? value < max : value > max) continue;
        emit(value, isMajor, isVertical, level, posMin, posMax, pos0, prevTick, prevLabel);
    }
}

void CRulerScale::addEvenLines(double from, double step, bool isFirst) {
    // Each refinement halves the gap; it ends when a pass would exceed lineCount, when no
    // further line fits, or when lines would lie closer than half a pixel.
    for (;;) {
        if (!(step > 0.0) || !std::isfinite(step)) return;
        const int32_t passStart = labelCount;
        for (int32_t k = 0;; ++k) {
            const double h = from + k * step;
            // The small excess over 1 keeps the last line when k x step rounds slightly above 1.
            if (!(h < 1.0001)) break;
            const double at = (1.0 - h) * span + start;
            // Only visible lines count towards lineCount, so zooming in leaves room for finer
            // passes.
            if (at < visibleFrom - 0.1 || at > visibleTo + 0.1) continue;
            // A pass that does not fit is withdrawn whole, so spacing stays even. Its ticks are
            // added only after the pass completes, so none need removing.
            if (labelCount + 1 > lineCount) {
                labelCount = passStart;
                return;
            }
            CString text("?");
            CParamBridge* bridge = lineCountParam != nullptr ? lineCountParam->bridge : nullptr;
            if (bridge != nullptr) {
                bridge->formatValue(text, h, lineCountParam->getElementSize() == 2 ? 1 : 0, -1);
            }
            addLabelText(at, text);
        }
        for (int32_t i = passStart; i < labelCount; ++i) {
            tickMap[isFirst ? 1 : 0].push_back(labels[static_cast<size_t>(i)].pos);
        }
        if (labelCount >= lineCount) return;
        if (isFirst) {
            // The second pass fills the midpoints of the first: step 0.25 gives 0.125, 0.375 and
            // so on. Later passes halve both numbers, giving 0.0625, 0.1875 and so on.
            from = step / 2.0;
        } else {
            from /= 2.0;
            step /= 2.0;
        }
        isFirst = false;
        if (std::fabs(step * span) < kMinLineGap) return;
    }
}

// Edge labels are kept as they are, and step labels repeating an edge text are dropped. In each
// remaining group of equal texts the label whose value is closest to the printed number survives:
// of 2.5, 2 and 1.5, all "2" under "%.0f", the one at 2 stays.
void CRulerScale::dedupeLabels(int32_t keep) {
    int32_t kept = 0;
    auto copyTo = [&](const CRulerLabel& label) {
        if (static_cast<size_t>(kept) == dedupeScratch.size()) dedupeScratch.emplace_back();
        dedupeScratch[static_cast<size_t>(kept)].pos = label.pos;
        dedupeScratch[static_cast<size_t>(kept)].text = label.text;
        ++kept;
    };
    const int32_t count = labelCount;
    for (int32_t i = 0; i < count; ++i) {
        const CRulerLabel& label = labels[static_cast<size_t>(i)];
        if (i < keep) {
            copyTo(label);
            continue;
        }
        if (label.text.isEmpty()) continue;
        // A copy is needed because the clearing loop below empties label.text itself while still
        // comparing against it.
        const CString text(label.text);
        bool isEdgeText = false;
        for (int32_t j = 0; j < keep && j < count; ++j) {
            if (labels[static_cast<size_t>(j)].text == text) isEdgeText = true;
        }
        if (isEdgeText) continue;
        double number = -999.0;
        if (!CRuler::parseNumber(text, 0, text.length(), number)) number = -999.0;
        int32_t chosen = i;
        double distance = 999.0;
        for (int32_t j = 0; j < count; ++j) {
            if (static_cast<size_t>(j) >= stepValues.size()) break;
            if (!(labels[static_cast<size_t>(j)].text == text)) continue;
            const double d = std::fabs(stepValues[static_cast<size_t>(j)] - number);
            if (d < distance) {
                chosen = j;
                distance = d;
            }
        }
        copyTo(labels[static_cast<size_t>(chosen)]);
        for (int32_t j = 0; j < count; ++j) {
            CRulerLabel& other = labels[static_cast<size_t>(j)];
            // An emptied text marks the label as handled, and the outer loop skips it later.
            if (other.text == text) other.text.setLength(0, false);
        }
    }
    // stepValues is not compacted along with the labels, so its indexes match them only up to this
    // point.
    std::swap(labels, dedupeScratch);
    labelCount = kept;
}

}  // namespace qel
