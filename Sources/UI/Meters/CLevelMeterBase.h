// CLevelMeterBase ("ui:level-meter-base"): the data side of a level meter.
#pragma once

#include <cstdint>
#include <map>

#include "Sources/Core/CTarget.h"
#include "Sources/UI/Meters/CLevelMeterListenerOwner.h"
#include "Sources/UI/States/CUIParamUpdateHandler.h"
#include "Sources/UI/Views/CView.h"

namespace qel {

class CParamGroupSelector;
class CUIParam;
class CValueList;

// A view that owns CLevelMeterListener children (at least one) and derives, from the first
// listener's channels on every update: the signed quadratic mean of the active channels as
// "sum-peak" and "sum-value" (texts under "out-format", "-inf" below -300), optionally one text
// per channel into the value list "out-value-list", and the per-channel thresholds of
// "ui-param-threshold" for the drawing subclass. Handles "freeze" from a hold button and
// releases it on "group-change" of "group-selector" and on removal. Draws nothing itself.
//
// Attributes read by init: "group-selector", "accept-single-band" (also a handler),
// "is-export-peaks", "is-inverted", "is-multiband-display", "is-raw-data", "threshold-bridge"
// (non-empty enables thresholds), "is-threshold-inverse", "is-zerobase", "out-format",
// "out-value-list"; the owner attributes of CLevelMeterListenerOwner.
// UI params by name: "ui-param-corr-freqs", "ui-param-show-all-channels", "ui-param-threshold",
// "ui-param-threshold-enabled".
//
// GUI thread only; no locks.
class CLevelMeterBase : public CView, public CLevelMeterListenerOwner, public CUIParamUpdateHandler {
public:
    static CObject* create(CClassTable* table) { return createObject<CLevelMeterBase>(table); }
    static void buildClassTable(CClassTable* table);

    CError* init() override;
    CError* initChilds() override;
    void detachFromParent() override;

    virtual CError* attrAcceptSingleBand(CAttributeValue* value);
    virtual CError* onFreeze(CAttributeMap* parameters);
    virtual CError* onGroupChange();

    CError* updateValues() override;
    bool isInverted() override { return inverted; }
    bool isMultibandDisplay() override { return multibandDisplay; }
    bool isRawData() override { return rawData; }
    bool isZeroBase() override { return zeroBase; }
    void updateThresholds() override;

    void performRegisterUIParam(CUIParamSource* param) override;
    CError* performHandleUIParam(CUIParamSource* param, int32_t first, int32_t count) override;

    // The text of a level: "-inf" below -300, else value under the format (at most 31
    // characters; an empty or unusable format gives the empty text).
    static CString levelText(const CString& format, double value);
    // [-]digits[(.|,)digits] as a number; 0 for the empty text and any other form.
    static double parseThreshold(const CString& text);

    bool inverted = false;
    bool multibandDisplay = false;
    bool thresholdInverse = false;
    bool thresholdsEnabled = false;
    bool zeroBase = false;
    int32_t activeChannelCount = 0;
    CTarget<CParamGroupSelector*> groupSelector;
    int32_t selectedThresholdIndex = 0;
    std::map<int32_t, double> thresholds;  // display index -> threshold
    bool sumPeakValid = true;
    double sumPeak = -400.0;
    bool sumValueValid = true;
    double sumValue = -400.0;
    CUIParam* bandFrequencyParam = nullptr;  // children; not owned
    CTarget<CObject*> freezeSource;
    bool exportPeaks = false;
    bool rawData = false;
    CString outFormat;
    CTarget<CValueList*> outValueList;
    CUIParam* showAllChannelsParam = nullptr;
    CUIParam* thresholdParam = nullptr;
    CUIParam* thresholdEnabledParam = nullptr;

private:
    // Sets the freeze source's "is-active" to 0; errors go to the debug log.
    void releaseHoldButton();
};

}  // namespace qel
