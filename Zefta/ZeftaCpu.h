// What the processor offers beyond the x86-64 baseline, asked once per process: the kernels
// with wider forms (AVX, AVX2, FMA, AVX-512) choose among them.
//
// A plain test rather than function multiversioning: the resolvers of the latter run while the
// dynamic linker relocates, before the sanitizers' run-times are ready.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace qel {

// Tests only: true makes zeftaCpuHasAvx512 answer false, so that the AVX2 forms of the kernels
// with AVX-512 forms run on a processor that has both. Not for the audio thread.
inline bool gZeftaCpuHideAvx512ForTests = false;
// Tests only: true makes zeftaCpuHasFma answer false, so that the forms without fused
// multiply-adds run on a processor that has them. Not for the audio thread.
inline bool gZeftaCpuHideFmaForTests = false;

#if defined(__x86_64__) || defined(__i386__)
// The processor's answers, read with CPUID (and XGETBV for the register state the system saves
// at a thread switch) at the first question rather than by the compiler's run-time library,
// whose constructor would ask the processor a dozen questions at every load of the module, each
// a trip out of a virtual machine.
struct ZeftaCpuForms {
    bool avx = false;
    bool avx2 = false;
    bool fma = false;  // fused multiply-add on 128- and 256-bit registers
    bool avx512f = false;
};

inline ZeftaCpuForms zeftaCpuReadForms() {
    ZeftaCpuForms forms;
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0) return forms;
    // AVX needs the system to save the YMM registers (XCR0 bits 1 and 2), AVX-512 also the
    // opmask and the upper ZMM registers (bits 5 to 7).
    if ((c & bit_OSXSAVE) == 0 || (c & bit_AVX) == 0) return forms;
    unsigned xcr0Low = 0, xcr0High = 0;
    __asm__ volatile("xgetbv" : "=a"(xcr0Low), "=d"(xcr0High) : "c"(0));
    if ((xcr0Low & 0x6u) != 0x6u) return forms;
    forms.avx = true;
    forms.fma = (c & bit_FMA) != 0;
    if (__get_cpuid_max(0, nullptr) < 7) return forms;
    __cpuid_count(7, 0, a, b, c, d);
    forms.avx2 = (b & bit_AVX2) != 0;
    forms.avx512f = (b & bit_AVX512F) != 0 && (xcr0Low & 0xE6u) == 0xE6u;
    return forms;
}

inline const ZeftaCpuForms& zeftaCpuForms() {
    static const ZeftaCpuForms forms = zeftaCpuReadForms();
    return forms;
}

inline bool zeftaCpuHasAvx() { return zeftaCpuForms().avx; }
inline bool zeftaCpuHasAvx2() { return zeftaCpuForms().avx2; }
inline bool zeftaCpuHasFma() { return zeftaCpuForms().fma && !gZeftaCpuHideFmaForTests; }
inline bool zeftaCpuHasAvx512() { return zeftaCpuForms().avx512f && !gZeftaCpuHideAvx512ForTests; }
#else
inline bool zeftaCpuHasAvx() { return false; }
inline bool zeftaCpuHasAvx2() { return false; }
inline bool zeftaCpuHasFma() { return false; }
inline bool zeftaCpuHasAvx512() { return false; }
#endif

}  // namespace qel
