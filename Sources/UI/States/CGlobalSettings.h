// CGlobalSettings: the user-interface preferences shared by every plug-in of the maker
// ("ui.global-settings"), with the precision preferences turned into factors once per change.
#pragma once

#include <cstdint>

#include "Sources/Core/CObject.h"

namespace qel {

// Type tag "ui:global-settings". Its attributes are bound to the shared attributes that mirror
// the maker-wide store, so each handler runs while the tree is built and again on every change.
// Readers hold a CTarget<CGlobalSettings*> with the default name "ui.global-settings" and read
// the fields when they need them. GUI thread only; no lock.
class CGlobalSettings : public CObject {
public:
    static CObject* create(CClassTable* table) { return createObject<CGlobalSettings>(table); }
    // "release-child-bridged" and the nine attribute handlers.
    static void buildClassTable(CClassTable* table);

    // The stored preferences are outside input: a precision is clamped to 0 to 1 before it
    // becomes a factor (the range the settings window offers), a value that is not a number
    // counts as 0. So every factor stays finite and above 0.
    //   drag   = 0.05 x 0.02^p            (0.05 at 0, 0.001 at 1)
    //   wheel  = 0.2 x 0.025^w            (0.2 at 0, 0.005 at 1)
    //   shift  = 1 / (1.5 x (20/3)^s)     (2/3 at 0, 0.1 at 1)
    static double dragFactorOf(double precision);
    static double wheelFactorOf(double precision);
    static double shiftKeyFactorOf(double precision);

    // The handlers never fail.
    virtual CError* attrBuiltinRefresh(CAttributeValue* value);
    virtual CError* attrDragPrecision(CAttributeValue* value);
    virtual CError* attrMouseWheelPrecision(CAttributeValue* value);
    virtual CError* attrOversamplingLevel(CAttributeValue* value);
    virtual CError* attrRadialKnobMode(CAttributeValue* value);
    virtual CError* attrShiftKeyPrecision(CAttributeValue* value);
    virtual CError* attrShowKnobLabels(CAttributeValue* value);
    virtual CError* attrShowVirtualKeyboard(CAttributeValue* value);
    virtual CError* attrTabletMode(CAttributeValue* value);

    // 0 until their attribute is first set; the shipped tree sets all three.
    double dragFactor = 0.0;
    bool builtinRefresh = false;
    bool radialKnobMode = false;
    bool showKnobLabels = true;
    bool showVirtualKeyboard = true;
    bool tabletMode = false;
    double wheelFactor = 0.0;
    int32_t oversamplingLevel = 0;
    double shiftKeyFactor = 0.0;
};

}  // namespace qel
