// The level meter base: summary levels, per-channel texts, thresholds and hold.
#include "Sources/UI/Meters/CLevelMeterBase.h"

#include <cmath>

#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CStringArray.h"
#include "Sources/Core/CStringOps.h"
#include "Sources/UI/Meters/CLevelMeterListener.h"
#include "Sources/UI/Params/CParamBridge.h"
#include "Sources/UI/Params/CParamGroupSelector.h"
#include "Sources/UI/Params/CUIParam.h"
#include "Sources/UI/Params/CValueList.h"
#include "Sources/UI/Params/CValueListAudio.h"
#include "Sources/UI/Views/ViewHandlerThunks.h"

namespace qel {

namespace {

constexpr char kHeader[] = "Sources/UI/Meters/CLevelMeterBase";
constexpr int32_t kMaxTextLength = 31;  // the texts fit a 32-byte buffer with its terminator

double sign(double x) { return x < 0 ? -1.0 : 1.0; }

// For callers that return void and so cannot pass an error up: the error is reported, then
// destroyed here because nobody else will receive it. Null means success and is ignored.
void logAndDrop(CError* err) {
    if (err == nullptr) return;
    reportError(err);
    CError::destroy(err);
}

}  // namespace

void CLevelMeterBase::buildClassTable(CClassTable* table) {
    CView::buildClassTable(table);
    table->setAttrHandler("accept-single-band",
                          &attrThunk<CLevelMeterBase, &CLevelMeterBase::attrAcceptSingleBand, kHeader, 1>);
    table->setEventParams("freeze", &eventParamsThunk<CLevelMeterBase, &CLevelMeterBase::onFreeze, kHeader, 2>);
    table->setEvent("group-change", &eventThunk<CLevelMeterBase, &CLevelMeterBase::onGroupChange, kHeader, 3>);
}

CError* CLevelMeterBase::init() {
    if (CError* err = CView::init()) return QEL_PASS_NAMED(err, fullName);
    groupSelector.init(this, CString(), CString(), nullptr, CString("group-selector"));
    groupSelector.isRequired = true;
    groupSelector.listenEvent(CString("group-change"), CString("group-change"));
    singleBand = getAttrInt("accept-single-band");
    exportPeaks = getAttrBool("is-export-peaks");
    inverted = getAttrBool("is-inverted");
    multibandDisplay = getAttrBool("is-multiband-display");
    rawData = getAttrBool("is-raw-data");
    // Only whether the attribute is empty matters here. Without it updateThresholds returns at
    // once and the thresholds map stays empty.
    thresholdsEnabled = !getAttrString("threshold-bridge").isEmpty();
    thresholdInverse = getAttrBool("is-threshold-inverse");
    zeroBase = getAttrBool("is-zerobase");
    outFormat = getAttrString("out-format");
    outValueList.init(this, CString(), CString(), nullptr, CString("out-value-list"));
    return nullptr;
}

CError* CLevelMeterBase::initChilds() {
    if (CError* err = CView::initChilds()) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = initFromAttributes(this)) return QEL_PASS_NAMED(err, fullName);
    // The listeners may still be empty at this point; updateThresholds checks for that itself, so
    // the error below is what ends the setup.
    updateThresholds();
    if (listeners.empty()) {
        return QEL_ERROR_NAMED(fullName,
                               "@qelstr_CLevelMeterBase_init_NoListeners At least one listener object is required.");
    }
    if (bandFrequencyParam != nullptr) {
        // Pushes the current element count to the listeners once, as a later change of the
        // parameter would. The handler in this class ignores the range, so zeros are enough.
        if (CError* err = performHandleUIParam(bandFrequencyParam, 0, 0)) return QEL_PASS_NAMED(err, fullName);
    }
    return nullptr;
}

// Does nothing until onFreeze has recorded a source, or when that source no longer resolves. Both
// callers carry on regardless of a failure, so it is only logged.
void CLevelMeterBase::releaseHoldButton() {
    if (CObject* source = freezeSource.resolve()) logAndDrop(source->setAttrInt(CString("is-active"), 0, true));
}

void CLevelMeterBase::detachFromParent() {
    releaseHoldButton();
    CView::detachFromParent();
}

CError* CLevelMeterBase::attrAcceptSingleBand(CAttributeValue* value) {
    // The band is the offset at which updateThresholds reads the threshold parameters, so the
    // thresholds have to be read again after a change.
    singleBand = value->getInt(0);
    updateThresholds();
    return nullptr;
}

CError* CLevelMeterBase::onFreeze(CAttributeMap* parameters) {
    // Remembers who sent the event, so that releaseHoldButton can later switch that object off. A
    // later freeze event replaces the earlier source.
    freezeSource.init(this, CString::copy(parameters->getOrInsertCStr("source").toString()), CString(), nullptr,
                      CString());
    const bool state = parameters->getOrInsertCStr("state").getBool(false);
    for (CLevelMeterListener* listener : listeners) listener->setFrozen(!state);
    return nullptr;
}

CError* CLevelMeterBase::onGroupChange() {
    releaseHoldButton();
    // The listeners are told directly, so this also happens when no freeze source resolves.
    for (CLevelMeterListener* listener : listeners) listener->setFrozen(false);
    updateThresholds();
    return nullptr;
}

CString CLevelMeterBase::levelText(const CString& format, double value) {
    // Tested before the format, so a silent level reads "-inf" even when the format is empty. The
    // -400 that updateValues computes for a zero sum ends up here.
    if (value < -300.0) return CString("-inf");
    CString text;
    if (format.isEmpty() || !CValueListAudio::formatNumber(format, value, text)) return CString();
    if (text.length() > kMaxTextLength) text = mid(text, 0, kMaxTextLength);
    // A level just below zero rounds to zero in the format: it reads "0.0", not "-0.0".
    bool roundsToZero = text.length() > 1 && text.charAt(0) == '-';
    for (int32_t i = 1; i < text.length() && roundsToZero; ++i) {
        roundsToZero = text.charAt(i) == '0' || text.charAt(i) == '.';
    }
    // Drops the minus only if each character after it is a zero or a point: "-0.0" becomes "0.0",
    // while "-0.1" stays. A lone "-" is left alone by the length test.
    if (roundsToZero) text = mid(text, 1, text.length() - 1);
    return text;
}

CError* CLevelMeterBase::updateValues() {
    CLevelMeterListener* first = listeners.empty() ? nullptr : listeners.front();
    const int32_t n = first != nullptr ? first->channelCount() : 0;
    if (CValueList* list = outValueList.resolve()) {
        CStringArray texts;
        int32_t firstActive = -1;
        // Finds the first active channel, whose level stands in for channels that deliver none. If
        // no channel is active, the list below is set to no entries at all.
        for (int32_t j = 0; j < n && firstActive < 0; ++j) {
            if (first->isChannelActive(j)) firstActive = j;
        }
        for (int32_t j = 0; firstActive >= 0 && j < n; ++j) {
            CLevelValue level;
            if (!first->getChannelLevel(j, exportPeaks, level)) {
                // Starts from a fresh value so that nothing the failed call may have written
                // reaches the text.
                level = CLevelValue{};
                first->getChannelLevel(firstActive, exportPeaks, level);
            }
            texts.add(levelText(outFormat, level.value));
        }
        if (CError* err = list->setEntries(texts)) return QEL_PASS_NAMED(err, fullName);
    }
    int32_t active = 0;
    for (int32_t j = 0; j < n; ++j) {
        if (first->isChannelActive(j)) ++active;
    }
    activeChannelCount = active;
    double peakSum = 0.0;
    double valueSum = 0.0;
    for (int32_t j = 0; j < n; ++j) {
        double p = 0.0;
        double v = 0.0;
        if (first->getChannelValue(j, true, p) && first->getChannelValue(j, false, v)) {
            // Squares lose the sign, so it is multiplied back in and channels of opposite sign
            // cancel. Values 1.0 and 0.5 on two active channels give (1 + 0.25) / 2 = 0.625, root
            // 0.79, about -2.0 dB; 0.5 and -0.5 give 0.
            peakSum += sign(p) * p * p / active;
            valueSum += sign(v) * v * v / active;
        }
    }
    const double a = sign(peakSum) * std::sqrt(std::fabs(peakSum));
    const double b = sign(valueSum) * std::sqrt(std::fabs(valueSum));
    if (rawData) {
        sumPeakValid = sumValueValid = true;
        sumPeak = a;
        sumValue = b;
    } else {
        // The decibel value keeps only the magnitude, so this flag records whether the mean was
        // negative. The small tolerance lets zero and rounding noise count as valid.
        sumPeakValid = a > -1e-9;
        // The tiny addend keeps the logarithm finite: a sum of 0 gives -400, which levelText shows
        // as "-inf".
        sumPeak = 20.0 * std::log10(std::fabs(a) + 1e-20);
        sumValueValid = b > -1e-9;
        sumValue = 20.0 * std::log10(std::fabs(b) + 1e-20);
    }
    if (CError* err = setAttribute(CString("sum-peak"), levelText(outFormat, sumPeak), true)) {
        return QEL_PASS_NAMED(err, fullName);
    }
    if (CError* err = setAttribute(CString("sum-value"), levelText(outFormat, sumValue), true)) {
        return QEL_PASS_NAMED(err, fullName);
    }
    return nullptr;
}

// Reads digit by digit and accepts point or comma whatever the locale. "-12,5" builds 12, then
// adds 5 * 0.1 and negates to -12.5. A second separator, a plus sign, a space or a unit makes the
// whole result 0, not the part read so far.
double CLevelMeterBase::parseThreshold(const CString& text) {
    const int32_t n = text.length();
    double value = 0.0;
    double scale = 0.0;  // 0 before the separator, then the place value of the next digit
    int32_t i = 0;
    const bool negative = n > 0 && text.charAt(0) == '-';
    if (negative) i = 1;
    for (; i < n; ++i) {
        const uint16_t c = text.charAt(i);
        if (c >= '0' && c <= '9') {
            if (scale == 0.0) {
                value = value * 10.0 + (c - '0');
            } else {
                value += (c - '0') * scale;
                scale *= 0.1;
            }
        } else if ((c == '.' || c == ',') && scale == 0.0) {
            scale = 0.1;
        } else {
            return 0.0;
        }
    }
    return negative ? -value : value;
}

void CLevelMeterBase::updateThresholds() {
    if (!thresholdsEnabled || listeners.empty()) return;
    // Cleared and repainted before the early returns below, so switching the thresholds off also
    // removes the old ones from the map.
    thresholds.clear();
    invalidate();
    // Zero and negative band numbers both read the parameters at offset 0.
    const int32_t offset = singleBand > 0 ? singleBand : 0;
    if (thresholdEnabledParam != nullptr && thresholdEnabledParam->getValues(offset, -1).values[0] < 0.5) return;
    if (thresholdParam == nullptr) return;
    selectedThresholdIndex = 0;
    CParamGroupSelector* selector = groupSelector.resolve();
    int32_t index = 0;
    for (int32_t g : listeners.front()->groupPerChannel) {
        // Channels without a group take no index, so the map keys stay contiguous: groups 0, -1, 1
        // fill indices 0 and 1, not 0 and 2.
        if (g == -1) continue;
        CString text;
        thresholdParam->getValueText(offset, text, 0, g);
        const double value = parseThreshold(text);
        thresholds[index] = thresholdInverse ? -value : value;
        if (selector != nullptr && g == selector->groupIndex) {
            const bool active = thresholdParam->updateActive();
            // The index follows the selector's group if the parameter is inactive or its bridge is
            // not limited to a single group; otherwise it stays 0. If several channels share that
            // group, the last one wins.
            if (!active || (thresholdParam->bridge != nullptr && !thresholdParam->bridge->isSingleGroup())) {
                selectedThresholdIndex = index;
            }
        }
        ++index;
    }
}

void CLevelMeterBase::performRegisterUIParam(CUIParamSource* param) {
    auto* uiParam = dynamic_cast<CUIParam*>(param);
    // Sources of another type are skipped. Parameters with other names are not stored, and a
    // second one with the same name replaces the first.
    if (uiParam == nullptr) return;
    const CString& name = uiParam->getAttrString("name");
    if (name == "ui-param-corr-freqs") bandFrequencyParam = uiParam;
    if (name == "ui-param-show-all-channels") showAllChannelsParam = uiParam;
    if (name == "ui-param-threshold") thresholdParam = uiParam;
    if (name == "ui-param-threshold-enabled") thresholdEnabledParam = uiParam;
}

CError* CLevelMeterBase::performHandleUIParam(CUIParamSource* param, int32_t, int32_t) {
    // Parameters that were never registered are null members, so a null argument would match one
    // of them below and be dereferenced.
    if (param == nullptr) return nullptr;
    if (param == bandFrequencyParam) {
        const int32_t count = bandFrequencyParam->getElementCount(-1);
        for (CLevelMeterListener* listener : listeners) {
            if (multibandDisplay) {
                // The parameter's element count becomes the number of bands in multiband display,
                // and the number of channels otherwise.
                listener->setBandCount(count, true);
            } else {
                listener->setChannelCount(count, 1);
            }
        }
        // Runs after the listeners have their new counts, because the thresholds are built from
        // the first listener's channel groups.
        updateThresholds();
    } else if (param == showAllChannelsParam) {
        showAllChannels = showAllChannelsParam->getValues(0, -1).values[0] > 0.5;
    } else if (param == thresholdParam || param == thresholdEnabledParam) {
        updateThresholds();
    }
    return nullptr;
}

}  // namespace qel
