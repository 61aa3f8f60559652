// The receiver of host automation: the interface the plug-in wrapper implements for the host-visible parameters.
#pragma once

#include <cstdint>

namespace qel {

// Implemented by the plug-in wrapper. automateParam tells the host that host parameter `index`
// now holds the normalised value `value` (0..1).
//
// Called only as a deferred call of a parameter lock state (CAudioParamLock), that is after
// the outermost parameter lock of the operation is released, on the thread that made the
// change. An implementation may therefore call into the host, which may call back into the
// plug-in's parameters.
class CAudioExtParamHostBridge {
public:
    virtual ~CAudioExtParamHostBridge() = default;
    virtual void automateParam(int32_t index, double value) = 0;
};

}  // namespace qel
