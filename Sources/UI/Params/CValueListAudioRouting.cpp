// CValueListAudio: the routing labels of the internal channels and groups (mode
// "audio-routing-labels").
//
// Working tables, built afresh at every update from the UI params of the list:
//   muted           internal channels whose mute value is 0.5 or more
//   names           input i -> its name ("?" when empty), escaped for the markup
//   channelInputs   internal channel -> the inputs that feed it, in input order
//   pairs / role    M/S pair -> its channels; a channel of a two-channel pair -> pair index
//                   (mid) or pair index + 1000 (side)
//   sidechain       internal channel -> the channel whose inputs feed its side chain
//   groupCounts     group -> number of its active channels (group modes)
#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "Sources/Core/CError.h"
#include "Sources/Core/CStringOps.h"
#include "Sources/UI/Lists/CDynList.h"
#include "Sources/UI/Params/CParamGroupSelector.h"
#include "Sources/UI/Params/CUIParam.h"
#include "Sources/UI/Params/CValueListAudio.h"
#include "Sources/UI/Text/TextMarkupEscape.h"

namespace qel {

namespace {

// Turns the current state of the watched UI params into the entries of one routing label mode. The
// mute, name and input tables come first; the pair and side chain tables are built after the input
// table because they drop channels that no input feeds. The mode with one group per channel then
// returns early, while the other modes share one loop over the channels. That loop adds channel
// entries directly, or only collects and counts groups, whose entries are written once it has
// ended.
constexpr int32_t kSideRole = 1000;

// Rounds instead of cutting off, so an index held as 1.9999 still reads as 2.
int32_t roundedValue(CUIParam* param, int32_t element, int32_t group = -1) {
    return static_cast<int32_t>(roundToInt(param->getValues(element, group).values[0]));
}

// The inputs index names directly, so each must be below its size; inputs 0 and 2 of "L", "R", "C"
// give "L+C". No inputs give the empty text, which the channel loop takes as a channel to skip.
CString joined(const std::vector<int32_t>& inputs, const std::vector<CString>& names) {
    CString out;
    for (size_t i = 0; i < inputs.size(); ++i) {
        if (i > 0) append(out, "+");
        append(out, names[static_cast<size_t>(inputs[i])]);
    }
    return out;
}

}  // namespace

CError* CValueListAudio::collectRoutingLabels(CStringArray& out) {
    CUIParam* inNames = paramOf(kKindInChannelNames, false);
    CUIParam* routing = paramOf(kKindInRouting, false);
    CUIParam* grouping = paramOf(kKindGrouping, false);
    CUIParam* groupNames = paramOf(kKindGroupNames, false);
    // These four params are required: without one of them the list stays as it is and no error is
    // raised. The four fetched next are optional, and each leaves its part out when null.
    if (inNames == nullptr || routing == nullptr || grouping == nullptr || groupNames == nullptr) return nullptr;
    CUIParam* msPairs = paramOf(kKindMsPairs, true);
    CUIParam* sidechain = paramOf(kKindSidechain, true);
    CUIParam* mute = paramOf(kKindChannelMute, true);
    CUIParam* groupColor = paramOf(kKindGroupColor, true);
    CAudioInterfaceClient* client = interfaceClient.resolve();
    const int32_t inputCount = client != nullptr && client->inputCount > 0 ? client->inputCount : 0;
    const int32_t labelMode = routingLabelMode;
    const bool groupModes = labelMode == kLabelsActiveGroups || labelMode == kLabelsActiveGroupsWithChannels;

    std::set<int32_t> muted;
    if (mute != nullptr) {
        const int32_t count = mute->getElementCount(-1);
        for (int32_t i = 0; i < count; ++i) {
            if (mute->getValues(i, -1).values[0] >= 0.5) muted.insert(i);
        }
    }
    std::vector<CString> names;
    for (int32_t i = 0; i < inputCount; ++i) {
        CString text;
        inNames->getValueText(i, text, -1, -1);
        // One name is stored for each input, so positions match input numbers. The "?" also keeps
        // a channel fed by a single unnamed input from having an empty label and being skipped.
        names.push_back(text.isEmpty() ? CString("?") : escapeTextMarkup(text));
    }
    std::map<int32_t, std::vector<int32_t>> channelInputs;
    // The smaller count keeps every input stored in channelInputs a valid index into names.
    const int32_t routed = std::min(inputCount, routing->getElementCount(-1));
    for (int32_t i = 0; i < routed; ++i) {
        const int32_t r = roundedValue(routing, i);
        // Routing values count channels from 1: value 3 on input 0 puts input 0 under channel 2.
        // Zero and negative values feed no channel.
        if (r >= 1) channelInputs[r - 1].push_back(i);
    }
    std::map<int32_t, std::vector<int32_t>> pairs;
    std::map<int32_t, int32_t> role;
    if (msPairs != nullptr) {
        const int32_t count = msPairs->getElementCount(-1);
        for (int32_t i = 0; i < count; ++i) {
            const int32_t p = roundedValue(msPairs, i);
            // Pair values also count from 1. A channel without inputs stays out, so its partner is
            // left alone in the pair and is labelled as an ordinary channel.
            if (p >= 1 && channelInputs.count(i) != 0) pairs[p - 1].push_back(i);
        }
        for (const auto& [index, channels] : pairs) {
            if (channels.size() != 2) continue;
            // Channels were added in ascending order, so the lower one is mid. Pair 0 on channels
            // 0 and 1 gives the roles 0 and 1000; decoding works only while pair indices stay
            // below kSideRole.
            role[channels[0]] = index;
            role[channels[1]] = index + kSideRole;
        }
    }
    std::map<int32_t, int32_t> sidechainSource;
    if (sidechain != nullptr) {
        const int32_t count = sidechain->getElementCount(-1);
        for (int32_t i = 0; i < count; ++i) {
            const int32_t s = roundedValue(sidechain, i);
            // Unlike routing, this value counts channels from 0. A negative value, or the channel
            // itself, means no separate side chain source.
            if (s >= 0 && s != i && channelInputs.count(i) != 0) sidechainSource[i] = s;
        }
    }
    const int32_t channelCount = grouping->getElementCount(-1);
    // Uses find so that asking about an unfed channel adds no entry to the map; the static vector
    // keeps the returned reference valid.
    auto inputsOf = [&channelInputs](int32_t channel) -> const std::vector<int32_t>& {
        static const std::vector<int32_t> none;
        const auto found = channelInputs.find(channel);
        return found != channelInputs.end() ? found->second : none;
    };

    if (labelMode == kLabelsGroupPerChannel) {
        for (int32_t c = 0; c < channelCount; ++c) {
            const int32_t g = roundedValue(grouping, c);
            // A hidden channel still gets an entry, so positions equal channel numbers. With
            // current group 0 and fed, unmuted channels in groups 0, 1, 0, the list is "0", "-1",
            // "0" unless all groups are shown.
            const bool hidden = muted.count(c) != 0 || (g != currentGroup && !showAllGroups) || inputsOf(c).empty();
            out.add(fromInt(hidden ? -1 : g, 0, 10));
        }
        return nullptr;
    }

    std::map<int32_t, int32_t> groupCounts;
    for (int32_t c = 0; c < channelCount; ++c) {
        if (muted.count(c) != 0) continue;
        const int32_t g = roundedValue(grouping, c);
        // Entered with count 0 before the inputs are looked at, so "active-groups" also lists a
        // group whose unmuted channels have no inputs. A group with only muted channels never gets
        // here.
        if (groupModes) groupCounts.emplace(g, 0);
        if (!groupModes && g != currentGroup && !showAllGroups) continue;
        CString label;
        bool severalInputs = false;
        const auto pairRole = role.find(c);
        if (pairRole == role.end()) {
            const std::vector<int32_t>& inputs = inputsOf(c);
            label = joined(inputs, names);
            severalInputs = inputs.size() > 1;
            if (labelMode == kLabelsActiveChannelNames) {
                for (int32_t input : inputs) out.add(names[static_cast<size_t>(input)]);
            }
        } else {
            const bool isSide = pairRole->second >= kSideRole;
            const std::vector<int32_t>& pair = pairs[isSide ? pairRole->second - kSideRole : pairRole->second];
            // Both channels show the same pair text: "L" on channel 0 and "R" on channel 1 give
            // "m(L & R)" and "s(L & R)".
            label = CString(isSide ? "s(" : "m(");
            append(label, joined(inputsOf(pair[0]), names));
            append(label, " & ");
            append(label, joined(inputsOf(pair[1]), names));
            append(label, ")");
        }
        if (label.isEmpty()) continue;
        if (labelMode == kLabelsFull) {
            // Brackets hold a sum together before the suffixes; pair labels already have their
            // own. Inputs "L" and "R" on channel 0, with a side chain from a channel fed by "C",
            // give "(L+R):sc(C)[SUP]A[/SUP]".
            if (severalInputs) {
                CString wrapped("(");
                append(wrapped, label);
                append(wrapped, ")");
                label = wrapped;
            }
            const auto source = sidechainSource.find(c);
            if (source != sidechainSource.end() && !inputsOf(source->second).empty()) {
                append(label, ":sc(");
                append(label, joined(inputsOf(source->second), names));
                append(label, ")");
            }
            append(label, "[SUP]");
            append(label, escapeTextMarkup(channelLetter(c)));  // past "Z" come "[" and the like
            append(label, "[/SUP]");
            out.add(label);
        } else if (labelMode == kLabelsActiveChannels) {
            out.add(channelLetter(c));
        } else if (labelMode == kLabelsActiveGroupsWithChannels) {
            ++groupCounts[g];
        }
    }
    if (!groupModes) return nullptr;

    if (getAttrBool("routing-label-disable-current") && groupSelector.resolve() == nullptr) bindGroupSelector();
    CStringArray colors;
    if (groupColor != nullptr) {
        CDynList* swatches = nullptr;
        if (CError* err = findObjectByAttr(swatches, CString("group-color-swatch"), true)) {
            return QEL_PASS_NAMED(err, fullName);
        }
        swatches->fetchItems(0, colors);
    }
    // The map is ordered, so entries follow the group numbers whatever the channel order.
    for (const auto& [g, count] : groupCounts) {
        if (labelMode == kLabelsActiveGroupsWithChannels && count == 0) continue;
        CString text;
        groupNames->getValueText(g, text, -1, -1);
        CString name = text.isEmpty() ? CString("?") : escapeTextMarkup(text);
        if (groupColor != nullptr && colors.count() > 0 && g >= 0) {
            // A colour index outside the swatch's entries adds no colour.
            const int32_t k = roundedValue(groupColor, 0, g);
            if (k >= 0 && k < colors.count()) {
                // Copied first because the appends change the text, and a later group may use the
                // same colour entry.
                CString colored = CString::copy(colors[k]);
                append(colored, " ");
                append(colored, name);
                name = colored;
            }
        }
        // The number after the semicolon counts from 1: group 1 named "Drums" ends in "Drums;2".
        append(name, ";");
        append(name, fromInt(g + 1, 0, 10));
        out.add(g == currentGroup ? markNotAvailable(name) : name);
    }
    return nullptr;
}

}  // namespace qel
