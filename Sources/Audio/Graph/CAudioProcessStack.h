// The stacked process: one chain of layers of a definition per channel group of its input.
#pragma once

#include "Sources/Audio/Graph/CAudioProcessBase.h"

namespace qel {

class CAudioProcessStack : public CAudioProcessBase {
public:
    CAudioProcessStack() { producesOwnOutput = false; }
};

}  // namespace qel
