// The timer tree object ("core:timer"): sends "tick" at a set rate on the thread that created it.
#include "Sources/Core/CTimer.h"

#include <cerrno>
#include <cmath>

#include "Sources/Core/CAttributeValue.h"
#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CStringOps.h"

namespace qel {

namespace {

// Periods and rates compare equal within this tolerance.
constexpr double kEpsilon = 2.220446049250313e-16;  // 2^-52

bool nearlyEqual(double a, double b) { return std::fabs(a - b) <= kEpsilon; }

// The registration record: constructed at load (constant-initialised), name freed by
// unregister.
struct TimerClassRecord {
    bool registered = false;
    CString className;
};
__attribute__((init_priority(117))) constinit TimerClassRecord g_timerClass;  // module global order

}  // namespace

// ---------------------------------------------------------------------------------------------
// CTimer

CTimer::~CTimer() {
    if (m_window) platform::destroyTarget(m_window);
}

CObject* CTimer::create(CClassTable* table) { return createObject<CTimer>(table); }

void CTimer::buildClassTable(CClassTable* table) {
    CObject::buildClassTable(table);
    table->setAttrHandler("fps", &CTimer::onAttrFps);
    table->setAttrHandler("interval", &CTimer::onAttrInterval);
}

CError* CTimer::onAttrFps(CObject* object, CAttributeValue* value) {
    if (CError* err = static_cast<CTimer*>(object)->attrFps(value)) return QEL_PASS(err);
    return nullptr;
}

CError* CTimer::onAttrInterval(CObject* object, CAttributeValue* value) {
    if (CError* err = static_cast<CTimer*>(object)->attrInterval(value)) return QEL_PASS(err);
    return nullptr;
}

CError* CTimer::init() {
    if (CError* err = CObject::init()) return QEL_PASS_NAMED(err, fullName);
    // The name is fixed once the object is linked; the window keeps its own copy so that an
    // error of a tick can be located even when a listener destroyed the timer meanwhile.
    m_window = platform::createTarget(
        [this, name = CString(fullName)](uint32_t message, uint64_t, int64_t) {
            timerWindowProc(m_windowBound ? this : nullptr, name, message);
        });
    if (!m_window) {
        return QEL_ERROR_NAMED(fullName, "@qelstr_CTimer_init_CreateWindow Timer window creation error %1.",
                               ENOMEM);
    }
    m_windowBound = true;
    m_period = 0.0;
    return nullptr;
}

CError* CTimer::applyDeferredAttributes() {
    if (CError* err = CObject::applyDeferredAttributes()) return QEL_PASS_NAMED(err, fullName);
    if (nearlyEqual(m_period, 0.0)) {
        if (CError* err = initTimer(m_period)) return QEL_PASS_NAMED(err, fullName);
    }
    return nullptr;
}

void CTimer::release() {
    if (m_running) {
        platform::killTimer(m_window, kTimerEventId);
        m_running = false;
    }
    if (m_window) {
        m_windowBound = false;
        platform::destroyTarget(m_window);
        m_window = platform::TargetHandle{};
    }
    CObject::release();
}

CError* CTimer::attrFps(CAttributeValue* value) {
    double rate = value->getReal(0.0);
    if (!(rate > 0.0001)) rate = 30.0;  // also a text that is not a number
    double period;
    if (nearlyEqual(rate, 60.0)) {
        period = 0.01;
    } else if (nearlyEqual(rate, 40.0)) {
        period = 0.015;
    } else if (nearlyEqual(rate, 30.0)) {
        period = 0.02;
    } else {
        period = std::fabs(1.0 / rate);
    }
    if (nearlyEqual(period, m_period)) return nullptr;
    if (CError* err = initTimer(period)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CTimer::attrInterval(CAttributeValue* value) {
    double period = value->getReal(0.0);
    if (!(period > 0.0001)) period = 1.0 / 30.0;  // also a text that is not a number
    if (nearlyEqual(period, m_period)) return nullptr;
    if (CError* err = initTimer(period)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CTimer::initTimer(double period) {
    m_period = period;
    if (m_running) {
        platform::killTimer(m_window, kTimerEventId);
        m_running = false;
    }
    if (!(period > 0.0)) return nullptr;  // stopped
    const double ms = std::floor(period * 1000.0 + 0.5);
    // A period that rounds to 0 ms still starts a timer: the platform ticks at least every ms.
    m_periodMs = ms >= static_cast<double>(kMaxPeriodMs) ? kMaxPeriodMs : static_cast<uint32_t>(ms);
    if (const int err = platform::setTimer(m_window, kTimerEventId, m_periodMs)) {
        return QEL_ERROR_NAMED(fullName, "@qelstr_CTimer_initTimer_createTimer Timer creation error %1.", err);
    }
    m_timerId = static_cast<int32_t>(kTimerEventId);
    m_running = true;
    return nullptr;
}

void CTimer::timerWindowProc(CTimer* timer, const CString& timerName, uint32_t message) {
    platform::FloatingPointGuard fpGuard;
    if (!timer || message != platform::kTimerMessage) return;
    static const CString kTick("tick");
    // A listener may destroy the timer during the send: nothing below touches it.
    if (CError* err = timer->sendEvent(kTick)) {
        err = QEL_PASS_NAMED(err, timerName);
        reportError(err);
        CError::destroy(err);
    }
}

// ---------------------------------------------------------------------------------------------
// CTimerClass

CError* CTimerClass::init(const CString& prefix) {
    g_timerClass.registered = false;
    g_timerClass.className.assign(prefix);
    if (!g_timerClass.className.isWide()) g_timerClass.className.widen();
    append(g_timerClass.className, "Timer");
    g_timerClass.registered = true;
    return nullptr;
}

void CTimerClass::unregister() {
    g_timerClass.registered = false;
    // Assignment would keep a heap block; the name's storage goes back to the allocator.
    g_timerClass.className.destroy(0);
    new (&g_timerClass.className) CString();
}

bool CTimerClass::isRegistered() { return g_timerClass.registered; }

const CString& CTimerClass::className() { return g_timerClass.className; }

}  // namespace qel
