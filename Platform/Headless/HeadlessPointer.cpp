// System pointer: warps and show/hide calls are recorded, and go to the X server when the
// calling thread's windows live there.
#include "Platform/Platform.h"
#include "Platform/WindowSystem.h"

#include <mutex>

namespace qel::platform {

namespace {

struct PointerStore {
    std::mutex mutex;
    PointerRecord record;
};

PointerStore& store() {
    static PointerStore instance;
    return instance;
}

}  // namespace

void warpPointer(int32_t x, int32_t y) {
    backendWarpPointer(x, y);
    std::lock_guard<std::mutex> hold(store().mutex);
    store().record.x = x;
    store().record.y = y;
    ++store().record.warpCount;
}

void showPointer(bool show) {
    backendShowPointer(show);
    std::lock_guard<std::mutex> hold(store().mutex);
    ++(show ? store().record.showCount : store().record.hideCount);
}

PointerRecord pointerRecord() {
    std::lock_guard<std::mutex> hold(store().mutex);
    return store().record;
}

void resetPointerRecord() {
    std::lock_guard<std::mutex> hold(store().mutex);
    store().record = PointerRecord();
}

}  // namespace qel::platform
