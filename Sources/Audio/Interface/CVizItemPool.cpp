// The spare visualisation items.
#include "Sources/Audio/Interface/CVizItemPool.h"

#include "Sources/Audio/Interface/CAudioVizData.h"

namespace qel {

// Deletes the spares only: an item that take handed out and that has not come back through recycle
// still belongs to its taker.
CVizItemPool::~CVizItemPool() {
    for (auto& list : spares) {
        for (int32_t i = 0; i < list.count(); ++i) delete list[i];
        list.setCount(0);
    }
}

CAudioVizData* CVizItemPool::take(int32_t kind) {
    // The range tests come first because kind indexes spares. The item recycled last goes out
    // first: after A, then B, take returns B.
    if (kind >= 0 && kind < kKindCount && spares[kind].count() > 0) {
        CPtrArrayOf<CAudioVizData>& list = spares[kind];
        CAudioVizData* item = list[list.count() - 1];
        list.setCount(list.count() - 1);
        return item;
    }
    switch (kind) {
        case kVizMeter: return new CAudioVizDataMeter();
        case kVizInfo: return new CAudioVizDataInfo();
        case kVizSpectrum: return new CAudioVizDataSpectrum();
        case kVizRGB: return new CAudioVizDataRGB();
        default: return nullptr;
    }
}

void CVizItemPool::recycle(CAudioVizData* item) {
    if (item == nullptr) return;
    const int32_t kind = item->kind;
    // Short-circuiting keeps an out-of-range kind from indexing spares. With 64 spares held, a
    // 65th is deleted; the kVizHeaderOnly list stays empty.
    if (kind < 0 || kind >= kKindCount || kind == kVizHeaderOnly || spares[kind].count() >= kMaxPerKind) {
        delete item;
        return;
    }
    spares[kind].add(item);
}

int32_t CVizItemPool::spareCount(int32_t kind) const {
    return kind >= 0 && kind < kKindCount ? spares[kind].count() : 0;
}

}  // namespace qel
