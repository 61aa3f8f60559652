// Helpers of the filter and detector kernel tests: direct kernel calls and guarded buffers.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <random>
#include <vector>

#include "Zefta/CZEFTAKernel.h"
#include "Zefta/ZeftaCpu.h"

namespace qel::test {

// The block sizes every block kernel is run over.
inline const std::vector<int32_t> kBlockSizes = {0,  1,  2,  3,  7,   8,   15,  16,  17,
                                                 31, 32, 33, 64, 65, 100, 999, 4095};

// Runs a kernel on a call record filled by hand (no context needed).
inline void runKernel(ZEFTAKernelFn fn, int32_t length, double param,
                      std::initializer_list<double*> operands) {
    CZEFTACall call;
    call.length = length;
    call.param = param;
    int k = 0;
    for (double* op : operands) call.opData[k++] = op;
    fn(&call);
}

// While it lives, the kernels that have AVX-512 forms take their AVX2 forms instead (when
// `hide` is set), also after a failed assertion leaves the scope early.
class Avx512Hidden {
public:
    explicit Avx512Hidden(bool hide) { gZeftaCpuHideAvx512ForTests = hide; }
    ~Avx512Hidden() { gZeftaCpuHideAvx512ForTests = false; }
    Avx512Hidden(const Avx512Hidden&) = delete;
    Avx512Hidden& operator=(const Avx512Hidden&) = delete;
};

// A buffer of n doubles with guard values on both sides to catch overruns.
class GuardedBuffer {
public:
    static constexpr int32_t kGuard = 16;
    static constexpr double kGuardValue = -1.2345e300;

    explicit GuardedBuffer(int32_t n, double fill = 0.0)
        : m_n(n), m_mem(static_cast<size_t>(n + 2 * kGuard), fill) {
        for (int32_t i = 0; i < kGuard; ++i) {
            m_mem[static_cast<size_t>(i)] = kGuardValue;
            m_mem[m_mem.size() - 1 - static_cast<size_t>(i)] = kGuardValue;
        }
    }
    double* data() { return m_mem.data() + kGuard; }
    const double* data() const { return m_mem.data() + kGuard; }
    double& operator[](int32_t i) { return data()[i]; }
    int32_t size() const { return m_n; }
    bool guardsIntact() const {
        for (int32_t i = 0; i < kGuard; ++i) {
            if (m_mem[i] != kGuardValue || m_mem[m_n + kGuard + i] != kGuardValue) return false;
        }
        return true;
    }

private:
    int32_t m_n;
    std::vector<double> m_mem;
};

// Reproducible white noise in [-amplitude, amplitude].
inline std::vector<double> noise(int32_t n, uint32_t seed, double amplitude = 1.0) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> dist(-amplitude, amplitude);
    std::vector<double> v(static_cast<size_t>(n));
    for (double& x : v) x = dist(rng);
    return v;
}

// A state record in a buffer of doubles, as the owning module keeps it in a slot.
template <class T>
struct StateBuffer {
    std::vector<double> mem = std::vector<double>((sizeof(T) + 7) / 8 + 1, 0.0);
    T* get() { return reinterpret_cast<T*>(mem.data()); }
    T* operator->() { return get(); }
    double* data() { return mem.data(); }
};

}  // namespace qel::test
