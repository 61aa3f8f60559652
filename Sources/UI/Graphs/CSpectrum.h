// CSpectrum ("ui:spectrum"): one spectrum curve over the equaliser's frequency display.
#pragma once

#include <cstdint>
#include <vector>

#include "Sources/Core/CTarget.h"
#include "Sources/UI/Graphs/CSpectrumCurve.h"
#include "Sources/UI/Meters/CVizListener.h"
#include "Sources/UI/States/CUIParamUpdateHandler.h"
#include "Sources/UI/Views/CView.h"

namespace qel {

class CButton;
class CColor;
class CColorSwatch;
class CMinMax;
class CParamGroupSelector;
class CTimer;
class CUIParam;
class CValueList;
class CVizExchange;

// Keeps the last spectrum item of each channel in a slot (live views: one slot per entry of
// the child list "audio-channel-list", items of the selected group only; export-slot views:
// one per channel of that slot; static views: loaded from stored data), combines the active
// slots into a polyline one point per visible pixel column (CSpectrumCurve) in updateRender
// and strokes it in paint, optionally filled below. Slots silent for longer than
// "inactive-timeout" go inactive; "freeze" (from a hold button) stops updates until released.
//
// Attributes: "is-static", "viz-name", "color-swatch", "color-index" and "gain-shift"
// (handlers), "group-selector", "export-slot", "export-group", "inactive-timeout",
// "timer-tag", "slope-bridge", "smoothing-bridge", "ui-param-tag", "min-max" (level range, dB),
// "min-max-freq". UI params: "ui-param-filled-display", "ui-param-slope", "ui-param-smoothing".
//
// GUI thread only; no locks.
class CSpectrum : public CView, public CUIParamUpdateHandler, public CVizListener {
public:
    CSpectrum();
    ~CSpectrum() override;

    static CObject* create(CClassTable* table) { return createObject<CSpectrum>(table); }
    static void buildClassTable(CClassTable* table);

    CError* init() override;
    CError* initChilds() override;
    void detachFromParent() override;
    void paint() override;
    bool updateRender(int32_t frame) override;
    CError* handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip) override;

    virtual CError* attrColorIndex(CAttributeValue* value);
    virtual CError* attrGainShift(CAttributeValue* value);
    virtual CError* onAudioChannelListUpdate();
    virtual CError* onAudioChannelNamesUpdate();
    virtual CError* onAudioGroupNameUpdate();
    virtual CError* onFreeze(CAttributeMap* parameters);
    virtual CError* onGroupChange();
    virtual CError* onMinMaxUpdate();
    virtual CError* onMinMaxFreqUpdate();
    virtual CError* onUpdateTimer();

    // ---- CUIParamUpdateHandler --------------------------------------------------------------
    void performRegisterUIParam(CUIParamSource* param) override;
    CError* performHandleUIParam(CUIParamSource* param, int32_t first, int32_t count) override;

    // ---- CVizListener -----------------------------------------------------------------------
    void onVizReset() override;
    void onVizData(const CString& vizName, CAudioVizData* item) override;

    // True when a slot is active and the combined spectrum exists with an FFT size above 0.
    bool isAnySlotActive() const;
    // Fills the single slot of a static view from the stored spectrum of element element of
    // param (nothing shown when the item is missing, empty or unreadable).
    CError* loadStaticSpectrum(CUIParam* param, int32_t element);

    // Grows or shrinks the slots (new ones inactive, time 0).
    void resizeSlots(int32_t count);
    void resolveDrawingColor();
    void releaseHoldButton();
    // Leaves the hold: data is taken again, and the slots start empty.
    void unfreeze();

    CTarget<CValueList*> channelList;
    CTarget<CValueList*> channelNamesList;
    CTarget<CValueList*> groupNameList;
    CString channelNames;
    CTarget<CColorSwatch*> colorSwatch;
    double inactiveTimeout = 0.0;
    int32_t exportSlot = -1;
    int32_t exportGroup = -1;
    CButton* holdButton = nullptr;         // not owned
    const CColor* drawingColor = nullptr;  // not owned
    CString groupName;
    bool isResetPending = false;
    bool isFilled = false;
    bool isFrozen = false;
    bool isStatic = false;
    std::vector<double> lastDataTimes;
    CTarget<CMinMax*> levelRange;
    CTarget<CMinMax*> freqRange;
    bool isAreaCheck = true;
    bool isRecompute = true;
    CTarget<CParamGroupSelector*> groupSelector;
    CSpectrumCurve curve;
    CUIParamSource* filledParam = nullptr;  // children; not owned
    CUIParamSource* slopeParam = nullptr;
    CUIParamSource* smoothingParam = nullptr;
    CTimer* updateTimer = nullptr;
    CTarget<CVizExchange*> vizExchange;
    CString vizName;
    bool isRegistered = false;

private:
    std::vector<CViewPoint> drawPoints;
};

}  // namespace qel
