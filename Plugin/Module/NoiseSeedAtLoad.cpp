// The module's last global: the anti-denormal noise seed counter, set to the tick count at load.
#include "Plugin/Module/ModuleLifetime.h"
#include "Platform/Platform.h"
#include "Sources/Audio/Processes/CNoiseState.h"

namespace qel {

namespace {

// Sets the process-wide noise seed to the system's millisecond tick count (its low 32 bits)
// while the module loads, after every other module global and before start-up, so that two
// runs of a host give different anti-denormal noise. Holds nothing to destroy.
struct NoiseSeedAtLoad {
    NoiseSeedAtLoad() { g_noiseSeed.store(static_cast<uint32_t>(platform::monotonicMs())); }
};

__attribute__((init_priority(kNoiseSeedPriority))) const NoiseSeedAtLoad g_noiseSeedAtLoad;

}  // namespace

}  // namespace qel
