// CKnob: the multi-change pop-up that lists the knob's value in every active group while an
// Alt gesture edits them all.
#include <algorithm>
#include <vector>

#include "Sources/Core/CAttributeMap.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CStringOps.h"
#include "Sources/UI/Controls/CKnob.h"
#include "Sources/UI/Controls/CUIParamController.h"
#include "Sources/UI/Params/CUIParam.h"
#include "Sources/UI/Params/CValueList.h"
#include "Sources/UI/States/CGlobalSettings.h"
#include "Sources/UI/Views/CViewArea.h"
#include "Sources/UI/Views/LayoutScale.h"

namespace qel {

// The result is relative to the knob's own left edge, so it is often negative. With a 40 wide
// knob, a 100 wide pop-up and a 400 wide root, centring gives -30. At knobX 10 the left limit
// raises that to -10 (pop-up at root x 0); at knobX 350 the right limit lowers it to -50 (pop-up
// from 300 to 400).
double CKnob::multiChangeLeft(double knobX, double knobWidth, double popupWidth, double rootWidth) {
    return std::min(rootWidth - knobX - popupWidth, std::max(-knobX, (knobWidth - popupWidth) / 2.0));
}

// Does nothing without a pop-up or when the state is already as asked, so repeated calls are
// harmless. The controller's flag and isMultiChangeShown change only after the view state did, so
// after an error the same call can be tried again.
CError* CKnob::showMultiChangePopup(bool show) {
    CView* popup = knobMultiChange.tryGet();
    if (popup == nullptr || show == isMultiChangeShown) return nullptr;
    CError* err = show ? popup->setState(CString("show"), false) : popup->unsetState(CString("show"), false);
    if (err != nullptr) return QEL_PASS_NAMED(err, fullName);
    if (controller != nullptr) controller->isMultiChange = show;
    isMultiChangeShown = show;
    return nullptr;
}

// The first error ends the loop, so linked knobs further on keep their previous state.
CError* CKnob::followMultiChange(bool show) {
    for (auto& link : linkedKnobs) {
        CKnob* knob = link->tryGet();
        if (knob == nullptr || knob->knobMultiChange.tryGet() == nullptr) continue;
        if (CError* err = knob->showMultiChangePopup(show)) {
            return QEL_PASS_NAMED(QEL_PASS_NAMED(err, knob->fullName), fullName);
        }
    }
    return nullptr;
}

// Both arrays are cleared first and then grow in step, so names[i] belongs to values[i]. Without a
// UI param they stay empty and no error is returned.
CError* CKnob::collectMultiChangeItems(CStringArray& names, CStringArray& values) {
    names.clear();
    values.clear();
    CUIParam* own = param();
    if (own == nullptr) return nullptr;
    CValueList* groups = nullptr;
    if (CError* err = findObjectByAttr(groups, CString("active-audio-groups"), true)) {
        return QEL_PASS_NAMED(err, fullName);
    }
    CStringArray pieces;
    for (int32_t i = 0; i < groups->values.count(); ++i) {
        split(groups->values[i], pieces, ';', true);
        if (pieces.count() != 2) continue;
        bool ok = false;
        const int32_t number = toInt(pieces[1], 0, &ok);
        // Group numbers in the list count from 1, indexes from 0: "Name;3" reads group 2. A second
        // piece that is not a number gives -1, and its entry is still listed.
        const int32_t group = ok ? number - 1 : -1;
        CString text;
        own->getValueText(element, text, -1, group);
        names.add(pieces[0]);
        values.add(text);
    }
    return nullptr;
}

CError* CKnob::updateMultiChangePopup() {
    CView* popup = knobMultiChange.tryGet();
    if (popup == nullptr || !isMultiChangeShown) return nullptr;
    CStringArray names;
    CStringArray values;
    if (CError* err = collectMultiChangeItems(names, values)) return QEL_PASS_NAMED(err, fullName);
    const int32_t n = names.count();
    CView* items = nullptr;
    if (CError* err = popup->findObjectChecked(items, CString(".items"))) return QEL_PASS_NAMED(err, fullName);
    const int32_t c = items->children.count();
    const CString& tag = popup->getAttrString("multichange-item-tag");
    // Existing rows are reused and only the shortfall is created: with 2 rows and 5 entries, three
    // are added.
    for (int32_t i = c; i < n; ++i) {
        CView* item = nullptr;
        if (CError* err = items->createChild(item, tag, CString("item"), true)) return QEL_PASS_NAMED(err, fullName);
    }
    // Going down from the last row keeps the lower indexes valid even if a released child leaves
    // the array.
    for (int32_t i = c - 1; i >= n; --i) items->children[i]->postSelfRelease();
    for (int32_t i = 0; i < n; ++i) {
        CObject* item = items->children[i];
        if (CError* err = item->setAttribute(CString("group-name"), names[i], true)) return QEL_PASS_NAMED(err, fullName);
        if (CError* err = item->setAttribute(CString("value"), values[i], true)) return QEL_PASS_NAMED(err, fullName);
    }
    // The layout must run before placing, which reads the pop-ups' widths from their areas.
    if (CError* err = area->update()) return QEL_PASS_NAMED(err, fullName);
    placeMultiChangePopups();
    return nullptr;
}

void CKnob::placeMultiChangePopups() {
    std::vector<CKnob*> knobs{this};
    for (auto& link : linkedKnobs) {
        CKnob* knob = link->tryGet();
        // Spans are compared in one root's coordinates, so knobs under another root are left out.
        // The search keeps a knob linked twice from being pushed away from itself.
        if (knob != nullptr && knob->isMultiChangeShown && knob->rootCView == rootCView &&
            std::find(knobs.begin(), knobs.end(), knob) == knobs.end()) {
            knobs.push_back(knob);
        }
    }
    std::vector<MultiChangeSpan> spans;
    for (CKnob* knob : knobs) {
        CView* popup = knob->knobMultiChange.tryGet();
        if (popup == nullptr || knob->area == nullptr || popup->area == nullptr) continue;
        const CViewArea& a = *knob->area;
        const double kx = a.totalRect.x - (rootCView != nullptr ? rootCView->area->totalRect.x : 0.0);
        const double rw = rootCView != nullptr ? rootCView->area->totalRect.width : a.totalRect.width;
        const double pw = popup->area->totalRect.width;
        // Adding kx turns the knob-relative offset into a root position, which the separation
        // needs; it is subtracted again when the border is set.
        spans.push_back({knob, kx, kx + multiChangeLeft(kx, a.totalRect.width, pw, rw), pw});
    }
    separateMultiChangeSpans(spans, 4.0 * layoutUiScale());
    CGlobalSettings* settings = globalSettings.get();
    const double top = (settings != nullptr && settings->showKnobLabels ? -62.0 : -50.0) * layoutUiScale();
    for (const MultiChangeSpan& span : spans) {
        CView* popup = span.knob->knobMultiChange.tryGet();
        popup->area->setOuterBorderLeft(span.left - span.knobX);
        popup->area->setOuterBorderTop(top);
    }
}

void CKnob::separateMultiChangeSpans(std::vector<MultiChangeSpan>& spans, double gap) {
    // Ordering by knob rather than by pop-up matters at the root's edges, where several pop-ups
    // can be held at the same left.
    std::sort(spans.begin(), spans.end(),
              [](const MultiChangeSpan& a, const MultiChangeSpan& b) { return a.knobX < b.knobX; });
    // Right to left, each one ends before its right neighbour begins (at the root's left edge
    // at the furthest); then, where the left edge left no room, left to right the other way.
    for (size_t i = spans.size(); i-- > 1;) {
        // Here i is at least 1, so i - 1 is valid. With widths of 100, a gap of 4 and lefts 50 and
        // 120, the first moves to 16.
        MultiChangeSpan& s = spans[i - 1];
        s.left = std::max(0.0, std::min(s.left, spans[i].left - gap - s.width));
    }
    for (size_t i = 1; i < spans.size(); ++i) {
        // Matters when the first pass stopped at 0: lefts 20 and 60 become 0 and 60 there, and the
        // second is now pushed to 104.
        spans[i].left = std::max(spans[i].left, spans[i - 1].left + spans[i - 1].width + gap);
    }
}

}  // namespace qel
