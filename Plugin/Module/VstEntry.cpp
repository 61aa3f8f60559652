// The module's only export: VSTPluginMain, the VST 2.x entry point (on Windows also exported as
// "main", Corvantis.def).
#include "Platform/Platform.h"
#include "Plugin/Module/ModuleLifetime.h"
#include "Plugin/ModuleState.h"
#include "Plugin/VST/VstAbi.h"
#include "Plugin/Wrapper/CAudioWrapperVST.h"
#include "Sources/Core/CSystem.h"

// Called by the host once per instance it wants, outside the system loader's lock. Answers null
// when the host reports no VST version, when the module's start-up failed (the first such call
// shows the failure in the fatal-error window and the debug log, and returns once the window's
// user has closed it; every such call writes one line saying why nothing is created) or when
// the instance cannot be built (shown as a fatal error).
#if defined(_WIN32)
#define QEL_MODULE_EXPORT
#else
#define QEL_MODULE_EXPORT __attribute__((visibility("default")))
#endif
extern "C" QEL_MODULE_EXPORT vst::AEffect* VSTPluginMain(
    vst::HostCallback host) {
    if (host == nullptr ||
        host(nullptr, static_cast<int32_t>(vst::HostOpcode::Version), 0, 0, nullptr, 0.0f) == 0) {
        return nullptr;
    }
    if (!qel::moduleStarted() || qel::ModuleState::application() == nullptr) {
        if (qel::CError* failure = qel::takeStartFailure()) qel::showFatalError(failure);
        qel::platform::writeDebugLine(
            "Corvantis: the module did not start (see the error reported at its first call); "
            "no instance is created.");
        return nullptr;
    }
    CAudioWrapperVST* effect = CAudioWrapperVST::create(host);
    return effect != nullptr ? effect->getAeffect() : nullptr;
}
