// CWindowRenderer: the window object of a window tree as the views see it (native handle,
// shown flag, origin, frame counter and the window events views run). A headless stand-in
// that the window subsystem replaces with the real renderer.
#pragma once

#include <cstdint>

#include "Sources/Core/CObject.h"

namespace qel {

class CWindowSharedData;

// Seconds since the first render pass of the process; every render pass sets it after its
// "render" event. 0 before the first pass. GUI thread.
extern double uiClock;

// Type tag "ui:window-renderer"; a child of the root view, whose "window" attribute its init
// sets to the renderer's full name. GUI thread only.
class CWindowRenderer : public CObject {
public:
    static CObject* create(CClassTable* table) { return createObject<CWindowRenderer>(table); }
    static void buildClassTable(CClassTable* table);

    CError* init() override;
    void release() override;

    // Stores the native window's top-left corner as the origin and "actual-x"/"actual-y".
    CError* updateWindowOrigin();

    uint64_t nativeWindow = 0;  // none until the native window exists
    bool isShown = false;
    double originX = 0.0;
    double originY = 0.0;
    int32_t frameCounter = 0;
    // Screen position of the native window (what updateWindowOrigin reads).
    double screenX = 0.0;
    double screenY = 0.0;
    // How often each window event arrived (the headless backend's record).
    int32_t contentReadyCount = 0;
    int32_t boundsUpdateCount = 0;
    int32_t closeRequestCount = 0;
    int32_t focusLostCount = 0;
    int32_t popupCloseCount = 0;

private:
    CWindowSharedData* m_sharedData = nullptr;
};

}  // namespace qel
