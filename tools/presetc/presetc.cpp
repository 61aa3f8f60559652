// Build tool: compiles one preset source into the factory bank or a stored preset list.
//
// Usage: presetc <SharedData.xml> <source.xml> <output>
//
// The parameter definitions come from the node "audio" of the shared tree source, loaded by the
// framework with the product's factory table, so every value is converted and checked exactly
// as the plug-in reads it. Diagnostics go to stderr as "<file>:<line>: error: <reason>"; the
// exit code is 0 on success, 1 on a rejected source or an I/O failure, 2 on a usage error. The
// output is written to a temporary file and renamed into place, so a failed run leaves none.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Plugin/FactoryTable.h"
#include "Sources/Core/CApplication.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CFramework.h"
#include "Sources/Core/CObject.h"
#include "Sources/Core/CResourceReader.h"
#include "tools/presetc/PresetCompiler.h"
#include "tools/treec/TreeCompiler.h"

namespace {

constexpr const char* kTreeName = "presetc:SharedData.xml";

std::string message(qel::CError* err) {
    std::string text;
    for (int32_t i = 0; err != nullptr && i < err->count(); ++i) {
        qel::CString entry = err->entry(i);
        if (entry.isWide()) entry.narrow();
        text += std::string("\n  ") + entry.narrowData();
    }
    qel::CError::destroy(err);
    return text;
}

// The framework over the definitions: started in the constructor, taken down in the destructor.
class Definitions {
public:
    bool start(const std::string& sourceName, const std::vector<uint8_t>& tree) {
        blob_.resize(4 + tree.size());
        const uint32_t n = static_cast<uint32_t>(tree.size());
        for (int i = 0; i < 4; ++i) blob_[i] = static_cast<uint8_t>(n >> (8 * i));
        std::copy(tree.begin(), tree.end(), blob_.begin() + 4);
        table_[0] = {blob_.data(), kTreeName};
        table_[1] = {nullptr, nullptr};
        qel::CApplication::setFactoryTable(qel::kFactoryTable);
        qel::CResourceReader::setResourceTable(table_);
        app_ = new qel::CApplication;
        // Start-up loads "SharedData.xml", which the table does not hold: the shared root stays
        // empty, and the tree is loaded into it here, where its error can be shown.
        if (qel::CError* err = qel::CApplication::init(app_)) {
            std::fprintf(stderr, "%s: error: start-up failed%s\n", sourceName.c_str(),
                         message(err).c_str());
            return false;
        }
        qel::CObject* root = qel::sharedRoot();
        qel::CError* err = root != nullptr ? root->loadFromResource(qel::CString(kTreeName), true)
                                           : nullptr;
        if (root == nullptr || err != nullptr) {
            std::fprintf(stderr, "%s: error: the parameter definitions do not load%s\n",
                         sourceName.c_str(), message(err).c_str());
            return false;
        }
        return true;
    }

    ~Definitions() {
        if (app_ != nullptr) qel::CApplication::finalize(app_);
        qel::CApplication::releaseFrameworkState();
        qel::CApplication::setFactoryTable(nullptr);
        qel::CResourceReader::freeResourceMap();
        qel::CResourceReader::setResourceTable(nullptr);
    }

private:
    qel::CApplication* app_ = nullptr;
    std::vector<uint8_t> blob_;
    qel::CResourceEntry table_[2] = {};
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: presetc <SharedData.xml> <source.xml> <output>\n");
        return 2;
    }
    const std::string treePath = argv[1];
    const std::string sourcePath = argv[2];
    const std::string output = argv[3];

    // The preset converters of the tree read their stored lists at start-up; point the stores
    // at a folder that does not exist, so no list of the user's own reaches the build.
    const std::string nowhere = output + ".no-appdata";
    setenv("XDG_DATA_HOME", nowhere.c_str(), 1);
    setenv("XDG_DATA_DIRS", nowhere.c_str(), 1);

    std::string treeXml;
    std::string sourceXml;
    if (!treec::readFile(treePath, treeXml)) {
        std::fprintf(stderr, "%s: error: cannot read the file (%s)\n", treePath.c_str(),
                     std::strerror(errno));
        return 1;
    }
    if (!treec::readFile(sourcePath, sourceXml)) {
        std::fprintf(stderr, "%s: error: cannot read the file (%s)\n", sourcePath.c_str(),
                     std::strerror(errno));
        return 1;
    }
    std::vector<presetc::RegistryDesc> registries;
    std::string audioXml;
    std::vector<uint8_t> tree;
    std::string error;
    if (!presetc::readRegistries(treePath, treeXml, registries, error) ||
        !presetc::audioTreeSource(treePath, treeXml, audioXml, error) ||
        !treec::compileTree(treePath, audioXml, tree, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }

    std::vector<uint8_t> bytes;
    {
        Definitions definitions;
        if (!definitions.start(treePath, tree)) return 1;
        const presetc::PresetCompiler compiler(std::move(registries));
        if (!compiler.compile(sourcePath, sourceXml, bytes, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
    }
    if (!treec::writeFile(output, bytes)) {
        std::fprintf(stderr, "%s: error: cannot write the file (%s)\n", output.c_str(),
                     std::strerror(errno));
        return 1;
    }
    return 0;
}
