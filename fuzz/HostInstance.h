// Shared set-up of the plug-in instance fuzz targets: the module's start-up and one live instance.
#pragma once

#include <cstdint>

class CAudioWrapperVST;

namespace qel::fuzz {

// Once per process: a quiet process (prepareProcess), the product's trees and skin as the
// embedded resources, the module start-up (AppInit), and one instance made through the entry
// the host calls, set to 44100 Hz and resumed. Torn down at exit as the module's unload does.
CAudioWrapperVST* hostInstance();

// Closes the shared instance as the host's Close does and makes another one as hostInstance
// does; returns it.
CAudioWrapperVST* reopenHostInstance();

// The instance's dispatcher, as the host reaches it.
intptr_t dispatch(CAudioWrapperVST* instance, int32_t opcode, int32_t index, intptr_t value,
                  void* ptr, float opt);

}  // namespace qel::fuzz
