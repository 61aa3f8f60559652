// The two window classes of the Win32 window backend: the editor's windows ("<prefix>UIWindow")
// and the hidden bridge windows that pump the message targets ("<prefix>Bridge").
#pragma once

#include "Platform/Win32/Win32Api.h"

#include <string>

namespace qel::platform::win32 {

// Registers both classes once (a class that exists already counts as registered, and is left
// registered at unload); 0 or an errno-style code. The prefix of registerWindowClasses, or a
// neutral one when nothing named them before the first window.
int ensureWindowClasses();
const wchar_t* mainClassName();
const wchar_t* bridgeClassName();
// The module (DLL or program) this backend is linked into.
HINSTANCE moduleInstance();

// Scope of a system modal loop run from one of our handlers (a file dialog) on the calling
// thread: the bridge timer pumps the thread's message targets again meanwhile, though the
// handler itself was called from such a pump (Win32Windows.cpp).
class ModalLoopScope {
public:
    ModalLoopScope();
    ~ModalLoopScope();
    ModalLoopScope(const ModalLoopScope&) = delete;
    ModalLoopScope& operator=(const ModalLoopScope&) = delete;

private:
    bool m_wasInBridgeTimer;
};

// The procedures of the classes (Win32Windows.cpp).
WNDPROC mainWindowProcedure();
WNDPROC bridgeWindowProcedure();

}  // namespace qel::platform::win32
