// The range and ruler links shared by the frequency display's layers.
#include "Sources/UI/Graphs/CGraphRangeView.h"

#include "Sources/UI/Controls/CRuler.h"
#include "Sources/UI/Params/CMinMax.h"

namespace qel {

namespace {

// Binds the four links through one helper, which ties a target to its attribute, sets whether it
// is required, and pairs the event to listen for with the event to send in return. Subclasses
// reach it through linkRanges and linkRulers.
template <class T>
void link(CTarget<T*>& target, CObject* owner, const char* attribute, const char* event, const char* handler,
          bool isRequired) {
    target.init(owner, CString(), CString(), nullptr, CString(attribute));
    target.isRequired = isRequired;
    target.listenEvent(CString(event), CString(handler));
}

}  // namespace

CGraphRangeView::CGraphRangeView() = default;
CGraphRangeView::~CGraphRangeView() = default;

void CGraphRangeView::linkRanges(const char* freqHandler, const char* gainHandler, bool isRequired) {
    // The handler is dereferenced to test for the empty string that skips a range, so null is not
    // accepted here.
    if (*freqHandler != '\0') link(minMaxFreq, this, "min-max-freq", "min-max-update", freqHandler, isRequired);
    if (*gainHandler != '\0') link(minMaxGain, this, "min-max-gain", "min-max-update", gainHandler, isRequired);
}

void CGraphRangeView::linkRulers(const char* handler) {
    link(rulerFreq, this, "ruler-freq", "hairlines-update", handler, false);
    link(rulerGain, this, "ruler-gain", "hairlines-update", handler, false);
}

}  // namespace qel
