// Registration of the window classes of the Win32 window backend.
#include "Platform/Win32/Win32WindowClasses.h"

#include "Platform/NativeWindow.h"

#include <mutex>

namespace qel::platform {

namespace win32 {

namespace {

// The state behind both class names, one instance per module. The mutex guards the registration,
// which is attempted once.
struct WindowClasses {
    std::mutex mutex;
    std::wstring main;
    std::wstring bridge;
    // Set before the outcome is known, so a failure is final: later calls return the stored error
    // without trying again.
    bool tried = false;
    int error = 0;
    bool ownsMain = false;  // registered by this module: unregistered at unload
    bool ownsBridge = false;

    // The window procedures live in this module, so a class left behind after an unload would
    // point at code that is gone.
    ~WindowClasses()
    {
        if (ownsBridge)
            ::UnregisterClassW(bridge.c_str(), moduleInstance());
        if (ownsMain)
            ::UnregisterClassW(main.c_str(), moduleInstance());
    }

    // Registers both classes under `prefix` (mutex held); 0 or an errno-style code.
    int registerAll(const std::string& prefix)
    {
        tried = true;
        // Kept as members because the name functions return pointers into them and the destructor
        // needs them. The prefix "qel " gives "qel UIWindow" and "qel Bridge".
        main = widen(prefix) + L"UIWindow";
        bridge = widen(prefix) + L"Bridge";
        WNDCLASSEXW mainClass{};
        mainClass.cbSize = sizeof mainClass;
        // Without CS_DBLCLKS the system would send no double-click messages to these windows.
        mainClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
        mainClass.lpfnWndProc = mainWindowProcedure();
        mainClass.hInstance = moduleInstance();
        mainClass.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        mainClass.lpszClassName = main.c_str();
        if (::RegisterClassExW(&mainClass) != 0)
            ownsMain = true;
        else if (::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
            return error = lastErrno();
        // If this second registration fails, the main class stays registered and ownsMain still
        // has it removed at unload.
        WNDCLASSW bridgeClass{};
        bridgeClass.lpfnWndProc = bridgeWindowProcedure();
        bridgeClass.hInstance = moduleInstance();
        bridgeClass.lpszClassName = bridge.c_str();
        if (::RegisterClassW(&bridgeClass) != 0)
            ownsBridge = true;
        else if (::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
            return error = lastErrno();
        return error = 0;
    }
};

WindowClasses& classes()
{
    static WindowClasses instance;
    return instance;
}

}  // namespace

int ensureWindowClasses()
{
    WindowClasses& c = classes();
    std::lock_guard<std::mutex> hold(c.mutex);
    return c.tried ? c.error : c.registerAll("qel ");
}

// Empty until one of the registering functions has run, so call ensureWindowClasses() first.
const wchar_t* mainClassName() { return classes().main.c_str(); }
const wchar_t* bridgeClassName() { return classes().bridge.c_str(); }

HINSTANCE moduleInstance()
{
    // Looking up by address finds the DLL when this code is in one; a null module name would give
    // the program's executable instead.
    static const char anchor = 0;  // an address inside this module
    HMODULE module = nullptr;
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCWSTR>(&anchor), &module);
    return module;
}

}  // namespace win32

// Works only before the first window: once a registration was tried, the new prefix is ignored and
// the earlier result returned.
int registerWindowClasses(const std::string& prefix)
{
    win32::WindowClasses& c = win32::classes();
    std::lock_guard<std::mutex> hold(c.mutex);
    return c.tried ? c.error : c.registerAll(prefix);
}

}  // namespace qel::platform
