// Root base class of the framework's polymorphic records: only a virtual destructor.
#pragma once

namespace qel {

// Deleting through a base pointer runs the whole destructor chain.
class CCheckedObject {
public:
    CCheckedObject() = default;
    CCheckedObject(const CCheckedObject&) = default;
    CCheckedObject& operator=(const CCheckedObject&) = default;
    virtual ~CCheckedObject() = default;
};

}  // namespace qel
