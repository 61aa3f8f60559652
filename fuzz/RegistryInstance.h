// Fuzz support: the small registry trees of the parameter tests started as the module does it,
// with one instance loaded (collector, undo object, four registries and their parameters).
#pragma once

#include <cstdlib>

#include "Sources/Audio/Params/CAudioParam.h"
#include "Sources/Core/CApplication.h"
#include "Sources/Core/CError.h"
#include "fuzz/FuzzSupport.h"
#include "kFuzzRegistryTrees.h"
#include "tests/Audio/RegistryRows.h"

namespace qel::fuzz {

// Parameters of the registry trees.
inline const char* const kRegistryParams[] = {
    "plugin.modMain.gain",           "plugin.modMain.width",
    "plugin.modMain.instance-name",  "plugin.modMain.preset-name",
    "plugin.modMain.io-params.ms-pairs", "plugin.modMain.comp.ratio",
    "plugin.modMain.comp.mode-name"};

// The instance root, loaded once per process.
inline CObject* registryInstance() {
    static Resources resources(kFuzzRegistryTrees);
    static CApplication* app = nullptr;  // kept for the whole process
    static CObject* root = [] {
        prepareProcess();
        resources.install();
        app = startApplication(regtreetest::kRows);
        CObject* made = nullptr;
        if (CError* err = CApplication::initRootObject(app, made, CString("tests/RegistryInstance.xml"))) {
            CError::destroy(err);
            std::abort();
        }
        // The registries' members, defined when the collector starts.
        auto* collector = dynamic_cast<CAudioParamCollector*>(made->findObject(CString("plugin.param-collector")));
        if (collector == nullptr) std::abort();
        for (const char* name : kRegistryParams) collector->acquireParam(CString(name));
        collector->start();
        keepRoot(made);
        return made;
    }();
    return root;
}

template <class T>
T* findIn(CObject* root, const char* path) {
    T* found = dynamic_cast<T*>(root->findObject(CString(path)));
    if (found == nullptr) std::abort();
    return found;
}

}  // namespace qel::fuzz
