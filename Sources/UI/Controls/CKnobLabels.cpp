// CKnobLabels: building the scale labels from the value list and placing them on the arc.
#include "Sources/UI/Controls/CKnobLabels.h"

#include <cmath>

#include "Sources/Core/CAttributeMap.h"
#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CError.h"
#include "Sources/UI/Views/CExpressionStore.h"
#include "Sources/UI/Params/CValueList.h"
#include "Sources/UI/Text/CTextView.h"
#include "Sources/UI/Views/CViewArea.h"
#include "Sources/UI/Views/LayoutScale.h"
#include "Sources/UI/Views/ViewHandlerThunks.h"

namespace qel {

namespace {
constexpr char kLabelsHeader[] = "Sources/UI/Controls/CKnobLabels";
constexpr double kPi = 3.14159265358979323846;
// Unscaled size of a label; the text view scales it like every view.
constexpr double kLabelWidth = 16.0;
constexpr double kLabelHeight = 12.0;
// The labels' circle as a share of the view's width: radius 38 on the 120 px backdrop, whose
// band runs from 30.5 to 47.5; a smaller backdrop brings its labels in with it.
constexpr double kLabelRadiusShare = 38.0 / 120.0;
}  // namespace

CKnobLabels::~CKnobLabels() { scale.unbind(); }

CObject* CKnobLabels::create(CClassTable* table) { return createObject<CKnobLabels>(table); }

void CKnobLabels::buildClassTable(CClassTable* table) {
    using C = CKnobLabels;
    CView::buildClassTable(table);
    table->setEventParams("scale-values-change", &eventParamsThunk<C, &C::onScaleValuesChange, kLabelsHeader, 1>);
}

void CKnobLabels::labelOffset(int32_t i, int32_t n, double width, double height, double radius,
                              double labelW, double labelH, double& left, double& top) {
    const double t = n <= 1 ? 0.5 : static_cast<double>(i) / static_cast<double>(n - 1);
    const double angle = (0.7 * t + 0.15) * 2.0 * kPi - kPi / 2.0;
    left = (width - labelW) / 2.0 - std::cos(angle) * radius;
    top = (height - labelH) / 2.0 - std::sin(angle) * radius;
}

CError* CKnobLabels::initChilds() {
    if (CError* err = CView::initChilds()) return QEL_PASS_NAMED(err, fullName);
    const double s = layoutUiScale();
    labelWidth = kLabelWidth * s;
    labelHeight = kLabelHeight * s;
    scale.init(this, CString(".scale"), CString(), nullptr, CString());
    scale.isRequired = true;
    scale.listenEvent(CString("values-changed"), CString("scale-values-change"));
    if (CError* err = onScaleValuesChange(nullptr)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CKnobLabels::onScaleValuesChange(CAttributeMap*) {
    for (int32_t i = 0; i < labels.count(); ++i) {
        if (labels[i] != nullptr) labels[i]->postSelfRelease();
    }
    CValueList* list = scale.get();
    const int32_t n = list != nullptr ? list->titles.count() : 0;
    labels.setCount(n);
    for (int32_t i = 0; i < n; ++i) labels[i] = nullptr;
    const CString& tag = getAttrString("knob-labels-label-tag");
    for (int32_t i = 0; i < n; ++i) {
        CAttributeMap attributes;
        attributes.getOrInsertCStr("placement").setText(CString("overlay"));
        attributes.getOrInsertCStr("text-alignment").setText(CString("center"));
        attributes.getOrInsertCStr("title").setText(list->titles[i]);
        attributes.getOrInsertCStr("width").setReal(kLabelWidth);
        attributes.getOrInsertCStr("height").setReal(kLabelHeight);
        CObject* made = nullptr;
        CError* err = createChild(made, tag, CString("label"), true, &attributes);
        if (made != nullptr) made->pendingAttributes = nullptr;  // the map dies with this pass
        if (err != nullptr) return QEL_PASS_NAMED(err, fullName);
        auto* label = dynamic_cast<CTextView*>(made);
        if (label == nullptr) {
            return QEL_ERROR_NAMED(fullName, "@qelstr_CKnobLabels_initChilds_FailScaleLabels Unable to create scale labels.");
        }
        labels[i] = label;
    }
    if (area != nullptr && area->store != nullptr) {
        area->placementPending = true;
        area->store->listPlacement(area);
    }
    return nullptr;
}

CError* CKnobLabels::handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip) {
    if (CError* err = CPicture::handleViewAreaUpdate(total, clip)) return QEL_PASS_NAMED(err, fullName);
    // A layout can come before initChilds binds the list (a view hidden from its description
    // is laid out as its attributes are read): nothing to place then, and nothing to report.
    if (scale.tryGet() == nullptr) return nullptr;
    const int32_t n = labels.count();
    const double w = area->totalRect.width;
    const double h = area->totalRect.height;
    const double radius = w * kLabelRadiusShare;
    for (int32_t i = 0; i < n; ++i) {
        CTextView* label = labels[i];
        if (label == nullptr || label->area == nullptr) continue;
        double left = 0.0, top = 0.0;
        labelOffset(i, n, w, h, radius, labelWidth, labelHeight, left, top);
        label->area->setOuterBorderLeft(left);
        label->area->setOuterBorderTop(top);
    }
    return nullptr;
}

}  // namespace qel
