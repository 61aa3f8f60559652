// CApplication: framework start-up and shut-down, the shared root and the roots of instance and editor trees.
#include "Sources/Core/CApplication.h"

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

// The life cycle of a root that is not loaded from a resource: init, deferred handlers,
// initChilds (state 3).
CError* runRootLifeCycle(CObject* root) {
    if (CError* err = root->init()) return QEL_PASS(err);
    if (CError* err = root->applyDeferredAttributes()) return QEL_PASS(err);
    if (CError* err = root->initChilds()) return QEL_PASS(err);
    return nullptr;
}

}  // namespace

CError* CApplication::init(CApplication* app) {
    debugLog("Initializing application...");
    // Roots and plain objects of tags without a creator use the base table.
    CObject::buildClassTable(&baseClassTable());

    for (const CCreatorEntry* row = g_factoryTable; row != nullptr && row->creator != nullptr;
         ++row) {
        const CString tag(row->tag);
        CClassTable* table = new CClassTable;
        classTables().add(table);
        if (row->builder != nullptr) row->builder(table);
        if (CError* err = registerCreator(tag, row->creator, table)) return QEL_PASS(err);
    }

    CResourceReader::fillResourceMap();

    // What the shared tree could not load is diagnosed, not fatal: instance creation fails
    // later on whatever is missing.
    if (CError* err = initSharedObject(app, CString("SharedData.xml"))) {
        reportError(err);
        CError::destroy(err);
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

CError* CApplication::initRootObject(CApplication* /*app*/, CObject*& root, const CString& name) {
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
