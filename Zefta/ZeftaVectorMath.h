// Vector natural logarithm and exponential of doubles, for the gain computers where the C library
// has no vector forms (on x86-64 Linux the gain computers call glibc's libmvec instead).
#pragma once

#if defined(__x86_64__)
#include <immintrin.h>

namespace qel {

// The functions are written once over GCC's generic vector types and inlined into each caller,
// which compiles them for its own instruction set: called with __m256d from AVX2 code and with
// __m512d from AVX-512 code. Only additions, multiplications, divisions, compares and bit
// operations, each correctly rounded and never fused (the library builds with fp-contract off):
// every lane gives the same bits in either width and on every processor.
//
// Both are the classic argument reductions with a rational correction (the log of m in
// [sqrt(1/2), sqrt(2)) through s = f / (2 + f), the exponential of r in [-ln2/2, ln2/2] with
// 2^k split in two factors), within 1 ULP of the exact result over the whole double range; the
// logarithm's last sum is compensated, which brings it to correct rounding but for the hardest
// cases. The including code must be built without contraction into fused multiply-adds
// (-ffp-contract=off), or the bits differ between instruction sets.
// Special values as the C library: log of 0 is -inf, of a negative number NaN, of +inf +inf;
// exp overflows to +inf and underflows through the subnormals to 0; NaN stays NaN.
// Round-to-nearest is assumed (the plug-in's entry guards set it).
namespace vecmath {

constexpr double kLn2Hi = 6.93147180369123816490e-01;  // high bits of ln 2: k * kLn2Hi is exact
constexpr double kLn2Lo = 1.90821492927058770002e-10;  // ln 2 - kLn2Hi
constexpr double kInvLn2 = 1.44269504088896338700e+00;
constexpr double kRound = 0x1.8p52;  // adding and subtracting it rounds to an integer
constexpr double kTwo52 = 0x1p52;    // an integer below 2^52 added to it sits in the low bits

// The vector of the bits of v, as 64-bit integers of the compiler's own mask type.
template <class V>
using Bits = decltype(V{} < V{});

// x times 2^k, for integral k in [-1022, 1023] held as doubles. (Vectors pass by reference
// only: these helpers are compiled for the caller's instruction set.)
template <class V>
__attribute__((always_inline)) inline void scaleByPow2(V& x, const V& k) {
    const V biased = k + (1023.0 + kTwo52);
    x = x * reinterpret_cast<V>(reinterpret_cast<Bits<V>>(biased) << 52);
}

// sum + err == a + b exactly.
template <class V>
__attribute__((always_inline)) inline void twoSum(const V& a, const V& b, V& sum, V& err) {
    sum = a + b;
    const V bb = sum - a;
    err = (a - (sum - bb)) + (b - bb);
}

template <class V>
__attribute__((always_inline)) inline void logInPlace(V& x) {
    using I = Bits<V>;
    const V in = x;
    // Subnormals are scaled into the normal range first.
    const I tiny = in < (V{} + 0x1p-1022);
    const V scaled = tiny ? in * (V{} + 0x1p54) : in;
    const I bits = reinterpret_cast<I>(scaled);
    // Biased exponent as a double: its integer in the low bits of 2^52.
    const I expBits = (bits >> 52) & (I{} + 0x7FF);
    V k = reinterpret_cast<V>(expBits | reinterpret_cast<I>((V{} + kTwo52))) - (V{} + kTwo52 + 1023.0);
    k = tiny ? k - (V{} + 54.0) : k;
    // Mantissa m in [1, 2), folded into [sqrt(1/2), sqrt(2)).
    V m = reinterpret_cast<V>((bits & (I{} + 0x000FFFFFFFFFFFFFLL)) | (I{} + 0x3FF0000000000000LL));
    const I high = m > (V{} + 1.4142135623730951);
    m = high ? m * (V{} + 0.5) : m;
    k = high ? k + (V{} + 1.0) : k;

    const V f = m - (V{} + 1.0);
    const V s = f / ((V{} + 2.0) + f);
    const V z = s * s;
    const V w = z * z;
    const V t1 = w * ((V{} + 3.999999999940941908e-01) +
                      w * ((V{} + 2.222219843214978396e-01) + w * (V{} + 1.531383769920937332e-01)));
    const V t2 = z * ((V{} + 6.666666666666735130e-01) +
                      w * ((V{} + 2.857142874366239149e-01) +
                           w * ((V{} + 1.818357216161805012e-01) + w * (V{} + 1.479819860511658591e-01))));
    const V r = t2 + t1;
    // log x = k ln2 + f - f^2/2 + s (f^2/2 + R), summed with the roundings of the large terms
    // carried along (f^2 split exactly, two error-free sums), so that the one rounding left is
    // the last addition's: results come within a few hundredths of an ULP of correct rounding,
    // which matters where the gain computers compare a level against a knee edge.
    const V split = f * (V{} + 134217729.0);  // 2^27 + 1
    const V fh = split - (split - f);
    const V fl = f - fh;
    const V sq = f * f;
    const V sqErr = ((fh * fh - sq) + (V{} + 2.0) * fh * fl) + fl * fl;
    const V hfsq = (V{} + 0.5) * sq, hfsqErr = (V{} + 0.5) * sqErr;
    const V small = s * (hfsq + r) + k * (V{} + kLn2Lo);
    V s1, e1, s2, e2;
    twoSum(k * (V{} + kLn2Hi), f, s1, e1);
    twoSum(s1, -hfsq, s2, e2);
    V y = s2 + (((e1 + e2) - hfsqErr) + small);

    // Special values: +inf and NaN stay, 0 gives -inf, a negative number NaN.
    const I pass = (in != in) | (in == (V{} + __builtin_inf()));
    y = pass ? in : y;
    y = in == (V{} + 0.0) ? (V{} + -__builtin_inf()) : y;
    y = in < (V{} + 0.0) ? (V{} + __builtin_nan("")) : y;
    x = y;
}

template <class V>
__attribute__((always_inline)) inline void expInPlace(V& x) {
    using I = Bits<V>;
    const V in = x;
    // Beyond these every result is +inf or 0; inside them k stays within [-1077, 1025].
    V a = in > (V{} + 710.0) ? (V{} + 710.0) : in;
    a = a < (V{} + -746.0) ? (V{} + -746.0) : a;
    const V k = (a * (V{} + kInvLn2) + (V{} + kRound)) - (V{} + kRound);
    const V hi = a - k * (V{} + kLn2Hi);
    const V lo = k * (V{} + kLn2Lo);
    const V r = hi - lo;
    const V t = r * r;
    const V c =
        r - t * ((V{} + 1.66666666666666019037e-01) +
                 t * ((V{} + -2.77777777770155933842e-03) +
                      t * ((V{} + 6.61375632143793436117e-05) +
                           t * ((V{} + -1.65339022054652515390e-06) + t * (V{} + 4.13813679705723846039e-08)))));
    const V y = (V{} + 1.0) - ((lo - (r * c) / ((V{} + 2.0) - c)) - hi);
    // 2^k in two factors, each a normal number, so that results near overflow and in the
    // subnormal range are scaled without an intermediate overflow or flush.
    const V k1 = (k * (V{} + 0.5) + (V{} + kRound)) - (V{} + kRound);
    const V k2 = k - k1;
    V result = y;
    scaleByPow2(result, k1);
    scaleByPow2(result, k2);
    const I nan = in != in;
    result = nan ? in : result;
    x = result;
}

}  // namespace vecmath

// The four-lane forms (AVX2 callers) and the eight-lane forms (AVX-512 callers).
__attribute__((target("avx2"), always_inline)) inline __m256d zeftaLog4(__m256d x) {
    vecmath::logInPlace(x);
    return x;
}
__attribute__((target("avx2"), always_inline)) inline __m256d zeftaExp4(__m256d x) {
    vecmath::expInPlace(x);
    return x;
}
__attribute__((target("avx512f"), always_inline)) inline __m512d zeftaLog8(__m512d x) {
    vecmath::logInPlace(x);
    return x;
}
__attribute__((target("avx512f"), always_inline)) inline __m512d zeftaExp8(__m512d x) {
    vecmath::expInPlace(x);
    return x;
}

}  // namespace qel
#endif
