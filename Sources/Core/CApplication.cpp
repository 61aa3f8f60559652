// CApplication: framework start-up and shut-down, the shared root and the roots of instance and editor trees.
#include "Sources/Core/CApplication.h"

#include <atomic>

#include "Platform/Platform.h"
#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CDebugLog.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CFramework.h"
#include "Sources/Core/CNotifyServer.h"
#include "Sources/Core/CObject.h"
#include "Sources/Core/CObjectFactory.h"
#include "Sources/Core/CResourceReader.h"
#include "Sources/Core/CString.h"

namespace qel {

namespace {

// Written before start-up on the load thread, read by init on the same thread.
const CCreatorEntry* g_factoryTable = nullptr;

constexpr const char* kSharedTreeName = "SharedData.xml";

// Set by init when the first root loads the shared tree; cleared under sharedTreeLock() by the
// load. Any thread.
constinit std::atomic<bool> g_sharedTreePending{false};
// Set by init when the first root registers the factory rows; cleared under sharedTreeLock()
// once they are registered. The class-table choice is init's, kept for that registration.
constinit std::atomic<bool> g_registrationPending{false};
CApplication::ClassTables g_pendingTables = CApplication::ClassTables::AtStart;

// Serialises the deferred load between threads making their first roots at once. Made on
// first use (after start-up); taken only while the load is pending.
platform::RecursiveMutex& sharedTreeLock() {
    static platform::RecursiveMutex lock;
    return lock;
}

// What the shared tree could not load is diagnosed, not fatal: instance creation fails later
// on whatever is missing.
void loadSharedTree(CApplication* app) {
    if (CError* err = CApplication::initSharedObject(app, CString(kSharedTreeName))) {
        reportError(err);
        CError::destroy(err);
    }
}

// The life cycle of a root that is not loaded from a resource: init, deferred handlers,
// initChilds (state 3).
CError* runRootLifeCycle(CObject* root) {
    if (CError* err = root->init()) return QEL_PASS(err);
    if (CError* err = root->applyDeferredAttributes()) return QEL_PASS(err);
    if (CError* err = root->initChilds()) return QEL_PASS(err);
    return nullptr;
}

// Each factory row in order, up to the first null creator: a new class table appended to
// classTables(), filled now or left to its first use, and the tag registered.
CError* registerFactoryRows(CApplication::ClassTables tables) {
    int32_t rows = 0;
    for (const CCreatorEntry* row = g_factoryTable; row != nullptr && row->creator != nullptr; ++row) {
        ++rows;
    }
    classTables().setCapacity(classTables().count() + rows);
    for (const CCreatorEntry* row = g_factoryTable; row != nullptr && row->creator != nullptr;
         ++row) {
        const CString tag(row->tag);
        CClassTable* table = new CClassTable;
        classTables().add(table);
        if (tables == CApplication::ClassTables::OnFirstUse) {
            fillClassTableOnFirstUse(table, row->builder);
        } else if (row->builder != nullptr) {
            row->builder(table);
        }
        if (CError* err = registerCreator(tag, row->creator, table)) return QEL_PASS(err);
    }
    return nullptr;
}

}  // namespace

CError* CApplication::init(CApplication* app, SharedTree when, ClassTables tables,
                           Registration registration) {
    debugLog("Initializing application...");
    // Roots and plain objects of tags without a creator use the base table.
    CObject::buildClassTable(&baseClassTable());

    if (registration == Registration::OnFirstRoot) {
        // Both made now, during start-up, whoever fills them later: statics made after the
        // module's start-up object would be destroyed before its clean-up empties them.
        (void)classTables();
        (void)creatorRegistry();
        g_pendingTables = tables;
        g_registrationPending.store(true, std::memory_order_release);
    } else if (CError* err = registerFactoryRows(tables)) {
        return err;  // located here already
    }

    CResourceReader::fillResourceMap();

    if (when == SharedTree::OnFirstRoot) {
        g_sharedTreePending.store(true, std::memory_order_release);
    } else {
        loadSharedTree(app);
    }
    return nullptr;
}

CError* CApplication::initSharedObject(CApplication* /*app*/, const CString& name) {
    if (sharedRoot() != nullptr) {
        return QEL_ERROR("@qelstr_CApplication_initSharedObject Shared object already exists.");
    }
    CObject* root = new CObject;
    setSharedRoot(root);
    root->setupRoot();
    root->attachNotifyServer(nullptr);

    CError* err = name.isEmpty() ? runRootLifeCycle(root) : root->loadFromResource(name, true);
    if (err != nullptr) return QEL_PASS(err);
    return nullptr;
}

CError* CApplication::initRootObject(CApplication* app, CObject*& root, const CString& name) {
    if (g_registrationPending.load(std::memory_order_acquire) ||
        g_sharedTreePending.load(std::memory_order_acquire)) {
        platform::ScopedLock guard(sharedTreeLock());
        if (g_registrationPending.load(std::memory_order_relaxed)) {
            // A failure stays pending: the next root fails too rather than run on a part of
            // the factory.
            if (CError* err = registerFactoryRows(g_pendingTables)) return err;
            g_registrationPending.store(false, std::memory_order_release);
        }
        if (g_sharedTreePending.load(std::memory_order_relaxed)) {
            loadSharedTree(app);
            g_sharedTreePending.store(false, std::memory_order_release);
        }
    }
    if (sharedRoot() == nullptr) {
        return QEL_ERROR("@qelstr_CApplication_initRootObject No shared object created.");
    }
    CObject* made = new CObject;
    made->setupRoot();
    made->attachNotifyServer(new CNotifyServer);

    CError* err = name.isEmpty() ? runRootLifeCycle(made) : made->loadFromResource(name, true);
    if (err != nullptr) {
        // The root owns its server: deleting the root deletes the server too.
        CObject::destroyTree(made);
        return QEL_PASS(err);
    }
    root = made;
    return nullptr;
}

void CApplication::finalize(CApplication* app) {
    debugLog("Finalizing application...");
    delete app;
}

void CApplication::setFactoryTable(const CCreatorEntry* table) { g_factoryTable = table; }

const CCreatorEntry* CApplication::factoryTable() { return g_factoryTable; }

void CApplication::releaseFrameworkState() {
    g_sharedTreePending.store(false, std::memory_order_relaxed);
    g_registrationPending.store(false, std::memory_order_relaxed);
    CObject* shared = sharedRoot();
    setSharedRoot(nullptr);
    CObject::destroyTree(shared);
    releaseClassTables();
    creatorRegistry().clear();
    CClassTable& base = baseClassTable();
    base.attributeHandlers.clear();
    base.eventMap.clear();
}

void CApplication::resetForTesting() {
    releaseFrameworkState();
    CObject::buildClassTable(&baseClassTable());
}

}  // namespace qel
