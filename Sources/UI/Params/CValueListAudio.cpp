// CValueListAudio: modes, UI-param children and readiness, and the entries of every mode but
// the routing labels (CValueListAudioRouting.cpp).
#include "Sources/UI/Params/CValueListAudio.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "Sources/Core/CError.h"
#include "Sources/Core/CStringOps.h"
#include "Sources/UI/Params/CParamBridge.h"
#include "Sources/UI/Params/CParamGroupSelector.h"
#include "Sources/UI/Params/CUIParam.h"
#include "Sources/UI/Text/TextMarkupEscape.h"
#include "Sources/UI/Views/ViewHandlerThunks.h"

namespace qel {

namespace {

// Fills a value list from audio state: group, channel and parameter names, counts, enum labels or
// evenly spaced numbers, depending on the mode. init picks the mode, connects to the interface
// client or the group selector where the mode needs it, and creates child UI params that are
// recognised by name when they register. The activity of those params drives the shared ready
// flag; while it is false, collectValues empties the list. Param changes, group changes and client
// count events lead to updateValues of the base class, which calls collectValues and announces a
// difference.
constexpr char kHeader[] = "Sources/UI/CValueListAudio";
// An upper enum bound equal to this makes collectEnumLabels add nothing.
constexpr int32_t kNoEnumLimit = 8388608;

// Ties a kind to the name of its child UI param and the bridge it attaches to. createUIParam and
// performRegisterUIParam both use childName, which is how a registering param is matched to its
// kind.
struct KindRow {
    int32_t kind;
    const char* childName;
    const char* bridge;  // null: the list's own "bridge"
};
constexpr KindRow kKinds[] = {
    {CValueListAudio::kKindGrouping, "ui-param-grouping", "ui.grouping-bridge"},
    {CValueListAudio::kKindGroupNames, "ui-param-group-names", "ui.group-names-bridge"},
    {CValueListAudio::kKindInChannelNames, "ui-param-in-channel-names", "ui.in-channel-names-bridge"},
    {CValueListAudio::kKindInRouting, "ui-param-in-routing", "ui.in-routing-bridge"},
    {CValueListAudio::kKindMsPairs, "ui-param-ms-pairs", "ui.ms-pairs-bridge"},
    {CValueListAudio::kKindSidechain, "ui-param-sidechain", "ui.sidechain-bridge"},
    {CValueListAudio::kKindChannelMute, "ui-param-channel-mute", "ui.sidechain-mute-bridge"},
    {CValueListAudio::kKindValue, "ui-param-value", nullptr},
    {CValueListAudio::kKindGroupColor, "ui-param-group-color", nullptr},
};

// Null for a kind without a row. init and createUIParam dereference the result unchecked, so a
// kind passed by them needs an entry in kKinds.
const KindRow* kindRow(int32_t kind) {
    for (const KindRow& row : kKinds) {
        if (row.kind == kind) return &row;
    }
    return nullptr;
}

// The position of a name becomes the mode value that is compared with the kMode constants, so the
// order here must stay in step with them: "manual" is 0 and "audio-ins" is 4.
constexpr const char* kModeNames[] = {"manual",           "audio-groups",      "audio-curgroup", "audio-channels",
                                      "audio-ins",        "audio-min-max",     "audio-outs",     "audio-routing-labels",
                                      "audio-enum-value", "audio-param-values"};
// The same rule ties these positions to the kLabels constants through routingLabelMode.
constexpr const char* kLabelModeNames[] = {"full",
                                           "active-channels",
                                           "active-channel-names",
                                           "active-groups",
                                           "active-groups-with-channels",
                                           "active-group-per-channel"};

// Exact match; an empty or misspelled text gives -1, which init turns into an error for both the
// mode and the routing label mode.
template <size_t N>
int32_t indexOfName(const CString& text, const char* const (&names)[N]) {
    for (size_t i = 0; i < N; ++i) {
        if (text == names[i]) return static_cast<int32_t>(i);
    }
    return -1;
}

// A name from outside, made literal for the text markup; "?" when empty.
CString shownName(const CString& name) { return name.isEmpty() ? CString("?") : escapeTextMarkup(name); }

}  // namespace

void CValueListAudio::buildClassTable(CClassTable* table) {
    // The base registration supplies "update-values", the event into which init translates the
    // count events of the client.
    CValueList::buildClassTable(table);
    table->setEventParams("group-change",
                          &eventParamsThunk<CValueListAudio, &CValueListAudio::onGroupChange, kHeader, 1>);
    table->setAttrHandler("routing-label-show-all-groups",
                          &attrThunk<CValueListAudio, &CValueListAudio::attrRoutingLabelShowAllGroups, kHeader, 2>);
    table->setAttrHandler("value-count", &attrThunk<CValueListAudio, &CValueListAudio::attrValueCount, kHeader, 3>);
}

CError* CValueListAudio::init() {
    if (CError* err = CValueList::init()) return QEL_PASS_NAMED(err, fullName);
    const CString& modeText = getAttrString("mode");
    mode = indexOfName(modeText, kModeNames);
    if (mode < 0) {
        return QEL_ERROR_NAMED(fullName,
                               "@qelstr_CValueListAudio_init_InvalidMode Invalid value list mode specified: %1",
                               CString::copy(modeText));
    }
    // Every node of the tag carries "is-hide-reserve"; a node written without it hides too.
    isHideReserve = attributes.find("is-hide-reserve") == nullptr || getAttrBool("is-hide-reserve");

    switch (mode) {
        case kModeGroups:
        case kModeChannels:
        case kModeIns:
        case kModeOuts:
        case kModeRoutingLabels: {
            interfaceClient.init(this, CString("ui.interface-client"), CString(), nullptr, CString());
            if (interfaceClient.resolve() == nullptr) {
                return QEL_ERROR_NAMED(fullName,
                                       "@qelstr_CValueListAudio_updateValues_NoInterfaceClient Unable to locate "
                                       "interface client.");
            }
            const char* countEvent = mode == kModeGroups     ? "update-group-count"
                                     : mode == kModeChannels ? "update-internal-channel-count"
                                                             : "update-io-channel-counts";
            // A count event from the client arrives as this list's own "update-values", so a
            // changed count rebuilds the entries without a separate handler.
            interfaceClient.listenEvent(CString(countEvent), CString("update-values"));
            // Kinds in watchedKinds must be registered before setActivity can set ready. The input
            // names of kModeIns are created further down but not watched.
            if (mode == kModeGroups) watchedKinds.push_back(kKindGroupNames);
            if (mode == kModeRoutingLabels) {
                watchedKinds.insert(watchedKinds.end(),
                                    {kKindInRouting, kKindGroupNames, kKindInChannelNames, kKindGrouping});
                const CString& labelText = getAttrString("routing-label-mode");
                routingLabelMode = indexOfName(labelText, kLabelModeNames);
                if (routingLabelMode < 0) {
                    return QEL_ERROR_NAMED(fullName,
                                           "@qelstr_CValueListAudio_init_InvalidRoutingLabelMode Invalid routing label "
                                           "mode specified: %1",
                                           CString::copy(labelText));
                }
                // The two label modes excluded here get neither the group-change subscription nor
                // an initial currentGroup.
                if (routingLabelMode != kLabelsActiveGroups && routingLabelMode != kLabelsActiveGroupsWithChannels) {
                    bindGroupSelector();
                }
            }
            break;
        }
        case kModeCurGroup:
            watchedKinds.push_back(kKindGroupNames);
            bindGroupSelector();
            break;
        case kModeMinMax: {
            format = CString::copy(getAttrString("format"));
            maxValue = getAttrDouble("max-value");
            minValue = getAttrDouble("min-value");
            const CString& id = getAttrString("format-id");
            // Ids 1 and 2 are passed to the bridge's formatValue; -1 makes collectMinMax ask the
            // param for the text of element m instead.
            formatId = id == "knob-circle" ? 1 : (id == "automation-string" || id == "normal") ? 2 : -1;
            break;
        }
        case kModeEnumValue:
        case kModeParamValues: watchedKinds.push_back(kKindValue); break;
        default: break;
    }

    const CString bridge = CString::copy(getAttrString("bridge"));
    CError* err = nullptr;
    switch (mode) {
        case kModeGroups:
        case kModeCurGroup:
            err = createUIParam(kKindGroupNames, CString(kindRow(kKindGroupNames)->bridge), false);
            break;
        case kModeIns:
            err = createUIParam(kKindInChannelNames, CString(kindRow(kKindInChannelNames)->bridge), false);
            break;
        case kModeMinMax:
        case kModeEnumValue:
        case kModeParamValues:
            // An empty path creates no value param. If none registers in another way, min-max mode
            // formats its numbers itself, while the enum and param-value modes add no entries.
            if (!bridge.isEmpty()) err = createUIParam(kKindValue, bridge, true);
            break;
        case kModeRoutingLabels:
            for (int32_t kind : {kKindInChannelNames, kKindGroupNames, kKindGrouping, kKindInRouting}) {
                // err doubles as the stop signal: after the first failure the remaining kinds are
                // skipped and that error is returned.
                if (err == nullptr) err = createUIParam(kind, CString(kindRow(kind)->bridge), false);
            }
            for (int32_t kind : {kKindMsPairs, kKindSidechain, kKindChannelMute}) {
                const CString path(kindRow(kind)->bridge);
                // These kinds are optional: a param is created only if its bridge path finds an
                // object. They are not watched, but once registered they count in setActivity's
                // test that all params are active.
                if (err == nullptr && findObject(path) != nullptr) err = createUIParam(kind, path, false);
            }
            break;
        default: break;
    }
    if (err != nullptr) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

// Creates the child under its name from kKinds. The bridge path travels in the map, and for value
// params the group selector too; an empty "ui-param-tag" falls back to the plain UI param tag.
CError* CValueListAudio::createUIParam(int32_t kind, const CString& bridgePath, bool passGroupSelector) {
    CAttributeMap map;
    map.getOrInsertCStr("bridge").setFromText(bridgePath);
    if (passGroupSelector) map.getOrInsertCStr("group-selector").setFromText(getAttrString("group-selector"));
    const CString& tag = getAttrString("ui-param-tag");
    CObject* child = nullptr;
    // Given as the pending attributes, which init applies after the template's own.
    CError* err = createChild(child, tag.isEmpty() ? CString("ui:ui-param") : CString::copy(tag),
                              CString(kindRow(kind)->childName), false, &map);
    if (err != nullptr) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

void CValueListAudio::bindGroupSelector() {
    groupSelector.init(this, CString(), CString(), nullptr, CString("group-selector"));
    groupSelector.listenEvent(CString("group-change"), CString("group-change"));
    // The event reports later changes, so the present group is read here once; without a selector
    // it is -1.
    currentGroup = selectorGroup();
}

int32_t CValueListAudio::selectorGroup() {
    CParamGroupSelector* selector = groupSelector.resolve();
    return selector != nullptr ? selector->groupIndex : -1;
}

CError* CValueListAudio::attrRoutingLabelShowAllGroups(CAttributeValue* value) {
    const bool show = value->getBool(false);
    if (show == showAllGroups) return nullptr;
    showAllGroups = show;
    if (CError* err = updateValues()) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CValueListAudio::attrValueCount(CAttributeValue* value) {
    const int32_t count = value->getInt(0);
    if (count == valueCount) return nullptr;
    valueCount = count;
    if (CError* err = updateValues()) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CValueListAudio::onGroupChange(CAttributeMap* parameters) {
    bool ok = false;
    const int32_t parsed = toInt(parameters->getOrInsertCStr("index").toString(), -1, &ok);
    // An index that does not parse counts as no group, -1; in current-group mode the entry then
    // reads "?".
    const int32_t index = ok ? parsed : -1;
    if (index == currentGroup) return nullptr;
    currentGroup = index;
    if (CError* err = updateValues()) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

// ---- UI params and readiness --------------------------------------------------------------------

void CValueListAudio::performRegisterUIParam(CUIParamSource* source) {
    // Sources that are not a CUIParam, or whose name is not in kKinds, are ignored.
    auto* param = dynamic_cast<CUIParam*>(source);
    if (param == nullptr) return;
    const CString& name = param->getAttrString("name");
    const KindRow* row = nullptr;
    for (const KindRow& candidate : kKinds) {
        if (name == candidate.childName) row = &candidate;
    }
    if (row == nullptr) return;
    // A second param of the same kind replaces the first. The pointer is stored before
    // updateActive, so an activity report coming in during that call can be matched to its entry;
    // the returned state is written last and wins.
    Registered& entry = uiParams[row->kind];
    entry.param = param;
    const bool active = param->updateActive();
    entry.active = active;
}

void CValueListAudio::onUIParamActivated(CUIParamSource* param) { setActivity(param, true); }

void CValueListAudio::onUIParamDeactivated(CUIParamSource* param) { setActivity(param, false); }

void CValueListAudio::setActivity(CUIParamSource* param, bool isActive) {
    // As long as a watched kind has not registered, the list is not ready and no rebuild starts
    // from here.
    for (int32_t kind : watchedKinds) {
        if (uiParams.count(kind) == 0) {
            ready = false;
            return;
        }
    }
    // Covers the registered params of all kinds, not just the watched ones, so one inactive
    // optional param is enough to make the list not ready.
    auto allActive = [this] {
        for (const auto& [kind, entry] : uiParams) {
            if (!entry.active) return false;
        }
        return true;
    };
    const bool wasAllActive = allActive();
    for (auto& [kind, entry] : uiParams) {
        if (static_cast<CUIParamSource*>(entry.param) == param) entry.active = isActive;
    }
    ready = allActive();
    // Rebuilds on a transition only. With three params active, the loss of one turns true into
    // false and collectValues empties the list; losing a second leaves it false and does nothing.
    if (wasAllActive == ready) return;
    // There is no caller to return the error to, so it ends here: it is reported first and
    // destroyed afterwards.
    if (CError* err = updateValues()) {
        reportError(err);
        CError::destroy(err);
    }
}

CError* CValueListAudio::performHandleUIParam(CUIParamSource*, int32_t, int32_t) {
    // Which element changed does not matter: the whole list is rebuilt, and updateValues sends
    // nothing if the entries come out the same.
    if (CError* err = updateValues()) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

// Null stands for a kind that has not registered and, with mustBeActive, also for an inactive one,
// so callers have to test the result.
CUIParam* CValueListAudio::paramOf(int32_t kind, bool mustBeActive) {
    const auto entry = uiParams.find(kind);
    if (entry == uiParams.end() || entry->second.param == nullptr) return nullptr;
    if (mustBeActive && !entry->second.active) return nullptr;
    return entry->second.param;
}

// ---- Entries ------------------------------------------------------------------------------------

CError* CValueListAudio::collectValues(CStringArray& out) {
    // Clears even the empty entry and the manual items that updateValues put in, so a list that is
    // not ready has no entries at all rather than a partial set.
    if (!ready) {
        out.clear();
        return nullptr;
    }
    CAudioInterfaceClient* client = nullptr;
    if (mode == kModeGroups || mode == kModeChannels || mode == kModeIns || mode == kModeOuts ||
        mode == kModeRoutingLabels) {
        // Counts of 0 when the client no longer resolves.
        client = interfaceClient.resolve();
    }
    CUIParam* groupNames = paramOf(kKindGroupNames, false);
    CString text;
    switch (mode) {
        case kModeManual:
            if (!isAddManualItems) parseChildItems(this, out);
            break;
        case kModeGroups:
            for (int32_t g = 0; client != nullptr && g < client->groupCount; ++g) {
                text = CString();
                if (groupNames != nullptr) groupNames->getValueText(g, text, -1, -1);
                out.add(shownName(text));
            }
            break;
        case kModeCurGroup:
            text = CString();
            // This mode adds exactly one entry. A negative group or an absent names param leaves
            // text empty, which shownName turns into "?".
            if (groupNames != nullptr && currentGroup >= 0) groupNames->getValueText(currentGroup, text, -1, -1);
            out.add(shownName(text));
            break;
        case kModeChannels:
            for (int32_t k = 0; client != nullptr && k < client->internalChannelCount; ++k) out.add(channelLetter(k));
            break;
        case kModeIns: {
            CUIParam* names = paramOf(kKindInChannelNames, false);
            const int32_t n = client != nullptr ? client->inputCount : 0;
            const int32_t s = client != nullptr ? client->sidechainCount : 0;
            for (int32_t i = 0; i < n; ++i) {
                text = CString();
                if (names != nullptr) names->getValueText(i, text, -1, -1);
                CString entry = shownName(text);
                // The sidechain inputs are the last s of the n inputs and appear in parentheses:
                // with n = 4 and s = 2, inputs 2 and 3 are wrapped.
                if (i >= n - s) {
                    CString wrapped("(");
                    append(wrapped, entry);
                    append(wrapped, ")");
                    entry = wrapped;
                }
                out.add(entry);
            }
            break;
        }
        case kModeMinMax: collectMinMax(out); break;
        case kModeOuts:
            // Output labels count from 1, so two outputs give "OUT1" and "OUT2".
            for (int32_t j = 1; client != nullptr && j <= client->outputCount; ++j) {
                CString entry("OUT");
                append(entry, fromInt(j, 0, 10));
                out.add(entry);
            }
            break;
        case kModeRoutingLabels:
            if (CError* err = collectRoutingLabels(out)) return QEL_PASS_NAMED(err, fullName);
            break;
        case kModeEnumValue: collectEnumLabels(out); break;
        case kModeParamValues:
            if (CUIParam* value = paramOf(kKindValue, false)) {
                const int32_t count = value->getElementCount(-1);
                for (int32_t m = 0; m < count; ++m) {
                    text = CString();
                    value->getValueText(m, text, 1, -1);
                    // Added as it comes, without the escaping or the "?" of shownName; an empty
                    // text stays an empty entry, so the order keeps matching the elements.
                    out.add(text);
                }
            }
            break;
        default: break;
    }
    return nullptr;
}

void CValueListAudio::collectMinMax(CStringArray& out) {
    if (valueCount < 1) return;
    CUIParam* value = paramOf(kKindValue, false);
    for (int32_t m = 0; m < valueCount; ++m) {
        // Spaces the positions evenly from 0 to 1, ends included: a count of 5 gives 0, 0.25, 0.5,
        // 0.75 and 1. A single value sits in the middle, which also avoids dividing by 0.
        const double t = valueCount == 1 ? 0.5 : static_cast<double>(m) / (valueCount - 1);
        CString text;
        if (value != nullptr && formatId == -1) {
            value->getValueText(m, text, -1, -1);
        } else if (value != nullptr) {
            // A UI param without a bridge gives the empty label.
            if (value->bridge != nullptr) value->bridge->formatValue(text, t, 0, formatId);
        } else {
            // With minimum -60, maximum 0 and t = 0.25 the number is -45. A rejected pattern
            // leaves text empty, and the entry is still added, so the number of labels stays at
            // valueCount.
            formatNumber(format, minValue + t * (maxValue - minValue), text);
        }
        out.add(text);
    }
}

void CValueListAudio::collectEnumLabels(CStringArray& out) {
    CUIParam* value = paramOf(kKindValue, false);
    if (value == nullptr) return;
    const bool isIndexMode = getAttrBool("is-enum-index-mode");
    int32_t lo = getAttrInt("enum-min-index");
    int32_t hi = getAttrInt("enum-max-index");
    // Outside index mode the range of the param replaces the two index attributes.
    if (!isIndexMode) {
        lo = static_cast<int32_t>(roundToInt(value->getMinValue(0)));
        hi = static_cast<int32_t>(roundToInt(value->getMaxValue(0)));
    }
    // A range of a single value gives no entries either. The difference is taken in 64 bits
    // because hi - lo can exceed 32.
    if (hi == kNoEnumLimit || lo > hi || static_cast<int64_t>(hi) - lo < 1) return;
    bool asNumbers = false;
    // The 64-bit counter lets the loop end even when hi is the largest int32_t.
    for (int64_t v = lo; v <= hi; ++v) {
        const int32_t v32 = static_cast<int32_t>(v);
        CString entry;
        if (isIndexMode) {
            value->getValueText(v32, entry, -1, -1);
            out.add(entry);
            continue;
        }
        if (!asNumbers) {
            if (value->bridge != nullptr) value->bridge->formatRealValue(entry, v32, 0, 0);
            // A first label of "Reserve" switches the whole list to plain numbers. Stepping v back
            // cancels the loop's increment, so lo is visited again and handled as a number.
            if (v == lo && entry == "Reserve") {
                asNumbers = true;
                --v;  // the same value again, as a number
                continue;
            }
        } else {
            // Zero gets no numbered entry when the list was started with "---". For lo = 0, hi = 3
            // and separator "#" the entries are "1#1", "2#2" and "3#3", whose titles are cut to
            // "1", "2" and "3".
            if (v32 == 0 && addEmptyValue) continue;
            entry = fromInt(v32, 0, 10);
            if (!separator.isEmpty() && addEmptyValue) {
                append(entry, separator);
                append(entry, fromInt(v32, 0, 10));
            }
        }
        // Ends the list at a "Reserve" label that comes after the first value and drops whatever
        // follows: Sine, Saw, Reserve, Noise gives two entries. Index mode has already moved on by
        // here and keeps such labels.
        if (isHideReserve && entry == "Reserve") break;
        out.add(entry);
    }
}

// Looks in the values, not the titles, for the exact text that channelLetter makes. A negative
// from starts at 0; passing the last result plus one finds the next match, and -1 means there is
// none.
int32_t CValueListAudio::channelPosition(const CValueList& list, int32_t channel, int32_t from) {
    const CString letter = channelLetter(channel);
    for (int32_t i = std::max(from, 0); i < list.count(); ++i) {
        if (list.valueAt(i) == letter) return i;
    }
    return -1;
}

CString CValueListAudio::channelLetter(int32_t channel) {
    // 65 is the character code of "A": channel 0 gives "A", 25 gives "Z" and 26 gives "[".
    const int32_t code = 65 + channel;
    if (code >= 0 && code < 256) {
        const char text[2] = {static_cast<char>(code), 0};
        return CString(text);
    }
    // From channel 191 (code 256) on, one byte is not enough, so a one-character string is widened
    // and its character replaced. A code that is negative or not below 0xFFFF leaves the "?".
    CString out("?");
    out.widen();
    if (code > 0 && code < 0xFFFF) out.wideData()[0] = static_cast<uint16_t>(code);
    return out;
}

// ---- Number formats from the tree -----------------------------------------------------------------

bool CValueListAudio::formatNumber(const CString& pattern, double value, CString& out) {
    // Cleared before the pattern is read, so out must not be the same object as pattern. The false
    // returns below leave it empty.
    out = CString();
    CString before;
    CString after;
    bool seen = false;
    bool leftAlign = false;
    bool plusSign = false;
    bool spaceSign = false;
    bool zeroPad = false;
    int32_t width = 0;
    int32_t precision = -1;
    uint16_t conversion = 0;
    const int32_t n = pattern.length();
    // Literal text goes to the front part until the conversion is met and to the back part
    // afterwards.
    auto literal = [&](int32_t i) {
        CString& side = seen ? after : before;
        append(side, mid(pattern, i, 1));
    };
    for (int32_t i = 0; i < n; ++i) {
        if (pattern.charAt(i) != '%') {
            literal(i);
            continue;
        }
        // The first percent sign is copied and the second skipped, so the pair yields one. It does
        // not count as a conversion: a pattern of just "100%%" is refused below.
        if (i + 1 < n && pattern.charAt(i + 1) == '%') {
            literal(i);
            ++i;
            continue;
        }
        if (seen) return false;  // a second conversion
        seen = true;
        ++i;
        // i advances past flag characters only and rests on the first other one. Zeros are
        // consumed here as flags and cannot begin the width: "%05.1f" gives zeroPad, width 5 and
        // precision 1.
        for (bool isFlag = true; isFlag && i < n; i += isFlag ? 1 : 0) {
            switch (pattern.charAt(i)) {
                case '-': leftAlign = true; break;
                case '+': plusSign = true; break;
                case ' ': spaceSign = true; break;
                case '0': zeroPad = true; break;
                default: isFlag = false; break;
            }
        }
        // Accepts at most two digits, so the width stays below 100. No digits means 0: "%.f" sets
        // precision 0, whereas a pattern without the point keeps -1.
        auto digits = [&](int32_t& target) {
            int32_t count = 0;
            target = 0;
            while (i < n && pattern.charAt(i) >= '0' && pattern.charAt(i) <= '9') {
                if (++count > 2) return false;
                target = target * 10 + (pattern.charAt(i) - '0');
                ++i;
            }
            return true;
        };
        if (!digits(width)) return false;
        if (i < n && pattern.charAt(i) == '.') {
            ++i;
            if (!digits(precision) || precision > 17) return false;
        }
        if (i < n && pattern.charAt(i) == 'l') ++i;
        if (i >= n) return false;
        conversion = pattern.charAt(i);
        if (conversion > 127 || std::strchr("fFeEgG", static_cast<char>(conversion)) == nullptr) return false;
    }
    if (!seen) return false;

    // The number by the locale-free conversion of the standard library.
    char digitsText[400];
    const bool upper = conversion == 'F' || conversion == 'E' || conversion == 'G';
    const char lower = static_cast<char>(upper ? conversion + ('a' - 'A') : conversion);
    const std::chars_format style = lower == 'f'   ? std::chars_format::fixed
                                    : lower == 'e' ? std::chars_format::scientific
                                                   : std::chars_format::general;
    // As in printf, the default precision is 6, and 0 counts as 1 for the general style.
    const int32_t digitsWanted = precision < 0 ? 6 : (lower == 'g' && precision == 0 ? 1 : precision);
    std::string number;
    if (std::isnan(value)) {
        number = std::signbit(value) ? "-nan" : "nan";
    } else if (std::isinf(value)) {
        number = value < 0 ? "-inf" : "inf";
    } else {
        // The buffer is large enough for the longest fixed result: 309 integer digits, a sign, a
        // point and 17 decimals make 328 characters.
        const auto result = std::to_chars(digitsText, digitsText + sizeof digitsText, value, style, digitsWanted);
        if (result.ec != std::errc()) return false;
        number.assign(digitsText, result.ptr);
    }
    // The conversion above writes lower-case letters, so the upper-case styles are made here:
    // "1e+05" becomes "1E+05".
    if (upper) {
        for (char& c : number) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c);
    }
    // The sign is split off so that zeros can go between it and the digits: "%06.1f" with -2.5 has
    // used = 4 and pad = 2, giving "-002.5".
    const bool negative = !number.empty() && number[0] == '-';
    std::string sign = negative ? "-" : plusSign ? "+" : spaceSign ? " " : "";
    if (negative) number.erase(0, 1);
    const bool finite = std::isfinite(value);
    std::string body;
    const size_t used = sign.size() + number.size();
    const size_t pad = static_cast<size_t>(width) > used ? static_cast<size_t>(width) - used : 0;
    // Left alignment overrides zero padding, and nan or infinity is padded with spaces instead of
    // zeros.
    if (leftAlign) {
        body = sign + number + std::string(pad, ' ');
    } else if (zeroPad && finite) {
        body = sign + std::string(pad, '0') + number;
    } else {
        body = std::string(pad, ' ') + sign + number;
    }
    // The pattern "Gain %+.1f dB" with the value 3 ends up as "Gain +3.0 dB".
    out = before;
    append(out, body.c_str());
    append(out, after);
    return true;
}

}  // namespace qel
