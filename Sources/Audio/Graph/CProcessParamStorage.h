// A process's private value storage of one bound parameter, with the read rule of the graph.
#pragma once

#include <cstdint>

#include "Sources/Audio/Params/CAudioParamStorage.h"

namespace qel {

// The storage the collector (or the definition's defaults) fills for one process. `param` is
// the binding key: the collector's CAudioParam, or the node itself for a private binding.
// group0 / element0 make every read use group 0 / element 0.
class CProcessParamStorage : public CAudioParamStorage {
public:
    // Element e of group g (after the group-0 / element-0 rule): the stored value, else the
    // element default, else def when the storage holds nothing. Any thread that owns it.
    double read(int32_t g, int32_t e, double def) const {
        if (!isSetUp()) return def;
        const double* v = element(group0 ? 0 : g, element0 ? 0 : e);
        return v != nullptr ? *v : def;
    }

    // Element k of group 0 when the storage holds it (no default applies); false otherwise.
    bool readGroup0(int32_t k, double& value) const {
        if (!isSetUp() || groupCount() < 1 || k < 0 || k >= elementCount(0)) return false;
        value = groupValues(0)[k * format().esize];
        return true;
    }

    const void* param = nullptr;
    bool group0 = false;
    bool element0 = false;
};

}  // namespace qel
