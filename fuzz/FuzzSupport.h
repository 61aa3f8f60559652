// Shared set-up of the libFuzzer targets: a quiet process, embedded trees and a started application.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Sources/Core/CResourceReader.h"

namespace qel {

class CApplication;
class CObject;
struct CCreatorEntry;

namespace fuzz {

// Once per process: the application-data folders point into a fresh temporary folder (no item
// of the user's is read or written), the debug log is off.
void prepareProcess();

// Embedded resources for the application: fixed rows (a table ending in a null row, e.g. a
// generated kXxxTrees table) plus named blobs set per input. install() makes them current.
class Resources {
public:
    explicit Resources(const CResourceEntry* fixed);
    // Replaces the extra resource of that name (added when new) with body.
    void set(const std::string& name, const uint8_t* data, size_t size);
    void install();

private:
    const CResourceEntry* fixed_;
    std::vector<std::string> names_;
    std::vector<std::vector<uint8_t>> blobs_;
    std::vector<CResourceEntry> table_;
};

// Starts the application over rows with the current resources (the shared tree
// "SharedData.xml" among them), as the module does. Once per process; at exit the roots given
// to keepRoot are destroyed and the application is taken down as the module's unload does.
CApplication* startApplication(const CCreatorEntry* rows);
void keepRoot(CObject* root);

// The product's application (its factory table over trees, which hold "SharedData.xml"),
// started once; the resources it returns take per-input additions.
Resources& startProduct(const CResourceEntry* trees);

// The bytes of one input, read in order; zeros past its end.
struct ByteCursor {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t byte() { return at < size ? data[at++] : 0; }
    // Four bytes, least significant first.
    uint32_t uint32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(byte()) << (8 * i);
        return v;
    }
    int32_t int32() { return static_cast<int32_t>(uint32()); }
    size_t left() const { return size - (at < size ? at : size); }
};

// Bytes of data, null-safe, as a text of 8-bit units.
std::string textOf(const uint8_t* data, size_t size);

}  // namespace fuzz
}  // namespace qel
