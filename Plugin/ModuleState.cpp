// Module start-up and shut-down of the framework: AppInit, ModuleState::destroy, the static clean-up.
#include "Plugin/ModuleState.h"

#include <cpuid.h>

#include "Platform/Platform.h"
#include "Plugin/FactoryTable.h"
#include "Plugin/UiScale.h"
#include "Sources/Core/CApplication.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CString.h"
#include "Sources/Core/CSystem.h"
#include "Sources/Core/CTimer.h"
#include "Sources/UI/Windows/CWindowClass.h"
#include "Zefta/ZEFTAFftProvider.h"

namespace qel {

namespace {

CApplication* g_application = nullptr;

// Feature leaf 1, EDX bit 26.
bool processorHasSse2() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid(1, &a, &b, &c, &d) != 0 && (d & bit_SSE2) != 0;
}
bool (*g_processorCheck)() = &processorHasSse2;

// Maker name, blank, product name, blank; the timer class adds "vst" and a blank.
constexpr const char* kWindowClassPrefix = "Tavrelo Corvantis ";
constexpr const char* kTimerClassPrefix = "Tavrelo Corvantis vst ";

}  // namespace

CError* AppInit() {
    // Checked before anything else, the floating-point state included.
    if (!g_processorCheck()) {
        return appendError(nullptr, CString("Sources/Core/Application"), __LINE__, CString(),
                           CString("@qelstr_AppInit_NoSSE2 SSE2 instruction set is required, but "
                                   "is not available on this computer."),
                           CString(), CString(), CString(), CString(), CString());
    }
    platform::FloatingPointGuard fpGuard;
    // The module folder is needed before any stored item is read.
    initModulePath();
    loadUiScale();
    if (CError* err = CTimerClass::init(CString(kTimerClassPrefix))) return QEL_PASS(err);
    if (CError* err = CWindowClass::init(CString(kWindowClassPrefix))) return QEL_PASS(err);

    CApplication::setFactoryTable(kFactoryTable);
    g_application = new CApplication;
    // The factory's rows are registered and the shared tree is loaded by the first instance,
    // and a class table is filled when its class is first made: a host that only scans the
    // module never pays for them, nor an instance for the editor's classes before its editor
    // opens.
    if (CError* err = CApplication::init(g_application, CApplication::SharedTree::OnFirstRoot,
                                         CApplication::ClassTables::OnFirstUse,
                                         CApplication::Registration::OnFirstRoot)) {
        CApplication::finalize(g_application);
        g_application = nullptr;
        return err;
    }
    return nullptr;
}

CApplication* ModuleState::application() { return g_application; }

void setProcessorCheckForTesting(bool (*check)()) {
    g_processorCheck = check != nullptr ? check : &processorHasSse2;
}

void ModuleState::destroy() {
    platform::FloatingPointGuard fpGuard;
    if (g_application != nullptr) {
        CApplication::finalize(g_application);
        g_application = nullptr;
    }
}

void moduleStaticCleanup() {
    CApplication::releaseFrameworkState();
    zeftaFftReleasePlans();
    CTimerClass::unregister();
}

}  // namespace qel
