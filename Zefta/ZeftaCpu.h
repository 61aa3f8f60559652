// What the processor offers beyond the x86-64 baseline, asked once per process: the kernels
// with wider forms (AVX, AVX2, AVX-512) choose among them.
//
// A plain test rather than function multiversioning: the resolvers of the latter run while the
// dynamic linker relocates, before the sanitizers' run-times are ready.
#pragma once

namespace qel {

// Tests only: true makes zeftaCpuHasAvx512 answer false, so that the AVX2 forms of the kernels
// with AVX-512 forms run on a processor that has both. Not for the audio thread.
inline bool gZeftaCpuHideAvx512ForTests = false;

#if defined(__x86_64__) || defined(__i386__)
inline bool zeftaCpuHasAvx() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx") != 0;
    }();
    return has;
}

inline bool zeftaCpuHasAvx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

inline bool zeftaCpuHasAvx512() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") != 0;
    }();
    return has && !gZeftaCpuHideAvx512ForTests;
}
#else
inline bool zeftaCpuHasAvx() { return false; }
inline bool zeftaCpuHasAvx2() { return false; }
inline bool zeftaCpuHasAvx512() { return false; }
#endif

}  // namespace qel
