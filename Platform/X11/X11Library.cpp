// The X client libraries, loaded when the first editor connection is opened rather than with the module.
#include "Platform/X11/X11Library.h"

#include "Platform/Platform.h"

#include <dlfcn.h>

#include <string>

namespace qel::platform {

namespace {

// Opens `file` (kept open for the process) and lets `fill` look up the entry points in it.
template <typename Fill>
bool loadFrom(const char* file, Fill fill)
{
    void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        writeDebugLine(std::string("Corvantis: the editor needs ") + file + ": " +
                       (reason != nullptr ? reason : "not found"));
        return false;
    }
    return fill(handle);
}

template <typename Function>
bool find(void* handle, const char* name, Function& entry)
{
    entry = reinterpret_cast<Function>(dlsym(handle, name));
    if (entry != nullptr)
        return true;
    writeDebugLine(std::string("Corvantis: the X library has no ") + name);
    return false;
}

X11Library g_library;

bool load()
{
#define QEL_X11_FIND(name) ok = find(handle, #name, g_library.name) && ok;
    return loadFrom("libX11.so.6",
                    [](void* handle) {
                        bool ok = true;
                        QEL_X11_FUNCTIONS(QEL_X11_FIND)
                        return ok;
                    }) &&
           loadFrom("libXext.so.6",
                    [](void* handle) {
                        bool ok = true;
                        QEL_XEXT_FUNCTIONS(QEL_X11_FIND)
                        return ok;
                    }) &&
           loadFrom("libXrandr.so.2", [](void* handle) {
               bool ok = true;
               QEL_XRANDR_FUNCTIONS(QEL_X11_FIND)
               return ok;
           });
#undef QEL_X11_FIND
}

}  // namespace

const X11Library* loadX11Library()
{
    // A function-local static: the first caller loads, concurrent callers wait for it.
    static const bool loaded = load();
    return loaded ? &g_library : nullptr;
}

const X11Library& xlib() { return g_library; }

}  // namespace qel::platform
