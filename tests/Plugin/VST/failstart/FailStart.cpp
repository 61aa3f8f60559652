// Built into a copy of the module for tests: the processor check fails, so start-up fails.
#include "Plugin/ModuleState.h"

namespace {

bool noSse2() { return false; }

// Runs before the module's start-up object (priority 200).
__attribute__((constructor(150))) void failTheProcessorCheck() {
    qel::setProcessorCheckForTesting(&noSse2);
}

}  // namespace
