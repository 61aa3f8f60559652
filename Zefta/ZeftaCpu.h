// What the processor offers beyond the x86-64 baseline, asked once per process: the kernels
// with wider forms (AVX, AVX2) choose them at their first call.
//
// A plain test rather than function multiversioning: the resolvers of the latter run while the
// dynamic linker relocates, before the sanitizers' run-times are ready.
#pragma once

namespace qel {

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
#else
inline bool zeftaCpuHasAvx() { return false; }
inline bool zeftaCpuHasAvx2() { return false; }
#endif

}  // namespace qel
