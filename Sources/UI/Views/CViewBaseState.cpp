// CViewBaseState: states and their declarations, attribute morphs and the cross-fade.
#include "Sources/UI/Views/CViewBaseState.h"

#include <cmath>

#include "Sources/Core/CError.h"
#include "Sources/Core/CStringArray.h"
#include "Sources/Core/CStringOps.h"
#include "Sources/UI/Windows/CWindowRenderer.h"

namespace qel {

namespace {

// Derives a view's attributes and appearance from its base values and its active states, then
// moves to them over time. Setting or unsetting a state edits the active set and reruns
// applyStates, which sends opacity, width and height to morphs, colour state and image set range
// to one cross-fade, and the rest straight to setAttribute. Unfinished transitions subscribe to
// the window's render event, and onTimer steps them from there. When none is left it runs the
// "state-ready" commands, and it drops the subscription unless those started another transition.
// Before the children are initialised, state changes are only recorded.
constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;
// Compared with the eased share, not with elapsed time: the curve passes 0.95 at about 86% of the
// span, so a fade lasting 100 completes on the first step after roughly 85.6.
constexpr double kCrossFadeDone = 0.95;

// Names that addViewState refuses inside "state-attrs". It stores the two durations under their
// own keys in the same map, so listing them as ordinary attributes would overwrite the timing.
bool isReservedStateAttr(const CString& name) {
    return name == "full-name" || name == "state-attrs" || name == "state-name" ||
           name == "duration" || name == "morph-duration";
}

bool isDigit(uint16_t c) { return c >= '0' && c <= '9'; }

// The real of a map entry; 0 when the map has none (the map is left as it is).
double realOf(const CAttributeMap& map, const char* name) {
    auto* node = map.find(name);
    return node != nullptr ? node->value.getReal(0.0) : 0.0;
}

}  // namespace

double easedShare(double start, double end, double clock) {
    // An empty or negative span counts as complete, which also keeps the division below away from
    // zero.
    if (end - start <= 0.0) return 1.0;
    double t = (clock - start) / (end - start);
    if (t < 0.0) t = 0.0;
    if (t > 1.0) t = 1.0;
    // Slow at both ends: with start 10, end 20 and clock 12.5, t is 0.25 and the share is about
    // 0.146; at clock 15 it is 0.5.
    return 0.5 * (std::sin(t * kPi - kHalfPi) + 1.0);
}

// Works through the text from left to right and accepts the number only if every character is used
// up. "-12,5%" gives -12.5 with percent set; "12px" and "+5" give 0. Empty text gives 0 as well.
double parseMorphValue(const CString& text, bool& percent) {
    CString number(text);
    // The flag depends on the last character alone, so it stays set even when the rest turns out
    // not to be a number: "abc%" is 0 in percent units.
    percent = matchWildcard(text, CString("*%"));
    if (percent) number = mid(text, 0, text.length() - 1);
    const int32_t n = number.length();
    int32_t i = 0;
    const bool negative = n > 0 && number.charAt(0) == '-';
    if (negative) ++i;
    double whole = 0.0;
    for (; i < n && isDigit(number.charAt(i)); ++i) whole = whole * 10.0 + (number.charAt(i) - '0');
    double fraction = 0.0;
    if (i < n && (number.charAt(i) == '.' || number.charAt(i) == ',')) {
        double scale = 1.0;
        // The decimals are gathered as one whole number and divided once at the end: ".25" becomes
        // 25 / 100.
        double digits = 0.0;
        for (++i; i < n && isDigit(number.charAt(i)); ++i) {
            digits = digits * 10.0 + (number.charAt(i) - '0');
            scale *= 10.0;
        }
        fraction = digits / scale;
    }
    if (i < n) return 0.0;  // any other character: not a number
    const double value = whole + fraction;
    return negative ? -value : value;
}

// ---- Init ---------------------------------------------------------------------------------------

CError* CViewBaseState::init() {
    if (CError* err = CViewBasePlacement::init()) return QEL_PASS_NAMED(err, fullName);
    initialColorState = getAttrString("color-state");
    initialImageSetRange = getAttrString("image-set-range");
    // All three appearances start with the same empty name list. Equal names in current and target
    // are what the cross-fade takes as idle, so nothing fades until a state changes the names.
    currentVisual.names = CString();
    currentVisual.colorState = initialColorState;
    currentVisual.imageSetRange = initialImageSetRange;
    targetVisual = currentVisual;
    nextVisual = currentVisual;
    return nullptr;
}

CError* CViewBaseState::initChilds() {
    if (CError* err = CObject::initChilds()) return QEL_PASS_NAMED(err, fullName);
    // States set before this point were only recorded in activeStates; this call gives them their
    // first effect. It is not immediate, so the configured durations apply here too.
    if (CError* err = applyStates(false)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

// The map must not be null. The names are copied out of it before setState runs, because applying
// states can run commands.
CError* CViewBaseState::onSetState(CAttributeMap* parameters) {
    const CString names(parameters->getOrInsertCStr("state").toString());
    if (CError* err = setState(names, false)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CViewBaseState::onUnsetState(CAttributeMap* parameters) {
    const CString names(parameters->getOrInsertCStr("state").toString());
    if (CError* err = unsetState(names, false)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

// ---- States -------------------------------------------------------------------------------------

CError* CViewBaseState::registerState(const CString& name, CObject* declaration) {
    stateObjects.findOrInsert(name)->value = declaration;
    CAttributeMap declared;
    if (CError* err = addViewState(declaration, declared)) return QEL_PASS_NAMED(err, fullName);
    for (auto& entry : declared) {
        baseValues.findOrInsert(entry.key)->value.setFromText(getAttrString(entry.key));
    }
    return nullptr;
}

// Only the declaration is forgotten. The name may stay active and still counts in the joined
// names, but applyStates finds no values for it. The base values stay too, so the attributes go on
// being written from them.
void CViewBaseState::unregisterState(const CString& name) {
    if (auto* node = stateObjects.find(name)) stateObjects.erase(node);
}

// Empties the result first and fills it from the declaration's present attributes. An empty
// "state-attrs" or a reserved name in it is an error, and the result may then be only partly
// filled.
CError* CViewBaseState::addViewState(CObject* declaration, CAttributeMap& result) {
    result.clear();
    CStringArray parts;
    split(declaration->getAttrString("state-attrs"), parts, ' ', false);
    if (parts.isEmpty()) {
        return QEL_ERROR_NAMED(fullName,
                               "@qelstr_CViewBaseState_addViewState_NoStateAttrs The state-attrs "
                               "attribute is empty in %1",
                               declaration->fullName);
    }
    result.getOrInsertCStr("duration").setReal(declaration->getAttrDouble("duration"));
    result.getOrInsertCStr("morph-duration").setReal(declaration->getAttrDouble("morph-duration"));
    for (int32_t i = 0; i < parts.count(); ++i) {
        if (isReservedStateAttr(parts[i])) {
            return QEL_ERROR_NAMED(fullName,
                                   "@qelstr_CViewBaseState_addViewState_ReservedStateName Reserved "
                                   "attribute name specified in state-attrs in %1",
                                   declaration->fullName);
        }
        result.findOrInsert(parts[i])->value.setFromText(declaration->getAttrString(parts[i]));
    }
    return nullptr;
}

CError* CViewBaseState::setState(const CString& names, bool immediate) {
    if (names.isEmpty()) return nullptr;
    CStringArray parts;
    split(names, parts, ' ', true);
    for (int32_t i = 0; i < parts.count(); ++i) {
        // Membership in the map is what makes a state active; the 1 is just a marker. Setting a
        // name twice keeps one entry, yet still leads to a full applyStates.
        activeStates.findOrInsert(parts[i])->value = reinterpret_cast<void*>(1);
    }
    if (CError* err = applyStates(immediate)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CViewBaseState::unsetState(const CString& names, bool immediate) {
    if (names.isEmpty()) return nullptr;
    CStringArray parts;
    split(names, parts, ' ', true);
    for (int32_t i = 0; i < parts.count(); ++i) {
        // Names that are not active are skipped, but the states are applied again all the same.
        if (auto* node = activeStates.find(parts[i])) activeStates.erase(node);
    }
    if (CError* err = applyStates(immediate)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CViewBaseState::toggleState(const CString& name, bool immediate) {
    if (name.isEmpty()) return nullptr;
    CError* err = hasState(name) ? unsetState(name, immediate) : setState(name, immediate);
    return err ? QEL_PASS_NAMED(err, fullName) : nullptr;
}

bool CViewBaseState::hasState(const CString& name) const { return activeStates.find(name) != nullptr; }

// Builds the complete set of values first and writes it afterwards, so an attribute named by
// several states is set once, to its final value. An error in a declaration therefore returns
// before any attribute has been touched.
CError* CViewBaseState::applyStates(bool immediate) {
    if (state < kStateChildsInitialized) return nullptr;
    // Starting from a copy of the base values is what undoes a state: once its name is gone,
    // nothing overrides the base entry and the view's own value is written back. The copy is
    // local, so commands run by a morph below can re-enter this method without disturbing the loop
    // over it.
    CAttributeMap working(baseValues);
    double duration = realOf(working, "duration");
    double morphDuration = realOf(working, "morph-duration");
    CString names;
    for (auto& active : activeStates) {
        if (!names.isEmpty()) append(names, " ");
        append(names, active.key);
        auto* declared = stateObjects.find(active.key);
        // An active name without a declaration adds to the names but changes no value and no
        // duration.
        if (declared == nullptr) continue;
        CAttributeMap values;
        // The declaration is read again on every pass, so a changed attribute value in it takes
        // effect at the next application.
        if (CError* err = addViewState(static_cast<CObject*>(declared->value), values)) {
            return QEL_PASS_NAMED(err, fullName);
        }
        for (auto& entry : values) {
            // Kept out of the working set, because the loop below would otherwise write the
            // state's timing into the view's own attributes.
            if (entry.key == "duration" || entry.key == "morph-duration") continue;
            if (entry.key == "color-state") {
                const CString& t = entry.value.toString();
                // Values build up in name order. With base "a", a first state holding "/x" gives
                // "x", and a second one holding "y" makes it "xy".
                CAttributeValue& composed = working.getOrInsertCStr("color-state");
                CString text;
                if (!t.isEmpty() && t.charAt(0) == '/') {
                    text = mid(t, 1, -1);
                } else {
                    text = composed.toString();
                    append(text, t);
                }
                composed.setFromText(text);
            } else {
                working.findOrInsert(entry.key)->value.assign(entry.value);
            }
        }
        // Each declared state replaces both durations, so the one that sorts last decides: with
        // "active" at 200 and "hover" at 100, the transition takes 100.
        duration = realOf(values, "duration");
        morphDuration = realOf(values, "morph-duration");
    }
    if (immediate) duration = morphDuration = 0.0;

    // Starts from the drawn appearance, so a field with no entry in the working set keeps its
    // present value.
    CStateVisual visual = currentVisual;
    visual.names = names;
    // Without a colour state or image set range among the values, no cross-fade is requested, and
    // the new names do not reach the appearance records either.
    bool appearance = false;
    for (auto& entry : working) {
        CError* err = nullptr;
        if (entry.key == "color-state") {
            visual.colorState = entry.value.toString();
            appearance = true;
        } else if (entry.key == "image-set-range") {
            visual.imageSetRange = entry.value.toString();
            appearance = true;
        } else if (entry.key == "opacity") {
            // The attribute morphs take "duration", while the cross-fade below takes
            // "morph-duration"; the two can end at different times.
            err = startMorph(opacityMorph, entry.key, CString(entry.value.toString()), duration);
        } else if (entry.key == "width") {
            err = startMorph(widthMorph, entry.key, CString(entry.value.toString()), duration);
        } else if (entry.key == "height") {
            err = startMorph(heightMorph, entry.key, CString(entry.value.toString()), duration);
        } else {
            err = setAttribute(entry.key, CString(entry.value.toString()), true);
        }
        if (err != nullptr) return QEL_PASS_NAMED(err, fullName);
    }
    if (appearance) {
        if (CError* err = startCrossFade(visual, morphDuration)) return QEL_PASS_NAMED(err, fullName);
    }
    return nullptr;
}

// ---- Morphs -------------------------------------------------------------------------------------

CError* CViewBaseState::startMorph(CAttributeMorph& morph, const CString& attribute,
                                   const CString& target, double duration) {
    morph.attribute = attribute;
    morph.finished = false;
    morph.startTime = uiClock;
    // Computed from the stored start, not from a second reading of the clock, so the span is
    // exactly the duration.
    morph.endTime = morph.startTime + duration;
    // The start is the value the attribute has now, so an interrupted morph carries on without a
    // jump: opacity stopped at 0.5 on its way to 1 goes back from 0.5.
    const CString present(getAttrString(attribute));
    morph.from = parseMorphValue(present, morph.fromPercent);
    morph.to = parseMorphValue(target, morph.toPercent);
    if (morph.fromPercent != morph.toPercent) {
        // Different units do not interpolate: the target is written once.
        morph.from = morph.to;
        // writeMorph picks the unit by fromPercent, so it has to take the target's unit before the
        // write. Going from "50%" to "200" writes 200 at once, with no steps between.
        morph.fromPercent = morph.toPercent;
        morph.value = morph.to;
        morph.finished = true;
        if (CError* err = writeMorph(morph)) return QEL_PASS_NAMED(err, fullName);
    }
    morphRunning = true;
    if (CError* err = stepMorphs()) return QEL_PASS_NAMED(err, fullName);
    // False when this morph was finished by the unit change above and neither of the other two is
    // under way. No render step is needed then, so "state-ready" is raised here.
    if (morphRunning) {
        listenRender(kRenderForStates);
        return nullptr;
    }
    if (CError* err = raiseStateReady()) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CViewBaseState::stepMorphs() {
    // Cleared first, then set again by each morph that is still under way; after the loop it tells
    // whether any of them needs another step.
    morphRunning = false;
    for (CAttributeMorph* morph : {&opacityMorph, &widthMorph, &heightMorph}) {
        if (CError* err = morphStep(*morph)) return QEL_PASS_NAMED(err, fullName);
    }
    return nullptr;
}

CError* CViewBaseState::morphStep(CAttributeMorph& morph) {
    if (morph.finished) return nullptr;
    const double now = uiClock;  // once: another thread's editor may move it meanwhile
    const double span = morph.endTime - morph.startTime;
    // An empty span takes the target directly. Otherwise, from 0 to 100 between clock 0 and 10, a
    // step at 2.5 yields about 14.6.
    const double eased = span <= 0.0
                             ? morph.to
                             : morph.from + (morph.to - morph.from) *
                                                easedShare(morph.startTime, morph.endTime, now);
    // Strictly later than the end: a step exactly at the end writes the target but leaves the
    // morph running. A morph of duration 0 thus shows its target at once and finishes on a step
    // after the clock has moved on.
    if (now > morph.endTime) {
        morph.value = morph.to;
        morph.finished = true;
    } else {
        morph.value = eased;
        morphRunning = true;
    }
    if (CError* err = writeMorph(morph)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CViewBaseState::writeMorph(const CAttributeMorph& morph) {
    CError* err = nullptr;
    // Both units agree by now, since startMorph evens out a difference, so one flag is enough.
    if (morph.fromPercent) {
        CString text = fromDouble(morph.value, 4);
        append(text, "%");
        err = setAttribute(morph.attribute, text, true);
    } else {
        err = setAttrReal(morph.attribute, morph.value, true);
    }
    return err ? QEL_PASS_NAMED(err, fullName) : nullptr;
}

// ---- Cross-fade ---------------------------------------------------------------------------------

CError* CViewBaseState::startCrossFade(const CStateVisual& visual, double duration) {
    // Equal names mean that no fade is in progress. The test uses the names alone, not the colour
    // state or the image set range.
    if (currentVisual.names == targetVisual.names) {
        targetVisual = visual;
        crossFadeStart = uiClock;
        crossFadeEnd = crossFadeStart + duration;
    }
    nextVisual = visual;
    crossFadeDuration = duration;
    // Must be set before the step, which clears it again when the names show nothing to fade. In
    // that case "state-ready" follows at once.
    crossFadeRunning = true;
    stepCrossFade();
    invalidate();
    if (!crossFadeRunning) {
        if (CError* err = raiseStateReady()) return QEL_PASS_NAMED(err, fullName);
        return nullptr;
    }
    listenRender(kRenderForStates);
    return nullptr;
}

void CViewBaseState::stepCrossFade() {
    if (currentVisual.names == targetVisual.names) {
        crossFadeRunning = false;
        return;
    }
    const double now = uiClock;  // once: another thread's editor may move it meanwhile
    crossFadeProgress = easedShare(crossFadeStart, crossFadeEnd, now);
    // The finished target becomes the drawn appearance and the latest request the new target. If
    // that is the same one, the names now match and the next step ends the fade; if another was
    // queued meanwhile, its fade starts here with progress 0. A fade of duration 0 has share 1, so
    // it swaps on its first step.
    if (crossFadeProgress > kCrossFadeDone) {
        currentVisual = targetVisual;
        targetVisual = nextVisual;
        crossFadeStart = now;
        crossFadeProgress = 0.0;
        crossFadeEnd = now + crossFadeDuration;
    }
}

// ---- The "render" subscription ------------------------------------------------------------------

CError* CViewBaseState::onTimer() {
    if (renderListeners & kRenderForStates) {
        if (crossFadeRunning) {
            stepCrossFade();
            invalidate();
        }
        if (morphRunning) {
            if (CError* err = stepMorphs()) return QEL_PASS_NAMED(err, fullName);
        }
        if (!isTransitionRunning()) {
            if (CError* err = raiseStateReady()) return QEL_PASS_NAMED(err, fullName);
            // The commands of "state-ready" may have started a new transition, which still
            // needs the render events.
            if (!isTransitionRunning()) unlistenRender(kRenderForStates);
        }
    }
    // Read after the state part, so records changed by the "state-ready" commands already count in
    // this step.
    if (renderListeners & kRenderForGradient) {
        if (CError* err = stepGradient()) return QEL_PASS_NAMED(err, fullName);
    }
    return nullptr;
}

// Subscribes only on the change from no record to the first. Without a root view or window name it
// returns before the record is set, so a later call tries again.
void CViewBaseState::listenRender(uint8_t record) {
    if (renderListeners == 0) {
        if (rootView == nullptr) return;
        const CString& window = rootView->getAttrString("window");
        if (window.isEmpty()) return;
        // The name is kept so that unlistenRender ends the subscription under the same name, even
        // if the root view's "window" has changed since.
        renderSender = window;
        listenObject(renderSender, CString("render"), CString("timer"));
    }
    renderListeners |= record;
}

void CViewBaseState::unlistenRender(uint8_t record) {
    // A record that is not held changes nothing, so a repeated call cannot end the subscription a
    // second time.
    if ((renderListeners & record) == 0) return;
    // With both records held (3), dropping the state record leaves 2 and the subscription stays;
    // dropping the gradient record then leaves 0 and ends it.
    renderListeners &= static_cast<uint8_t>(~record);
    if (renderListeners != 0) return;
    unlistenObject(renderSender, CString("render"));
    renderSender = CString();
}

CError* CViewBaseState::raiseStateReady() {
    // There is no triggering event, so these commands get null parameters and have nothing to
    // forward.
    if (CError* err = runCommand(CString("state-ready"), nullptr)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

}  // namespace qel
