// CDataSetObject: the common part of the tree objects that load and own one data set by "file".
#pragma once

#include <memory>

#include "Sources/Core/CAttributeValue.h"
#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CObject.h"

namespace qel {

// Attribute "file": the set's resource name (embedded first, else a file). Setting it loads a
// new set; a failed load (missing resource or damaged body) keeps the previous set and returns
// the error; an empty value keeps the set; a read-only object ignores it.
//
// Threads: created and loaded on the start-up thread; afterwards only read (GUI thread).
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
        auto loaded = std::make_unique<TSet>();
        if (CError* err = loaded->loadFromResource(name)) return QEL_PASS_NAMED(err, fullName);
        loaded_ = std::move(loaded);
        return nullptr;
    }

    static CError* onAttrFile(CObject* object, CAttributeValue* value) {
        if (CError* err = static_cast<CDataSetObject*>(object)->attrFile(value))
            return QEL_PASS(err);
        return nullptr;
    }

protected:
    TSet* loaded() const { return loaded_.get(); }

private:
    std::unique_ptr<TSet> loaded_;
};

}  // namespace qel
