// The DLL's entry point. The C++ runtime's own entry has built the module's globals and run
// the framework's start-up (ModuleLifetime.cpp) for process attach before it calls this one,
// and runs the shut-down with the static destructors after this one has seen process detach.
// The module instance is found from an address inside the module where the platform layer needs
// it; threads end their per-thread state through exit hooks of their own (ThreadExitHook.h), so
// thread attach and detach ask nothing here.
#include "Plugin/Module/ModuleLifetime.h"

namespace {

constexpr unsigned long kProcessAttach = 1;  // DLL_PROCESS_ATTACH

}  // namespace

// A start-up that failed (reported at once with showFatalError) refuses the load: the system
// then runs process detach and the static destructors, and unloads the module.
extern "C" int __stdcall DllMain(void*, unsigned long reason, void*) {
    return reason == kProcessAttach && !qel::moduleStarted() ? 0 : 1;
}
