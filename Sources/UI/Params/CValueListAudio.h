// CValueListAudio ("ui:value-list"): a value list whose entries are computed from the audio
// side: group, channel, input and output names, scale labels of a range, enumeration labels,
// element value texts, and the routing labels of the internal channels and groups.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "Sources/Audio/Interface/CAudioInterfaceClient.h"
#include "Sources/Core/CTarget.h"
#include "Sources/UI/Params/CValueList.h"
#include "Sources/UI/States/CUIParamUpdateHandler.h"

namespace qel {

class CParamGroupSelector;
class CUIParam;

// Modes ("mode", compared exactly; any other text fails init):
//   "manual" 0, "audio-groups" 1, "audio-curgroup" 2, "audio-channels" 3, "audio-ins" 4,
//   "audio-min-max" 5, "audio-outs" 6, "audio-routing-labels" 7, "audio-enum-value" 8,
//   "audio-param-values" 9.
// Sources: counts from the interface client ("ui.interface-client", whose count events make
// the list recompute), the current group of the selector named by "group-selector" (its
// "group-change"), and UI params that the list creates as its own children from the template
// of "ui-param-tag", each bound to a fixed bridge path (or the list's "bridge") and registered
// under the kind its name gives. Every change or activity report of those UI params updates
// the list.
//
// Readiness: while a watched kind of the mode has no UI param yet, or a registered UI param is
// inactive, the list has no entries at all (not even "---"); the activity report that completes
// the set updates it at once.
//
// Routing labels (mode 7, "routing-label-mode"): "full" 0, "active-channels" 1,
// "active-channel-names" 2, "active-groups" 3, "active-groups-with-channels" 4,
// "active-group-per-channel" 5; built from the input names, input routing, grouping, group
// names and, when registered and active, the M/S pairs, side chains, channel mutes and group
// colours. Names from outside are escaped for the text markup.
//
// GUI thread only; no locks.
class CValueListAudio : public CValueList, public CUIParamUpdateHandler {
public:
    enum Mode : int32_t {
        kModeManual = 0,
        kModeGroups = 1,
        kModeCurGroup = 2,
        kModeChannels = 3,
        kModeIns = 4,
        kModeMinMax = 5,
        kModeOuts = 6,
        kModeRoutingLabels = 7,
        kModeEnumValue = 8,
        kModeParamValues = 9,
    };
    enum RoutingLabelMode : int32_t {
        kLabelsFull = 0,
        kLabelsActiveChannels = 1,
        kLabelsActiveChannelNames = 2,
        kLabelsActiveGroups = 3,
        kLabelsActiveGroupsWithChannels = 4,
        kLabelsGroupPerChannel = 5,
    };
    // Kinds of UI params, by child name (4 and 5 unused).
    enum Kind : int32_t {
        kKindGrouping = 0,
        kKindGroupNames = 1,
        kKindInChannelNames = 2,
        kKindInRouting = 3,
        kKindMsPairs = 6,
        kKindSidechain = 7,
        kKindChannelMute = 8,
        kKindValue = 9,
        kKindGroupColor = 10,
    };
    struct Registered {
        bool active = false;
        CUIParam* param = nullptr;  // a child; not owned here
    };

    static CObject* create(CClassTable* table) { return createObject<CValueListAudio>(table); }
    static void buildClassTable(CClassTable* table);

    CError* init() override;
    CError* collectValues(CStringArray& out) override;

    virtual CError* attrRoutingLabelShowAllGroups(CAttributeValue* value);
    virtual CError* attrValueCount(CAttributeValue* value);
    // "group-change": the parameter "index" (decimal, or hexadecimal after "0x", "0X", "#",
    // "$"; anything else -1) becomes the current group; a new group updates the list.
    virtual CError* onGroupChange(CAttributeMap* parameters);

    // ---- CUIParamUpdateHandler -----------------------------------------------------------
    void performRegisterUIParam(CUIParamSource* param) override;
    void onUIParamActivated(CUIParamSource* param) override;
    void onUIParamDeactivated(CUIParamSource* param) override;
    CError* performHandleUIParam(CUIParamSource* param, int32_t first, int32_t count) override;

    // The text of value under a printf-style format from the tree: literal text ("%%" is one
    // "%") around exactly one floating-point conversion "%[flags][width][.precision][l]c"
    // (flags of "-+ 0", width and precision up to 2 digits, precision at most 17, c one of
    // "fFeEgG"). Written without the process locale (the decimal point is always "."). Any
    // other format (none or two conversions, "*", "%s", "%n", a length other than "l") gives
    // false and the empty text.
    static bool formatNumber(const CString& format, double value, CString& out);
    // The one-character name of internal channel c: the character of code 65 + c ("A" for
    // 0), a 16-bit character past 8-bit codes.
    static CString channelLetter(int32_t channel);
    // The first position from `from` on whose value in list is channel's letter (the meters'
    // and spectra's channel slots), or -1.
    static int32_t channelPosition(const CValueList& list, int32_t channel, int32_t from);

    int32_t currentGroup = -1;
    CString format;
    int32_t formatId = -1;
    CTarget<CParamGroupSelector*> groupSelector;
    CTarget<CAudioInterfaceClient*> interfaceClient;
    bool ready = true;
    bool isHideReserve = true;
    bool showAllGroups = false;
    int32_t mode = kModeManual;
    std::map<int32_t, Registered> uiParams;
    std::vector<int32_t> watchedKinds;
    int32_t routingLabelMode = kLabelsFull;
    int32_t valueCount = 0;
    double minValue = 0.0;
    double maxValue = 0.0;

private:
    void bindGroupSelector();
    // The group index the selector shows now (-1 without a selector).
    int32_t selectorGroup();
    void setActivity(CUIParamSource* param, bool isActive);
    // The UI param of the kind when registered (and, with mustBeActive, active), else null.
    CUIParam* paramOf(int32_t kind, bool mustBeActive);
    CError* createUIParam(int32_t kind, const CString& bridgePath, bool passGroupSelector);
    void collectMinMax(CStringArray& out);
    void collectEnumLabels(CStringArray& out);
    CError* collectRoutingLabels(CStringArray& out);
};

}  // namespace qel
