// CStyle: the derived look attributes and the redraw of every open window.
#include "Sources/UI/States/CStyle.h"

#include "Sources/Core/CError.h"
#include "Sources/UI/Views/CView.h"
#include "Sources/UI/Windows/CWindowRenderer.h"
#include "Sources/UI/Windows/CWindowSharedData.h"
#include "Sources/UI/Views/ViewHandlerThunks.h"

namespace qel {

namespace {

// Maps four boolean look switches to nine derived attributes and then repaints the open windows.
// The class table routes each switch to its own handler, and all four handlers end in apply, which
// reads every switch again instead of using the value it was handed. The outcome therefore depends
// on the stored switches and not on which one changed. init only prepares the link through which
// apply later finds the window list.
constexpr char kHeader[] = "Sources/UI/CStyle";
using S = CStyle;

}  // namespace

void CStyle::buildClassTable(CClassTable* table) {
    CObject::buildClassTable(table);
    table->setAttrHandler("ui-flat-panels", &attrThunk<S, &S::attrUiFlatPanels, kHeader, 41>);
    table->setAttrHandler("ui-shadows", &attrThunk<S, &S::attrUiShadows, kHeader, 42>);
    table->setAttrHandler("ui-spotlight", &attrThunk<S, &S::attrUiSpotlight, kHeader, 43>);
    table->setAttrHandler("ui-textures", &attrThunk<S, &S::attrUiTextures, kHeader, 44>);
}

CError* CStyle::init() {
    if (CError* err = CObject::init()) return QEL_PASS_NAMED(err, fullName);
    windowSharedData.init(this, CString("ui.window-shared-data"), CString(), nullptr, CString());
    return nullptr;
}

CError* CStyle::attrUiFlatPanels(CAttributeValue*) { return apply(); }
CError* CStyle::attrUiShadows(CAttributeValue*) { return apply(); }
CError* CStyle::attrUiSpotlight(CAttributeValue*) { return apply(); }
CError* CStyle::attrUiTextures(CAttributeValue*) { return apply(); }

CError* CStyle::apply() {
    const bool flat = getAttrBool("ui-flat-panels");
    const bool shadows = getAttrBool("ui-shadows");
    const bool spotlight = getAttrBool("ui-spotlight");
    const bool textures = getAttrBool("ui-textures");
    auto text = [this](const char* name, const char* value) {
        return setAttribute(CString(name), CString(value), true);
    };
    auto real = [this](const char* name, double value) {
        return setAttrReal(CString(name), value, true);
    };
    CError* err = nullptr;
    // Each setter runs only while err is still null, so the first failure skips the rest;
    // attributes set before it keep their new values.
    if (!err) err = text("button-image-set", flat ? "shared::is.buttonreal" : "shared::is.button");
    if (!err) err = setAttrInt(CString("is-global-light-hidden"), spotlight ? 0 : 1, true);
    if (!err) err = setAttrInt(CString("is-shadow-hidden"), shadows ? 0 : 1, true);
    if (!err) err = text("title-frame-spread", flat ? "1" : "0");
    // Flat panels force 0 whatever the spotlight is; without them the spotlight lowers the opacity
    // to 1.0 * 0.66 = 0.66.
    if (!err) err = real("overlay-gradient-opacity", (flat ? 0.0 : 1.0) * (spotlight ? 0.66 : 1.0));
    if (!err) err = real("scroller-shadow-opacity", shadows ? 0.33 : 0.0);
    if (!err) err = real("overlay-texture-opacity", textures ? (flat ? 0.5 : 1.0) : (flat ? 0.0 : 0.33));
    // The || binds tighter than ?:, so "RealisticPanel" is chosen only when textures and flat are
    // both off.
    if (!err) err = text("panel-color", textures || flat ? "Panel" : "RealisticPanel");
    if (!err) err = text("panel-gradient-color", textures ? "PanelGradient" : "RealisticPanelGradient");
    if (err != nullptr) return QEL_PASS_NAMED(err, fullName);

    CWindowSharedData* shared = windowSharedData.resolve();
    // Without the shared data there is no window list to walk. The attributes are already set, so
    // this counts as success.
    if (shared == nullptr) return nullptr;
    for (const CString& name : shared->openWindows()) {
        CObject* window = findObject(name);
        if (window == nullptr) continue;
        // The view to repaint is the parent of the named object, not the object itself; a parent
        // that is no CView is skipped.
        if (auto* root = dynamic_cast<CView*>(window->parent)) root->invalidate();
    }
    return nullptr;
}

}  // namespace qel
