// CLevelMeterListener ("ui:level-meter-listener"): the editor-side receiver of meter items.
#pragma once

#include <cstdint>
#include <vector>

#include "Sources/Core/CObject.h"
#include "Sources/Core/CTarget.h"
#include "Sources/UI/Meters/CChannelValueMap.h"
#include "Sources/UI/Meters/CVizListener.h"

namespace qel {

class CClassTable;
class CLevelMeterListenerOwner;
class CParamGroupSelector;
class CTimer;
class CValueList;
class CVizExchange;

// A level: {isNonNegative, value}. The converted record of a linear v is {v > -1e-9,
// 20 log10(|v| + 1e-20)}; the raw record is {true, v}; the empty record {true, -400}.
struct CLevelValue {
    bool isNonNegative = true;
    double value = -400.0;
};

// Registers with "ui.viz-exchange" under "viz-name" and sorts the meter items of that name
// (level and peak, linear) into rows per channel slot and band, combines them across bands and
// channels by its owner's combo mode, tracks which channels and bands still receive data and
// tells its owner (the parent, a CLevelMeterListenerOwner) what changed.
//
// A slot is the channel number, or with the owner's channel list the position of the
// channel's letter (code 65 + channel) in that list. Channels below 0 or at kMaxChannels and
// beyond, and bands below 0 or at kMaxBands and beyond, are dropped, so that no item from the
// audio side can grow the rows without bound. Rows grown by a higher band read 0 until written.
//
// Attributes read by init: "viz-name" (required), "group-selector", "init-band-count",
// "inactive-timeout" (seconds; above 0.01 an "update-timer" of that interval expires data),
// "timer-tag". Child "group-per-channel-values": a value list of each channel's group.
//
// GUI thread only; no locks.
class CLevelMeterListener : public CObject, public CVizListener {
public:
    static constexpr int32_t kMaxChannels = 32;
    static constexpr int32_t kMaxBands = 256;

    CLevelMeterListener() = default;
    ~CLevelMeterListener() override = default;

    static CObject* create(CClassTable* table) { return createObject<CLevelMeterListener>(table); }
    static void buildClassTable(CClassTable* table);

    CError* init() override;
    CError* initChilds() override;
    void detachFromParent() override;

    virtual CError* onAudioChannelsListUpdate();
    virtual CError* onGroupPerChannelListUpdate();
    virtual CError* onUpdateTimer();

    void onVizReset() override;
    void onVizData(const CString& name, CAudioVizData* item) override;

    // Called by the owner's initFromAttributes.
    void attach(int32_t index, CValueList* list);
    void setFrozen(bool frozen);

    void setBandCount(int32_t count, bool isFixed);
    bool setChannelCount(int32_t count, int32_t perChannel);
    void clearValues();

    bool getChannelValue(int32_t channel, bool isPeak, double& out);
    bool getBandValue(int32_t band, bool isPeak, double& out);
    bool getChannelLevel(int32_t channel, bool isPeak, CLevelValue& out);
    bool isChannelActive(int32_t channel) { return channelMap.isComplete(channel, &bandMap); }
    bool isBandActive(int32_t band) { return bandMap.isComplete(band, &channelMap); }
    int32_t channelCount() const { return static_cast<int32_t>(channelPeaks.size()); }
    int32_t bandCount() const { return static_cast<int32_t>(bandLevels.size()); }

    // Parses a group number: optional "-", decimal digits or hexadecimal after "0x", "0X",
    // "#" or "$"; -1 for anything else (empty, no digit, other characters, overflow).
    static int32_t parseGroup(const CString& text);

    CValueList* channelList = nullptr;  // the owner's; not owned
    CChannelValueMap bandMap;           // band -> slot
    std::vector<double> bandPeaks;
    std::vector<double> bandLevels;
    CChannelValueMap channelMap;  // slot -> band
    std::vector<std::vector<double>> peakRows;
    std::vector<std::vector<double>> levelRows;
    double emptyValue = 0.0;
    std::vector<int32_t> groupPerChannel;
    CTarget<CValueList*> groupPerChannelLink;
    double inactiveTimeout = 0.0;
    int32_t initBandCount = 0;
    std::vector<uint8_t> dirtyBands;
    bool isFrozen = false;
    bool isBandCountFixed = false;
    int32_t listenerIndex = -1;
    CLevelMeterListenerOwner* owner = nullptr;  // the parent
    CTarget<CParamGroupSelector*> groupSelectorLink;
    std::vector<CLevelValue> channelPeaks;
    CTimer* updateTimer = nullptr;  // a child
    std::vector<CLevelValue> channelLevels;
    CTarget<CVizExchange*> vizExchangeLink;
    CString vizName;

private:
    void markDirty(int32_t band);
    bool combineValues(std::vector<double>& values, double& out);
    std::vector<double> scratch;  // values of one combination, reused
};

}  // namespace qel
