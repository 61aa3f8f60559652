// Observer that knows the object it works for: the base of most concrete bridges.
#pragma once

#include "Sources/Core/CBridge.h"

namespace qel {

// owner is not owned. The owner sets it to itself at its construction or just before it binds
// the observer; the derived onNotify reaches its handler through it. Nothing to destroy beyond
// CBridge. An owner that replaces a held observer destroys the old one first (which detaches
// it) and then binds the new one.
template <class T>
class COwnedBridge : public CBridge {
public:
    void setOwner(T* owner) { m_owner = owner; }
    T* getOwner() const { return m_owner; }

protected:
    T* m_owner = nullptr;
};

}  // namespace qel
