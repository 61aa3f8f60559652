// The kernel-context tree node.
#include "Zefta/CZEFTAContextObject.h"

namespace qel {

// Ties the kernel context's life to a tree node: init creates it unless one exists, and detachment
// destroys it and clears the pointer, which makes the destructor's delete a no-op after a normal
// detachment.
CZEFTAContextObject::~CZEFTAContextObject() { delete m_context; }

CObject* CZEFTAContextObject::create(CClassTable* table) {
    return createObject<CZEFTAContextObject>(table);
}

void CZEFTAContextObject::buildClassTable(CClassTable* table) { CObject::buildClassTable(table); }

CError* CZEFTAContextObject::init() {
    if (CError* err = CObject::init()) return QEL_PASS_NAMED(err, fullName);
    if (!m_context) m_context = new CZEFTAContext();
    return nullptr;
}

void CZEFTAContextObject::detachFromParent() {
    CObject::detachFromParent();
    delete m_context;
    m_context = nullptr;
}

}  // namespace qel
