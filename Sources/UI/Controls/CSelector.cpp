// CSelector: building the button row, the active mark, the click and the rebuild.
#include "Sources/UI/Controls/CSelector.h"

#include "Sources/Core/CAttributeMap.h"
#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CStringArray.h"
#include "Sources/Core/CStringOps.h"
#include "Sources/UI/Params/CValueList.h"
#include "Sources/UI/Views/CViewArea.h"
#include "Sources/UI/Views/ViewHandlerThunks.h"

namespace qel {

namespace {
constexpr char kSelectorHeader[] = "Sources/UI/Controls/CSelector";
constexpr char kReleaseRetired[] = "release-retired-buttons";

// Position of the last occurrence of pattern in text, -1 when the pattern is empty or absent.
int32_t findLast(const CString& text, const CString& pattern) {
    const int32_t n = pattern.length();
    if (n == 0) return -1;
    // A pattern longer than the text makes the first start negative, so the loop is skipped and
    // the result is -1.
    for (int32_t start = text.length() - n; start >= 0; --start) {
        int32_t k = 0;
        while (k < n && text.charAt(start + k) == pattern.charAt(k)) ++k;
        if (k == n) return start;
    }
    return -1;
}

// The seven commands of every button: name, mouse event, selector event.
struct CommandRow {
    const char* name;
    const char* onEvent;
    const char* runEvent;
};
// The cmd-xbutton row must stay at index 6, because buildButtons picks it out by that position to
// forward an extra parameter. The last column must match the event names registered in
// buildClassTable.
constexpr CommandRow kCommands[] = {
    {"cmd-release", "mouse-release", "button-released"},
    {"cmd-cancel", "mouse-cancel-r", "button-cancelled-r"},
    {"cmd-press-r", "mouse-press-r", "button-pressed-r"},
    {"cmd-release-r", "mouse-release-r", "button-released-r"},
    {"cmd-enter", "mouse-enter", "button-enter"},
    {"cmd-exit", "mouse-exit", "button-exit"},
    {"cmd-xbutton", "mouse-xbutton-release", "button-xbutton"},
};

// A text attribute value by the attribute text rule (integers, "true"/"false", else text).
void putText(CAttributeMap& map, const char* name, const CString& text) {
    map.getOrInsertCStr(name).setFromText(text);
}
}  // namespace

CSelector::~CSelector() {
    // This drops the pointers without destroying the buttons, which are children in the object
    // tree.
    buttons.setCount(0);
    retiredButtons.setCount(0);
    titleList.unbind();
}

void CSelector::buildClassTable(CClassTable* table) {
    using C = CSelector;
    // The base class fills the table first and the selector's own entries follow.
    CView::buildClassTable(table);
    table->setAttrHandler("active-button", &attrThunk<C, &C::attrActiveButton, kSelectorHeader, __LINE__>);
    table->setEventParams("button-released", &eventParamsThunk<C, &C::onButtonReleased, kSelectorHeader, __LINE__>);
    table->setEventParams("button-enter", &eventParamsThunk<C, &C::onButtonEnter, kSelectorHeader, __LINE__>);
    table->setEventParams("button-exit", &eventParamsThunk<C, &C::onButtonExit, kSelectorHeader, __LINE__>);
    table->setEventParams("button-cancelled-r",
                          &eventParamsThunk<C, &C::onButtonCancelledR, kSelectorHeader, __LINE__>);
    table->setEventParams("button-pressed-r", &eventParamsThunk<C, &C::onButtonPressedR, kSelectorHeader, __LINE__>);
    table->setEventParams("button-released-r",
                          &eventParamsThunk<C, &C::onButtonReleasedR, kSelectorHeader, __LINE__>);
    table->setEventParams("button-xbutton", &eventParamsThunk<C, &C::onButtonXButton, kSelectorHeader, __LINE__>);
    table->setEventParams("rebuild-buttons", &eventParamsThunk<C, &C::onRebuildButtons, kSelectorHeader, __LINE__>);
    table->setEventParams(kReleaseRetired, &eventParamsThunk<C, &C::onReleaseRetired, kSelectorHeader, __LINE__>);
}

// Cuts the title before its last separator: with "|", "a|b|7" shows as "a|b". A title without a
// separator, or an empty separator, leaves the text whole.
CString CSelector::shownTitle(const CString& title, const CString& separator) {
    const int32_t at = findLast(title, separator);
    return at < 0 ? title : mid(title, 0, at);
}

CString CSelector::titleIdentity(const CString& title, const CString& separator) {
    const int32_t at = findLast(title, separator);
    // The +1 steps over a single character, so the separator is taken to be one character long.
    // "a|b|7" yields "7", which buildButtons compares to tell whether an entry is still the same
    // one.
    return at < 0 ? title : mid(title, at + 1, -1);
}

int32_t CSelector::indexParameter(CAttributeMap* parameters) {
    if (parameters == nullptr) return -1;
    const CString text(parameters->getOrInsertCStr("index").toString());
    bool ok = false;
    // The ok flag tells text that is no number from a valid value. A parsed negative number is
    // returned unchanged, so callers must refuse everything below 0, not just -1.
    const int32_t index = toInt(text, -1, &ok);
    return ok ? index : -1;
}

CError* CSelector::initChilds() {
    if (CError* err = CView::initChilds()) return QEL_PASS_NAMED(err, fullName);
    // Both the separator and the title link must be ready before buildButtons, which reads the
    // titles through the link and cuts them at the separator.
    separator = getAttrString("separator-char");
    titleList.init(this, CString(), CString(), nullptr, CString("button-title-list"));
    titleList.listenEvent(CString("values-changed"), CString("rebuild-buttons"));
    if (CError* err = buildButtons()) return QEL_PASS_NAMED(err, fullName);
    // The selection comes last because it needs the finished row to mark a button in.
    if (CError* err = selectButton(getAttrInt("active-button"), false)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

// Asks again for the current index. buildButtons calls this after making a new row and then checks
// whether activeIndex has moved, which tells it that another entry was chosen here.
CError* CSelector::reapplySelection() {
    if (CError* err = selectButton(activeIndex, false)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CSelector::attrActiveButton(CAttributeValue* value) {
    // A null value counts as 0 and so selects the first button.
    const int32_t index = value != nullptr ? value->getInt(0) : 0;
    if (CError* err = selectButton(index, false)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

// The commands of each button raise these events on the selector; here they are accepted without
// any effect.
CError* CSelector::onButtonEnter(CAttributeMap*) { return nullptr; }
CError* CSelector::onButtonExit(CAttributeMap*) { return nullptr; }
CError* CSelector::onButtonCancelledR(CAttributeMap*) { return nullptr; }
CError* CSelector::onButtonPressedR(CAttributeMap*) { return nullptr; }
CError* CSelector::onButtonReleasedR(CAttributeMap*) { return nullptr; }
CError* CSelector::onButtonXButton(CAttributeMap*) { return nullptr; }

CError* CSelector::onButtonReleased(CAttributeMap* parameters) {
    // A release that names no button of the row (missing, malformed or outside it) is no
    // choice: it neither clears the mark nor reaches the subclass.
    const int32_t index = indexParameter(parameters);
    if (index < 0 || index >= buttons.count()) return nullptr;
    // The flag is true here and in selectFirstAfterRebuild, while the selections made at start,
    // from the attribute and by reapplySelection pass false.
    if (CError* err = selectButton(index, true)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

// Runs when the title list reports "values-changed", and replaces the whole row instead of
// patching single buttons.
CError* CSelector::onRebuildButtons(CAttributeMap*) {
    if (CError* err = buildButtons()) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CSelector::onReleaseRetired(CAttributeMap*) {
    // Only objects that are still our children: the tree may have taken any of them already.
    CSmallArray<CObject*> retired(retiredButtons);
    // The member is emptied before anything is destroyed, so a button retired meanwhile waits for
    // its own release and is not lost.
    retiredButtons.setCount(0);
    for (CObject* button : retired) {
        for (CObject* child : children) {
            // Only the addresses are compared. The retired pointer may refer to an object that is
            // already gone, so it must not be followed before a match is found.
            if (child == button) {
                destroyTree(button);
                // Leaving the loop at once matters, because destroying a child can change the list
                // being walked.
                break;
            }
        }
    }
    return nullptr;
}

// Replaces the row with one made from the title list or the count. Old buttons are not destroyed
// during this call but by a posted event, so a rebuild started from a button's own event does not
// delete that button under its caller. The selection is settled last, when the new row is
// complete.
CError* CSelector::buildButtons() {
    // 1. Retire the current row: remember the active title, hand every button to the posted
    //    release and keep no pointer to it in `buttons`.
    CString savedTitle;
    for (int32_t i = 0; i < buttons.count(); ++i) {
        if (buttons[i] == nullptr) continue;
        // The title is saved because the index alone cannot tell whether the same entry still
        // stands there after the rebuild.
        if (i == activeIndex) savedTitle = buttons[i]->getAttrString("real-title");
        retiredButtons.add(buttons[i]);
    }
    // Must be read before the list is emptied; on the first build there is nothing to retire and
    // no event is posted.
    const bool releasePosted = !buttons.isEmpty();
    buttons.setCount(0);
    if (releasePosted) postBridgedEvent(fullName, CString(kReleaseRetired), nullptr);

    // 2.-3. Count and titles.
    int32_t n = getAttrInt("button-count");
    CStringArray titles;
    if (CValueList* list = titleList.tryGet()) {
        for (int32_t i = 0; i < list->titles.count(); ++i) titles.add(list->titles[i]);
        n = titles.count();
    }
    if (n < 0) n = 0;

    // 4. The attributes shared by every button.
    CAttributeMap shared;
    // Empty optional attributes are left out of the map instead of being set to empty text.
    if (const CString& border = getAttrString("button-inner-border"); !border.isEmpty()) {
        putText(shared, "inner-border", border);
    }
    shared.getOrInsertCStr("is-right-click-allowed").setInt(getAttrBool("is-right-click-allowed") ? 1 : 0);
    putText(shared, "placement", CString("left"));
    putText(shared, "width", getAttrString("button-width"));
    if (const CString& height = getAttrString("button-height"); !height.isEmpty()) putText(shared, "height", height);
    if (const CString& color = getAttrString("button-color"); !color.isEmpty()) putText(shared, "color", color);
    const CString buttonTag(getAttrString("button-tag"));
    const CString paramsTag(getAttrString("run-event-params-tag"));
    const CString paramTag(getAttrString("param-data-tag"));
    const CString commandTag(getAttrString("view-command-tag"));
    const CString question("?");

    // 5.-6. The buttons; `buttons` grows by each button made, so a failure leaves it exact.
    for (int32_t i = 0; i < n; ++i) {
        // A fresh copy for each button keeps its title and mark from reaching the next one.
        CAttributeMap attributes(shared);
        // The mark has to be set at creation, because markActiveButton returns at once when the
        // index has not changed and would leave the new buttons unmarked.
        attributes.getOrInsertCStr("is-active").setInt(i == activeIndex ? 1 : 0);
        const CString& title = i < titles.count() ? titles[i] : question;
        // The full entry is kept beside the shown text, because the next rebuild needs the part
        // behind the separator to recognise the entry.
        putText(attributes, "real-title", title);
        putText(attributes, "title", i < titles.count() ? shownTitle(title, separator) : question);
        CString name("button");
        append(name, fromInt(i, 0, 10));
        CObject* button = nullptr;
        CError* err = createChild(button, buttonTag, name, true, &attributes);
        if (button != nullptr) button->pendingAttributes = nullptr;  // the map dies with this pass
        if (err != nullptr) return QEL_PASS_NAMED(err, fullName);
        // Added before its parameters and commands are made, so if one of those fails the button
        // is still in the row and the next rebuild retires it.
        buttons.add(button);

        CObject* holder = nullptr;
        // The holder comes before the commands, which refer to it by its full name.
        err = button->createChild(holder, paramsTag, CString("run-event-params"), true);
        if (holder != nullptr) holder->pendingAttributes = nullptr;
        if (err != nullptr) return QEL_PASS_NAMED(err, fullName);
        CAttributeMap paramAttributes;
        putText(paramAttributes, "attr", CString("index"));
        // This is the value indexParameter reads back: a release of the third button arrives with
        // "index" 2.
        paramAttributes.getOrInsertCStr("value").setInt(i);
        CObject* param = nullptr;
        err = holder->createChild(param, paramTag, CString("param"), true, &paramAttributes);
        if (param != nullptr) param->pendingAttributes = nullptr;
        if (err != nullptr) return QEL_PASS_NAMED(err, fullName);

        for (const CommandRow& row : kCommands) {
            CAttributeMap commandAttributes;
            putText(commandAttributes, "on-event", CString(row.onEvent));
            putText(commandAttributes, "run-event", CString(row.runEvent));
            putText(commandAttributes, "run-event-target", fullName);
            putText(commandAttributes, "run-event-params", holder->fullName);
            // The address test works because row is a reference into the array; a copy would never
            // match.
            if (&row == &kCommands[6]) {
                putText(commandAttributes, "run-event-forward-params", CString("xbutton"));
            }
            CObject* command = nullptr;
            err = button->createChild(command, commandTag, CString(row.name), true, &commandAttributes);
            if (command != nullptr) command->pendingAttributes = nullptr;
            if (err != nullptr) return QEL_PASS_NAMED(err, fullName);
        }
    }

    // 7.-9. Layout, the subclass's re-selection, and a new selection when the entry at the
    //       active index now stands for something else.
    if (area != nullptr) {
        if (CError* err = area->update()) return QEL_PASS_NAMED(err, fullName);
    }
    // A subclass's re-selection that moved the mark chose by the entry's identity: the title
    // saved at the old position no longer says anything about the new one.
    const int32_t markedBefore = activeIndex;
    if (CError* err = reapplySelection()) return QEL_PASS_NAMED(err, fullName);
    // The comparison is skipped if the mark moved, lies outside the new row, or had no title
    // before. With separator "|", an active "Red|7" that becomes "Crimson|7" keeps the mark, since
    // both identities are "7"; "Blue|9" in its place leads to a new selection.
    if (activeIndex == markedBefore && activeIndex >= 0 && activeIndex < buttons.count() && !savedTitle.isEmpty()) {
        CString before(savedTitle);
        CString now(buttons[activeIndex]->getAttrString("real-title"));
        if (!separator.isEmpty()) {
            before = titleIdentity(before, separator);
            now = titleIdentity(now, separator);
        }
        if (!(before == now)) {
            // -2 equals no index that is asked for, so the early return in markActiveButton cannot
            // swallow the new selection, even when button 0 was the active one.
            activeIndex = -2;
            if (CError* err = selectFirstAfterRebuild()) return QEL_PASS_NAMED(err, fullName);
        }
    }
    return nullptr;
}

CError* CSelector::selectFirstAfterRebuild() {
    if (CError* err = selectButton(0, true)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CSelector::markActiveButton(int32_t index) {
    if (index == activeIndex) return nullptr;
    // The index is stored only if the loop meets it. Asking for 5 in a row of three clears all
    // three marks and leaves -1.
    activeIndex = -1;
    for (int32_t i = 0; i < buttons.count(); ++i) {
        if (i == index) activeIndex = i;
        if (CError* err = buttons[i]->setAttrInt(CString("is-active"), i == index ? 1 : 0, true)) {
            return QEL_PASS_NAMED(err, fullName);
        }
    }
    return nullptr;
}

}  // namespace qel
