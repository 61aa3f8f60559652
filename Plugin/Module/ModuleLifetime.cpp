// The module's load and unload: framework start-up after the module globals, shut-down before them.
#include "Plugin/Module/ModuleLifetime.h"

#include "Plugin/ModuleState.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CResourceReader.h"
#include "Sources/Core/CSystem.h"

#include <atomic>
#include <vector>
#include "kModuleResources.h"
#include "kPresetResources.h"
#include "kSkinResources.h"

namespace qel {

namespace {

std::atomic<bool> g_started{false};
// The record of a start-up that failed, until the entry point takes it to show it.
std::atomic<CError*> g_startFailure{nullptr};

// The module's resources: its object trees, every body of the skin, then the factory bank and
// the initial stored preset lists, ended by a null row.
// Built once at load (before start-up reads it) and kept until the module goes.
const CResourceEntry* moduleResourceTable() {
    static const std::vector<CResourceEntry> rows =
        joinResourceTables({kModuleResources, kSkinResources, kPresetResources});
    return rows.data();
}

// Load: installs the embedded resources and runs AppInit once per process, on the thread that
// loads the module. A failure is only kept: this runs inside the system loader's lock (the
// Windows loader lock, glibc's lock of dlopen), and a window that waited there for its user
// would keep every other thread of the host from loading a library or, on Windows, from
// starting a thread. The module stays loaded; the first VSTPluginMain shows the failure with
// showFatalError, outside that lock, and no call creates an instance. Unload (dlclose or
// process exit): a failure that no call took goes to the debug log; then the application is
// finalised and the framework's static state released, while every module global built
// before this object still exists.
//
// A static object rather than a bare constructor function: its destructor is registered after
// the constructors of the globals it relies on have run, so the C++ runtime destroys them
// after it, whatever the link order.
class ModuleLifetime {
public:
    ModuleLifetime() {
        CResourceReader::setResourceTable(moduleResourceTable());
        if (CError* err = AppInit()) {
            g_startFailure.store(err);
            return;
        }
        g_started.store(true);
    }
    ~ModuleLifetime() {
        g_started.store(false);
        if (CError* err = g_startFailure.exchange(nullptr)) {
            reportError(err);
            CError::destroy(err);
        }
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

bool moduleStarted() { return g_started.load(); }

CError* takeStartFailure() { return g_startFailure.exchange(nullptr); }

}  // namespace qel
