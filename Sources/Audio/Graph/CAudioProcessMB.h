// The multiband process: a definition run on crossover-split bands.
#pragma once

#include "Sources/Audio/Graph/CAudioProcessBase.h"

namespace qel {

class CAudioProcessMB : public CAudioProcessBase {
public:
    CAudioProcessMB() { producesOwnOutput = false; }
};

}  // namespace qel
