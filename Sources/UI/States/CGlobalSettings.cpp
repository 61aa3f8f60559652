// CGlobalSettings: the preference handlers and the precision factor formulas.
#include "Sources/UI/States/CGlobalSettings.h"

#include <cmath>

#include "Sources/UI/Views/ViewHandlerThunks.h"

namespace qel {

namespace {

constexpr char kHeader[] = "Sources/UI/CGlobalSettings";
using G = CGlobalSettings;

double clampPrecision(double p) {
    if (std::isnan(p)) return 0.0;
    return p < 0.0 ? 0.0 : (p > 1.0 ? 1.0 : p);
}

}  // namespace

void CGlobalSettings::buildClassTable(CClassTable* table) {
    CObject::buildClassTable(table);
    table->setAttrHandler("builtin-refresh", &attrThunk<G, &G::attrBuiltinRefresh, kHeader, 92>);
    table->setAttrHandler("drag-precision", &attrThunk<G, &G::attrDragPrecision, kHeader, 93>);
    table->setAttrHandler("mouse-wheel-precision",
                          &attrThunk<G, &G::attrMouseWheelPrecision, kHeader, 94>);
    table->setAttrHandler("oversampling-level",
                          &attrThunk<G, &G::attrOversamplingLevel, kHeader, 95>);
    table->setAttrHandler("radial-knob-mode", &attrThunk<G, &G::attrRadialKnobMode, kHeader, 96>);
    table->setAttrHandler("shift-key-precision",
                          &attrThunk<G, &G::attrShiftKeyPrecision, kHeader, 97>);
    table->setAttrHandler("show-knob-labels", &attrThunk<G, &G::attrShowKnobLabels, kHeader, 98>);
    table->setAttrHandler("show-virtual-keyboard",
                          &attrThunk<G, &G::attrShowVirtualKeyboard, kHeader, 99>);
    table->setAttrHandler("tablet-mode", &attrThunk<G, &G::attrTabletMode, kHeader, 100>);
}

double CGlobalSettings::dragFactorOf(double precision) {
    return std::exp(std::log(0.02) * clampPrecision(precision) + std::log(0.05));
}

double CGlobalSettings::wheelFactorOf(double precision) {
    return std::exp(std::log(0.025) * clampPrecision(precision) + std::log(0.2));
}

double CGlobalSettings::shiftKeyFactorOf(double precision) {
    return 1.0 / std::exp(std::log(20.0 / 3.0) * clampPrecision(precision) + std::log(1.5));
}

CError* CGlobalSettings::attrBuiltinRefresh(CAttributeValue* value) {
    builtinRefresh = value->getBool(false);
    return nullptr;
}

CError* CGlobalSettings::attrDragPrecision(CAttributeValue* value) {
    dragFactor = dragFactorOf(value->getReal(0.0));
    return nullptr;
}

CError* CGlobalSettings::attrMouseWheelPrecision(CAttributeValue* value) {
    wheelFactor = wheelFactorOf(value->getReal(0.0));
    return nullptr;
}

CError* CGlobalSettings::attrOversamplingLevel(CAttributeValue* value) {
    oversamplingLevel = value->getInt(0);
    return nullptr;
}

CError* CGlobalSettings::attrRadialKnobMode(CAttributeValue* value) {
    radialKnobMode = value->getBool(false);
    return nullptr;
}

CError* CGlobalSettings::attrShiftKeyPrecision(CAttributeValue* value) {
    shiftKeyFactor = shiftKeyFactorOf(value->getReal(0.0));
    return nullptr;
}

CError* CGlobalSettings::attrShowKnobLabels(CAttributeValue* value) {
    showKnobLabels = value->getBool(false);
    return nullptr;
}

CError* CGlobalSettings::attrShowVirtualKeyboard(CAttributeValue* value) {
    showVirtualKeyboard = value->getBool(false);
    return nullptr;
}

CError* CGlobalSettings::attrTabletMode(CAttributeValue* value) {
    tabletMode = value->getBool(false);
    return nullptr;
}

}  // namespace qel
