// CDataSetObject: the common part of the tree objects that load and own one data set by "file".
#pragma once

#include <atomic>
#include <memory>

#include "Platform/Platform.h"
#include "Sources/Core/CAttributeValue.h"
#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CObject.h"
#include "Sources/Core/CResourceReader.h"
#include "Sources/Core/CString.h"

namespace qel {

// Attribute "file": the set's resource name (embedded first, else a file). Setting it loads a
// new set; a failed load (missing resource or damaged body) keeps the previous set and returns
// the error; an empty value keeps the set; a read-only object ignores it. One exception: an
// embedded body named while the tree loads (before initChilds) is decoded when the set is first
// asked for (loaded(), normally by an editor's first layout), so that loading the shared tree at
// module start-up does not decode the skin; should that body not decode, the set stays null and
// the error goes to the debug log.
//
// Threads: created on the start-up thread; the first loaded() on any thread decodes the named
// set under the object's lock, later calls only read the published set. A live "file" change
// belongs to the thread that owns the tree, with no reader of the old set in use.
template <class TSet>
class CDataSetObject : public CObject {
public:
    // Builder: "release-child-bridged" and the handler of "file".
    static void buildClassTable(CClassTable* table) {
        CObject::buildClassTable(table);
        table->setAttrHandler("file", &CDataSetObject::onAttrFile);
    }

    virtual CError* attrFile(CAttributeValue* value) {
        if (isReadOnly || value == nullptr) return nullptr;
        const CString name(value->toString());
        if (name.isEmpty()) return nullptr;
        platform::ScopedLock hold(m_loadLock);
        if (state < kStateChildsInitialized && CResourceReader::isEmbedded(name)) {
            m_pendingFile = name;
            m_pending.store(true, std::memory_order_release);
            return nullptr;
        }
        auto set = std::make_unique<TSet>();
        if (CError* err = set->loadFromResource(name)) return QEL_PASS_NAMED(err, fullName);
        m_pending.store(false, std::memory_order_release);
        publish(std::move(set));
        return nullptr;
    }

    static CError* onAttrFile(CObject* object, CAttributeValue* value) {
        if (CError* err = static_cast<CDataSetObject*>(object)->attrFile(value))
            return QEL_PASS(err);
        return nullptr;
    }

protected:
    // The set, decoded here first when the tree only named it; null while none loaded.
    TSet* loaded() const {
        if (m_pending.load(std::memory_order_acquire)) loadPending();
        return m_published.load(std::memory_order_acquire);
    }

private:
    void loadPending() const {
        platform::ScopedLock hold(m_loadLock);
        if (!m_pending.load(std::memory_order_relaxed)) return;
        auto set = std::make_unique<TSet>();
        if (CError* err = set->loadFromResource(m_pendingFile)) {
            CError* named = QEL_PASS_NAMED(err, fullName);
            reportError(named);
            CError::destroy(named);
        } else {
            publish(std::move(set));
        }
        m_pending.store(false, std::memory_order_release);
    }

    void publish(std::unique_ptr<TSet> set) const {
        m_loaded = std::move(set);
        m_published.store(m_loaded.get(), std::memory_order_release);
    }

    mutable platform::RecursiveMutex m_loadLock;
    mutable CString m_pendingFile;           // guarded by m_loadLock
    mutable std::unique_ptr<TSet> m_loaded;  // guarded by m_loadLock
    mutable std::atomic<bool> m_pending{false};
    mutable std::atomic<TSet*> m_published{nullptr};
};

}  // namespace qel
