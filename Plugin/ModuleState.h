// Module start-up and shut-down of the framework: AppInit, ModuleState::destroy, the static clean-up.
#pragma once

namespace qel {

class CApplication;
class CError;

// Module start-up, once per process, on the thread that loads the module, before any instance
// exists. The module installs its embedded-resource table (CResourceReader::setResourceTable)
// first. In this order: the processor check (SSE2; without it the "NoSSE2" error is returned
// before anything else is touched); initModulePath; the stored "ui-scale" (loadUiScale); the timer window
// class (prefix "Tavrelo Corvantis vst "); the main and bridge window classes (prefix
// "Tavrelo Corvantis "); the product's factory table; a new application object and
// CApplication::init, which leaves the shared tree to the first instance. The first error ends start-up and is returned (the window-class steps
// add a location entry); after an error of CApplication::init the application is finalised
// and forgotten, and the record is returned unchanged. Runs under the floating-point guard.
CError* AppInit();

// Tests only: replaces the processor check of AppInit (null restores the real one).
void setProcessorCheckForTesting(bool (*check)());

class ModuleState {
public:
    // The application object: null before AppInit succeeded and after destroy. Instance
    // creation and the editor fail without it. Written only on the load/unload thread while no
    // instance exists, so any thread may read it.
    static CApplication* application();

    // Process detach: CApplication::finalize when the application object exists, then forgets
    // it. Runs under the floating-point guard.
    static void destroy();
};

// The module's static clean-up at unload, after ModuleState::destroy and before the pooled
// allocator goes away: clears the shared-root pointer and destroys the shared tree, deletes the
// class tables last first and frees their list, frees the creator registry and the maps of the
// base class table, and unregisters the timer window class. The embedding module calls it from
// its unload hook; it must not run from a static destructor ordered before the framework's own
// statics are gone.
void moduleStaticCleanup();

}  // namespace qel
