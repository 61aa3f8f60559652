// CTextView: the text source: a view whose "title" is empty shows the items of the dynamic list
// or value list that "text-source" names, one paragraph per item, and rebuilds them when the
// list reports a change; without a source it shows its own child paragraphs.
#include "Sources/Core/CError.h"
#include "Sources/Core/CStringOps.h"
#include "Sources/Graphics/CImage.h"
#include "Sources/UI/Lists/CDynList.h"
#include "Sources/UI/Params/CValueList.h"
#include "Sources/UI/Resources/CImageSetObject.h"
#include "Sources/UI/Text/CTextView.h"

namespace qel {

namespace {

// The item text before the last occurrence of the whole separator text; the whole text when
// the separator is empty or absent. Characters compare by code whatever the widths.
CString cutAtSeparator(const CString& text, const CString& separator) {
    const int32_t n = separator.length();
    if (n == 0) return text;
    for (int32_t start = text.length() - n; start >= 0; --start) {
        bool match = true;
        for (int32_t i = 0; match && i < n; ++i) match = text.charAt(start + i) == separator.charAt(i);
        if (match) return mid(text, 0, start);
    }
    return text;
}

}  // namespace

CError* CTextView::bindTextSource() {
    wrapper->clear();
    const CString attrName("text-source");
    textSourceList.init(this, CString(), CString(), this, attrName);
    if (textSourceList.tryGet() != nullptr) {
        dynamicListParentId = getAttrInt("dynamic-list-parent-id");
        dynamicListParentItem = getAttrInt("dynamic-list-parent-item");
        textSourceList.listenEvent(CString("dynamic-list-updated"), CString("text-source-update"));
        if (const CImage* arrow = CImageSetObject::findRange(CString("is.button"), CString("DynListArrow"), false)) {
            listArrowImage = arrow->layers.empty() ? nullptr : arrow->layers.front().get();
        }
        if (CError* err = rebuildFromTextSource()) return QEL_PASS_NAMED(err, fullName);
        return nullptr;
    }
    // No dynamic list: the value-list link keeps its subscription even when nothing resolves
    // now, and a forced source traces the failed lookup.
    textSourceValueList.init(this, CString(), CString(), this, attrName);
    textSourceValueList.isRequired = getAttrBool("is-text-source-forced");
    textSourceValueList.listenEvent(CString("values-changed"), CString("text-source-update"));
    if (textSourceValueList.resolve() != nullptr) {
        if (CError* err = rebuildFromTextSource()) return QEL_PASS_NAMED(err, fullName);
        return nullptr;
    }
    CStringArray items;
    CValueList::parseChildItems(this, items);
    for (int32_t i = 0; i < items.count(); ++i) wrapper->addParagraph(items[i]);
    if (CError* err = updateCompactSize()) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CTextView::rebuildFromTextSource() {
    isNoItemsTitleShown = false;
    wrapper->clear();
    if (CDynList* list = textSourceList.tryGet()) {
        textSourceListId = list->getSubListId(dynamicListParentId, dynamicListParentItem);
        list->fetchItems(textSourceListId, textSourceItems);
        for (int32_t j = 0; j < textSourceItems.count(); ++j) {
            CString item = cutAtSeparator(textSourceItems[j], separatorChar);
            if (list->findOrLoadItem(textSourceListId, j)) item = markNotAvailable(item);
            wrapper->addParagraph(item);
        }
        wrapper->setActiveParagraph(list->getDefaultIndex(textSourceListId));
    } else if (CValueList* values = textSourceValueList.tryGet()) {
        textSourceItems.assign(values->values);
        const int32_t index = getAttrInt("text-source-single-value");
        if (index < 0) {
            for (int32_t j = 0; j < textSourceItems.count(); ++j) {
                wrapper->addParagraph(cutAtSeparator(textSourceItems[j], separatorChar));
            }
        } else {
            wrapper->addParagraph(index < textSourceItems.count()
                                      ? cutAtSeparator(textSourceItems[index], separatorChar)
                                      : CString());
        }
    }
    wrapper->update();
    if (wrapper->paragraphCount() > 0) {
        if (CError* err = setAttrInt(CString("is-disabled"), 0, true)) return QEL_PASS_NAMED(err, fullName);
    } else {
        if (CError* err = setAttrInt(CString("is-disabled"), 1, true)) return QEL_PASS_NAMED(err, fullName);
        wrapper->addParagraph(getAttrString("no-items-title"));
        isNoItemsTitleShown = true;
    }
    if (CError* err = updateCompactSize()) return QEL_PASS_NAMED(err, fullName);
    updateSlotRects();
    invalidate();
    return nullptr;
}

CError* CTextView::onTextSourceUpdate() {
    if (CError* err = rebuildFromTextSource()) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

}  // namespace qel
