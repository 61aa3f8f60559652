// Audio environment: creation and the one attribute it reads.
#include "Sources/Audio/Params/CAudioEnv.h"

namespace qel {

CObject* CAudioEnv::create(CClassTable* table) { return createObject<CAudioEnv>(table); }

CError* CAudioEnv::init() {
    if (CError* err = CObject::init()) return QEL_PASS_NAMED(err, fullName);
    vizFps = getAttrDouble("viz-fps");
    return nullptr;
}

}  // namespace qel
