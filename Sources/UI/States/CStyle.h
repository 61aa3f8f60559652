// CStyle: turns the four stored look switches into the derived look attributes that views bind
// to ("ui:style", the object "ui.style").
#pragma once

#include "Sources/Core/CObject.h"
#include "Sources/Core/CTarget.h"

namespace qel {

class CWindowSharedData;

// Switches "ui-flat-panels", "ui-shadows", "ui-spotlight", "ui-textures" (bound to the
// maker-wide stored settings); any of them set runs apply, which sets "button-image-set",
// "is-global-light-hidden", "is-shadow-hidden", "title-frame-spread",
// "overlay-gradient-opacity", "scroller-shadow-opacity", "overlay-texture-opacity",
// "panel-color" and "panel-gradient-color" (their observers follow) and redraws every open
// window. GUI thread only.
class CStyle : public CObject {
public:
    static CObject* create(CClassTable* table) { return createObject<CStyle>(table); }
    // "release-child-bridged" and the four switch handlers.
    static void buildClassTable(CClassTable* table);

    // CObject::init, then the link to "ui.window-shared-data"; does not apply the style.
    CError* init() override;

    virtual CError* attrUiFlatPanels(CAttributeValue* value);
    virtual CError* attrUiShadows(CAttributeValue* value);
    virtual CError* attrUiSpotlight(CAttributeValue* value);
    virtual CError* attrUiTextures(CAttributeValue* value);

    // Reads all four switches (absent: false), sets the nine derived attributes in order and
    // invalidates the root view of every open window. The first setter error ends it.
    CError* apply();

    CTarget<CWindowSharedData*> windowSharedData;
};

}  // namespace qel
