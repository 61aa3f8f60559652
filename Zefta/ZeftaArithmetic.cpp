// Arithmetic, mixing and cross-fade kernels. The element-wise loops are plain ascending loops
// that the compiler vectorises behind its own overlap checks, so vector and scalar paths give
// the same results, in place and with overlapping operands alike.
#include "Zefta/ZeftaArithmetic.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

#include "Zefta/ZeftaCpu.h"

namespace qel {

namespace {

// out[i] = f(i) for i in 0..n-1; the reads of f happen before the write of element i.
template <class F>
inline void forEach(CZEFTACall* call, F f) {
    const int32_t n = call->length;
    double* out = call->opData[0];
    for (int32_t i = 0; i < n; ++i) out[i] = f(i);
}

// forEach built for AVX: four values per instruction, the same values. forEachWidest picks it
// where the processor has AVX, for the loops that run over every block of the graph.
#if defined(__x86_64__)
template <class F>
__attribute__((target("avx"))) void forEachAvx(CZEFTACall* call, F f) {
    // The target enables AVX but not FMA, so a product followed by a sum still rounds twice, as in
    // the baseline build. Adding "fma" here would let results depend on the processor.
    forEach(call, f);
}
#endif

// The processor test runs once per call, outside the loop. Builds for other architectures go
// straight to the plain loop.
template <class F>
inline void forEachWidest(CZEFTACall* call, F f) {
#if defined(__x86_64__)
    if (zeftaCpuHasAvx()) {
        forEachAvx(call, f);
        return;
    }
#endif
    forEach(call, f);
}

// The comparison is false when either side is NaN, so b is returned: maxOf(NaN, 1) is 1 but
// maxOf(1, NaN) is NaN. Equal values, including zeros of opposite sign, also give b. minOf behaves
// the same way, so swapping operands can change results.
inline double maxOf(double a, double b) { return a > b ? a : b; }
inline double minOf(double a, double b) { return a < b ? a : b; }

}  // namespace

void ZEFTA_copy(CZEFTACall* call) {
    const int32_t n = call->length;
    double* out = call->opData[0];
    const double* a = call->opData[1];
    // Copying onto itself changes nothing, and this also keeps identical pointers away from the
    // overlap test.
    if (n <= 0 || out == a) return;
    const auto o = reinterpret_cast<uintptr_t>(out);
    const auto s = reinterpret_cast<uintptr_t>(a);
    const uintptr_t bytes = static_cast<uintptr_t>(n) * sizeof(double);
    // memcpy requires disjoint ranges. Ranges that only touch pass: with n = 16 (128 bytes) and
    // out starting 128 bytes after a, s + bytes equals o. The addresses are compared as integers
    // because ordering pointers into unrelated arrays is unspecified.
    if (n > 12 && (o + bytes <= s || s + bytes <= o)) {
        std::memcpy(out, a, bytes);
        return;
    }
    // Short or overlapping copies run in ascending order, which differs from memmove: with out = a
    // + 1, every output takes the value of a[0], because each write feeds the next read.
    for (int32_t i = 0; i < n; ++i) out[i] = a[i];
}

void ZEFTA_addcid(CZEFTACall* call) {
    // Operand 1 is read before the loop, so an empty call has to leave before touching it.
    if (call->length <= 0) return;
    // The addend is read once, so it keeps its entry value even if it lies inside the block being
    // updated.
    const double v = call->opData[1][0];
    double* io = call->opData[0];
    forEach(call, [&](int32_t i) { return io[i] + v; });
}

void ZEFTA_add2(CZEFTACall* call) {
    const double* a = call->opData[1];
    const double* b = call->opData[2];
    forEach(call, [&](int32_t i) { return a[i] + b[i]; });
}

void ZEFTA_add2i(CZEFTACall* call) {
    double* io = call->opData[0];
    const double* a = call->opData[1];
    forEach(call, [&](int32_t i) { return io[i] + a[i]; });
}

void ZEFTA_add3(CZEFTACall* call) {
    const double* a = call->opData[1];
    const double* b = call->opData[2];
    const double* c = call->opData[3];
    // Sums run left to right; regrouping them would change the rounding.
    forEach(call, [&](int32_t i) { return a[i] + b[i] + c[i]; });
}

void ZEFTA_add4(CZEFTACall* call) {
    const double* a = call->opData[1];
    const double* b = call->opData[2];
    const double* c = call->opData[3];
    const double* d = call->opData[4];
    forEach(call, [&](int32_t i) { return a[i] + b[i] + c[i] + d[i]; });
}

void ZEFTA_add2mul1c(CZEFTACall* call) {
    const double g = call->param;
    const double* a = call->opData[1];
    const double* b = call->opData[2];
    forEach(call, [&](int32_t i) { return a[i] * g + b[i]; });
}

void ZEFTA_add2mul(CZEFTACall* call) {
    const double g = call->param;
    const double* a = call->opData[1];
    const double* b = call->opData[2];
    forEach(call, [&](int32_t i) { return (a[i] + b[i]) * g; });
}

void ZEFTA_add3mul(CZEFTACall* call) {
    const double g = call->param;
    const double* a = call->opData[1];
    const double* b = call->opData[2];
    const double* c = call->opData[3];
    forEach(call, [&](int32_t i) { return (a[i] + b[i] + c[i]) * g; });
}

void ZEFTA_max2(CZEFTACall* call) {
    const double* a = call->opData[1];
    const double* b = call->opData[2];
    forEachWidest(call, [&](int32_t i) { return maxOf(a[i], b[i]); });
}

void ZEFTA_max3(CZEFTACall* call) {
    const double* a = call->opData[1];
    const double* b = call->opData[2];
    const double* c = call->opData[3];
    // The nesting order matters for NaN: one in a or b is dropped by a later comparison, while one
    // in c, the last operand, reaches the output.
    forEach(call, [&](int32_t i) { return maxOf(maxOf(a[i], b[i]), c[i]); });
}

void ZEFTA_max4(CZEFTACall* call) {
    const double* a = call->opData[1];
    const double* b = call->opData[2];
    const double* c = call->opData[3];
    const double* d = call->opData[4];
    forEach(call, [&](int32_t i) { return maxOf(maxOf(maxOf(a[i], b[i]), c[i]), d[i]); });
}

void ZEFTA_min2(CZEFTACall* call) {
    const double* a = call->opData[1];
    const double* b = call->opData[2];
    forEach(call, [&](int32_t i) { return minOf(a[i], b[i]); });
}

void ZEFTA_min3(CZEFTACall* call) {
    const double* a = call->opData[1];
    const double* b = call->opData[2];
    const double* c = call->opData[3];
    forEach(call, [&](int32_t i) { return minOf(minOf(a[i], b[i]), c[i]); });
}

void ZEFTA_min4(CZEFTACall* call) {
    const double* a = call->opData[1];
    const double* b = call->opData[2];
    const double* c = call->opData[3];
    const double* d = call->opData[4];
    forEach(call, [&](int32_t i) { return minOf(minOf(minOf(a[i], b[i]), c[i]), d[i]); });
}

void ZEFTA_mix(CZEFTACall* call) {
    const double g = call->param;
    const double* a = call->opData[1];
    const double* b = call->opData[2];
    // g = 0 gives b and g = 1 gives a up to rounding, for finite inputs. With a = 4, b = 2 and g =
    // 0.25 the result is 2.5.
    forEach(call, [&](int32_t i) { return (a[i] - b[i]) * g + b[i]; });
}

void ZEFTA_mulc(CZEFTACall* call) {
    const double g = call->param;
    const double* a = call->opData[1];
    forEachWidest(call, [&](int32_t i) { return a[i] * g; });
}

void ZEFTA_mul2(CZEFTACall* call) {
    const double* a = call->opData[1];
    const double* b = call->opData[2];
    forEachWidest(call, [&](int32_t i) { return a[i] * b[i]; });
}

void ZEFTA_mul2addi(CZEFTACall* call) {
    double* io = call->opData[0];
    const double* a = call->opData[1];
    const double* b = call->opData[2];
    forEach(call, [&](int32_t i) { return a[i] * b[i] + io[i]; });
}

void ZEFTA_div2(CZEFTACall* call) {
    const double* a = call->opData[1];
    const double* b = call->opData[2];
    // Zero divisors are not special-cased: 1/0 gives infinity and 0/0 gives NaN.
    forEachWidest(call, [&](int32_t i) { return a[i] / b[i]; });
}

void ZEFTA_fill0(CZEFTACall* call) {
    forEach(call, [](int32_t) { return 0.0; });
}

void ZEFTA_fillc(CZEFTACall* call) {
    const double g = call->param;
    forEach(call, [&](int32_t) { return g; });
}

void ZEFTA_filld(CZEFTACall* call) {
    if (call->length <= 0) return;
    const double v = call->opData[1][0];
    forEach(call, [&](int32_t) { return v; });
}

// Prepares the oscillator that ZEFTA_xfade advances, so it must run first. Here length is the
// whole fade in samples and the state is operand 0; in ZEFTA_xfade length is the block size and
// the state is operand 1.
void ZEFTA_xfadei(CZEFTACall* call) {
    auto* s = reinterpret_cast<ZEFTACrossFadeState*>(call->opData[0]);
    const double pi = std::numbers::pi;
    // A fade length below one sample would give an infinite step and NaN weights: it fades
    // over one sample instead.
    const double step = pi / std::max(call->length, 1);
    // sin((2p + 0.5) pi) equals cos(2 pi p), so param 0 starts at weight 0.5 (all of operand 3),
    // 0.25 at 0 (equal parts) and 0.5 at -0.5 (all of operand 2).
    const double phase = (2.0 * call->param + 0.5) * pi;
    s->weight = 0.5 * std::sin(phase);
    // The recurrence needs two consecutive values, so this is the weight one step before the
    // start.
    s->previousWeight = 0.5 * std::sin(phase - step);
    s->stepFactor = 2.0 * std::cos(step);
}

void ZEFTA_xfade(CZEFTACall* call) {
    const int32_t n = call->length;
    if (n <= 0) return;
    double* out = call->opData[0];
    auto* s = reinterpret_cast<ZEFTACrossFadeState*>(call->opData[1]);
    const double* b = call->opData[2];
    const double* a = call->opData[3];
    double w = s->weight;
    double wPrev = s->previousWeight;
    const double f = s->stepFactor;
    for (int32_t i = 0; i < n; ++i) {
        // The two gains always add up to 1 apart from rounding. Both inputs are read before out[i]
        // is written, so out may be the same array as either.
        out[i] = (0.5 - w) * b[i] + (0.5 + w) * a[i];
        // Uses cos(x + s) = 2 cos(s) cos(x) - cos(x - s), avoiding a cosine per sample. For a fade
        // of 4 from param 0, the weights run 0.5, 0.354, 0, -0.354, then -0.5. Each sample depends
        // on the last two, so the order is fixed.
        const double next = f * w - wPrev;
        wPrev = w;
        w = next;
    }
    // Storing both weights lets the next block continue the curve without a jump. Nothing stops at
    // the end of the fade: further samples swing back towards operand 3 until ZEFTA_xfadei sets
    // the state again.
    s->weight = w;
    s->previousWeight = wPrev;
}

}  // namespace qel
