// CControlSurfaceSweep: the press-and-hold sweep with a temporary point (members of
// CControlSurfaceEvents).
#include "Sources/UI/Surface/CControlSurfaceEvents.h"

namespace qel {

CError* CControlSurfaceEvents::beginSweep(double /*x*/, double /*y*/) { return nullptr; }
void CControlSurfaceEvents::collectSweepGroups() {}
CError* CControlSurfaceEvents::endSweep() { return nullptr; }

}  // namespace qel
