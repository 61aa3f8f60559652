// Our vector logarithm and exponential against long-double references, their special values,
// and the same bits in the four- and eight-lane forms.
#include "Zefta/ZeftaVectorMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Zefta/ZeftaCpu.h"

#if defined(__x86_64__)
namespace qel {
namespace {

using LD = long double;

enum class Fn { Log, Exp };

__attribute__((target("avx2"))) void apply4(Fn fn, const double* in, double* out, size_t n) {
    for (size_t i = 0; i + 4 <= n; i += 4) {
        const __m256d x = _mm256_loadu_pd(in + i);
        _mm256_storeu_pd(out + i, fn == Fn::Log ? zeftaLog4(x) : zeftaExp4(x));
    }
}

__attribute__((target("avx512f"))) void apply8(Fn fn, const double* in, double* out, size_t n) {
    for (size_t i = 0; i + 8 <= n; i += 8) {
        const __m512d x = _mm512_loadu_pd(in + i);
        _mm512_storeu_pd(out + i, fn == Fn::Log ? zeftaLog8(x) : zeftaExp8(x));
    }
}

// Distance from the long-double reference in units of the double ULP at the reference (the
// subnormals' fixed ULP below the normal range).
double ulpError(double got, LD ref) {
    // Past the largest double the reference rounds to infinity, as the result must.
    const double rounded = static_cast<double>(ref);
    if (std::isinf(rounded) || std::isinf(got)) return got == rounded ? 0.0 : 1e9;
    int e = 0;
    std::frexp(ref, &e);
    const LD ulp = std::ldexp(1.0L, std::max(e - 53, -1074));
    return static_cast<double>(std::fabs(static_cast<LD>(got) - ref) / ulp);
}

// Inputs of a function: a log-uniform sweep of the whole positive range for the logarithm (with
// the subnormals and values near 1), a uniform sweep past both ends of the finite results for
// the exponential; a multiple of 8 in length.
std::vector<double> inputs(Fn fn) {
    std::mt19937_64 rng(20261216);
    std::vector<double> x;
    if (fn == Fn::Log) {
        std::uniform_real_distribution<double> exponent(-1074.0, 1024.0), near1(0.5, 2.0);
        for (int i = 0; i < 200000; ++i) x.push_back(std::exp2(exponent(rng)));
        for (int i = 0; i < 40000; ++i) x.push_back(near1(rng));
        for (double v : {1.0, 2.0, 0.5, std::sqrt(2.0), std::nextafter(1.0, 2.0), std::nextafter(1.0, 0.0), 0x1p-1074,
                         0x1p-1022, std::numeric_limits<double>::max(), 1e-30})
            x.push_back(v);
    } else {
        std::uniform_real_distribution<double> wide(-750.0, 712.0), small(-1.0, 1.0);
        for (int i = 0; i < 200000; ++i) x.push_back(wide(rng));
        for (int i = 0; i < 40000; ++i) x.push_back(small(rng) * std::exp2(-30.0 * std::abs(small(rng))));
        for (double v : {0.0, -0.0, 1.0, -1.0, 709.78, 709.79, -708.39, -745.1, -745.2, 0.3465735902799726,
                         -0.3465735902799726})
            x.push_back(v);
    }
    while (x.size() % 8 != 0) x.push_back(1.0);
    return x;
}

TEST(ZeftaVectorMath, WithinOneUlpOfLongDoubleOverTheWholeRange) {
    if (!zeftaCpuHasAvx2()) GTEST_SKIP() << "no AVX2 on this processor";
    for (Fn fn : {Fn::Log, Fn::Exp}) {
        SCOPED_TRACE(fn == Fn::Log ? "log" : "exp");
        const std::vector<double> in = inputs(fn);
        std::vector<double> out(in.size());
        apply4(fn, in.data(), out.data(), in.size());
        double worst = 0.0, worstAt = 0.0;
        for (size_t i = 0; i < in.size(); ++i) {
            const LD ref = fn == Fn::Log ? std::log(static_cast<LD>(in[i])) : std::exp(static_cast<LD>(in[i]));
            // The reference rounded to double is what a correctly rounded function returns.
            const double err = ulpError(out[i], ref);
            if (err > worst) worst = err, worstAt = in[i];
        }
        EXPECT_LE(worst, 1.0) << "at " << worstAt;
        RecordProperty(fn == Fn::Log ? "worst_log_ulp" : "worst_exp_ulp", std::to_string(worst));
    }
}

TEST(ZeftaVectorMath, SpecialValuesAsTheCLibrary) {
    if (!zeftaCpuHasAvx2()) GTEST_SKIP() << "no AVX2 on this processor";
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        Fn fn;
        double x;
    };
    const Case cases[] = {
        {Fn::Log, 0.0}, {Fn::Log, -0.0}, {Fn::Log, -1.0}, {Fn::Log, -inf}, {Fn::Log, inf},     {Fn::Log, nan},
        {Fn::Log, 1.0}, {Fn::Exp, 0.0},  {Fn::Exp, inf},  {Fn::Exp, -inf}, {Fn::Exp, nan},     {Fn::Exp, 710.0},
        {Fn::Exp, 1e300}, {Fn::Exp, -746.0}, {Fn::Exp, -1e300}, {Fn::Exp, -745.13},
    };
    for (const Case& c : cases) {
        double in[4] = {c.x, c.x, c.x, c.x}, out[4];
        apply4(c.fn, in, out, 4);
        const double ref = c.fn == Fn::Log ? std::log(c.x) : std::exp(c.x);
        if (std::isnan(ref)) {
            EXPECT_TRUE(std::isnan(out[0])) << c.x;
        } else {
            EXPECT_EQ(out[0], ref) << (c.fn == Fn::Log ? "log " : "exp ") << c.x;
        }
    }
}

TEST(ZeftaVectorMath, EightLanesGiveTheBitsOfFourLanes) {
    if (!zeftaCpuHasAvx512()) GTEST_SKIP() << "no AVX-512 on this processor";
    for (Fn fn : {Fn::Log, Fn::Exp}) {
        const std::vector<double> in = inputs(fn);
        std::vector<double> four(in.size()), eight(in.size());
        apply4(fn, in.data(), four.data(), in.size());
        apply8(fn, in.data(), eight.data(), in.size());
        EXPECT_EQ(std::memcmp(four.data(), eight.data(), in.size() * sizeof(double)), 0);
    }
}

}  // namespace
}  // namespace qel
#endif
