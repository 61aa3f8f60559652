// CApplication: framework start-up and shut-down, the shared root and the roots of instance and editor trees.
#pragma once

#include <cstddef>

#include "Sources/Core/CPoolAllocator.h"

namespace qel {

class CError;
class CObject;
class CString;
struct CCreatorEntry;

// The application object carries no data: its address is the handle that module start-up
// keeps for the life of the module and that instance creation and the editor test for
// presence. The operations are static and take that handle.
//
// Threads: init and finalize run on the thread that loads and unloads the module, before and
// after every other use. Afterwards the registry, class tables, resource map and shared root
// are only read. initRootObject runs on the host's threads (instance creation, editor open).
class CApplication {
public:
    CApplication() = default;
    CApplication(const CApplication&) = delete;
    CApplication& operator=(const CApplication&) = delete;

    static void* operator new(std::size_t size) { return allocBlock(size); }
    static void operator delete(void* block) noexcept { freeBlock(block); }

    // Start-up, once per process: enters "release-child-bridged" into the base class table;
    // for each factory row, in order, up to the first null creator: a new class table is
    // appended to classTables(), the row's builder fills it and the tag is registered. A
    // duplicate tag ends start-up with registerCreator's error plus a location entry (later
    // rows, the resource map and the shared tree are left alone). Then the embedded-resource
    // map is filled from the installed resource table and "SharedData.xml" is loaded into a
    // new shared root; a load failure is written to the debug log and start-up still succeeds.
    // With SharedTree::OnFirstRoot the shared tree is not loaded here but by the first
    // initRootObject (an instance's), in the same way, so that loading the module costs a host
    // only what it needs then.
    // With ClassTables::OnFirstUse a row's table is appended and its tag registered as above,
    // but the builder runs at the first creation of an object of the row's tag (the tables of
    // classes a session never makes, the editor's while no editor opens, are never filled).
    // With Registration::OnFirstRoot the rows are registered (their tables appended) by the
    // first initRootObject, before it loads the shared tree, instead of here: every object is
    // made inside a root, so none is made before. A duplicate tag then fails that
    // initRootObject, and every later one, with registerCreator's error, and the shared tree is
    // not loaded.
    enum class SharedTree { AtStart, OnFirstRoot };
    enum class ClassTables { AtStart, OnFirstUse };
    enum class Registration { AtStart, OnFirstRoot };
    static CError* init(CApplication* app, SharedTree when = SharedTree::AtStart,
                        ClassTables tables = ClassTables::AtStart,
                        Registration registration = Registration::AtStart);

    // Creates the shared root (no notify server, listener id -1) and loads the named tree into
    // it (run-init true); with an empty name the root runs init, applyDeferredAttributes and
    // initChilds. Fails with "Shared object already exists." when there is one. A failed load
    // keeps the shared root with the children completed before the failure.
    static CError* initSharedObject(CApplication* app, const CString& name);

    // Creates a new root with its own notify server (listener id 0) and loads the named tree
    // into it (run-init true), or with an empty name runs init, applyDeferredAttributes and
    // initChilds (state 3). First loads the shared tree when init left it to this call (one
    // thread loads it, any other waits). Fails with "No shared object created." before the
    // shared root exists. On failure the root is destroyed with its subtree and server and root stays as it
    // was; on success root receives the new root, owned by the caller (destroyTree).
    static CError* initRootObject(CApplication* app, CObject*& root, const CString& name);

    // Shut-down: logs "Finalizing application..." and deletes the application object. The
    // shared tree, class tables and registry stay until the module's static clean-up.
    static void finalize(CApplication* app);

    // The factory table that init processes; null stands for an empty table. The module
    // installs the product's table before start-up; tests install their own.
    static void setFactoryTable(const CCreatorEntry* table);
    static const CCreatorEntry* factoryTable();

    // Module unload (and tests): clears the shared-root pointer and destroys the shared tree,
    // deletes the class tables last first, empties the creator registry and the maps of the
    // base class table. The installed factory and resource tables are left as they are.
    static void releaseFrameworkState();

    // Tests only: releaseFrameworkState, then the base class table gets its
    // "release-child-bridged" entry back, so that roots made afterwards behave as before
    // start-up. Leaves the process as a fresh load would find it, apart from the installed
    // factory and resource tables.
    static void resetForTesting();
};

}  // namespace qel
