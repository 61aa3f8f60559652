// The timer tree object ("core:timer"): sends "tick" at a set rate on the thread that created it.
#pragma once

#include <cstdint>

#include "Platform/Platform.h"
#include "Sources/Core/CObject.h"
#include "Sources/Core/CString.h"

namespace qel {

class CAttributeValue;
class CClassTable;
class CError;

// Each timer owns one message target (its hidden timer window) and at most one platform timer
// on it; every timer message delivered by platform::pump() on the owning thread becomes one
// event "tick" sent from the timer (no parameters of its own; the notify server adds "sender"
// and "event-name"). Owners create it as a child with "fps" or "interval", listen to its
// "tick" under an event of their own and stop it by unlistening and postSelfRelease().
//
// Attributes (handlers run after init, through the deferred queue):
//   "fps"       ticks per second (real); <= 0.0001 or not a number gives 30. The rates 60, 40
//               and 30 give periods of 10, 15 and 20 ms; any other rate r gives |1 / r|.
//   "interval"  seconds (real); <= 0.0001 or not a number gives 1/30 s.
// A period equal to the current one (within 2^-52) changes nothing, so the running timer keeps
// its phase; another one restarts the platform timer. A node without either never ticks.
//
// Thread rules: init, the attribute handlers, release and destruction run on the owning
// thread (the one that ran init); ticks arrive there too. The timer takes no lock.
class CTimer : public CObject {
public:
    // Platform timer id used on the timer's own target (the target holds no other timer).
    static constexpr uint32_t kTimerEventId = 1;
    // Longest period handed to the platform, in milliseconds.
    static constexpr uint32_t kMaxPeriodMs = 0x7FFFFFFF;

    CTimer() = default;
    // Destroys the target when release() did not run (an object torn down half-built).
    ~CTimer() override;

    // Creator of "core:timer" (creator contract of CObject): no window, period 0, stopped.
    static CObject* create(CClassTable* table);
    // Builder: CObject's entries, then "fps" and "interval".
    static void buildClassTable(CClassTable* table);

    // CObject::init, then creates the timer window on the calling thread; period 0.
    // Failure: "Timer window creation error %1.".
    CError* init() override;
    // CObject::applyDeferredAttributes, then, when no rate was applied (period still 0),
    // initTimer(0), which leaves the timer stopped.
    CError* applyDeferredAttributes() override;
    // Stops the platform timer, destroys the window (pending ticks die with it), then
    // CObject::release.
    void release() override;

    // Attribute operations (virtual slots after CObject's, in this order).
    virtual CError* attrFps(CAttributeValue* value);
    virtual CError* attrInterval(CAttributeValue* value);

    // Stores the period, stops a running platform timer and, for a period above 0, starts a
    // new one of floor(period x 1000 + 0.5) ms (at least 1, at most kMaxPeriodMs). Failure:
    // "Timer creation error %1." with the period stored and the timer stopped.
    CError* initTimer(double period);

    double period() const { return m_period; }
    bool isRunning() const { return m_running; }
    int32_t timerId() const { return m_timerId; }
    platform::TargetHandle window() const { return m_window; }
    // Milliseconds last handed to the platform (0 before the first start).
    uint32_t periodMs() const { return m_periodMs; }

private:
    static CError* onAttrFps(CObject* object, CAttributeValue* value);
    static CError* onAttrInterval(CObject* object, CAttributeValue* value);
    // The window procedure: timer messages become "tick"; anything else, and anything before
    // the window is bound to the object, is ignored (default processing).
    static void timerWindowProc(CTimer* timer, const CString& timerName, uint32_t message);

    int32_t m_timerId = 0;             // nonzero while started: the platform timer id
    platform::TargetHandle m_window;   // the timer window; empty until init
    double m_period = 0.0;             // seconds; 0: no rate applied
    bool m_running = false;            // a platform timer is active on the window
    bool m_windowBound = false;        // the window may reach this object (set after creation)
    uint32_t m_periodMs = 0;
};

// The process-wide registration of the timer window class. Module start-up calls init once,
// before any tree exists; the module's static clean-up calls unregister. The platform's
// message targets need no class, so init only records the class name (prefix + "Timer",
// UTF-16) and succeeds. Start-up and unload thread only.
class CTimerClass {
public:
    static CError* init(const CString& prefix);
    // Forgets the registration and frees the name; nothing when not registered.
    static void unregister();
    static bool isRegistered();
    // Empty while not registered.
    static const CString& className();
};

}  // namespace qel
