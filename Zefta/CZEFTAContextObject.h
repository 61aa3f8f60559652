// The tree node "audio:zefta-context": owns the kernel context of one plug-in instance.
#pragma once

#include "Sources/Core/CObject.h"
#include "Zefta/CZEFTAContext.h"

namespace qel {

class CClassTable;

// Lives below the instance tree's root as "zefta-context" (no attributes); modules and the FIR
// convolution engine reach the context record through it. The context exists from init to the
// node's detachment from its parent, the lifetime of the instance. Set-up thread for the life
// cycle; the context itself follows its own thread rules.
class CZEFTAContextObject : public CObject {
public:
    CZEFTAContextObject() = default;
    // Destroys the context when detachFromParent did not (a node torn down half-built).
    ~CZEFTAContextObject() override;

    // Creator of "audio:zefta-context" (creator contract of CObject): no context yet.
    static CObject* create(CClassTable* table);
    // Builder: CObject's entries only.
    static void buildClassTable(CClassTable* table);

    // CObject::init (its error passed on), then creates the context.
    CError* init() override;
    // CObject::detachFromParent, then destroys the context.
    void detachFromParent() override;

    // The context; null before init and after detachment.
    CZEFTAContext* context() const { return m_context; }

private:
    CZEFTAContext* m_context = nullptr;
};

}  // namespace qel
