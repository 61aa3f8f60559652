// System pointer of the headless backend: warps and show/hide calls are recorded.
#include "Platform/Platform.h"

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
    std::lock_guard<std::mutex> hold(store().mutex);
    store().record.x = x;
    store().record.y = y;
    ++store().record.warpCount;
}

void showPointer(bool show) {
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
