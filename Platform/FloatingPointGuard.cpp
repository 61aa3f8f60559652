// Floating-point control state: MXCSR and x87 control word access and the entry guard.
#include "Platform/Platform.h"

#include <xmmintrin.h>

namespace qel::platform {

uint32_t getMxcsr() { return _mm_getcsr(); }
void setMxcsr(uint32_t value) { _mm_setcsr(value); }

uint16_t getX87ControlWord()
{
    uint16_t word = 0;
    __asm__ __volatile__("fnstcw %0" : "=m"(word));
    return word;
}

void setX87ControlWord(uint16_t value)
{
    // An x87 exception flag left pending (raised while it was masked) traps at the next x87
    // instruction once the new word unmasks it, so pending flags are cleared first.
    // (SSE flags never trap on their own.)
    if ((value & kX87ExceptionMasks) != kX87ExceptionMasks)
        __asm__ __volatile__("fnclex");
    __asm__ __volatile__("fldcw %0" : : "m"(value));
}

// Wanted state: every exception masked, rounding bits 00 (to nearest).
FloatingPointGuard::FloatingPointGuard()
    : m_oldMxcsr(getMxcsr())
    , m_oldX87(getX87ControlWord())
    , m_mxcsrChanged((m_oldMxcsr & (kMxcsrExceptionMasks | kMxcsrRoundingMask)) != kMxcsrExceptionMasks)
    , m_x87Changed((m_oldX87 & (kX87ExceptionMasks | kX87RoundingMask)) != kX87ExceptionMasks)
{
    if (m_mxcsrChanged)
        setMxcsr((m_oldMxcsr & ~kMxcsrRoundingMask) | kMxcsrExceptionMasks);
    if (m_x87Changed)
        setX87ControlWord(static_cast<uint16_t>((m_oldX87 & ~kX87RoundingMask) | kX87ExceptionMasks));
}

FloatingPointGuard::~FloatingPointGuard()
{
    if (m_mxcsrChanged)
        setMxcsr(m_oldMxcsr);
    if (m_x87Changed)
        setX87ControlWord(m_oldX87);  // drops x87 flags raised under our masks: they would trap
}

}  // namespace qel::platform
