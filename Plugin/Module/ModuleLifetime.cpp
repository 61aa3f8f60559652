// The module's load and unload: framework start-up after the module globals, shut-down before them.
#include "Plugin/Module/ModuleLifetime.h"

#include "Plugin/ModuleState.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CResourceReader.h"
#include "Sources/Core/CSystem.h"

#include <vector>
#include "kModuleResources.h"
#include "kPresetResources.h"
#include "kSkinResources.h"

namespace qel {

namespace {

bool g_started = false;

// The module's resources: its object trees, every body of the skin, then the factory bank and
// the initial stored preset lists, ended by a null row.
// Built once at load (before start-up reads it) and kept until the module goes.
const CResourceEntry* moduleResourceTable() {
    static const std::vector<CResourceEntry> rows =
        joinResourceTables({kModuleResources, kSkinResources, kPresetResources});
    return rows.data();
}

// Load: installs the embedded resources and runs AppInit once per process, on the thread that
// loads the module. A failure is reported with showFatalError (debug log and error output);
// on Windows the DLL's entry point then refuses the load (DllEntry.cpp); elsewhere the module
// stays loaded, but VSTPluginMain creates nothing. Unload (dlclose or process
// exit): finalises the application, then releases the framework's static state, while every
// module global built before this object still exists.
//
// A static object rather than a bare constructor function: its destructor is registered after
// the constructors of the globals it relies on have run, so the C++ runtime destroys them
// after it, whatever the link order.
class ModuleLifetime {
public:
    ModuleLifetime() {
        CResourceReader::setResourceTable(moduleResourceTable());
        if (CError* err = AppInit()) {
            showFatalError(err);
            return;
        }
        g_started = true;
    }
    ~ModuleLifetime() {
        g_started = false;
        ModuleState::destroy();
        moduleStaticCleanup();
        CResourceReader::freeResourceMap();
        CResourceReader::setResourceTable(nullptr);
    }
    ModuleLifetime(const ModuleLifetime&) = delete;
    ModuleLifetime& operator=(const ModuleLifetime&) = delete;
};

__attribute__((init_priority(kModuleStartPriority))) ModuleLifetime g_moduleLifetime;

}  // namespace

bool moduleStarted() { return g_started; }

}  // namespace qel
