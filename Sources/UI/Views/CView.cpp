// CView: construction, initialisation chain, colour table, class table, resource attributes
// and the view's side of layout updates.
#include "Sources/UI/Views/CView.h"

#include <cmath>

#include "Sources/Core/CDebugLog.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CFramework.h"
#include "Sources/Core/CStringOps.h"
#include "Sources/Graphics/CDynamicPalette.h"
#include "Sources/UI/Windows/CSectorMap.h"
#include "Sources/UI/Windows/CWindowRenderer.h"
#include "Sources/UI/Windows/CWindowSharedData.h"
#include "Sources/UI/Views/ViewHandlerThunks.h"
#include "Sources/UI/Views/ViewResourceSources.h"

namespace qel {

namespace {
// The gap between 1.0 and the next larger double. Gradient positions that differ by no more than
// this count as equal, so the colour table isn't flagged for nothing.
constexpr double kEpsilon = 2.220446049250313e-16;
constexpr double kPi = 3.14159265358979323846;
}  // namespace

// ---- Colour table ---------------------------------------------------------------------------

CViewColorTable::CViewColorTable() {
    // The three name lists start with one empty entry. The empty variant is therefore index 0,
    // which matches the default of currentVariant, and the first new variant name gets index 1.
    slotNames.add(CString());
    layerColorNames.add(CString());
    variantNames.add(CString());
}

CViewColorTable::~CViewColorTable() = default;

// Linear search, so the index of a name is its position of first use. Entries are appended here
// and not reordered, which keeps indexes handed out earlier valid.
int32_t CViewColorTable::selectVariant(const CString& variant) {
    for (int32_t i = 0; i < variantNames.count(); ++i) {
        if (variantNames[i] == variant) return i;
    }
    variantNames.add(variant);
    // A new variant has no resolved colours yet; the flag makes the next updateColorSlots resolve
    // the names for it too.
    isDirty = true;
    return variantNames.count() - 1;
}

// ---- Construction ---------------------------------------------------------------------------

CView::CView() = default;

// Deletes backwards so that slot 0, the parent the other slots point to, goes last. The colour
// table isn't freed here but in detachFromParent.
CView::~CView() {
    for (int32_t i = slots.count() - 1; i >= 0; --i) delete slots[i];
    slots.setCapacity(0);
}

CObject* CView::create(CClassTable* table) { return createObject<CView>(table); }

namespace {
// A named array because a string literal can't be a template argument; the thunks below take it as
// one.
constexpr char kViewHeader[] = "Sources/UI/CView";
}

// The base class fills the table first, then this class adds its own names. Handlers registered
// with setEvent take no arguments, while those registered with setEventParams receive the event's
// parameter map.
void CView::buildClassTable(CClassTable* table) {
    CViewBaseCtlEvents::buildClassTable(table);
    using V = CView;
    table->setAttrHandler("brush-set", &attrThunk<V, &V::attrBrushSet, kViewHeader, 288>);
    table->setAttrHandler("color", &attrThunk<V, &V::attrColor, kViewHeader, 296>);
    table->setAttrHandler("image-set", &attrThunk<V, &V::attrImageSet, kViewHeader, 305>);
    table->setAttrHandler("image-set-range", &attrThunk<V, &V::attrImageSetRange, kViewHeader, 313>);
    table->setAttrHandler("is-gradient-animated",
                          &attrThunk<V, &V::attrIsGradientAnimated, kViewHeader, 323>);
    table->setAttrHandler("palette", &attrThunk<V, &V::attrPalette, kViewHeader, 336>);
    table->setEvent("close-window", &eventThunk<V, &V::onCloseWindow, kViewHeader, 345>);
    table->setEvent("dynamic-palette-updated",
                    &eventThunk<V, &V::onDynamicPaletteUpdated, kViewHeader, 353>);
    table->setEvent("gradient-timer", &eventThunk<V, &V::onGradientTimer, kViewHeader, 361>);
    table->setEventParams("pre-close-window",
                          &eventParamsThunk<V, &V::onPreCloseWindow, kViewHeader, 373>);
    table->setEvent("popup-closed", &eventThunk<V, &V::onPopupClosed, kViewHeader, 381>);
    table->setEventParams("popup-created", &eventParamsThunk<V, &V::onPopupCreated, kViewHeader, 390>);
    table->setEventParams("popup-toggle", &eventParamsThunk<V, &V::onPopupToggle, kViewHeader, 413>);
    table->setEventParams("popup-result", &eventParamsThunk<V, &V::onPopupResult, kViewHeader, 422>);
    table->setEvent("request-view-area-updates",
                    &eventThunk<V, &V::onRequestViewAreaUpdates, kViewHeader, 429>);
}

// ---- Initialisation chain -------------------------------------------------------------------

CError* CView::init() {
    if (CError* err = CViewBaseCtlEvents::init()) return QEL_PASS_NAMED(err, fullName);
    redirectTarget.init(this, CString(), CString(), nullptr, CString("redirect-get-view-at"));
    windowSharedData.init(this, CString("ui.window-shared-data"), CString(), nullptr, CString());
    windowSharedData.isRequired = true;
    isAutoRatio = getAttrBool("is-auto-ratio");
    debugArea = getAttrBool("debug-area");
    // The three bitmaps live inside the shared window data, so the view must not free them.
    // Without shared data they stay null.
    if (CWindowSharedData* shared = windowSharedData.get()) {
        layerBitmap = &shared->layerBitmap;
        morphBitmapA = &shared->morphBitmapA;
        morphBitmapB = &shared->morphBitmapB;
    }
    // The sector size that the clips of SectorClip are measured in (0 to 128).
    sectorWidth = sectorHeight = 128;
    stateRangeName = initialImageSetRange;

    const CString& sharedColor = getAttrString("shared-color");
    // A root view ignores "shared-color" and gets its own table. For a child, the named view must
    // already have a colour table, so it has to be initialised before this one.
    if (parentView != nullptr && !sharedColor.isEmpty()) {
        auto* owner = dynamic_cast<CView*>(findObject(sharedColor));
        if (owner == nullptr || owner->colorTable == nullptr) {
            return QEL_ERROR_NAMED(fullName, "@qelstr_CView_init_NoSharedColor Unable to find shared color.");
        }
        colorTable = owner->colorTable;
        // Marks the table as borrowed: detachFromParent then doesn't delete it, attrColor ignores
        // the view's own colour name, and init skips the table setup at its end.
        sharesColorTable = true;
    } else {
        colorTable = new CViewColorTable();
    }
    rootCView = dynamic_cast<CView*>(rootView);
    if (rootCView == nullptr) {
        return QEL_ERROR_NAMED(fullName, "@qelstr_CView_init_NoRootView Unable to find root view.");
    }
    if (parentView != nullptr) {
        parentCView = dynamic_cast<CView*>(parent);
        if (parentCView == nullptr) {
            return QEL_ERROR_NAMED(fullName, "@qelstr_CView_init_NoSectorMap Unable to find sector map.");
        }
    } else {
        // A root view takes its palette either from its "palette" attribute or, when that is
        // empty, from the object "ui.palette". This has to come after the colour table is chosen,
        // because both ways store the palette in it.
        if (!getAttrString("palette").isEmpty()) {
            if (CError* err = updatePalette()) return QEL_PASS_NAMED(err, fullName);
        } else {
            CDynamicPalette* dynamic = nullptr;
            if (CError* err = findObjectChecked(dynamic, CString("ui.palette"))) {
                return QEL_PASS_NAMED(err, fullName);
            }
            if (dynamic != colorTable->dynamicPalette) {
                colorTable->dynamicPalette = dynamic;
                colorTable->isDirty = true;
            }
            // The dynamic palette can change its colours while the pointer to it stays the same,
            // so the view listens for the event and flags its table in onDynamicPaletteUpdated.
            listenObject(dynamic->fullName, CString("dynamic-palette-updated"),
                         CString("dynamic-palette-updated"));
        }
        isWindowDraggable = getAttrBool("is-window-draggable");
        parentCView = nullptr;
    }
    // Slot 0 holds the clip rectangle and the next one, parented to it, the total rectangle.
    // Starting from an empty list, viewSlot becomes 2 - 1 = 1. handleViewAreaUpdate fills in both
    // rectangles.
    appendSlot();
    appendSlot()->parent = slots[0];
    viewSlot = slots.count() - 1;
    // The name, variant and layer colours of a shared table belong to the view that owns it, so a
    // borrower stops before changing them.
    if (sharesColorTable) return nullptr;

    colorTable->rootTable = rootCView->colorTable;
    if (!(colorTable->name == "Panel")) {
        colorTable->name = CString("Panel");
        colorTable->isDirty = true;
    }
    colorTable->currentVariant = colorTable->selectVariant(initialColorState);
    const CString& colorSlots = getAttrString("color-slots");
    // Splits the list at '|'. An empty segment is skipped without using up an index, while "."
    // stands for an empty name and does use one: "A||.|B" gives index 0 "A", index 1 an empty name
    // and index 2 "B".
    if (!colorSlots.isEmpty()) {
        int32_t index = 0;
        int32_t pos = 0;
        const int32_t n = colorSlots.length();
        while (pos <= n) {
            int32_t end = pos;
            while (end < n && colorSlots.charAt(end) != '|') ++end;
            if (end > pos) {
                const CString segment = mid(colorSlots, pos, end - pos);
                setLayerColor(index++, segment == "." ? CString() : segment);
            }
            pos = end + 1;
        }
    }
    return nullptr;
}

CError* CView::applyDeferredAttributes() {
    if (CError* err = CViewBaseCtlEvents::applyDeferredAttributes()) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = updateCompactSize()) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CView::initChilds() {
    if (CError* err = CViewBaseCtlEvents::initChilds()) return QEL_PASS_NAMED(err, fullName);
    if (isScrollable) {
        scrollerHTarget.init(this, CString(".scroller-h.bar"), CString(), nullptr, CString());
        scrollerVTarget.init(this, CString(".scroller-v.bar"), CString(), nullptr, CString());
    }
    // The root computes the layout once the base class has initialised the children, then tells
    // the window that the content is ready. "view-ready" follows for root and child views alike,
    // so a root view's handler finds the layout done.
    if (parentView == nullptr) {
        if (CError* err = area->update()) {
            return QEL_PASS_NAMED(appendErrorAt(err, "Sources/UI/CViewBasePlacement", 479, fullName), fullName);
        }
        if (CObject* window = findWindowObject()) {
            if (CError* err = window->runEvent(CString("content-ready"))) return QEL_PASS_NAMED(err, fullName);
        }
    }
    if (CError* err = sendEvent(CString("view-ready"))) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

void CView::detachFromParent() {
    // Frees an owned table and clears the pointer, so a second call finds nothing to delete. A
    // borrowed table is left to its owner.
    if (!sharesColorTable && colorTable != nullptr) {
        delete colorTable;
        colorTable = nullptr;
    }
    // Takes the view out of the root's sector map, using the current clip rectangle, before the
    // base class detaches it.
    if (rootCView != nullptr && rootCView->sectorMap != nullptr && area != nullptr) {
        rootCView->sectorMap->removeView(this, area->clipRect);
    }
    CObject::detachFromParent();
}

// The list owns the new slot. It starts without a parent and visible nowhere (sectorColumns 0);
// the caller sets the parent, and updateSlotClip computes the clips.
CViewSlot* CView::appendSlot() {
    CViewSlot* slot = new CViewSlot();
    slots.add(slot);
    return slot;
}

// Fills gaps with empty names: index 3 on a list of one entry adds three more before the name is
// stored. A negative index or a missing table is ignored, and an unchanged name doesn't flag the
// table.
void CView::setLayerColor(int32_t index, const CString& colorName) {
    if (colorTable == nullptr || index < 0) return;
    CStringArray& names = colorTable->layerColorNames;
    while (names.count() <= index) names.add(CString());
    if (!(names[index] == colorName)) {
        names[index] = colorName;
        colorTable->isDirty = true;
    }
}

// ---- Resource attributes --------------------------------------------------------------------

namespace {

// Looks the view's attribute up as an object of class T (the resource lookup of the views):
// an empty value gives no object and no error.
template <class T>
CError* findResource(CView* view, const char* attrName, T*& out) {
    // Cleared first, so the caller sees null after an empty attribute as well as after a failed
    // lookup.
    out = nullptr;
    const CString attr(attrName);
    const CString& path = view->getAttrString(attr);
    if (path.isEmpty()) return nullptr;
    CObject* found = view->findObject(path);
    if (found == nullptr) {
        return QEL_ERROR_NAMED(view->fullName,
                               "@qelstr_CObject_findObjectByAttr_FindError Name attribute '%1' refers to a non-existent object '%2' ('%3')",
                               attr, path, view->resolveFullName(path));
    }
    out = dynamic_cast<T*>(found);
    if (out == nullptr) {
        return QEL_ERROR_NAMED(view->fullName,
                               "@qelstr_CObject_findObjectByAttr_CastError Name attribute '%1' refers to object '%2' ('%3') of incompatible type.",
                               attr, path, view->resolveFullName(path));
    }
    return nullptr;
}

}  // namespace

CError* CView::attrBrushSet(CAttributeValue*) {
    CBrushSetSource* source = nullptr;
    if (CError* err = findResource(this, "brush-set", source)) return QEL_PASS_NAMED(err, fullName);
    brushSet = source ? source->loadedBrushSet() : nullptr;
    // Dropped before the search, so no brush of the previous set remains when the new one offers
    // none.
    brush = nullptr;
    if (source != nullptr && brushSet != nullptr) {
        // Picks the brush whose size is nearest to brushSize. The strict comparison keeps the
        // first of two equally near ones: with sizes 2 and 4 and brushSize 3, size 2 wins. A brush
        // 99999 or more away isn't picked.
        double best = 99999.0;
        for (int32_t i = 0; i < source->brushCount(); ++i) {
            const double distance = std::fabs(source->brushSizeAt(i) - brushSize);
            if (distance < best) {
                best = distance;
                brush = source->brushAt(i);
            }
        }
    }
    invalidate();
    return nullptr;
}

CError* CView::attrImageSet(CAttributeValue*) {
    CImageSetSource* source = nullptr;
    if (CError* err = findResource(this, "image-set", source)) return QEL_PASS_NAMED(err, fullName);
    imageSet = source ? source->loadedImageSet() : nullptr;
    invalidate();
    return nullptr;
}

CError* CView::attrColor(CAttributeValue* value) {
    // A borrowed table keeps the name its owner gave it.
    if (sharesColorTable || colorTable == nullptr) return nullptr;
    const CString& text = value->toString();
    if (!(text == colorTable->name)) {
        colorTable->name = text;
        colorTable->isDirty = true;
    }
    invalidate();
    return nullptr;
}

CError* CView::attrImageSetRange(CAttributeValue* value) {
    imageSetRange = value->toString();
    if (CError* err = updateCompactSize()) return QEL_PASS_NAMED(err, fullName);
    invalidate();
    return nullptr;
}

CError* CView::attrIsGradientAnimated(CAttributeValue* value) {
    const bool animated = value->getBool(false);
    // Setting the same value again must not restart the running gradient or visit the children.
    if (animated == isGradientAnimated) return nullptr;
    isGradientAnimated = animated;
    // Switching on starts the phase at 0 from the current clock. Switching off leaves the render
    // listener in place, because the next onGradientTimer has to reset the position before it
    // stops listening.
    if (animated) {
        gradientStart = uiClock;
        listenRender(kRenderForGradient);
    }
    // Passes the setting on to the child views. A read-only child is skipped, and the loop doesn't
    // look past it to its own children.
    for (int32_t i = 0; i < children.count(); ++i) {
        auto* child = dynamic_cast<CView*>(children[i]);
        if (child == nullptr || child->isReadOnly) continue;
        if (CError* err = child->setAttrInt(CString("is-gradient-animated"), animated ? 1 : 0, true)) {
            return QEL_PASS_NAMED(err, fullName);
        }
    }
    return nullptr;
}

CError* CView::onGradientTimer() {
    if (colorTable != nullptr) {
        if (isGradientAnimated) {
            // A sine wave moved into the range 0 to 1 that starts at its lowest point: elapsed 0
            // gives 0.5 - 0.5 = 0. It reaches 1 after pi * pi / 20, about 0.49 clock units, and is
            // back at 0 after about 0.99.
            const double phase = 0.5 + 0.5 * std::sin((uiClock - gradientStart) * 20.0 / kPi - kPi / 2.0);
            if (std::fabs(colorTable->gradientPosition - phase) > kEpsilon) {
                colorTable->gradientPosition = phase;
                colorTable->isDirty = true;
            }
        } else {
            // Animation is off: return the colours to position 0 once, then stop listening.
            if (std::fabs(colorTable->gradientPosition) > kEpsilon) {
                colorTable->gradientPosition = 0.0;
                colorTable->isDirty = true;
            }
            unlistenRender(kRenderForGradient);
        }
    }
    invalidate();
    return nullptr;
}

CError* CView::attrPalette(CAttributeValue*) {
    if (parentView != nullptr) return nullptr;
    if (CError* err = updatePalette()) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CView::updatePalette() {
    if (parentView != nullptr) return nullptr;
    const CString& text = getAttrString("palette");
    // An empty attribute leaves the current palette in place. Otherwise the name is looked up
    // under "pal." from the shared root, so "dark" becomes "pal.dark"; a missing shared root gives
    // the same error as a missing object.
    if (text.isEmpty()) return nullptr;
    CString path("pal.");
    append(path, text);
    CObject* shared = sharedRoot();
    auto* source = dynamic_cast<CPaletteSource*>(shared ? shared->findObject(path) : nullptr);
    if (source == nullptr) {
        return QEL_ERROR_NAMED(fullName, "@qelstr_CView_updatePalette_NoPaletteObj Unable to find palette object '%1'.", text);
    }
    CPalette* palette = source->loadedPalette();
    if (palette == nullptr) {
        return QEL_ERROR_NAMED(fullName, "@qelstr_CView_updatePalette_NoPalette Unable to find palette in palette object '%1'.", text);
    }
    if (colorTable != nullptr && palette != colorTable->palette) {
        colorTable->palette = palette;
        colorTable->isDirty = true;
    }
    invalidate();
    return nullptr;
}

CError* CView::onDynamicPaletteUpdated() {
    // The palette pointer hasn't changed, so a comparison like the one in updatePalette would miss
    // this; the table is flagged directly.
    if (colorTable != nullptr) colorTable->isDirty = true;
    invalidate();
    return nullptr;
}

// ---- Drawing hooks and layout reports -------------------------------------------------------

void CView::paint() {}

bool CView::updateRender(int32_t) { return true; }

bool CView::updateRenderOnce(int32_t frame) {
    // Frame numbers must grow for a new update: calls with 7, 7 and 6 run updateRender once and
    // return its result three times. The number is stored before the call, so a nested call for
    // the same frame returns the previous result instead of recursing.
    if (frame > lastRenderFrame) {
        lastRenderFrame = frame;
        lastRenderResult = updateRender(frame);
    }
    return lastRenderResult;
}

CError* CView::handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip) {
    if (CError* err = CViewAreaUpdateHandler::handleViewAreaUpdate(total, clip)) {
        return QEL_PASS_NAMED(err, fullName);
    }
    // Slot 0 goes first because the visible part of the other slots is cut to it.
    if (slots.count() > 0) {
        slots[0]->rect = clip;
        updateSlotClip(slots[0]);
    }
    if (viewSlot > 0 && viewSlot < slots.count()) {
        slots[viewSlot]->rect = total;
        updateSlotClip(slots[viewSlot]);
    }
    // The control's own slots keep their rectangles, but their visible parts depend on slot 0 and
    // must be computed again.
    for (int32_t i = 2; i < slots.count(); ++i) {
        if (i != viewSlot) updateSlotClip(slots[i]);
    }
    // The sector map needs the old clip rectangle as well as the new one, so this and the
    // comparison below must run before lastClipRect is overwritten.
    if (rootCView != nullptr && rootCView->sectorMap != nullptr) {
        rootCView->sectorMap->moveView(this, lastClipRect, clip);
    }
    const bool changed = !clip.sameAs(lastClipRect) || !total.sameAs(lastTotalRect);
    lastClipRect = clip;
    lastTotalRect = total;
    if (parentView == nullptr) {
        if (CWindowRenderer* renderer = getWindowRenderer()) {
            if (CError* err = renderer->runEvent(CString("update-window-bounds"))) {
                return QEL_PASS_NAMED(err, fullName);
            }
        }
    }
    if (changed && viewAreaUpdatesRequested) {
        if (CError* err = sendEvent(CString("view-area-update"))) return QEL_PASS_NAMED(err, fullName);
    }
    if (isScrollable) {
        if (isAutoRatio) {
            const double cw = area->value(kVarCompactWidth);
            const double ch = area->value(kVarCompactHeight);
            // The visible share of the content, limited to 0 to 1: 300 of 400 gives 0.75. Content
            // smaller than 1 counts as fully visible, which also avoids dividing by zero, and a
            // share above 0.99 becomes 1, so 398 of 400 leaves nothing to scroll.
            auto ratio = [](double size, double content) {
                double r = content < 1.0 ? 1.0 : size / content;
                r = r < 0.0 ? 0.0 : r > 1.0 ? 1.0 : r;
                return r > 0.99 ? 1.0 : r;
            };
            const double rx = ratio(clip.width, cw);
            const double ry = ratio(clip.height, ch);
            if (CError* err = setAttrReal(CString("ratio-x"), rx, true)) return QEL_PASS_NAMED(err, fullName);
            if (CError* err = setAttrReal(CString("ratio-y"), ry, true)) return QEL_PASS_NAMED(err, fullName);
            // Pulls the offset back when the visible share has grown: with a ratio of 0.75, an
            // offset of 0.5 becomes 0.25, the furthest that still fills the view.
            if (getAttrDouble("offset-x") > 1.0 - rx) {
                if (CError* err = setAttrReal(CString("offset-x"), 1.0 - rx, true)) return QEL_PASS_NAMED(err, fullName);
            }
            if (getAttrDouble("offset-y") > 1.0 - ry) {
                if (CError* err = setAttrReal(CString("offset-y"), 1.0 - ry, true)) return QEL_PASS_NAMED(err, fullName);
            }
        }
        // Sent for a scrollable view even when its rectangles haven't changed.
        if (CError* err = sendEvent(CString("update-scroller"))) return QEL_PASS_NAMED(err, fullName);
    }
    return nullptr;
}

CError* CView::updateLayout() {
    if (CError* err = area->update()) {
        return QEL_PASS_NAMED(appendErrorAt(err, "Sources/UI/CViewBasePlacement", 479, fullName), fullName);
    }
    CWindowSharedData* shared = windowSharedData.tryGet();
    if (shared == nullptr) return nullptr;
    // A layout change can bring the view under a pointer that hasn't moved, so the last known
    // position is tested again and the view is made the mouse view if it is found there. Without
    // shared window data this step is skipped without an error.
    if (shared->findViewAt(shared->hidInfo.x, shared->hidInfo.y, false) == this) {
        if (CError* err = shared->setMouseView(this)) return QEL_PASS_NAMED(err, fullName);
    }
    return nullptr;
}

}  // namespace qel
