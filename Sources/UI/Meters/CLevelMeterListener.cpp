// The level meter listener: rows per channel slot and band, activity, combination and expiry.
#include "Sources/UI/Meters/CLevelMeterListener.h"

#include <algorithm>
#include <cmath>

#include "Sources/Audio/Interface/CAudioVizData.h"
#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CTimer.h"
#include "Sources/UI/Meters/CLevelMeterListenerOwner.h"
#include "Sources/UI/Meters/CVizExchange.h"
#include "Sources/UI/Params/CParamGroupSelector.h"
#include "Sources/UI/Params/CValueList.h"
#include "Sources/UI/Params/CValueListAudio.h"
#include "Sources/UI/Views/ViewHandlerThunks.h"
#include "Sources/UI/Windows/CWindowRenderer.h"

namespace qel {

namespace {

// Passed to the event thunks as a template argument, which must be a named array with static
// storage; a string literal is not allowed there.
constexpr char kHeader[] = "Sources/UI/Meters/CLevelMeterListener";

void reportAndDrop(CError* err) {
    if (err == nullptr) return;
    reportError(err);
    CError::destroy(err);
}

// The logarithm takes the magnitude, so the sign is kept in a separate flag. Values down to just
// above -1e-9 count as non-negative, which absorbs rounding noise around zero. 0.5 becomes about
// -6.02 dB and 0 becomes -400.
CLevelValue convertedRecord(double v) { return {v > -1e-9, 20.0 * std::log10(std::fabs(v) + 1e-20)}; }

}  // namespace

// The event names are the ones passed to the listening calls in init, initChilds and attach. A
// renamed event must change in both places, or its handler is no longer reached.
void CLevelMeterListener::buildClassTable(CClassTable* table) {
    CObject::buildClassTable(table);
    table->setEvent("audio-channels-list-update",
                    &eventThunk<CLevelMeterListener, &CLevelMeterListener::onAudioChannelsListUpdate, kHeader, 1>);
    table->setEvent("group-per-channel-list-update",
                    &eventThunk<CLevelMeterListener, &CLevelMeterListener::onGroupPerChannelListUpdate, kHeader, 2>);
    table->setEvent("update-timer", &eventThunk<CLevelMeterListener, &CLevelMeterListener::onUpdateTimer, kHeader, 3>);
}

CError* CLevelMeterListener::init() {
    if (CError* err = CObject::init()) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = findObjectChecked(owner, CString("^"))) return QEL_PASS_NAMED(err, fullName);
    groupSelectorLink.init(this, CString(), CString(), nullptr, CString("group-selector"));
    groupSelectorLink.isRequired = true;
    emptyValue = 0.0;
    isBandCountFixed = false;
    // The attribute is limited here because the count later sizes the band vectors.
    initBandCount = std::clamp(getAttrInt("init-band-count"), 0, kMaxBands);
    vizName = getAttrString("viz-name");
    // The name is the key for registering with the exchange, for deregistering and for filtering
    // in onVizData, so starting without one is an error.
    if (vizName.isEmpty()) {
        return QEL_ERROR_NAMED(fullName, "@qelstr_CLevelMeterListener_init_NoVizName Visual object name is not defined.");
    }
    vizExchangeLink.init(this, CString("ui.viz-exchange"), CString(), nullptr, CString());
    vizExchangeLink.isRequired = true;
    if (CVizExchange* exchange = vizExchangeLink.resolve()) exchange->addListener(this, vizName, -1, -1, -1);
    inactiveTimeout = getAttrDouble("inactive-timeout");
    // Without a useful timeout no timer is created and channels do not expire. The negated test
    // also catches NaN.
    if (!(inactiveTimeout > 0.01)) return nullptr;
    CAttributeMap map;
    map.getOrInsertCStr("interval").setReal(inactiveTimeout);
    if (CError* err = createChild(updateTimer, CString::copy(getAttrString("timer-tag")), CString("update-timer"),
                                  false, &map)) {
        return QEL_PASS_NAMED(err, fullName);
    }
    listenObject(updateTimer->fullName, CString("tick"), CString("update-timer"));
    return nullptr;
}

CError* CLevelMeterListener::initChilds() {
    if (CError* err = CObject::initChilds()) return QEL_PASS_NAMED(err, fullName);
    groupPerChannelLink.init(this, CString(".group-per-channel-values"), CString("group-per-channel-list-update"),
                             nullptr, CString());
    // A change of the list's values runs the same handler as the link itself, so groupPerChannel
    // is parsed again.
    groupPerChannelLink.listenEvent(CString("values-changed"), CString("group-per-channel-list-update"));
    return nullptr;
}

void CLevelMeterListener::detachFromParent() {
    // Undoes the registration made in init and uses the same name. It comes before the base class
    // detaches, while the link can still be resolved from this object's place in the tree.
    if (CVizExchange* exchange = vizExchangeLink.resolve()) exchange->removeListener(this, vizName);
    CObject::detachFromParent();
}

// Stores the position under which the owner receives this listener's values. A null list leaves an
// earlier one in place. The reset sizes the rows, and is skipped when neither a list nor an
// initial band count can give a size.
void CLevelMeterListener::attach(int32_t index, CValueList* list) {
    listenerIndex = index;
    if (list != nullptr) {
        channelList = list;
        listenObject(list->fullName, CString("values-changed"), CString("audio-channels-list-update"));
    }
    if (channelList != nullptr || initBandCount > 0) onVizReset();
}

void CLevelMeterListener::setFrozen(bool frozen) {
    // The flag must change first, because onVizReset does nothing while it is set. Unfreezing
    // starts from empty values, as data that arrived in between was dropped.
    isFrozen = frozen;
    if (!frozen) onVizReset();
}

CError* CLevelMeterListener::onAudioChannelsListUpdate() {
    onVizReset();
    return nullptr;
}

// The band must not be negative. Bands added by the growth are marked dirty too, since their
// combined value has not been computed.
void CLevelMeterListener::markDirty(int32_t band) {
    if (static_cast<int32_t>(dirtyBands.size()) <= band) dirtyBands.resize(band + 1, 1);
    dirtyBands[band] = 1;
}

// Resizes the band values and wipes the activity of newly added bands. With isFixed the count also
// becomes the initial one and onVizData may no longer raise it, until a reset lifts the limit.
void CLevelMeterListener::setBandCount(int32_t count, bool isFixed) {
    count = std::clamp(count, 0, kMaxBands);
    // Taken before the vectors are resized, because the loop below starts at the first new band.
    const int32_t old = bandCount();
    bandLevels.resize(count, emptyValue);
    bandPeaks.resize(count, emptyValue);
    for (int32_t b = old; b < count; ++b) {
        for (auto& pair : bandMap.findOrInsert(b)) pair.second = CChannelValueMap::Pair{};
    }
    dirtyBands.resize(count, 1);
    if (owner != nullptr) owner->layoutChanged = true;
    if (!isFixed) return;
    initBandCount = count;
    clearValues();
    isBandCountFixed = true;
}

// Returns whether the size changed. levels is count times perChannel, so 2 channels with 3 values
// each need 6 level records.
bool CLevelMeterListener::setChannelCount(int32_t count, int32_t perChannel) {
    count = std::clamp(count, 0, kMaxChannels);
    perChannel = std::max(perChannel, 1);
    const size_t levels = static_cast<size_t>(count) * perChannel;
    // onVizData calls this for each accepted item. Without the early exit, every reading would
    // flag the layout as changed and make the meter rebuild its images.
    if (count == channelCount() && levels == channelLevels.size()) return false;
    channelPeaks.resize(count);  // new slots get the empty record
    peakRows.resize(count);
    channelLevels.resize(levels);
    levelRows.resize(levels);
    if (owner != nullptr && owner->isMultibandDisplay()) {
        for (int32_t i = 0; i < count; ++i) {
            std::vector<double>& row = peakRows[i];
            for (size_t j = 0; j < row.size(); ++j) {
                if (j < static_cast<size_t>(count)) channelPeaks[j] = CLevelValue{};
                row[j] = 0.0;
                markDirty(static_cast<int32_t>(j));
            }
        }
        for (size_t i = 0; i < levelRows.size(); ++i) {
            std::vector<double>& row = levelRows[i];
            for (size_t j = 0; j < row.size(); ++j) {
                if (j < channelLevels.size()) channelLevels[j] = CLevelValue{};
                row[j] = 0.0;
                markDirty(static_cast<int32_t>(j));
            }
        }
    }
    // The owner is told last, when the vectors have their new sizes and can be read from the
    // callback.
    if (owner != nullptr) {
        owner->layoutChanged = true;
        owner->channelCountChanged(listenerIndex);
    }
    return true;
}

void CLevelMeterListener::clearValues() {
    for (int32_t b = 0; b < bandCount(); ++b) {
        bandLevels[b] = emptyValue;
        bandPeaks[b] = emptyValue;
        // Marked as up to date: the value just written is the empty one, and a band is combined
        // again once data marks it dirty.
        dirtyBands[b] = 0;
        for (auto& pair : bandMap.findOrInsert(b)) pair.second = CChannelValueMap::Pair{};
    }
    // The rows lose their length as well as their values; onVizData grows a row again when a band
    // arrives.
    for (auto& row : peakRows) row.clear();
    for (auto& row : levelRows) row.clear();
}

// Drops all readings and returns to the configured channel and band counts. The maps are emptied
// first and then filled with one key per band and channel. With no listener index or owner, only
// this object's own state is reset.
void CLevelMeterListener::onVizReset() {
    if (isFrozen) return;
    isBandCountFixed = false;
    bandMap.clear();
    channelMap.clear();
    if (channelList != nullptr) setChannelCount(channelList->count(), 1);
    setBandCount(initBandCount, false);
    for (int32_t b = 0; b < bandCount(); ++b) {
        bandLevels[b] = emptyValue;
        bandPeaks[b] = emptyValue;
        dirtyBands[b] = 0;
        bandMap.findOrInsert(b);
    }
    for (auto& row : peakRows) row.clear();
    for (auto& row : levelRows) row.clear();
    for (int32_t slot = 0; slot < channelCount(); ++slot) channelMap.findOrInsert(slot);
    if (listenerIndex < 0 || owner == nullptr) return;
    owner->putRawValue(listenerIndex, -1, 0.0);
    owner->putValue(listenerIndex, -1, -1.0);
    reportAndDrop(owner->updateValues());
}

// Takes one reading for one channel and band, stores it in a row, and recomputes the channel's
// value across bands and the affected bands across channels. Items of another type, name or group
// are ignored.
void CLevelMeterListener::onVizData(const CString& name, CAudioVizData* item) {
    auto* meter = dynamic_cast<CAudioVizDataMeter*>(item);
    if (isFrozen || meter == nullptr || owner == nullptr || !(name == vizName)) return;
    if (CParamGroupSelector* selector = groupSelectorLink.resolve()) {
        if (meter->group != selector->groupIndex && !owner->isShowAllChannels()) return;
    }
    int32_t band = meter->element;
    // With a single band selected, other bands are dropped and the chosen one is stored as band 0.
    if (owner->singleBand >= 0) {
        if (band != owner->singleBand) return;
        band = 0;
    }
    // Numbers from the audio side: nothing outside the channel and band limits indexes a row.
    const int32_t channel = meter->channel;
    if (channel < 0 || channel >= kMaxChannels || band < 0 || band >= kMaxBands) return;
    if (channelList != nullptr) {
        setChannelCount(channelList->count(), 1);
    } else {
        // Without a list the count grows to fit: channel 2 on an empty listener gives 3 channels.
        // It does not shrink here.
        setChannelCount(std::max(channelCount(), channel + 1), 1);
    }
    // The positions that show the channel: those of its letter in the list, else its number.
    const auto nextPosition = [&](int32_t from) {
        if (channelList != nullptr) return CValueListAudio::channelPosition(*channelList, channel, from);
        return from <= channel && channel < channelCount() ? channel : -1;
    };
    int32_t slot = -1;
    for (int32_t position = nextPosition(0); position >= 0 && position < channelCount();
         position = nextPosition(position + 1)) {
        if (band >= bandCount()) {
            // When the band count is fixed, a band beyond it finds no position, slot stays -1 and
            // the reading is dropped.
            if (isBandCountFixed) continue;  // the next position with this letter, if any
            setBandCount(band + 1, false);
        }
        slot = position;
        break;
    }
    if (slot >= 0) {
        for (auto* rows : {&peakRows, &levelRows}) {
            std::vector<double>& row = (*rows)[slot];
            if (static_cast<int32_t>(row.size()) <= band) row.resize(band + 1, 0.0);
        }
        peakRows[slot][band] = meter->value2;
        levelRows[slot][band] = meter->value1;
        markDirty(band);
        // The maps must be marked before the values are combined, since both getters leave out
        // entries that are inactive or incomplete. The stamp is uiClock and not the reading's own
        // time, because onUpdateTimer measures age against uiClock.
        bandMap.set(band, slot, true, uiClock);
        channelMap.set(slot, band, true, uiClock);
        double peak = 0.0;
        double level = 0.0;
        if (getChannelValue(slot, true, peak) && getChannelValue(slot, false, level)) {
            const bool raw = owner->isRawData();
            channelPeaks[slot] = raw ? CLevelValue{true, peak} : convertedRecord(peak);
            channelLevels[slot] = raw ? CLevelValue{true, level} : convertedRecord(level);
            if (listenerIndex >= 0) owner->putRawValue(listenerIndex, slot, meter->time);
        }
    }
    if (slot < 0 || listenerIndex < 0) return;
    // Covers all dirty bands, not just the current one. A band that cannot be combined yet stays
    // dirty and is tried again with the next reading.
    for (int32_t j = 0; j < bandCount(); ++j) {
        if (dirtyBands[j] == 0) continue;
        double value = 0.0;
        if (getBandValue(j, false, value)) {
            bandLevels[j] = value;
            dirtyBands[j] = 0;
            owner->putValue(listenerIndex, j, meter->time);
        }
        if (getBandValue(j, true, value)) bandPeaks[j] = value;
    }
    reportAndDrop(owner->updateValues());
}

// Reduces the collected values with the owner's mode, or with the sum when there is no owner.
bool CLevelMeterListener::combineValues(std::vector<double>& values, double& out) {
    const int32_t mode = owner != nullptr ? owner->comboMode : CLevelMeterListenerOwner::kSum;
    return CLevelMeterListenerOwner::combine(mode, values.data(), static_cast<int32_t>(values.size()), emptyValue,
                                             out);
}

// Combines one channel across its bands. scratch is a member shared with getBandValue and refilled
// on each call, so its contents do not outlive the next one. On failure out holds emptyValue.
bool CLevelMeterListener::getChannelValue(int32_t channel, bool isPeak, double& out) {
    const auto& rows = isPeak ? peakRows : levelRows;
    scratch.clear();
    if (channel < 0 || channel >= static_cast<int32_t>(rows.size()) || !isChannelActive(channel)) {
        out = emptyValue;
        return false;
    }
    const std::vector<double>& row = rows[channel];
    for (size_t b = 0; b < row.size(); ++b) {
        if (bandMap.isComplete(static_cast<int32_t>(b), nullptr)) scratch.push_back(row[b]);
    }
    return combineValues(scratch, out);
}

bool CLevelMeterListener::getBandValue(int32_t band, bool isPeak, double& out) {
    const auto& rows = isPeak ? peakRows : levelRows;
    scratch.clear();
    if (band < 0 || !isBandActive(band)) {
        out = emptyValue;
        return false;
    }
    for (size_t c = 0; c < rows.size(); ++c) {
        // Rows grow on demand, so a channel that has not received this band is too short and is
        // skipped instead of counting as 0.
        if (rows[c].size() > static_cast<size_t>(band) && channelMap.isComplete(static_cast<int32_t>(c), nullptr)) {
            scratch.push_back(rows[c][band]);
        }
    }
    return combineValues(scratch, out);
}

// Averages the channel's level records: with 2 channels and 6 records, channel 1 covers records 3
// to 5. The sign flag comes from the last of them. An inactive channel still fills out, and the
// return value tells the difference.
bool CLevelMeterListener::getChannelLevel(int32_t channel, bool isPeak, CLevelValue& out) {
    if (channel < 0 || channel >= channelCount()) {
        out = CLevelValue{};
        return false;
    }
    if (isPeak) {
        out = channelPeaks[channel];
    } else {
        // The range check above guarantees a channel count above zero, so the division is defined.
        const size_t perChannel = std::max<size_t>(channelLevels.size() / channelCount(), 1);
        double sum = 0.0;
        for (size_t k = 0; k < perChannel; ++k) sum += channelLevels[channel * perChannel + k].value;
        out.value = sum / static_cast<double>(perChannel);
        out.isNonNegative = channelLevels[channel * perChannel + perChannel - 1].isNonNegative;
    }
    return isChannelActive(channel);
}

// Marks entries as inactive when no data came for longer than the timeout. With a timeout of 0.5,
// an entry stamped 10.0 expires at the first tick after 10.5.
CError* CLevelMeterListener::onUpdateTimer() {
    if (inactiveTimeout < 0.01) return nullptr;
    CVizExchange* exchange = vizExchangeLink.resolve();
    // While the exchange is not active nothing expires, and the last readings stay as they are.
    if (exchange == nullptr || !exchange->isVizActive()) return nullptr;
    const double now = uiClock;
    auto expire = [&](CChannelValueMap& map) {
        bool any = false;
        for (auto& key : map.keys) {
            for (auto& pair : key.second) {
                if (pair.second.isActive && now - pair.second.time > inactiveTimeout) {
                    pair.second.isActive = false;
                    any = true;
                }
            }
        }
        return any;
    };
    if (!expire(channelMap) && !expire(bandMap)) return nullptr;
    int32_t active = 0;
    for (auto& key : channelMap.keys) {
        if (isChannelActive(key.first)) ++active;
    }
    // When the last channel goes silent the whole listener is reset; if some are still active, the
    // owner only recomputes its values.
    if (active == 0) {
        onVizReset();
        return nullptr;
    }
    if (listenerIndex < 0 || owner == nullptr) return nullptr;
    owner->putValue(listenerIndex, -1, -1.0);
    if (CError* err = owner->updateValues()) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

// Reads a decimal or hexadecimal number with an optional minus: "12" gives 12, "#1F" gives 31 and
// "-0x10" gives -16. Empty text, a prefix without digits, a foreign character or a value above
// INT32_MAX gives -1, which a caller cannot tell from the text "-1".
int32_t CLevelMeterListener::parseGroup(const CString& text) {
    const int32_t n = text.length();
    int32_t i = 0;
    bool negative = false;
    if (i < n && text.charAt(i) == '-') {
        negative = true;
        ++i;
    }
    int32_t base = 10;
    if (i + 1 < n && text.charAt(i) == '0' && (text.charAt(i + 1) == 'x' || text.charAt(i + 1) == 'X')) {
        base = 16;
        i += 2;
    } else if (i < n && (text.charAt(i) == '#' || text.charAt(i) == '$')) {
        base = 16;
        ++i;
    }
    if (i >= n) return -1;
    int64_t value = 0;
    for (; i < n; ++i) {
        const uint16_t c = text.charAt(i);
        int32_t digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) return -1;
        value = value * base + digit;
        // Tested after every digit, so the 64-bit value cannot overflow however long the text is.
        if (value > INT32_MAX) return -1;
    }
    return static_cast<int32_t>(negative ? -value : value);
}

CError* CLevelMeterListener::onGroupPerChannelListUpdate() {
    CValueList* list = groupPerChannelLink.resolve();
    if (list == nullptr) return nullptr;
    // Entry i belongs to channel i, the index buildDrawList uses. The size follows the list in
    // both directions, so groups of removed channels do not linger.
    groupPerChannel.resize(list->count());
    for (int32_t i = 0; i < list->count(); ++i) groupPerChannel[i] = parseGroup(list->valueAt(i));
    // Called after all groups are parsed, so the owner sees the complete new list.
    if (owner != nullptr) owner->updateThresholds();
    return nullptr;
}

}  // namespace qel
