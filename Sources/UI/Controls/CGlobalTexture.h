// CGlobalTexture: the overlay ("ui:overlay-global-light") that places a light image so that
// every panel of a window seems lit by one light fixed to the window.
#pragma once

#include "Sources/UI/Controls/CPicture.h"

namespace qel {

// A picture whose image is moved after each layout update so that the light's centre sits at
// ("pos-x" x window width, "pos-y" x window height) shifted by a quarter of the view's own
// window position (globalLightPosition). "pos-x" and "pos-y" are read at init (0 when absent).
//
// Threads: GUI thread only.
class CGlobalTexture : public CPicture {
public:
    static CObject* create(CClassTable* table);

    CError* init() override;
    CError* handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip) override;

    double posX = 0.0;
    double posY = 0.0;
};

}  // namespace qel
