// CTextView: the data model, creator and class table, initialisation, the attribute handlers
// and the tab groups of the text view.
#include "Sources/UI/Text/CTextView.h"

#include "Sources/Core/CAttributeMap.h"
#include "Sources/Core/CAttributeValue.h"
#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CStringOps.h"
#include "Sources/UI/Params/CValueList.h"
#include "Sources/UI/Resources/CFontObject.h"
#include "Sources/UI/States/CGlobalSettings.h"
#include "Sources/UI/Views/CExpressionStore.h"
#include "Sources/UI/Views/CViewArea.h"
#include "Sources/UI/Views/LayoutScale.h"
#include "Sources/UI/Views/ViewHandlerThunks.h"
#include "Sources/UI/Windows/CWindowRenderer.h"

namespace qel {

namespace {

// The location entry that the class-table handlers append to a failing operation's record.
constexpr char kTextViewHeader[] = "Sources/UI/CTextView";

}  // namespace

// The wrapper exists from the start, so that no handler meets a view without one, even a view
// whose init failed and that its parent still holds; init gives it a fresh one to configure.
CTextView::CTextView() : wrapper(std::make_unique<CTextWrapper>(this)) {}

// The members go in reverse declaration order (title first, the wrapper last), then the view.
CTextView::~CTextView() = default;

// Besides making the object, this hands the window renderer its text view test, so the test is in
// place as soon as the first text view is created through here.
CObject* CTextView::create(CClassTable* table) {
    // Every window renderer asks this test whether the view under a resting pointer or a right
    // press is a text view.
    CWindowRenderer::setTextViewTest(&CTextView::isTextViewObject);
    return createObject<CTextView>(table);
}

// A null view gives false, because dynamic_cast of a null pointer yields null.
bool CTextView::isTextViewObject(CView* view) { return dynamic_cast<CTextView*>(view) != nullptr; }

// Starts with CView's entries and then adds the text view's own. Settings that init() reads into
// members or the wrapper, such as is-accept-enter, is-password or max-paragraph-length, get no
// handler here; is-text-wrapped is read there and has one as well.
void CTextView::buildClassTable(CClassTable* table) {
    using T = CTextView;
    CView::buildClassTable(table);
    table->setAttrHandler("font-name", &attrThunk<T, &T::attrFontName, kTextViewHeader, 114>);
    table->setAttrHandler("is-paragraph-hoverable",
                          &attrThunk<T, &T::attrIsParagraphHoverable, kTextViewHeader, 115>);
    table->setAttrHandler("is-paragraph-selectable",
                          &attrThunk<T, &T::attrIsParagraphSelectable, kTextViewHeader, 116>);
    table->setAttrHandler("is-text-wrapped", &attrThunk<T, &T::attrIsTextWrapped, kTextViewHeader, 117>);
    table->setAttrHandler("line-height-modifier",
                          &attrThunk<T, &T::attrLineHeightModifier, kTextViewHeader, 118>);
    table->setAttrHandler("max-text-height", &attrThunk<T, &T::attrMaxTextHeight, kTextViewHeader, 119>);
    table->setAttrHandler("paragraph-hover-color",
                          &attrThunk<T, &T::attrParagraphHoverColor, kTextViewHeader, 120>);
    table->setAttrHandler("paragraph-select-color",
                          &attrThunk<T, &T::attrParagraphSelectColor, kTextViewHeader, 121>);
    table->setAttrHandler("paragraph-select-text-color",
                          &attrThunk<T, &T::attrParagraphSelectTextColor, kTextViewHeader, 122>);
    table->setAttrHandler("paragraph-spacing",
                          &attrThunk<T, &T::attrParagraphSpacing, kTextViewHeader, 123>);
    table->setAttrHandler("text-alignment", &attrThunk<T, &T::attrTextAlignment, kTextViewHeader, 124>);
    table->setAttrHandler("text-alignment-v", &attrThunk<T, &T::attrTextAlignmentV, kTextViewHeader, 125>);
    table->setAttrHandler("text-color", &attrThunk<T, &T::attrTextColor, kTextViewHeader, 126>);
    table->setAttrHandler("text-color1", &attrThunk<T, &T::attrTextColor1, kTextViewHeader, 127>);
    table->setAttrHandler("text-color2", &attrThunk<T, &T::attrTextColor2, kTextViewHeader, 128>);
    table->setAttrHandler("title", &attrThunk<T, &T::attrTitle, kTextViewHeader, 129>);
    table->setEventParams("auto-click", &eventParamsThunk<T, &T::onAutoClick, kTextViewHeader, 133>);
    table->setEvent("copy", &eventThunk<T, &T::onCopy, kTextViewHeader, 135>);
    table->setEvent("cursor-timer", &eventThunk<T, &T::onCursorTimer, kTextViewHeader, 137>);
    table->setEventParams("editbox-text-changed",
                          &eventParamsThunk<T, &T::onEditboxTextChanged, kTextViewHeader, 139>);
    table->setEvent("editbox-timer", &eventThunk<T, &T::onEditboxTimer, kTextViewHeader, 141>);
    table->setEvent("paste", &eventThunk<T, &T::onPaste, kTextViewHeader, 143>);
    table->setEvent("text-source-update", &eventThunk<T, &T::onTextSourceUpdate, kTextViewHeader, 145>);
    table->setEventParams("virtual-keyboard-press",
                          &eventParamsThunk<T, &T::onVirtualKeyboardPress, kTextViewHeader, 147>);
}

// ---- Object operations --------------------------------------------------------------------------

CError* CTextView::init() {
    if (CError* err = CView::init()) return QEL_PASS_NAMED(err, fullName);
    disabledParagraphOpacity = getAttrDouble("disabled-paragraph-opacity");
    separatorChar = getAttrString("separator-char");
    // The text uses the view's own slot, while the caret, hover, selection and rule slots are
    // added separately further down.
    textSlot = viewSlot;

    isAcceptEnter = getAttrBool("is-accept-enter");
    isEditBoxOnDblClick = getAttrBool("is-editbox-on-dblclick");
    // Opening by double click rules out the other two modes: with all three attributes set, only
    // isEditBoxOnDblClick ends up true. Without it, the single-click and click flags are
    // independent and may both be true.
    isEditBoxOnSingleClick = !isEditBoxOnDblClick && getAttrBool("is-editbox-on-singleclick");
    isEditBoxOnClick = !isEditBoxOnDblClick && getAttrBool("is-editbox-on-click");
    isSelectAllOnFocus = getAttrBool("is-select-all-on-focus");
    isVirtualKeyboardAllowed = getAttrBool("is-virtual-keyboard-allowed");
    maxParagraphLength = getAttrInt("max-paragraph-length");

    // Joining comes before the new wrapper is made, so if it fails the view keeps the wrapper from
    // the constructor.
    if (!getAttrString("tab-group").isEmpty()) {
        if (CError* err = joinTabGroup()) return QEL_PASS_NAMED(err, fullName);
    }

    caretSlot = addSlot();
    hoverSlot = addSlot();
    selectedParagraphSlot = addSlot();
    for (int32_t& slot : selectionSlots) slot = addSlot();
    ruleSlot = addSlot();

    // This destroys the constructor's wrapper with everything set on it, so the configuration
    // below has to follow this line, and no pointer into the old wrapper may be kept across it.
    wrapper = std::make_unique<CTextWrapper>(this);
    wrapper->isPassword = getAttrBool("is-password");
    wrapper->isReadOnly = getAttrBool("is-read-only");
    wrapper->setAcceptedChars(getAttrString("accept-chars"));
    wrapper->activeParagraphPrefix = getAttrString("active-paragraph-prefix");
    wrapper->allowNoParagraphs = getAttrBool("allow-no-paragraphs");
    // The member and the wrapper's state are set together because attrIsTextWrapped() compares new
    // values with the member alone. If the two differed, a change could be dropped there as
    // already applied.
    isTextWrapped = getAttrBool("is-text-wrapped");
    isTextEllipsis = getAttrBool("is-text-ellipsis");
    wrapper->setWrapped(isTextWrapped);
    wrapper->isLongWordBroken = getAttrBool("is-long-word-broken");
    wrapper->maxParagraphLength = maxParagraphLength;
    // Points into the wrapper made above, so it is valid only as long as that wrapper lives and
    // has to be taken again whenever the wrapper is replaced.
    selectionRects = &wrapper->selectionRects;

    globalSettings.init(this, CString("ui.global-settings"), CString(), this, CString());
    globalSettings.isRequired = true;
    return nullptr;
}

// Completes the setup that init() began: text colours, text source, height limit and initial
// selection, with the content update queued last so that it follows all of them. An error in an
// earlier step returns before the selection is made.
CError* CTextView::initChilds() {
    if (CError* err = CView::initChilds()) return QEL_PASS_NAMED(err, fullName);
    setColorSlot(kColorText, getAttrString("text-color"));
    setColorSlot(kColorText1, getAttrString("text-color1"));
    setColorSlot(kColorText2, getAttrString("text-color2"));

    // A view with a title of its own shows that text and is not bound to a text source.
    if (getAttrString("title").isEmpty()) {
        if (CError* err = bindTextSource()) return QEL_PASS_NAMED(err, fullName);
    }

    const int32_t itemCount = getAttrInt("max-item-count");
    if (itemCount > 0) {
        const double n = static_cast<double>(itemCount);
        // Spacing lies only between paragraphs, hence n - 1 gaps for n lines: 5 items with spacing
        // 2, ascent 12 and descent 4 give 4 * 2 + 5 * 16 = 88. The wrapper's font metrics and
        // spacing must be in place by now. A count of zero or less leaves max-text-height as it
        // is.
        const double height = (n - 1.0) * wrapper->paragraphSpacing + n * (wrapper->ascent + wrapper->descent);
        if (CError* err = setAttrReal(CString("max-text-height"), height, true)) {
            return QEL_PASS_NAMED(err, fullName);
        }
    }

    wrapper->selectParagraph(getAttrInt("selected-paragraph"));
    centerSelectionUntil = uiClock + 1.0;
    textContentChanged();
    return nullptr;
}

// The group is left first, while the view is still attached: leaveTabGroup() finds the list
// through rootView and its own entry by fullName.
void CTextView::detachFromParent() {
    leaveTabGroup();
    CView::detachFromParent();
}

// Brings the selected index back into range after the paragraphs have changed. With 5 paragraphs,
// 7 becomes 4 and -1 becomes 0; with none the result is -1. The old index is read before update(),
// and the count after it, so the check runs against the refreshed text.
CError* CTextView::fixSelectedParagraph(bool notify) {
    const int32_t before = wrapper->selectedParagraph;
    wrapper->update();
    const int32_t count = wrapper->paragraphCount();
    int32_t fixed = -1;
    if (count > 0) fixed = before < 0 ? 0 : before < count ? before : count - 1;
    // An index in range still goes on to selectParagraph() when its paragraph is disabled. The
    // test for a negative index comes first and keeps -1 from being used as a subscript.
    if (fixed == before && (fixed < 0 || !wrapper->paragraphs[static_cast<size_t>(fixed)]->isDisabled)) {
        return nullptr;
    }
    // The event goes out before selectParagraph() is called, and a listener's error returns
    // without reaching that call.
    if (notify) {
        if (CError* err = sendEvent(CString("selected-paragraph-changed"))) {
            return QEL_PASS_NAMED(err, fullName);
        }
    }
    wrapper->selectParagraph(fixed);
    return nullptr;
}

CError* CTextView::notifyTextChanged() {
    if (CError* err = sendEvent(CString("text-changed"))) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

// ---- Attribute handlers ---------------------------------------------------------------------------

CError* CTextView::attrFontName(CAttributeValue* value) {
    const CString text = value->toString();
    if (text.isEmpty()) {
        return QEL_ERROR_NAMED(fullName, "@qelstr_CTextView_attrFontName_Empty Attribute 'font-name' is empty");
    }
    if (text == fontName) return nullptr;
    fontName = text;
    // The cast turns an object of another class under this name into null, so it is reported as
    // not found, just like a missing one.
    const auto* font = dynamic_cast<const CFontObject*>(findObject(fontName));
    if (font == nullptr) {
        return QEL_ERROR_NAMED(fullName, "@qelstr_CTextView_attrFontName_NotFound Font '%1' not found.", text);
    }
    // The wrapper takes the font before the compact size is updated, so the new size can follow
    // the new font.
    if (CError* err = wrapper->setFontObject(font)) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = updateCompactSize()) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CTextView::attrIsParagraphHoverable(CAttributeValue* value) {
    wrapper->isParagraphHoverable = value->getBool();
    return nullptr;
}

CError* CTextView::attrIsParagraphSelectable(CAttributeValue* value) {
    wrapper->isParagraphSelectable = value->getBool();
    return nullptr;
}

CError* CTextView::attrIsTextWrapped(CAttributeValue* value) {
    const bool wrapped = value->getBool();
    if (wrapped != isTextWrapped) {
        isTextWrapped = wrapped;
        wrapper->setWrapped(wrapped);
    }
    return nullptr;
}

CError* CTextView::attrLineHeightModifier(CAttributeValue* value) {
    // The UI scale is applied here, so the wrapper receives scaled values: 2 at a scale of 1.5
    // arrives as 3. attrParagraphSpacing() does the same.
    wrapper->setLineHeightModifier(value->getReal() * layoutUiScale());
    return nullptr;
}

// Stores the height as given, with no UI scale, unlike the line height modifier and paragraph
// spacing. This fits initChilds(), which computes the limit from the wrapper's own metrics. Before
// the view has an area only the value is kept; afterwards a placement update is queued too.
CError* CTextView::attrMaxTextHeight(CAttributeValue* value) {
    maxTextHeight = value->getReal();
    if (area != nullptr) {
        area->forceNotify = true;
        queueAreaPlacementUpdate(area->store, area);
    }
    return nullptr;
}

// Shared path of the six colour handlers. It requests a repaint even when the name is unchanged,
// and it always returns null. initChilds() calls setColorSlot() directly for the text colours
// instead.
CError* CTextView::setColorSlotFromValue(int32_t index, CAttributeValue* value) {
    setColorSlot(index, value->toString());
    invalidate();
    return nullptr;
}

CError* CTextView::attrParagraphHoverColor(CAttributeValue* value) {
    return setColorSlotFromValue(kColorParagraphHover, value);
}

CError* CTextView::attrParagraphSelectColor(CAttributeValue* value) {
    return setColorSlotFromValue(kColorParagraphSelect, value);
}

CError* CTextView::attrParagraphSelectTextColor(CAttributeValue* value) {
    return setColorSlotFromValue(kColorParagraphSelectText, value);
}

CError* CTextView::attrParagraphSpacing(CAttributeValue* value) {
    wrapper->setParagraphSpacing(value->getReal() * layoutUiScale());
    return nullptr;
}

CError* CTextView::attrTextAlignment(CAttributeValue* value) {
    const CString& text = value->toString();
    // Text other than these three gives 0 and raises no error, so a misspelt value silently
    // selects that alignment.
    const int32_t alignment = text == CString("left")      ? 1
                              : text == CString("right")   ? 2
                              : text == CString("justify") ? 3
                                                           : 0;
    if (alignment != wrapper->alignment) {
        wrapper->setAlignment(alignment);
        invalidate();
    }
    return nullptr;
}

CError* CTextView::attrTextAlignmentV(CAttributeValue* value) {
    // Everything except "top" counts as 0. As with the horizontal alignment, the wrapper is
    // changed and a repaint requested only when the value differs.
    const int32_t top = value->toString() == CString("top") ? 1 : 0;
    if (top != wrapper->isTopAligned) {
        wrapper->setTopAligned(top);
        invalidate();
    }
    return nullptr;
}

CError* CTextView::attrTextColor(CAttributeValue* value) { return setColorSlotFromValue(kColorText, value); }

CError* CTextView::attrTextColor1(CAttributeValue* value) { return setColorSlotFromValue(kColorText1, value); }

CError* CTextView::attrTextColor2(CAttributeValue* value) { return setColorSlotFromValue(kColorText2, value); }

CError* CTextView::attrTitle(CAttributeValue* value) {
    // The user's edit is not overwritten while the view holds the key focus.
    if (hasFocus) return nullptr;
    const CString text = value->toString();
    // Compares with the wrapper's text, not with the title member, because editing may have
    // changed the text since the title was set. The count matters too: with paragraphs "A" and
    // "B", a new title "A" equals the first one but still has to replace both.
    if (text == wrapper->getParagraph(0).text && wrapper->paragraphCount() < 2) return nullptr;
    title = text;
    wrapper->clear();
    wrapper->addParagraph(title);
    if (CError* err = updateCompactSize()) return QEL_PASS_NAMED(err, fullName);
    invalidate();
    return nullptr;
}

// ---- Wrapper owner ------------------------------------------------------------------------------

void CTextView::invalidateTextRect(const CTextRect& rect) {
    // Slot rectangles are refreshed before the repaint request, here and in invalidateWhole(), so
    // that the request follows the current layout.
    updateSlotRects();
    invalidateRect(rect.x, rect.y, rect.width, rect.height);
}

// Only queues the update, and does nothing while the view has no area, so it can be called at any
// stage of setup.
void CTextView::textContentChanged() {
    if (area != nullptr) queueAreaContentUpdate(area->store, area);
}

void CTextView::invalidateWhole() {
    updateSlotRects();
    invalidate();
}

// ---- Tab groups ---------------------------------------------------------------------------------

// A tab group is a value list below the root view whose entries are the full names of its
// member views in joining order (titles equal to values): group "a.b" is the list
// ".tab-group-value-list-a--b". Tab navigation walks it.
CString CTextView::tabGroupListPath(const CString& group) {
    CString name(group);
    for (int32_t i = 0; i < name.length(); ++i) {
        if (name.charAt(i) == '.') {
            // Dots separate levels in object paths, so they cannot stay in the list's name. The
            // text grows by one character per dot, which is why length() is read on each turn, and
            // the extra step passes the second dash. Groups "a.b" and "a--b" end up with the same
            // list.
            replace(name, i, 1, "--");
            ++i;
        }
    }
    CString path(kTabGroupListPrefix);
    append(path, name);
    return path;
}

// A view without a root view acts as the root itself, so joining and leaving look for the list in
// the same way in both cases.
CObject* CTextView::rootObject() { return rootView != nullptr ? static_cast<CObject*>(rootView) : this; }

// The first member creates the list below the root and later members find it by path. The path is
// kept in tabGroupListName for leaveTabGroup(). There is no check for an existing entry, so each
// call adds one more and should be matched by one leave.
CError* CTextView::joinTabGroup() {
    tabGroupListName = tabGroupListPath(getAttrString("tab-group"));
    CObject* root = rootObject();
    auto* list = dynamic_cast<CValueList*>(root->findObject(tabGroupListName));
    if (list == nullptr) {
        CObject* made = nullptr;
        // Drops the leading dot, since createChild() takes a plain name and not a path:
        // ".tab-group-value-list-a--b" becomes "tab-group-value-list-a--b".
        const CString childName = mid(tabGroupListName, 1, -1);
        if (CError* err = root->createChild(made, getAttrString("value-list-manual-tag"), childName, false)) {
            return QEL_PASS_NAMED(err, fullName);
        }
        // The tag comes from an attribute, so the class of the created object is checked before it
        // is used as a value list.
        list = dynamic_cast<CValueList*>(made);
        if (list == nullptr) {
            return QEL_ERROR_NAMED(fullName,
                                   "@qelstr_CTextView_init_TabGroupList Unable to create tab group value list");
        }
    }
    CStringArray members;
    // Works on a copy and hands the whole list back through setEntries(). The new name goes last,
    // which keeps joining order.
    members.assign(list->values);
    members.add(fullName);
    if (CError* err = list->setEntries(members)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

void CTextView::leaveTabGroup() {
    // An empty name means that this view never tried to join a group.
    if (tabGroupListName.isEmpty()) return;
    auto* list = dynamic_cast<CValueList*>(rootObject()->findObject(tabGroupListName));
    if (list == nullptr) return;
    CStringArray members;
    bool removed = false;
    for (int32_t i = 0; i < list->count(); ++i) {
        // Removes the first match only, undoing a single join, and keeps the order of the rest: x,
        // y, x without one x becomes y, x.
        if (!removed && list->valueAt(i) == fullName) {
            removed = true;
            continue;
        }
        members.add(list->valueAt(i));
    }
    // Detaching cannot fail: a listener's error goes to the debug log.
    if (CError* err = list->setEntries(members)) {
        // The error is not passed on to a caller, so it has to be destroyed here once it has been
        // reported.
        reportError(err);
        CError::destroy(err);
    }
}

}  // namespace qel
