// CSelectorGroupMinimal: the shown group, the popup-result round trip and the channel hint.
#include "Sources/UI/Controls/CSelectorGroupMinimal.h"

#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CStringOps.h"
#include "Sources/UI/Params/CParamGroupSelector.h"
#include "Sources/UI/Params/CValueList.h"
#include "Sources/UI/Views/ViewHandlerThunks.h"
#include "Sources/UI/Windows/CWindowSharedData.h"

namespace qel {

namespace {
// Funnels two sources into selectGroup: onUpdate brings the group selector's current group,
// onPopupResult a pick from the popup. selectGroup finds the group's position in the group list,
// sends the pair to the value selector if it changed, then sets the group on the group selector.
// Because both partners can call back during this, the stored pair and isShowingCurrent decide
// what a nested call may still do. The hint runs separately, refilled from a saved template
// whenever the channel list changes.
constexpr char kMinimalHeader[] = "Sources/UI/Controls/CSelectorGroupMinimal";
}  // namespace

CSelectorGroupMinimal::~CSelectorGroupMinimal() {
    groupSelector.unbind();
    groupList.unbind();
    channelList.unbind();
}

CObject* CSelectorGroupMinimal::create(CClassTable* table) { return createObject<CSelectorGroupMinimal>(table); }

void CSelectorGroupMinimal::buildClassTable(CClassTable* table) {
    using C = CSelectorGroupMinimal;
    CView::buildClassTable(table);
    table->setAttrHandler("is-min-infrastructure",
                          &attrThunk<C, &C::attrIsMinInfrastructure, kMinimalHeader, __LINE__>);
    table->setEventParams("update", &eventParamsThunk<C, &C::onUpdate, kMinimalHeader, __LINE__>);
    table->setEventParams("update-hint", &eventParamsThunk<C, &C::onUpdateHint, kMinimalHeader, __LINE__>);
}

CError* CSelectorGroupMinimal::initChilds() {
    if (CError* err = CView::initChilds()) return QEL_PASS_NAMED(err, fullName);
    // Kept aside because onUpdateHint overwrites "hint" with the filled text; reading the
    // attribute later would find no "%s" left to replace.
    hintTemplate = getAttrString("hint");
    channelList.init(this, CString(), CString(), nullptr, CString("audio-channel-list"));
    channelList.isRequired = true;
    channelList.listenEvent(CString("values-changed"), CString("update-hint"));
    groupList.init(this, CString(), CString(), nullptr, CString("audio-group-list"));
    groupList.isRequired = true;
    groupList.listenEvent(CString("values-changed"), CString("update"));
    groupSelector.init(this, CString(), CString(), nullptr, CString("group-selector"));
    groupSelector.isRequired = true;
    groupSelector.listenEvent(CString("group-change"), CString("update"));
    // selectGroup's position is at least 0, so the first call below differs from this pair
    // whatever the group is, and the value selector gets its first value.
    shownGroupIndex = -1;
    shownPosition = -1;
    // Both handlers ignore their parameter map, so they can be called directly with null to show
    // the starting state.
    if (CError* err = onUpdate(nullptr)) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = onUpdateHint(nullptr)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CSelectorGroupMinimal::selectGroup(int32_t g) {
    // Any object answering "popup-result" serves as the value selector.
    CObject* valueSelector = nullptr;
    if (CError* err = findObjectByAttr(valueSelector, CString("value-selector"), true)) {
        return QEL_PASS_NAMED(err, fullName);
    }
    // Stays 0 when the list is missing or does not hold the group; the text sent below still names
    // the real group.
    int32_t position = 0;
    if (CValueList* list = groupList.get()) {
        for (int32_t i = 0; i < list->titles.count(); ++i) {
            if (CParamGroupSelector::parseTrailingIndex(list->titles[i]) == g) {
                position = i;
                break;
            }
        }
    }
    if (g != shownGroupIndex || position != shownPosition) {
        // Stored before the event is sent: the value selector answers from inside that call, and
        // an answer with the same pair must find it unchanged, or the two would keep sending to
        // each other.
        shownGroupIndex = g;
        shownPosition = position;
        CAttributeMap result;
        result.getOrInsertCStr("index").setInt(position);
        // The label part is left empty: for g = 3 the text is ";3". The answer is read back from
        // the same "object-value-string" entry.
        CString value(";");
        append(value, fromInt(g, 0, 10));
        result.getOrInsertCStr("object-value-string").setText(value);
        if (CError* err = valueSelector->runEventParams(CString("popup-result"), &result)) {
            return QEL_PASS_NAMED(err, fullName);
        }
    }
    if (CParamGroupSelector* selector = groupSelector.get()) {
        // Showing the selector's own group again changes nothing of it but would replace the
        // group it was asked for and waits to return to; a pick of the user's always counts.
        if (isShowingCurrent && g == selector->groupIndex) return nullptr;
        if (CError* err = selector->setGroupIndex(g)) return QEL_PASS_NAMED(err, fullName);
    }
    return nullptr;
}

CError* CSelectorGroupMinimal::onPopupResult(CAttributeMap* parameters) {
    if (CError* err = CView::onPopupResult(parameters)) return QEL_PASS_NAMED(err, fullName);
    // A null map is read as empty text. Outside onUpdate isShowingCurrent is false, so picking the
    // group already shown still reaches setGroupIndex.
    const CString text(parameters != nullptr ? parameters->getOrInsertCStr("object-value-string").toString()
                                             : CString());
    if (CError* err = selectGroup(CParamGroupSelector::parseTrailingIndex(text))) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CSelectorGroupMinimal::onUpdate(CAttributeMap*) {
    // Without the group selector there is no current group to show (the link logs the miss).
    CParamGroupSelector* selector = groupSelector.get();
    if (selector == nullptr) return nullptr;
    // The old value is put back rather than false, so an onUpdate nested in another does not end
    // the outer one's state early. The flag covers the whole selectGroup call, including the value
    // selector's answer, and is restored before the error is returned.
    const bool wasShowing = isShowingCurrent;
    isShowingCurrent = true;
    CError* err = selectGroup(selector->groupIndex);
    isShowingCurrent = wasShowing;
    if (err) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CString CSelectorGroupMinimal::fillHint(const CString& hintTemplate, const CString& channels) {
    CString out;
    const int32_t n = hintTemplate.length();
    int32_t from = 0;
    // With "%s / %s" and "A, B", the match at 0 appends the channels and moves from to 2; the
    // match at 5 appends " / " and the channels again, giving "A, B / A, B". Only the template is
    // scanned, so a channel named "%s" stays as it is.
    for (int32_t i = 0; i + 1 < n; ++i) {
        if (hintTemplate.charAt(i) != '%' || hintTemplate.charAt(i + 1) != 's') continue;
        append(out, mid(hintTemplate, from, i - from));
        append(out, channels);
        from = i + 2;
        // One less than from, because the loop's own increment follows.
        i = from - 1;
    }
    // Adds what follows the last match, or the whole template when it has no "%s".
    append(out, mid(hintTemplate, from, -1));
    return out;
}

CError* CSelectorGroupMinimal::onUpdateHint(CAttributeMap*) {
    CValueList* list = channelList.get();
    if (list == nullptr) return nullptr;
    CString channels;
    for (int32_t i = 0; i < list->titles.count(); ++i) {
        if (i > 0) append(channels, ", ");
        append(channels, list->titles[i]);
    }
    // Titles "L" and "R" give "L, R"; an empty list, or a single empty title, gives "N/A".
    if (channels.isEmpty()) channels = CString("N/A");
    if (CError* err = setAttribute(CString("hint"), fillHint(hintTemplate, channels), true)) {
        return QEL_PASS_NAMED(err, fullName);
    }
    // Comes after the attribute is set, so the refresh runs with the new hint in place. The shared
    // data is optional here.
    if (CWindowSharedData* shared = windowSharedData.tryGet()) {
        if (CError* err = shared->refreshHint()) return QEL_PASS_NAMED(err, fullName);
    }
    return nullptr;
}

CError* CSelectorGroupMinimal::attrIsMinInfrastructure(CAttributeValue* value) {
    // A null value counts as off, which hides the view.
    const bool on = value != nullptr && value->getBool(false);
    if (CError* err = setAttrInt(CString("is-hidden"), on ? 0 : 1, true)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

}  // namespace qel
