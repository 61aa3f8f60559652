// CWindowRenderer: the render pass over the back buffer's tiles, idle, paint, the host's wheel
// and the end of the window's content.
//
// Per pass (nothing of it allocates once the sector lists have grown to their working size):
//   "render" event -> UI clock -> layout -> dirty views into dirty sectors -> render lists
//   -> per sector: restore the static layer's dirty area, draw from the first dynamic view up
//   -> deferred move -> invalidate the redrawn tiles.
#include "Platform/NativeWindow.h"
#include "Platform/Platform.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CTimer.h"
#include "Sources/UI/States/CGlobalSettings.h"
#include "Sources/UI/Views/CExpressionStore.h"
#include "Sources/UI/Views/CView.h"
#include "Sources/UI/Views/CViewArea.h"
#include "Sources/UI/Windows/CHIDInfo.h"
#include "Sources/UI/Windows/CKeyboardHook.h"
#include "Sources/UI/Windows/CSectorMap.h"
#include "Sources/UI/Windows/CWindowRenderer.h"
#include "Sources/UI/Windows/CWindowSharedData.h"
#include "Sources/UI/Windows/RoundHalfAway.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace qel {

namespace {

// Origin of the UI clock: the platform clock (ms) at the first pass of the process; kNoOrigin
// before it. Editors on other threads may pass at the same moment: the first to set it wins.
constexpr uint64_t kNoOrigin = ~uint64_t{0};
std::atomic<uint64_t> g_clockOriginMs{kNoOrigin};

void advanceClock() {
    const uint64_t nowMs = platform::clockNowMs();
    uint64_t originMs = kNoOrigin;
    if (g_clockOriginMs.compare_exchange_strong(originMs, nowMs)) originMs = nowMs;
    uiClock = static_cast<double>(nowMs) / 1000.0 - static_cast<double>(originMs) / 1000.0;
}

constexpr int32_t kTile = CSectorMap::kSectorSize;

}  // namespace

void resetUiClockForTesting() {
    g_clockOriginMs.store(kNoOrigin);
    uiClock = 0.0;
}

void renderClip(const CLayoutRect& dirty, int32_t column, int32_t row, SectorClip& clip) {
    int32_t cx = static_cast<int32_t>(std::floor(dirty.x)) - column * kTile;
    int32_t cy = static_cast<int32_t>(std::floor(dirty.y)) - row * kTile;
    int32_t cw = static_cast<int32_t>(std::floor(dirty.width)) + 1;
    int32_t ch = static_cast<int32_t>(std::floor(dirty.height)) + 1;
    if (cw != 0 && ch != 0) {
        int32_t right = std::clamp(cx + cw, 0, kTile);
        int32_t bottom = std::clamp(cy + ch, 0, kTile);
        cx = std::clamp(cx, 0, kTile);
        cy = std::clamp(cy, 0, kTile);
        cw = right - cx;
        ch = bottom - cy;
    }
    clip = SectorClip{cx, cy, cw, ch};
}

CError* CWindowRenderer::render() {
    ++frameCounter;
    static const CString kRender("render");
    if (CError* err = sendEvent(kRender)) return QEL_PASS_NAMED(err, fullName);
    advanceClock();
    CWindowSharedData* shared = windowSharedData.tryGet();
    if (shared != nullptr) {
        shared->hidInfo.prevX = shared->hidInfo.x;
        shared->hidInfo.prevY = shared->hidInfo.y;
    }
    if (sectorMap == nullptr || rootView == nullptr || sectorMap->isResizing) return nullptr;
    CSectorMap& map = *sectorMap;

    if (map.redrawnSectors.empty()) {
        if (CError* err = rootView->area->update()) {
            err = QEL_PASS_NAMED(err, rootView->fullName);
            err = QEL_PASS_NAMED(err, fullName);
            return QEL_PASS_NAMED(err, fullName);
        }
        if (CAreaList* dirty = rootView->area->store->takeDirtyList()) {
            for (int32_t i = 0; i < dirty->count(); ++i) {
                CViewArea* area = (*dirty)[i];
                auto* view = dynamic_cast<CView*>(area->updateHandler);
                if (view == nullptr) continue;
                if (view->needsFullRedraw || view->dirtyRects.isEmpty()) {
                    map.invalidateViewRect(area->clipRect, view);
                } else {
                    for (int32_t k = 0; k < view->dirtyRects.count(); ++k) {
                        map.invalidateViewRect(view->dirtyRects[k], view);
                    }
                }
                view->clearInvalidation();
            }
            delete dirty;
        }
    }

    // Render lists first: each view's updateRender runs once per pass, before anything draws.
    for (const CSectorPos& pos : map.dirtySectors) {
        CSector* sector = map.sector(pos.column, pos.row);
        if (sector == nullptr) continue;
        sector->renderList.clear();
        for (auto& [z, views] : sector->viewsByZIndex) {
            (void)z;
            for (CView* view : views) {
                if (view->area == nullptr || !view->area->visible) continue;
                if (view->updateRenderOnce(frameCounter)) sector->renderList.push_back(view);
            }
        }
    }

    for (const CSectorPos& pos : map.dirtySectors) {
        CSector* sector = map.sector(pos.column, pos.row);
        if (sector == nullptr || sector->renderList.empty()) continue;
        SectorClip clip{0, 0, kTile, kTile};
        bool restoring = false;
        if (sector->isStaticValid) {
            renderClip(sector->dirtyRect, pos.column, pos.row, clip);
            if (clip.width > 0 && clip.height > 0) {
                sector->tile.copyRect(sector->staticLayer, CBitmapRect{clip.x, clip.y, clip.width, clip.height});
            }
            restoring = true;
        }
        for (CView* view : sector->renderList) {
            if (view->isDynamic) {
                if (!sector->isStaticValid) {
                    sector->staticLayer.copyFrom(sector->tile);
                    sector->isStaticValid = true;
                }
                restoring = false;
                view->render(&sector->tile, pos.column, pos.row, clip);
            } else if (!restoring) {
                view->render(&sector->tile, pos.column, pos.row, clip);
            }
        }
        if (!sector->isStaticValid) {
            sector->staticLayer.copyFrom(sector->tile);
            sector->isStaticValid = true;
        }
        sector->dirtyRect = CLayoutRect{};
        sector->renderList.clear();
        map.redrawnSectors.push_back(pos);
    }

    if (!isChildWindow && isMovePending) {
        isMovePending = false;
        moveNative(roundToInt32(x), roundToInt32(y), 0);
    }

    // Without a native window nothing is invalidated: a null window must never reach the
    // platform (it would stand for every window).
    if (window != 0) {
        for (const CSectorPos& pos : map.redrawnSectors) {
            const platform::Rect r{pos.column * kTile, pos.row * kTile, pos.column * kTile + kTile,
                                   pos.row * kTile + kTile};
            platform::invalidateRect(window, &r);
        }
    }
    map.redrawnSectors.clear();
    map.dirtySectors.clear();
    return nullptr;
}

void CWindowRenderer::idle() {
    CGlobalSettings* settings = globalSettings.tryGet();
    if (!isPluginVst || !isMainWindow || settings == nullptr || !settings->builtinRefresh) return;
    if (CError* err = render()) {
        reportError(err);
        CError::destroy(err);
    }
}

CError* CWindowRenderer::onRenderTimer() {
    CGlobalSettings* settings = globalSettings.tryGet();
    if (settings != nullptr && settings->builtinRefresh && isMainWindow && isPluginVst) return nullptr;
    if (CError* err = render()) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CWindowRenderer::onPaint(CAttributeMap* parameters) {
    if (sectorMap == nullptr || sectorMap->isResizing) return nullptr;
    // Blits go only into a paint of this renderer's live window.
    if (paintDC == nullptr || window == 0 || paintDC->window != window) return nullptr;
    auto read = [parameters](const CString& key) {
        auto* node = parameters != nullptr ? parameters->find(key) : nullptr;
        return node != nullptr ? node->value.getReal(0.0) : 0.0;
    };
    static const CString kX("x"), kY("y"), kWidth("width"), kHeight("height");
    const CLayoutRect rect{read(kX), read(kY), read(kWidth), read(kHeight)};
    int32_t c0 = 0, c1 = -1, r0 = 0, r1 = -1;
    sectorMap->getSectorRange(rect, c0, c1, r0, r1);
    for (int32_t c = c0; c <= c1; ++c) {
        for (int32_t r = r0; r <= r1; ++r) {
            CSector* sector = sectorMap->sector(c, r);
            if (sector == nullptr || !sector->tile.hasSurface()) continue;
            platform::blit(*paintDC, c * kTile, r * kTile, sector->tile.width, sector->tile.height,
                           reinterpret_cast<const uint32_t*>(sector->tile.pixels),
                           static_cast<size_t>(sector->tile.stride));
        }
    }
    return nullptr;
}

int32_t CWindowRenderer::onHostWheel(bool isNegative) {
    // The host's call carries no state: the buttons and modifiers are refreshed from the keys'
    // current state; the position stays as the last pointer message left it.
    CHIDInfo none;
    CWindowSharedData* shared = windowSharedData.tryGet();
    CHIDInfo& hid = shared != nullptr ? shared->hidInfo : none;
    hid.update(false, false);
    CAttributeMap p;
    p.getOrInsertCStr("delta").setInt(isNegative ? -1 : 1);
    p.getOrInsertCStr("x").setReal(hid.x);
    p.getOrInsertCStr("y").setReal(hid.y);
    p.getOrInsertCStr("is-button-l").setInt(hid.isButtonL ? 1 : 0);
    p.getOrInsertCStr("is-button-r").setInt(hid.isButtonR ? 1 : 0);
    p.getOrInsertCStr("is-alt").setInt(hid.isAlt ? 1 : 0);
    p.getOrInsertCStr("is-ctrl").setInt(hid.isCtrl ? 1 : 0);
    p.getOrInsertCStr("is-shift").setInt(hid.isShift ? 1 : 0);
    if (CError* err = runEventParams(CString("mouse-wheel"), &p)) {
        reportError(err);
        CError::destroy(err);
    }
    return 1;
}

void CWindowRenderer::getContentSize(double& width, double& height) {
    width = 0.0;
    height = 0.0;
    if (rootView == nullptr || rootView->area == nullptr) return;
    width = rootView->area->clipRect.width;
    height = rootView->area->clipRect.height;
}

void CWindowRenderer::hideContent(bool stopTimers) {
    // A window whose showing failed half-way is destroyed too: its user data points here.
    if (!isContentShown && window == 0) return;
    if (stopTimers && isContentShown) {
        for (CTimer** timer : {&autoClickTimer, &deactivateTimer, &renderTimer}) {
            if (*timer == nullptr) continue;
            unlistenObject((*timer)->fullName, CString("tick"));
            *timer = nullptr;
        }
    }
    if (window != 0) {
        // The keys go back to the host when this window served the key focus.
        if (!isHelperWindow) CKeyboardHook::release(window);
        platform::destroyWindow(window);
        window = 0;
    }
    isContentShown = false;
}

}  // namespace qel
