// The factory banks of embedded resources, read once for the module and shared by its instances.
#pragma once

#include "Sources/Core/CError.h"

namespace qel {

class CAudioPresetBank;
class CString;

// Every instance's master registry holds the factory bank of the same embedded resource: read
// once for the module (the first instance that asks reads it), kept until the module is
// unloaded and never changed after, so that further instances neither read nor copy it.
//
// A bank named "Factory ROM", with the presets of the resource's "abnk" chunk. Kept by the
// resource's embedded body (its bytes, so that a table a test installs in place of another one
// finds its own bank); a name that is no embedded resource (a file) is not kept: the caller reads
// it itself, as it may change between two reads.
//
// Threads: any, on set-up threads (it reads and allocates under a lock of its own); the banks
// handed out are read-only, by any thread, with no lock.
class CAudioSharedFactoryBank {
public:
    // The kept bank of resourceName, read now when it is not kept yet. Null with err null when
    // resourceName is no embedded resource; null with the read's error when it cannot be read
    // (nothing is kept then).
    static const CAudioPresetBank* find(const CString& resourceName, CError*& err);
};

}  // namespace qel
