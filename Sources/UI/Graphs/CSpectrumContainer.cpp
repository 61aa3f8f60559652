// The spectrum container: records of views, their creation from the template, the import and
// static parameters, hold forwarding and the reset the control surface asks for.
#include "Sources/UI/Graphs/CSpectrumContainer.h"

#include <algorithm>
#include <cmath>

#include "Sources/Core/CAttributeMap.h"
#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CStringArray.h"
#include "Sources/UI/Graphs/CSpectrum.h"
#include "Sources/UI/Lists/CColorSwatch.h"
#include "Sources/UI/Params/CUIParam.h"
#include "Sources/UI/Views/ViewHandlerThunks.h"
#include "Sources/UI/Windows/RoundHalfAway.h"

namespace qel {

namespace {

constexpr char kHeader[] = "Sources/UI/Graphs/CSpectrumContainer";
// Import records follow element numbers of a parameter; this many at most.
constexpr int32_t kMaxImportRecords = 64;

// Reads one element as an integer. param must not be null, which the callers make sure of before
// the call.
int32_t roundedValue(CUIParam* param, int32_t element, int32_t group) {
    return roundToInt32(param->getValues(element, group).values[0]);
}

// A plain decimal text ("-", digits, one "." or "," and digits, the whole text); anything
// else reads as 0.
double parseShift(const CString& text) {
    // The text -3,5 is read as a sign, 3, then 5 * 0.1, giving -3.5. Text with no digit before the
    // separator (.5), none after it (5.) or something left over (3 dB, +3) gives 0, so a shift is
    // never half read.
    const int32_t n = text.length();
    int32_t i = 0;
    bool negative = false;
    if (i < n && text.charAt(i) == '-') {
        negative = true;
        ++i;
    }
    double value = 0.0;
    int32_t digits = 0;
    for (; i < n && text.charAt(i) >= '0' && text.charAt(i) <= '9'; ++i, ++digits) value = value * 10.0 + (text.charAt(i) - '0');
    if (i < n && (text.charAt(i) == '.' || text.charAt(i) == ',')) {
        ++i;
        double scale = 0.1;
        int32_t fraction = 0;
        for (; i < n && text.charAt(i) >= '0' && text.charAt(i) <= '9'; ++i, ++fraction, scale *= 0.1) value += (text.charAt(i) - '0') * scale;
        if (fraction == 0) return 0.0;
    }
    if (i != n || digits == 0) return 0.0;
    return negative ? -value : value;
}

}  // namespace

CSpectrumContainer::CSpectrumContainer() = default;
CSpectrumContainer::~CSpectrumContainer() = default;

void CSpectrumContainer::buildClassTable(CClassTable* table) {
    CView::buildClassTable(table);
    table->setEventParams("freeze", &eventParamsThunk<CSpectrumContainer, &CSpectrumContainer::onFreeze, kHeader, 1>);
    // The same name is passed to listenObject in init; the two must match for
    // onSpecstaticListReady to run.
    table->setEvent("specstatic-list-ready",
                    &eventThunk<CSpectrumContainer, &CSpectrumContainer::onSpecstaticListReady, kHeader, 2>);
}

// Fills the main and underlay records from attributes and builds their views at once. Import
// records appear later, when their parameters report values; the static records are allocated here
// but stay without views until updateStaticSpectra runs.
CError* CSpectrumContainer::init() {
    if (CError* err = CView::init()) return QEL_PASS_NAMED(err, fullName);
    useUnderlay = getAttrBool("use-underlay");
    mainRecord.isActive = true;
    mainRecord.vizName = CString::copy(getAttrString("viz-name-extra"));
    const CString& extra = getAttrString("group-selector-extra");
    // The underlay is active only if it has a selector of its own. It shares the main record's
    // extra name, so both records ask for a second view or neither does.
    if (!extra.isEmpty()) {
        underlayRecord.groupSelector = CString::copy(extra);
        underlayRecord.isActive = true;
        underlayRecord.vizName = mainRecord.vizName;
    }
    const int32_t staticCount = getAttrInt("static-spectrum-count-max");
    staticRecords.clear();
    for (int32_t i = 0; i < staticCount && i < kMaxImportRecords; ++i) {
        staticRecords.push_back(std::make_unique<CSpectrumContainerRecord>());
        staticRecords.back()->isStatic = true;
    }
    exportList.init(this, CString(), CString(), nullptr, CString("export-specstatic-list"));
    // The list may not exist yet. Its view-ready event then triggers another run of
    // updateStaticSpectra, which adds the labels that an earlier run had to skip.
    if (exportList.resolve() == nullptr && !getAttrString("export-specstatic-list").isEmpty()) {
        listenObject(resolveFullName(getAttrString("export-specstatic-list")), CString("view-ready"),
                     CString("specstatic-list-ready"));
    }
    if (CError* err = applyRecords()) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

// The release is posted, while the links are cleared at once: the record no longer reaches the old
// views, and applyRecord sees a null primary and builds new ones if the record is active.
void CSpectrumContainer::releaseViews(CSpectrumContainerRecord& record) {
    if (record.primary != nullptr) record.primary->postSelfRelease();
    if (record.secondary != nullptr) record.secondary->postSelfRelease();
    record.primary = nullptr;
    record.secondary = nullptr;
}

// Static records are not covered here; updateStaticSpectra applies them itself. The first error
// stops the pass and leaves the later records as they were.
CError* CSpectrumContainer::applyRecords() {
    if (CError* err = applyRecord(underlayRecord)) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = applyRecord(mainRecord)) return QEL_PASS_NAMED(err, fullName);
    for (auto& record : importRecords) {
        if (CError* err = applyRecord(*record)) return QEL_PASS_NAMED(err, fullName);
    }
    return nullptr;
}

// Brings a record's views in line with its fields. The view reads its export slot once, in
// CSpectrum::init, so a new slot needs new views: going from 2 to 3 releases the old ones and
// builds others. Visibility, colour and gain shift are set on the existing views, which keep their
// spectra.
CError* CSpectrumContainer::applyRecord(CSpectrumContainerRecord& record) {
    if (record.builtSlot != record.exportSlot || !record.isActive) releaseViews(record);
    if (!record.isActive) return nullptr;
    if (record.primary != nullptr) {
        for (CSpectrum* view : {record.primary, record.secondary}) {
            if (view == nullptr) continue;
            if (CError* err = view->setAttrInt(CString("is-hidden"), record.isEnabled ? 0 : 1, true)) return QEL_PASS_NAMED(err, fullName);
            if (CError* err = view->setAttrInt(CString("color-index"), record.colorIndex, true)) return QEL_PASS_NAMED(err, fullName);
            if (CError* err = view->setAttrReal(CString("gain-shift"), record.gainShift, true)) return QEL_PASS_NAMED(err, fullName);
        }
        return nullptr;
    }
    if (CError* err = createSpectrum(record.primary, record.groupSelector, CString(), record.colorIndex, record.exportSlot,
                                     -1, record.isStatic, record.gainShift, record.isEnabled)) {
        return QEL_PASS_NAMED(err, fullName);
    }
    // A static record gets no second view, because CSpectrum::init rejects a static spectrum that
    // has a name.
    if (!record.vizName.isEmpty() && !record.isStatic) {
        if (CError* err = createSpectrum(record.secondary, record.groupSelector, record.vizName, record.colorIndex,
                                         record.exportSlot, -1, false, record.gainShift, record.isEnabled)) {
            return QEL_PASS_NAMED(err, fullName);
        }
    }
    record.builtSlot = record.exportSlot;
    return nullptr;
}

// Creates one view from the tag in spectrum-tag. The settings travel in the creation map because
// the view reads its export slot, name and static flag during init and not again later.
CError* CSpectrumContainer::createSpectrum(CSpectrum*& link, const CString& groupSelector, const CString& vizName,
                                           int32_t colorIndex, int32_t exportSlot, int32_t exportGroup, bool isStatic,
                                           double gainShift, bool isEnabled) {
    CAttributeMap map;
    map.getOrInsertCStr("is-hidden").setInt(isEnabled ? 0 : 1);
    map.getOrInsertCStr("color-index").setInt(colorIndex);
    map.getOrInsertCStr("export-slot").setInt(exportSlot);
    map.getOrInsertCStr("export-group").setInt(exportGroup);
    map.getOrInsertCStr("gain-shift").setReal(gainShift);
    map.getOrInsertCStr("z-index").setText(CString(exportSlot >= 0 ? "1 ^" : "100 ^"));
    if (!groupSelector.isEmpty()) map.getOrInsertCStr("group-selector").setText(groupSelector);
    if (!vizName.isEmpty()) {
        map.getOrInsertCStr("draw-opacity").setReal(0.55);
        map.getOrInsertCStr("viz-name").setText(vizName);
    } else if (isStatic) {
        // Sets an empty name explicitly, so that a name coming with the tag cannot reach a static
        // view, whose init would fail on it.
        map.getOrInsertCStr("viz-name").setText(CString());
    }
    if (isStatic) map.getOrInsertCStr("is-static").setInt(1);
    if (CError* err = createChild(link, CString::copy(getAttrString("spectrum-tag")), CString("spectrum"), true, &map)) {
        // A null link makes applyRecord try the creation again on its next call for an active
        // record.
        link = nullptr;
        return QEL_PASS_NAMED(err, fullName);
    }
    return nullptr;
}

// The pointers are set one by one as the parameters register, so the update methods must allow for
// some of them still being null.
void CSpectrumContainer::performRegisterUIParam(CUIParamSource* param) {
    auto* uiParam = dynamic_cast<CUIParam*>(param);
    if (uiParam == nullptr) return;
    const CString& name = uiParam->getAttrString("name");
    if (name == "ui-param-import-slots") importSlotsParam = uiParam;
    if (name == "ui-param-import-color") importColorParam = uiParam;
    if (name == "ui-param-spec-underlay-group") underlayGroupParam = uiParam;
    if (name == "ui-param-static-color") staticColorParam = uiParam;
    if (name == "ui-param-static-data") staticDataParam = uiParam;
    if (name == "ui-param-static-enable") staticEnableParam = uiParam;
    if (name == "ui-param-static-name") staticNameParam = uiParam;
    if (name == "ui-param-static-shift") staticShiftParam = uiParam;
}

CError* CSpectrumContainer::performHandleUIParam(CUIParamSource* param, int32_t, int32_t) {
    if (CError* err = updateParamState(param)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

// Distributes the colour elements: 0 goes to the main record, 1 to the underlay, 2 and up to
// import records, so element 4 sets import record 2. It ends by applying the records, which also
// builds or releases import views after a slot change.
CError* CSpectrumContainer::updateImportColors() {
    if (importColorParam == nullptr) return nullptr;
    const int32_t available = importColorParam->getElementCount(-1);
    // Covers the existing records as well as the elements on offer: with 3 records and 4 elements,
    // max(3 + 2, 4) is 5. The cap of 64 + 2 matches the record limit, as the first two elements
    // are not import records.
    const int32_t n = std::min(kMaxImportRecords + 2, std::max(static_cast<int32_t>(importRecords.size()) + 2, available));
    for (int32_t i = 0; i < n; ++i) {
        const int32_t v = roundedValue(importColorParam, i, -1);
        if (i == 0) {
            mainRecord.colorIndex = v;
        } else if (i == 1) {
            if (useUnderlay) {
                if (underlayGroupParam == nullptr) {
                    return QEL_ERROR_NAMED(fullName, "@qelstr_CSpectrumContainer_updateParamState_NoUnderlayGroup Unable to "
                                                     "find underlay group UI parameter.");
                }
                // The underlay takes the colour that the main element has in the underlay's group.
                // Group values count from 1: 3 reads element 0 in group 2, and 0 or less gives
                // colour 0.
                const int32_t g = roundedValue(underlayGroupParam, 0, -1);
                underlayRecord.colorIndex = g - 1 < 0 ? 0 : roundedValue(importColorParam, 0, g - 1);
            } else {
                underlayRecord.colorIndex = v;
            }
        } else {
            while (static_cast<int32_t>(importRecords.size()) < i - 1) importRecords.push_back(std::make_unique<CSpectrumContainerRecord>());
            importRecords[i - 2]->colorIndex = v;
        }
    }
    if (CError* err = applyRecords()) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CSpectrumContainer::updateParamState(CUIParamSource* param) {
    if (param == nullptr) return nullptr;
    // The underlay group is handled with the colours because the underlay's colour depends on it.
    if (param == importColorParam || param == underlayGroupParam) {
        if (CError* err = updateImportColors()) return QEL_PASS_NAMED(err, fullName);
    } else if (param == importSlotsParam) {
        // n covers the existing records even if the parameter now has fewer elements. Slot values
        // count from 1: 3 means export slot 2, while 0 becomes -1, which leaves the record
        // inactive so that applyRecord releases its views.
        const int32_t n = std::min(kMaxImportRecords,
                                   std::max(static_cast<int32_t>(importRecords.size()), importSlotsParam->getElementCount(-1)));
        for (auto& record : importRecords) {
            record->isActive = false;
            record->vizName = mainRecord.vizName;
        }
        for (int32_t i = 0; i < n; ++i) {
            const int32_t s = roundedValue(importSlotsParam, i, -1);
            while (static_cast<int32_t>(importRecords.size()) < i + 1) importRecords.push_back(std::make_unique<CSpectrumContainerRecord>());
            importRecords[i]->exportSlot = s - 1;
            importRecords[i]->isActive = s - 1 >= 0;
        }
        if (CError* err = updateImportColors()) return QEL_PASS_NAMED(err, fullName);
    } else if (param == staticColorParam || param == staticDataParam || param == staticEnableParam ||
               param == staticNameParam || param == staticShiftParam) {
        if (CError* err = updateStaticSpectra()) return QEL_PASS_NAMED(err, fullName);
    }
    return nullptr;
}

// Updates the static views and then rebuilds the label list from scratch. A change of one of the
// five parameters triggers it, but nothing happens until all five are registered, since a record
// takes values from each.
CError* CSpectrumContainer::updateStaticSpectra() {
    if (staticColorParam == nullptr || staticDataParam == nullptr || staticEnableParam == nullptr ||
        staticNameParam == nullptr || staticShiftParam == nullptr) {
        return nullptr;
    }
    CStringArray names;
    CStringArray colors;
    CObject* list = exportList.resolve();
    for (int32_t i = 0; i < static_cast<int32_t>(staticRecords.size()); ++i) {
        CSpectrumContainerRecord& record = *staticRecords[i];
        record.isActive = true;
        record.isEnabled = staticEnableParam->getValues(i, -1).values[0] > 0.5;
        record.colorIndex = roundedValue(staticColorParam, i, -1);
        CString shift;
        staticShiftParam->getValueText(i, shift, 0, -1);
        record.gainShift = parseShift(shift);
        // The view has to exist before data can be loaded into it, and applyRecord creates it on
        // the first pass.
        if (CError* err = applyRecord(record)) return QEL_PASS_NAMED(err, fullName);
        if (record.primary == nullptr) continue;
        if (CError* err = record.primary->loadStaticSpectrum(staticDataParam, i)) return QEL_PASS_NAMED(err, fullName);
        const CSpectrumCurve& curve = record.primary->curve;
        // Labels are made just for enabled spectra whose data was decoded. Name and colour are
        // added together, so names[i] and colors[i] belong to the same spectrum.
        if (list != nullptr && curve.slotCount() == 1 && curve.slotActive[0] != 0 && record.isEnabled) {
            CString name;
            staticNameParam->getValueText(i, name, 0, -1);
            names.add(name);
            CColorSwatch* swatch = record.primary->colorSwatch.resolve();
            colors.add(swatch != nullptr ? swatch->colorAt(record.primary->getAttrInt("color-index")) : CString());
        }
    }
    if (list == nullptr) return nullptr;
    // Walking backwards keeps the remaining indices valid even if a release removes the child at
    // once.
    for (int32_t i = list->children.count() - 1; i >= 0; --i) list->children[i]->postSelfRelease();
    for (int32_t i = 0; i < names.count(); ++i) {
        CAttributeMap map;
        map.getOrInsertCStr("title").setFromText(names[i]);
        map.getOrInsertCStr("color").setFromText(colors[i]);
        CObject* label = nullptr;
        if (CError* err = list->createChild(label, CString::copy(getAttrString("export-label-tag")), CString("label"), true, &map)) {
            return QEL_PASS_NAMED(err, fullName);
        }
    }
    return nullptr;
}

// Passes a hold on to the chosen views: index -1 means main and underlay together, 0 and up an
// import record. A missing index counts as 0, and one outside the records reaches no view. Both
// views of a record get the same map, so they freeze and release together.
CError* CSpectrumContainer::onFreeze(CAttributeMap* parameters) {
    CAttributeMap::Node* node = parameters->find("index");
    const int32_t index = node != nullptr ? node->value.getInt(0) : 0;
    CSpectrumContainerRecord* chosen[2] = {nullptr, nullptr};
    if (index == -1) {
        chosen[0] = &mainRecord;
        chosen[1] = &underlayRecord;
    } else if (index >= 0 && index < static_cast<int32_t>(importRecords.size())) {
        chosen[0] = importRecords[index].get();
    }
    for (CSpectrumContainerRecord* record : chosen) {
        if (record == nullptr) continue;
        for (CSpectrum* view : {record->primary, record->secondary}) {
            if (view == nullptr) continue;
            if (CError* err = view->runEventParams(CString("freeze"), parameters)) return QEL_PASS_NAMED(err, fullName);
        }
    }
    return nullptr;
}

CError* CSpectrumContainer::onSpecstaticListReady() {
    if (CError* err = updateStaticSpectra()) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

// Import and static views are left alone. A held view does not clear at once; its onVizReset notes
// the reset until the hold ends.
CError* CSpectrumContainer::resetSpectra() {
    for (CSpectrumContainerRecord* record : {&mainRecord, &underlayRecord}) {
        if (!record->isActive) continue;
        if (record->primary != nullptr) record->primary->onVizReset();
        if (record->secondary != nullptr) record->secondary->onVizReset();
    }
    return nullptr;
}

}  // namespace qel
