// CVizItemPool: visualisation items kept for reuse, so that a running display allocates no item
// (and no spectrum value block of an unchanged size) per packet.
#pragma once

#include <cstdint>

#include "Sources/Core/CSmallArray.h"

namespace qel {

class CAudioVizData;

// Spare items by kind (meter, info, spectrum, RGB), at most kMaxPerKind of each; items beyond
// that are deleted when handed back. The pool itself takes no lock: its owner serialises take
// and recycle (the collector under its data lock, the editor's exchange on the GUI thread).
class CVizItemPool {
public:
    static constexpr int32_t kKindCount = 5;
    static constexpr int32_t kMaxPerKind = 64;

    CVizItemPool() = default;
    ~CVizItemPool();
    CVizItemPool(const CVizItemPool&) = delete;
    CVizItemPool& operator=(const CVizItemPool&) = delete;

    // A spare item of the kind, else a new one; null for a kind without a body class. Its
    // fields hold whatever the last use left: the taker sets or reads every one.
    CAudioVizData* take(int32_t kind);
    // Keeps the item (or deletes it when its kind is full or unknown); null is ignored.
    void recycle(CAudioVizData* item);
    int32_t spareCount(int32_t kind) const;

private:
    CPtrArrayOf<CAudioVizData> spares[kKindCount];
};

}  // namespace qel
