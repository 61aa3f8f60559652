// CSelectorPalette: the palette list, the icon colours and the stored scheme name.
#include "Sources/UI/Controls/CSelectorPalette.h"

#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CSharedAttribute.h"
#include "Sources/Core/CStringOps.h"
#include "Sources/UI/Views/ViewHandlerThunks.h"

namespace qel {

namespace {
// Reads the palette names once during initialisation and uses a button's position as the index
// into them. A selection by the user travels from the marked button to its name and on to the
// shared attribute; "palette-name" travels the other way, from name to position to
// "active-button". The names have to be loaded before the base class builds its buttons, since
// their count sets the size of the row.
constexpr char kPaletteHeader[] = "Sources/UI/Controls/CSelectorPalette";
}  // namespace

CSelectorPalette::~CSelectorPalette() { sharedAttribute.unbind(); }

CObject* CSelectorPalette::create(CClassTable* table) { return createObject<CSelectorPalette>(table); }

void CSelectorPalette::buildClassTable(CClassTable* table) {
    using C = CSelectorPalette;
    CSelector::buildClassTable(table);
    table->setAttrHandler("palette-name", &attrThunk<C, &C::attrPaletteName, kPaletteHeader, __LINE__>);
}

int32_t CSelectorPalette::findPalette(const CString& name) const {
    // Of two palettes with the same name the first is found, so the mark goes to its button even
    // if the second was clicked.
    for (int32_t i = 0; i < paletteNames.count(); ++i) {
        if (paletteNames[i] == name) return i;
    }
    return -1;
}

CError* CSelectorPalette::initChilds() {
    CObject* palettes = findObject(CString("shared::pal"));
    if (palettes == nullptr) {
        return QEL_ERROR_NAMED(fullName, "@qelstr_CSelectorPalette_init_NoPalettes Unable to locate palette object "
                                         "'shared::pal'.");
    }
    // Filled in the order of the palette children, which fixes which button stands for which
    // palette.
    paletteNames.clear();
    for (CObject* palette : palettes->children) paletteNames.add(palette->getAttrString("name"));
    // Has to precede the base initialisation, which reads "button-count" while it builds the row.
    if (CError* err = setAttrInt(CString("button-count"), paletteNames.count(), false)) {
        return QEL_PASS_NAMED(err, fullName);
    }
    if (CError* err = CSelector::initChilds()) return QEL_PASS_NAMED(err, fullName);
    // Both limits are needed because a title list can make the row longer or shorter than the
    // names. A palette "Warm" gives its button the colour "PalIconWarm".
    for (int32_t i = 0; i < buttons.count() && i < paletteNames.count(); ++i) {
        CString color("PalIcon");
        append(color, paletteNames[i]);
        if (CError* err = buttons[i]->setAttribute(CString("color"), color, true)) return QEL_PASS_NAMED(err, fullName);
    }
    sharedAttribute.init(this, CString(), CString(), nullptr, CString("shared-attribute"));
    // Looked up here because a "palette-name" handled before the names were loaded could only give
    // -1. An unlisted name also gives -1, so no button is marked.
    const int32_t index = findPalette(CString(getAttrString("palette-name")));
    if (CError* err = setAttrInt(CString("active-button"), index, true)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CSelectorPalette::selectButton(int32_t index, bool isUserAction) {
    const int32_t old = activeIndex;
    if (CError* err = markActiveButton(index)) return QEL_PASS_NAMED(err, fullName);
    // Marking happens in any case, storing only for a user's change to a button that has a name.
    // With 3 names and 4 buttons, a click on button 3 marks it and stores nothing.
    if (activeIndex == old || !isUserAction || activeIndex < 0 || activeIndex >= paletteNames.count()) return nullptr;
    CSharedAttribute* shared = sharedAttribute.tryGet();
    if (shared == nullptr) return nullptr;
    if (CError* err = shared->setValue(paletteNames[activeIndex])) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CSelectorPalette::attrPaletteName(CAttributeValue* value) {
    const int32_t index = value != nullptr ? findPalette(CString(value->toString())) : -1;
    if (CError* err = setAttrInt(CString("active-button"), index, true)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

}  // namespace qel
