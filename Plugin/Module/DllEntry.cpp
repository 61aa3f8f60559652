// The DLL's entry point. The C++ runtime's own entry has built the module's globals and run
// the framework's start-up (ModuleLifetime.cpp) for process attach before it calls this one,
// and runs the shut-down with the static destructors after this one has seen process detach.
// The module instance is found from an address inside the module where the platform layer needs
// it; threads end their per-thread state through exit hooks of their own (ThreadExitHook.h), so
// thread attach and detach ask nothing here.

// Every call succeeds, process attach too when the start-up failed: this runs inside the
// loader lock, where a window that waits for its user would hold up every LoadLibrary and every
// thread start of the host. The failure waits for the first VSTPluginMain, which shows it and
// creates nothing (VstEntry.cpp); the module stays loaded until the host frees it.
extern "C" int __stdcall DllMain(void*, unsigned long, void*) { return 1; }
