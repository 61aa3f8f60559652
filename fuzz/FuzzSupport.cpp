// Shared set-up of the libFuzzer targets: a quiet process, embedded trees and a started application.
#include "fuzz/FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Plugin/FactoryTable.h"
#include "Sources/Core/CApplication.h"
#include "Sources/Core/CApplicationData.h"
#include "Sources/Core/CDebugLog.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CObject.h"

namespace qel::fuzz {

void prepareProcess() {
    static bool done = false;
    // The flag is set before the work, so later calls return at once and keep the first folder.
    if (done) return;
    done = true;
    setDebugLogPath(nullptr);
    // A target that cannot make its own folder stops rather than use the user's.
    char folder[] = "/tmp/qel-fuzz-XXXXXX";
    // mkdtemp overwrites the X's in place, so the name must be a writable array.
    if (mkdtemp(folder) == nullptr) {
        std::perror("qel-fuzz: cannot make a private data folder");
        std::abort();
    }
    // The 1 replaces an inherited value; setenv copies the string, so the local array may go out
    // of scope.
    setenv("XDG_DATA_HOME", folder, 1);
    setenv("XDG_DATA_DIRS", folder, 1);
    g_localData.resetForTesting();
    g_globalData.resetForTesting();
}

Resources::Resources(const CResourceEntry* fixed) : fixed_(fixed) {}

// Stores the body behind a four-byte length, least significant byte first: 300 bytes give 2C 01 00
// 00. Both replacing and adding can invalidate pointers in the table built earlier, so install()
// must follow before resources are read again.
void Resources::set(const std::string& name, const uint8_t* data, size_t size) {
    std::vector<uint8_t> blob(4 + size);
    const auto length = static_cast<uint32_t>(size);
    for (int k = 0; k < 4; ++k) blob[k] = static_cast<uint8_t>(length >> (8 * k));
    // An empty body may come with a null pointer; its blob is then the zero length alone.
    if (size > 0) std::memcpy(blob.data() + 4, data, size);
    for (size_t i = 0; i < names_.size(); ++i) {
        if (names_[i] == name) {
            blobs_[i] = std::move(blob);
            return;
        }
    }
    names_.push_back(name);
    blobs_.push_back(std::move(blob));
}

void Resources::install() {
    table_.clear();
    for (const CResourceEntry* row = fixed_; row != nullptr && row->blob != nullptr; ++row) {
        table_.push_back(*row);
    }
    for (size_t i = 0; i < names_.size(); ++i) {
        table_.push_back({blobs_[i].data(), names_[i].c_str()});
    }
    table_.push_back({nullptr, nullptr});
    // The pointer is taken after the last push_back, since growth could move the rows. This object
    // must outlive the table's use.
    CResourceReader::setResourceTable(table_.data());
    CResourceReader::fillResourceMap();
}

namespace {

CApplication* g_app = nullptr;
std::vector<CObject*> g_roots;

// At exit, as the module's detach and unload do: the leak check then sees only what a run lost.
void shutDown() {
    // Roots go in reverse order of registration, while the application still exists.
    for (auto it = g_roots.rbegin(); it != g_roots.rend(); ++it) CObject::destroyTree(*it);
    g_roots.clear();
    CApplication::finalize(g_app);
    g_app = nullptr;
    CApplication::resetForTesting();
    CApplication::setFactoryTable(nullptr);
    CResourceReader::freeResourceMap();
}

}  // namespace

CApplication* startApplication(const CCreatorEntry* rows) {
    CApplication::setFactoryTable(rows);
    g_app = new CApplication;
    if (CError* err = CApplication::init(g_app)) {
        CError::destroy(err);
        std::abort();  // the fixed trees must load
    }
    // Exit handlers run in reverse order, so statics built before this call are still alive in
    // shutDown.
    std::atexit(shutDown);
    return g_app;
}

void keepRoot(CObject* root) { g_roots.push_back(root); }

Resources& startProduct(const CResourceEntry* trees) {
    static Resources* resources = nullptr;
    // Only the first call uses trees; later calls ignore the argument.
    if (resources == nullptr) {
        prepareProcess();
        resources = new Resources(trees);
        // Installed first, because the application's init loads its trees from the current
        // resources.
        resources->install();
        startApplication(kFactoryTable);
    }
    return *resources;
}

std::string textOf(const uint8_t* data, size_t size) {
    return size > 0 ? std::string(reinterpret_cast<const char*>(data), size) : std::string();
}

}  // namespace qel::fuzz
