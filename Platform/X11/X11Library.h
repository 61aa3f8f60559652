// The X client libraries, loaded when the first editor connection is opened rather than with the module.
#pragma once

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrandr.h>

namespace qel::platform {

// Every X function the window backend calls, by the library that holds it.
#define QEL_X11_FUNCTIONS(X)                                                                      \
    X(XChangeProperty) X(XCheckTypedWindowEvent) X(XCloseDisplay) X(XCloseIM) X(XConfigureWindow) \
    X(XConvertSelection) X(XCreateBitmapFromData) X(XCreateGC) X(XCreateIC) X(XCreateImage)      \
    X(XCreatePixmapCursor) X(XCreateWindow) X(XDefineCursor) X(XDestroyIC) X(XDestroyWindow)     \
    X(XFilterEvent) X(XFlush) X(XFree) X(XFreeCursor) X(XFreeGC) X(XFreePixmap) X(XGetErrorText) \
    X(XGetImage) X(XGetInputFocus) X(XGetWindowAttributes) X(XGetWindowProperty) X(XGrabPointer) \
    X(XInternAtoms) X(XLookupKeysym) X(XLookupString) X(XMapRaised) X(XMapWindow) X(XNextEvent)  \
    X(XNextRequest) X(XOpenDisplay) X(XOpenIM) X(XPending) X(XPutImage) X(XQueryPointer)         \
    X(XQueryTree) X(XRefreshKeyboardMapping) X(XSelectInput) X(XSendEvent) X(XSetErrorHandler)   \
    X(XSetGraphicsExposures) X(XSetICFocus) X(XSetIOErrorExitHandler) X(XSetIOErrorHandler)      \
    X(XSetInputFocus) X(XSetLocaleModifiers) X(XSetSelectionOwner) X(XSetTransientForHint)       \
    X(XSetWMNormalHints) X(XSetWMProtocols) X(XSupportsLocale) X(XSync) X(XTranslateCoordinates) \
    X(XUndefineCursor) X(XUngrabPointer) X(XUnmapWindow) X(XUnsetICFocus) X(XWarpPointer)        \
    X(XkbSetDetectableAutoRepeat) X(Xutf8LookupString)
#define QEL_XEXT_FUNCTIONS(X)                                                                     \
    X(XShmAttach) X(XShmCreateImage) X(XShmDetach) X(XShmGetEventBase) X(XShmPutImage)           \
    X(XShmQueryVersion)
#define QEL_XRANDR_FUNCTIONS(X)                                                                   \
    X(XRRFreeMonitors) X(XRRGetMonitors) X(XRRQueryExtension) X(XRRSelectInput)                  \
    X(XRRUpdateConfiguration)

// The entry points of libX11, libXext and libXrandr, each named as the function it points at.
// The libraries are loaded once per process and stay loaded (Xlib keeps handlers and
// per-process state that cannot be unloaded safely).
struct X11Library {
#define QEL_X11_MEMBER(name) decltype(&::name) name = nullptr;
    QEL_X11_FUNCTIONS(QEL_X11_MEMBER)
    QEL_XEXT_FUNCTIONS(QEL_X11_MEMBER)
    QEL_XRANDR_FUNCTIONS(QEL_X11_MEMBER)
#undef QEL_X11_MEMBER
};

// Any thread: the libraries with every entry point found, loaded on the first call (later
// calls return at once); null when one of them or of their functions is missing, which the
// backend treats as no display.
const X11Library* loadX11Library();

// The loaded libraries. Only after loadX11Library answered non-null: every caller holds a
// connection, and a connection is opened only through them.
const X11Library& xlib();

}  // namespace qel::platform
