// Shared set-up of the plug-in instance fuzz targets: the module's start-up and one live instance.
#include "fuzz/HostInstance.h"

#include <cstdlib>
#include <vector>

#include "Plugin/ModuleState.h"
#include "Plugin/Wrapper/CAudioWrapperVST.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CResourceReader.h"
#include "fuzz/FuzzSupport.h"
#include "kFuzzPluginTrees.h"
#include "kPresetResources.h"

namespace qel::fuzz {

namespace {

CAudioWrapperVST* g_instance = nullptr;

// The trees and the skin, then the factory bank and the initial preset lists, as the module
// installs them: the fuzzed chunks meet the shipped programs.
const CResourceEntry* resourceTable() {
    static const std::vector<CResourceEntry> rows = joinResourceTables({kFuzzPluginTrees, kPresetResources});
    return rows.data();
}

intptr_t host(vst::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == static_cast<int32_t>(vst::HostOpcode::Version) ? vst::kVstVersion : 0;
}

void tearDown() {
    if (g_instance != nullptr) dispatch(g_instance, static_cast<int32_t>(vst::Opcode::Close), 0, 0, nullptr, 0.0f);
    g_instance = nullptr;
    ModuleState::destroy();
    moduleStaticCleanup();
    CResourceReader::freeResourceMap();
    CResourceReader::setResourceTable(nullptr);
}

}  // namespace

intptr_t dispatch(CAudioWrapperVST* instance, int32_t opcode, int32_t index, intptr_t value,
                  void* ptr, float opt) {
    vst::AEffect* effect = instance->getAeffect();
    return effect->dispatcher(effect, opcode, index, value, ptr, opt);
}

namespace {

// An instance set up for the fuzz targets: the module started when none was made yet.
CAudioWrapperVST* newInstance() {
    static const bool started = [] {
        prepareProcess();
        CResourceReader::setResourceTable(resourceTable());
        if (CError* err = AppInit()) {
            CError::destroy(err);
            std::abort();  // the product's trees must start
        }
        return true;
    }();
    (void)started;
    CAudioWrapperVST* instance = CAudioWrapperVST::create(&host);
    if (instance == nullptr) std::abort();
    dispatch(instance, static_cast<int32_t>(vst::Opcode::SetSampleRate), 0, 0, nullptr, 44100.0f);
    dispatch(instance, static_cast<int32_t>(vst::Opcode::SetBlockSize), 0, 512, nullptr, 0.0f);
    dispatch(instance, static_cast<int32_t>(vst::Opcode::MainsChanged), 0, 1, nullptr, 0.0f);
    // Registered once the first instance runs, so that the statics it made are still there
    // when the teardown closes the shared instance.
    static const bool tearDownAtExit = std::atexit(&tearDown) == 0;
    (void)tearDownAtExit;
    return instance;
}

}  // namespace

CAudioWrapperVST* hostInstance() {
    if (g_instance == nullptr) g_instance = newInstance();
    return g_instance;
}

CAudioWrapperVST* reopenHostInstance() {
    if (g_instance != nullptr) dispatch(g_instance, static_cast<int32_t>(vst::Opcode::Close), 0, 0, nullptr, 0.0f);
    g_instance = newInstance();
    return g_instance;
}

}  // namespace qel::fuzz
