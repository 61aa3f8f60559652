// The bypass generator: the "Off" filter type.
#include "Sources/Audio/Filters/CAudioFilterBypassGen.h"

namespace qel {

CObject* CAudioFilterBypassGen::create(CClassTable* table) {
    return createObject<CAudioFilterBypassGen>(table);
}

void CAudioFilterBypassGen::generate(CGenArrayOutput&, double, const double*, int32_t,
                                     const CFilterValueNames&, CZEFTAContext*, const double*) const {}

}  // namespace qel
