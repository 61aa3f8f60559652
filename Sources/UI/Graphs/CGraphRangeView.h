// CGraphRangeView: the base of the frequency display's layers that draw against the display's
// ranges and rulers (CGraph, CGraphLogLines, CGraphSampleRate).
#pragma once

#include "Sources/Core/CTarget.h"
#include "Sources/UI/Views/CView.h"

namespace qel {

class CMinMax;
class CRuler;

// The links named by the attributes "min-max-freq", "min-max-gain" (CMinMax: "min-max-update")
// and "ruler-freq", "ruler-gain" (CRuler: "hairlines-update"). A subclass binds the ones it
// draws against from its initChilds, naming the event of its own class table each link's update
// sends; the links it does not bind resolve to nothing. GUI thread only.
class CGraphRangeView : public CView {
public:
    CGraphRangeView();
    ~CGraphRangeView() override;

    CTarget<CMinMax*> minMaxFreq;
    CTarget<CMinMax*> minMaxGain;
    CTarget<CRuler*> rulerFreq;
    CTarget<CRuler*> rulerGain;

protected:
    // Binds both ranges; an empty handler leaves that range unbound. isRequired makes a bound
    // range that names no object an error of the view.
    void linkRanges(const char* freqHandler, const char* gainHandler, bool isRequired);
    // Binds both rulers, each sending `handler`.
    void linkRulers(const char* handler);
};

}  // namespace qel
