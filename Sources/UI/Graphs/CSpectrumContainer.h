// CSpectrumContainer ("ui:spectrum-container"): makes and configures the spectrum views of the
// equaliser display.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Sources/Core/CTarget.h"
#include "Sources/UI/States/CUIParamUpdateHandler.h"
#include "Sources/UI/Views/CView.h"

namespace qel {

class CSpectrum;
class CUIParam;

// Up to two views (the spectrum and its secondary) per record.
struct CSpectrumContainerRecord {
    int32_t colorIndex = 0;
    double gainShift = 0.0;
    CString groupSelector;
    bool isActive = false;
    bool isStatic = false;
    bool isEnabled = true;
    CSpectrum* primary = nullptr;    // children; owned by the tree
    CSpectrum* secondary = nullptr;
    int32_t builtSlot = 0;
    int32_t exportSlot = -1;
    CString vizName;
};

// Records: the main one (current group), the underlay one ("group-selector-extra"), imported
// ones (export slots, "ui-param-import-slots") and static ones ("static-spectrum-count-max",
// stored spectra of "ui-param-static-data"). Views are children named "spectrum", made from
// the run-time template "spectrum-tag" with attribute overrides, updated in place, re-made
// when their export slot changes and released when their record goes inactive. "freeze" is
// forwarded to the live views of the record its "index" names (-1: main and underlay);
// resetSpectra clears the live spectra of the main and the underlay record.
//
// Attributes: "use-underlay", "viz-name-extra", "group-selector-extra",
// "static-spectrum-count-max", "export-specstatic-list", "spectrum-tag", "export-label-tag".
// UI params: "ui-param-import-color", "ui-param-import-slots", "ui-param-spec-underlay-group",
// "ui-param-static-color", "-data", "-enable", "-name", "-shift".
//
// GUI thread only; no locks. Draws nothing.
class CSpectrumContainer : public CView, public CUIParamUpdateHandler {
public:
    CSpectrumContainer();
    ~CSpectrumContainer() override;

    static CObject* create(CClassTable* table) { return createObject<CSpectrumContainer>(table); }
    static void buildClassTable(CClassTable* table);

    CError* init() override;

    virtual CError* onFreeze(CAttributeMap* parameters);
    virtual CError* onSpecstaticListReady();

    // ---- CUIParamUpdateHandler --------------------------------------------------------------
    void performRegisterUIParam(CUIParamSource* param) override;
    CError* performHandleUIParam(CUIParamSource* param, int32_t first, int32_t count) override;

    CError* updateParamState(CUIParamSource* param);
    CError* updateImportColors();
    CError* updateStaticSpectra();
    CError* applyRecords();
    CError* applyRecord(CSpectrumContainerRecord& record);
    CError* createSpectrum(CSpectrum*& link, const CString& groupSelector, const CString& vizName,
                           int32_t colorIndex, int32_t exportSlot, int32_t exportGroup, bool isStatic,
                           double gainShift, bool isEnabled);
    // Resets the live views of the main record and, when active, the underlay record.
    CError* resetSpectra();

    std::vector<std::unique_ptr<CSpectrumContainerRecord>> importRecords;
    CSpectrumContainerRecord mainRecord;
    CTarget<CObject*> exportList;
    std::vector<std::unique_ptr<CSpectrumContainerRecord>> staticRecords;
    CUIParam* importSlotsParam = nullptr;  // children; not owned
    CUIParam* importColorParam = nullptr;
    CUIParam* underlayGroupParam = nullptr;
    CUIParam* staticColorParam = nullptr;
    CUIParam* staticDataParam = nullptr;
    CUIParam* staticEnableParam = nullptr;
    CUIParam* staticNameParam = nullptr;
    CUIParam* staticShiftParam = nullptr;
    CSpectrumContainerRecord underlayRecord;
    bool useUnderlay = false;

private:
    void releaseViews(CSpectrumContainerRecord& record);
};

}  // namespace qel
