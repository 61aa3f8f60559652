// Real-FFT plans and kernels against a naive DFT in long double, and FFT convolution built from
// the convolution kernels against direct convolution.
#include "Zefta/ZeftaFFT.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <thread>
#include <vector>

#include "Zefta/CZEFTAKernelTable.h"
#include "Zefta/CZEFTARealDFTWorkspace.h"
#include "Zefta/ZEFTAFftProvider.h"
#include "tests/Zefta/ZeftaFilterTestUtil.h"
#include "tests/Zefta/ZeftaTestSupport.h"

namespace qel {
namespace zeftaffttest {
namespace {

using cld = std::complex<long double>;

std::vector<cld> naiveDft(const std::vector<double>& x) {
    const size_t n = x.size();
    std::vector<cld> out(n / 2 + 1);
    const long double pi = std::numbers::pi_v<long double>;
    std::vector<cld> twiddle(n);
    for (size_t t = 0; t < n; ++t) twiddle[t] = std::polar(1.0L, -2 * pi * t / n);
    for (size_t k = 0; k <= n / 2; ++k) {
        cld sum = 0;
        for (size_t t = 0; t < n; ++t) sum += static_cast<long double>(x[t]) * twiddle[(k * t) % n];
        out[k] = sum;
    }
    return out;
}

class ZeftaFFTTest : public zeftatest::ZeftaContextTest {
protected:
    CZEFTARealDFTPlan* plan(int32_t order) {
        CZEFTARealDFTPlan* p = nullptr;
        CError* e = ctx->getRealDFTWorkspace()->acquirePlan(order, p);
        EXPECT_EQ(e, nullptr);
        CError::destroy(e);
        return p;
    }
    void forward(CZEFTARealDFTPlan* p, ZEFTAHandle h) {
        run(kZEFTA_rdftf, 0, 0, {h, p->setupHandle(), p->workHandle()});
    }
    void inverse(CZEFTARealDFTPlan* p, ZEFTAHandle h) {
        run(kZEFTA_rdfti, 0, 0, {h, p->setupHandle(), p->workHandle()});
    }
};

TEST_F(ZeftaFFTTest, ForwardGivesThePackedLayoutAndInverseGivesNTimesTheInput) {
    for (int32_t order = 1; order <= 12; ++order) {
        const int32_t n = 1 << order;
        CZEFTARealDFTPlan* p = plan(order);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->size(), n);
        EXPECT_EQ(p->inverseN(), 1.0 / n);
        // Offsets 0 (aligned) and 1 double (misaligned) take both kinds of FFTW plan.
        for (int32_t offset : {0, 1}) {
            const ZEFTAHandle buf = buffer(n + 2);
            const ZEFTAHandle h = zeftaAdvance(buf, offset);
            double* d = data(h);
            std::vector<double> x(n);
            for (int32_t i = 0; i < n; ++i) x[i] = d[i] = std::sin(0.37 * i * i + order) + 0.1 * offset;
            data(buf)[offset + n] = 99.0;  // guard
            forward(p, h);
            const std::vector<cld> ref = naiveDft(x);
            const double tol = 1e-12 * n;
            EXPECT_NEAR(d[0], static_cast<double>(ref[0].real()), tol);
            EXPECT_NEAR(d[1], static_cast<double>(ref[n / 2].real()), tol);
            for (int32_t k = 1; k < n / 2; ++k) {
                ASSERT_NEAR(d[2 * k], static_cast<double>(ref[k].real()), tol) << n << " " << k;
                ASSERT_NEAR(d[2 * k + 1], static_cast<double>(ref[k].imag()), tol) << n << " " << k;
            }
            inverse(p, h);
            for (int32_t i = 0; i < n; ++i) ASSERT_NEAR(d[i], n * x[i], tol) << n << " " << i;
            EXPECT_EQ(data(buf)[offset + n], 99.0);
            ctx->releaseBuffer(buf);
        }
        ctx->getRealDFTWorkspace()->releasePlan(p);
    }
}

// The paired transforms against two single ones and the DFT, in both forms of their spectrum
// packing: orders 1 to 10, aligned and misaligned buffers, two lanes with their own plans, lanes sharing one plan (its work buffer:
// run lane by lane) and lanes of different sizes (lane by lane as well). The forward transform
// into split groups (param 1) against single ones followed by the split, and the inverse from
// them.
TEST_F(ZeftaFFTTest, PairedTransformsGiveWhatTwoSingleOnesGive) {
    enum class Lanes { OwnPlans, SharedPlan, Sizes };
    for (bool groups : {false, true})
    for (bool baseline : {false, true})
    for (Lanes lanes : {Lanes::OwnPlans, Lanes::SharedPlan, Lanes::Sizes}) {
        zeftaFftUseBaselineForTests(baseline);
        for (int32_t order = 1; order <= 10; ++order) {
            const int32_t n[2] = {1 << order, lanes == Lanes::Sizes ? 2 << order : 1 << order};
            CZEFTARealDFTPlan* p[2] = {plan(order), nullptr};
            p[1] = lanes == Lanes::OwnPlans ? plan(order) : lanes == Lanes::Sizes ? plan(order + 1) : p[0];
            for (int32_t offset : {0, 1}) {
                ZEFTAHandle buf[2], single[2];
                std::vector<double> x[2];
                for (int lane = 0; lane < 2; ++lane) {
                    buf[lane] = buffer(n[lane] + 2);
                    single[lane] = buffer(n[lane]);
                    double* d = data(buf[lane]) + offset;
                    x[lane].resize(n[lane]);
                    for (int32_t i = 0; i < n[lane]; ++i) {
                        x[lane][i] = d[i] = lane == 0 ? std::sin(0.37 * i * i + order) : std::cos(0.11 * i) - 0.3;
                    }
                    std::memcpy(data(single[lane]), d, n[lane] * sizeof(double));
                    forward(p[lane], single[lane]);
                    if (groups) {
                        zeftaSplitComplex(data(single[lane]) + 2, zeftaFftSplitGroups(data(p[lane]->setupHandle())));
                    }
                }
                const ZEFTAHandle h0 = zeftaAdvance(buf[0], offset), h1 = zeftaAdvance(buf[1], offset);
                const std::initializer_list<ZEFTAHandle> ops = {h0, p[0]->setupHandle(), p[0]->workHandle(),
                                                                h1, p[1]->setupHandle(), p[1]->workHandle()};
                run(kZEFTA_rdftfx2, 0, groups ? 1.0 : 0.0, ops);
                for (int lane = 0; lane < 2; ++lane) {
                    const double* d = data(buf[lane]) + offset;
                    const std::vector<cld> ref = naiveDft(x[lane]);
                    const int32_t h = n[lane] / 2;
                    const double tol = 1e-12 * n[lane];
                    for (int32_t k = 0; k < n[lane]; ++k) {
                        ASSERT_NEAR(d[k], data(single[lane])[k], tol) << order << " " << lane << " " << k;
                    }
                    if (groups) continue;  // the packed layout: checked without groups
                    EXPECT_NEAR(d[1], static_cast<double>(ref[h].real()), tol);
                    for (int32_t k = 1; k < h; ++k) {
                        ASSERT_NEAR(d[2 * k + 1], static_cast<double>(ref[k].imag()), tol) << order << " " << k;
                    }
                }
                run(kZEFTA_rdftix2, 0, groups ? 1.0 : 0.0, ops);
                for (int lane = 0; lane < 2; ++lane) {
                    const double* d = data(buf[lane]) + offset;
                    for (int32_t i = 0; i < n[lane]; ++i) {
                        ASSERT_NEAR(d[i], n[lane] * x[lane][i], 1e-12 * n[lane]) << order << " " << lane << " " << i;
                    }
                    ctx->releaseBuffer(buf[lane]);
                    ctx->releaseBuffer(single[lane]);
                }
            }
            ctx->getRealDFTWorkspace()->releasePlan(p[0]);
            if (p[1] != p[0]) ctx->getRealDFTWorkspace()->releasePlan(p[1]);
        }
    }
    zeftaFftUseBaselineForTests(false);
}

// The complex transform of a zero-stuffed signal from half the size: the DFT in long double,
// the same bits in every form, the input left as it was; an odd value that is not zero, early
// or late in the signal, refuses it.
TEST_F(ZeftaFFTTest, StuffedComplexTransformIsTheDftFromHalfTheSize) {
    const long double pi = std::numbers::pi_v<long double>;
    for (int32_t order = 2; order <= 10; ++order) {
        const int32_t n = 1 << order;
        CZEFTARealDFTPlan* p = plan(order);
        ASSERT_NE(p, nullptr);
        const void* setup = data(p->setupHandle());
        std::vector<double> re(n, 0.0), im(n, 0.0);
        for (int32_t t = 0; t < n; t += 2) re[t] = std::sin(0.37 * t * t + order), im[t] = std::cos(0.11 * t);
        re[n - 1] = -0.0;  // a negative zero is a zero
        const std::vector<double> keptRe(re), keptIm(im);
        std::vector<double> out[2];
        for (bool baseline : {false, true}) {
            zeftaFftUseBaselineForTests(baseline);
            out[baseline].assign(2 * n, std::nan(""));
            ASSERT_TRUE(zeftaFftComplexStuffed(setup, re.data(), im.data(), out[baseline].data(),
                                               out[baseline].data() + n, true));
            // Without the repeat: the same lower halves.
            std::vector<double> lower(2 * n, std::nan(""));
            ASSERT_TRUE(zeftaFftComplexStuffed(setup, re.data(), im.data(), lower.data(), lower.data() + n, false));
            for (int32_t k = 0; k < n / 2; ++k) {
                ASSERT_EQ(lower[k], out[baseline][k]) << n << " " << k;
                ASSERT_EQ(lower[n + k], out[baseline][n + k]) << n << " " << k;
            }
        }
        zeftaFftUseBaselineForTests(false);
        EXPECT_EQ(out[0], out[1]) << n;
        EXPECT_EQ(re, keptRe);
        EXPECT_EQ(im, keptIm);
        for (int32_t k = 0; k < n; ++k) {
            cld sum = 0;
            for (int32_t t = 0; t < n; ++t)
                sum += cld(re[t], im[t]) * std::polar(1.0L, -2 * pi * ((int64_t{k} * t) % n) / n);
            ASSERT_NEAR(out[0][k], static_cast<double>(sum.real()), 1e-12 * n) << n << " " << k;
            ASSERT_NEAR(out[0][n + k], static_cast<double>(sum.imag()), 1e-12 * n) << n << " " << k;
        }
        for (bool baseline : {false, true})
        for (int32_t at : {1, n / 2 + 1, n - 1}) {
            zeftaFftUseBaselineForTests(baseline);
            std::vector<double> other(im), scratch(2 * n);
            other[at] = 1e-300;
            EXPECT_FALSE(
                zeftaFftComplexStuffed(setup, re.data(), other.data(), scratch.data(), scratch.data() + n, true))
                << n << " " << at;
        }
        zeftaFftUseBaselineForTests(false);
        ctx->getRealDFTWorkspace()->releasePlan(p);
    }
}

TEST_F(ZeftaFFTTest, PlansArePooledPerOrderInTheContextsWorkspace) {
    CZEFTARealDFTWorkspace* ws = ctx->getRealDFTWorkspace();
    EXPECT_EQ(ctx->findWorkspace(0xDFDF), ws);
    EXPECT_EQ(ctx->getRealDFTWorkspace(), ws);
    CZEFTARealDFTPlan* a = plan(10);
    const int32_t freeAfterA = ctx->freeHead();
    CZEFTARealDFTPlan* b = plan(10);
    EXPECT_NE(a, b);
    ws->releasePlan(a);
    ws->releasePlan(b);
    const int32_t freeBefore = ctx->freeHead();
    EXPECT_EQ(plan(10), b);  // the most recently released, no new slots
    EXPECT_EQ(plan(10), a);
    EXPECT_EQ(ctx->freeHead(), freeBefore);
    // A plan holds two slots (1 and 2); the temporary init slot 0 went back to the pool.
    EXPECT_EQ(zeftaSlotOf(a->setupHandle()), 1);
    EXPECT_EQ(a->workHandle(), 2);
    EXPECT_EQ(freeAfterA, 0);
    CZEFTARealDFTPlan* c = plan(4);
    EXPECT_NE(c, a);
    ws->releasePlan(a);
    ws->releasePlan(c);
    // b stays with its user; the context's destruction frees only the idle plans (a, c) —
    // release b as a user must.
    ws->releasePlan(b);
}

// The workspace's shared plans are reserved unbuilt and built on request, on another thread,
// for forward transforms only; a plan of the same order acquired later still gets the inverse
// (the process-wide pool completes the order) and gives the same forward transform.
TEST_F(ZeftaFFTTest, SharedForwardPlansAndLaterFullPlansOfTheSameOrder) {
    constexpr int32_t kOrder = 14;  // above the orders the other cases plan
    constexpr int32_t n = 1 << kOrder;
    CZEFTARealDFTWorkspace* ws = ctx->getRealDFTWorkspace();
    CError* e = ws->reserveSharedPlans(kOrder - 1, kOrder);
    ASSERT_EQ(e, nullptr);
    CZEFTARealDFTPlan* shared = ws->sharedPlan(kOrder);
    ASSERT_NE(shared, nullptr);
    EXPECT_FALSE(shared->isBuilt());
    EXPECT_FALSE(ws->isBuildRequested());
    ws->requestBuild(shared);
    EXPECT_TRUE(ws->isBuildRequested());
    std::thread([&] { EXPECT_EQ(ws->buildRequested(), nullptr); }).join();
    EXPECT_FALSE(ws->isBuildRequested());
    EXPECT_TRUE(shared->isBuilt());
    EXPECT_FALSE(ws->sharedPlan(kOrder - 1)->isBuilt());  // nobody asked for it
    CZEFTARealDFTPlan* full = plan(kOrder);
    ASSERT_NE(full, nullptr);
    for (int32_t offset : {0, 1}) {
        const ZEFTAHandle a = buffer(n + 2), b = buffer(n + 2);
        double* da = data(a) + offset;
        double* db = data(b) + offset;
        std::vector<double> x(n);
        for (int32_t i = 0; i < n; ++i) x[i] = da[i] = db[i] = std::sin(0.37 * i * i) + 0.1 * offset;
        run(kZEFTA_rdftf, 0, 0, {zeftaAdvance(a, offset), shared->setupHandle(), shared->workHandle()});
        forward(full, zeftaAdvance(b, offset));
        for (int32_t i = 0; i < n; ++i) ASSERT_EQ(da[i], db[i]) << offset << " " << i;
        inverse(full, zeftaAdvance(b, offset));
        for (int32_t i = 0; i < n; ++i) ASSERT_NEAR(db[i], n * x[i], 1e-12 * n) << offset << " " << i;
        ctx->releaseBuffer(a);
        ctx->releaseBuffer(b);
    }
    ws->releasePlan(full);
}

TEST_F(ZeftaFFTTest, UnsupportedOrdersAreErrorsAndHoldNoSlot) {
    for (int32_t order : {0, -3, 27, 40}) {
        CZEFTARealDFTPlan* p = reinterpret_cast<CZEFTARealDFTPlan*>(1);
        CError* e = ctx->getRealDFTWorkspace()->acquirePlan(order, p);
        ASSERT_NE(e, nullptr) << order;
        EXPECT_EQ(p, nullptr);
        CError::destroy(e);
    }
    EXPECT_EQ(ctx->freeHead(), 0);
}

// Packed spectrum bin k as a complex number.
using cd = std::complex<double>;
cd bin(const double* s, int32_t k, int32_t h) {
    if (k == 0) return cd(s[0], 0);
    if (k == h) return cd(s[1], 0);
    return cd(s[2 * k], s[2 * k + 1]);
}
// The product in the textbook form (re = ar br - ai bi, im = ar bi + ai br), in double.
cd product(cd a, cd b) {
    return cd(a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real());
}

TEST_F(ZeftaFFTTest, ConvMultiplyTouchesExactlyTheBinsOfItsRange) {
    const int32_t log2h = 4, h = 16;
    struct Case {
        int32_t first, count;
    };
    // Full range, bin 0 alone, bin H alone, a middle range, a range ending at H, and d = 0.4
    // (rounded to 0) over two bins.
    const Case cases[] = {{0, h + 1}, {0, 1}, {h, 1}, {3, 5}, {9, h + 1 - 9}, {0, 2}};
    for (bool accumulate : {false, true}) {
        for (const Case& c : cases) {
            const ZEFTAHandle out = buffer(2 * h), a = buffer(2 * h), b = buffer(2 * h);
            for (int32_t i = 0; i < 2 * h; ++i) {
                data(a)[i] = std::sin(1.1 * i + 0.2);
                data(b)[i] = std::cos(0.7 * i - 0.4);
                data(out)[i] = 0.5 + i;
            }
            std::vector<double> before(data(out), data(out) + 2 * h);
            const double param = (c.first == 0 && c.count == 2) ? 0.4 : c.first;
            run(accumulate ? kZEFTA_convmultadd : kZEFTA_convmult, zeftaConvLength(c.count, log2h),
                param, {out, a, b});
            for (int32_t k = 0; k <= h; ++k) {
                const bool inside = k >= c.first && k < c.first + c.count;
                cd expected = bin(before.data(), k, h);
                if (inside) {
                    const cd prod = (k == 0 || k == h)
                                        ? cd(bin(data(a), k, h).real() * bin(data(b), k, h).real(), 0)
                                        : product(bin(data(a), k, h), bin(data(b), k, h));
                    expected = accumulate ? expected + prod : prod;
                }
                const cd got = bin(data(out), k, h);
                ASSERT_EQ(got.real(), expected.real()) << k << " acc " << accumulate;
                ASSERT_EQ(got.imag(), expected.imag()) << k << " acc " << accumulate;
            }
            ctx->releaseBuffer(out), ctx->releaseBuffer(a), ctx->releaseBuffer(b);
        }
    }
}

// convsplit moves only whole groups of four complex bins below the count; the one-pass sum of up
// to three products over split spectra equals convmult on the first pair and convmultadd on
// each further one over the interleaved spectra, bit for bit, over every bin it covers, and
// leaves the rest alone.
TEST_F(ZeftaFFTTest, ConvMultSumOverSplitSpectraEqualsOneProductKernelPerPair) {
    const int32_t log2h = 4, h = 16;
    const ZEFTAHandle s = buffer(2 * h);
    const std::vector<double> layouts[] = {
        // count 6: the group of bins 1 ... 4 only
        {0, 1, 2, 4, 6, 8, 3, 5, 7, 9, 10, 11, 12, 13, 14, 15},
        // count H + 1: groups (1 ... 4), (5 ... 8), (9 ... 12); bins 13 ... 15 stay
        {0, 1, 2, 4, 6, 8, 3, 5, 7, 9, 10, 12, 14, 16, 11, 13, 15, 17, 18, 20, 22, 24, 19, 21, 23, 25},
    };
    const int32_t counts[] = {6, h + 1};
    for (int32_t c = 0; c < 2; ++c) {
        for (int32_t i = 0; i < 2 * h; ++i) data(s)[i] = i;
        run(kZEFTA_convsplit, zeftaConvLength(counts[c], log2h), 0, {s});
        for (int32_t i = 0; i < 2 * h; ++i) {
            const double expected = i < static_cast<int32_t>(layouts[c].size()) ? layouts[c][i] : i;
            EXPECT_EQ(data(s)[i], expected) << counts[c] << " at " << i;
        }
    }

    std::vector<ZEFTAHandle> a(3), b(3), as(3), bs(3);
    auto fill = [&](ZEFTAHandle x, double f, double ph) {
        for (int32_t i = 0; i < 2 * h; ++i) data(x)[i] = std::sin(f * i + ph) * (i == 5 ? 1e6 : 1.0);
    };
    for (int32_t p = 0; p < 3; ++p) {
        a[p] = buffer(2 * h), b[p] = buffer(2 * h), as[p] = buffer(2 * h), bs[p] = buffer(2 * h);
        fill(a[p], 1.1 + 0.3 * p, 0.2 * p), fill(b[p], 0.7 - 0.2 * p, 1.0 - p);
    }
    const ZEFTAHandle got = buffer(2 * h), want = buffer(2 * h);
    for (int32_t count : {1, 2, 5, 6, 9, h, h + 1}) {
        for (int32_t p = 0; p < 3; ++p) {
            std::copy(data(a[p]), data(a[p]) + 2 * h, data(as[p]));
            std::copy(data(b[p]), data(b[p]) + 2 * h, data(bs[p]));
            run(kZEFTA_convsplit, zeftaConvLength(count, log2h), 0, {as[p]});
            run(kZEFTA_convsplit, zeftaConvLength(count, log2h), 0, {bs[p]});
        }
        for (int32_t pairs = 0; pairs <= 3; ++pairs) {
            for (bool accumulate : {false, true}) {
                for (int32_t i = 0; i < 2 * h; ++i) data(got)[i] = data(want)[i] = 0.5 + 0.25 * i;
                for (int32_t p = 0; p < pairs; ++p)
                    run(p == 0 && !accumulate ? kZEFTA_convmult : kZEFTA_convmultadd,
                        zeftaConvLength(count, log2h), 0, {want, a[p], b[p]});
                if (pairs == 0 && !accumulate) {  // the empty sum
                    data(want)[0] = 0.0;
                    if (count == h + 1) data(want)[1] = 0.0;
                    for (int32_t k = 1; k < std::min(count, h); ++k) data(want)[2 * k] = data(want)[2 * k + 1] = 0.0;
                }
                auto op = [&](std::vector<ZEFTAHandle>& v, int32_t p) { return p < pairs ? v[p] : kZEFTANoBuffer; };
                run(kZEFTA_convmultsum, zeftaConvLength(count, log2h), accumulate ? 1.0 : 0.0,
                    {got, op(as, 0), op(bs, 0), op(as, 1), op(bs, 1), op(as, 2), op(bs, 2)});
                EXPECT_EQ(std::memcmp(data(got), data(want), 2 * h * sizeof(double)), 0)
                    << pairs << " pairs, acc " << accumulate << ", count " << count;
            }
        }
    }
    for (int32_t p = 0; p < 3; ++p)
        ctx->releaseBuffer(a[p]), ctx->releaseBuffer(b[p]), ctx->releaseBuffer(as[p]), ctx->releaseBuffer(bs[p]);
    ctx->releaseBuffer(got), ctx->releaseBuffer(want), ctx->releaseBuffer(s);
}

TEST_F(ZeftaFFTTest, ConvSumProductsOverManyPairsEqualsOneProductKernelPerPair) {
    // Seven pairs (more than one kernel call takes), as a convolver sums its partitions: the
    // bits of ZEFTA_convmult and ZEFTA_convmultadd per pair on the interleaved spectra.
    const int32_t log2h = 4, h = 16, pairs = 7;
    for (int32_t count : {6, h + 1}) {
        for (bool accumulate : {false, true}) {
            std::vector<ZEFTAHandle> a, as, b, bs;
            std::vector<const double*> ap, bp;
            auto filled = [&](double f, double ph) {
                const ZEFTAHandle x = buffer(2 * h);
                for (int32_t i = 0; i < 2 * h; ++i) data(x)[i] = std::sin(f * i + ph) * (i % 5 == 2 ? 1e5 : 1.0);
                return x;
            };
            auto split = [&](ZEFTAHandle x) {
                const ZEFTAHandle y = buffer(2 * h);
                std::copy(data(x), data(x) + 2 * h, data(y));
                run(kZEFTA_convsplit, zeftaConvLength(count, log2h), 0, {y});
                return y;
            };
            for (int32_t p = 0; p < pairs; ++p) {
                b.push_back(filled(0.7 - 0.1 * p, 1.0 - p)), bs.push_back(split(b.back())), bp.push_back(data(bs.back()));
                a.push_back(filled(1.1 + 0.3 * p, 0.2 * p)), as.push_back(split(a.back())), ap.push_back(data(as.back()));
            }
            const ZEFTAHandle got = buffer(2 * h), want = buffer(2 * h);
            for (int32_t i = 0; i < 2 * h; ++i) data(got)[i] = data(want)[i] = 0.5 + 0.25 * i;
            for (int32_t p = 0; p < pairs; ++p)
                run(p == 0 && !accumulate ? kZEFTA_convmult : kZEFTA_convmultadd, zeftaConvLength(count, log2h), 0,
                    {want, a[p], b[p]});
            zeftaConvSumProducts(count, h, data(got), ap.data(), bp.data(), pairs, accumulate, false);
            EXPECT_EQ(std::memcmp(data(got), data(want), 2 * h * sizeof(double)), 0)
                << "count " << count << ", acc " << accumulate;
            for (auto* v : {&a, &as, &b, &bs})
                for (ZEFTAHandle x : *v) ctx->releaseBuffer(x);
            ctx->releaseBuffer(got), ctx->releaseBuffer(want);
        }
    }
}

TEST_F(ZeftaFFTTest, ConvAcquireFillsBothHalvesForTheCountOnly) {
    const int32_t h = 8;
    const ZEFTAHandle t = buffer(2 * h), p = buffer(h), x = buffer(h);
    for (int32_t i = 0; i < 2 * h; ++i) data(t)[i] = -1.0;
    for (int32_t i = 0; i < h; ++i) data(p)[i] = 100.0 + i, data(x)[i] = i;
    run(kZEFTA_convacquire, zeftaConvLength(3, 3), 2.0, {t, p, x});
    for (int32_t i = 0; i < h; ++i) {
        EXPECT_EQ(data(t)[i], i < 3 ? 2.0 * i : -1.0) << i;
        EXPECT_EQ(data(t)[h + i], i < 3 ? 100.0 + i : -1.0) << i;
        EXPECT_EQ(data(p)[i], i < 3 ? 2.0 * i : 100.0 + i) << i;
    }
}

// Overlap-save with the kernels: every block of H samples goes in with convacquire (new block
// first, previous block second), is transformed, multiplied by the filter's spectrum in two
// bin ranges, transformed back and scaled by 1/N; the first H outputs are the linear
// convolution.
void checkFftConvolution(zeftatest::ZeftaContextTest& test, CZEFTAContext& ctx,
                         CZEFTARealDFTPlan* plan, int32_t filterLength, int32_t blocks) {
    const int32_t n = plan->size(), h = n / 2, log2h = plan->order() - 1;
    std::vector<double> filter(filterLength), input(h * blocks);
    for (int32_t i = 0; i < filterLength; ++i) filter[i] = std::exp(-0.01 * i) * std::cos(0.3 * i);
    for (size_t i = 0; i < input.size(); ++i) input[i] = std::sin(0.05 * i) + 0.3 * std::cos(1.7 * i);

    ZEFTAHandle hs, t, prev, x, y;
    for (ZEFTAHandle* hp : {&hs, &t, &prev, &x, &y}) ASSERT_EQ(ctx.acquireBuffer(n * 8, *hp), nullptr);
    std::fill(ctx.resolve(hs), ctx.resolve(hs) + n, 0.0);
    std::copy(filter.begin(), filter.end(), ctx.resolve(hs));
    std::fill(ctx.resolve(prev), ctx.resolve(prev) + h, 0.0);
    auto call3 = [&](const CZEFTAKernelDesc& d, int32_t len, double param, ZEFTAHandle a,
                     ZEFTAHandle b, ZEFTAHandle c) {
        CZEFTACall* k = ctx.allocCall();
        k->desc = &d, k->length = len, k->param = param;
        ctx.bindOperand(k, 0, a), ctx.bindOperand(k, 1, b), ctx.bindOperand(k, 2, c);
        ctx.runCall(k);
    };
    call3(kZEFTA_rdftf, 0, 0, hs, plan->setupHandle(), plan->workHandle());

    std::vector<double> output;
    for (int32_t blk = 0; blk < blocks; ++blk) {
        std::copy(input.begin() + blk * h, input.begin() + (blk + 1) * h, ctx.resolve(x));
        // The block arrives in two parts.
        call3(kZEFTA_convacquire, zeftaConvLength(h / 4, log2h), 1.0, t, prev, x);
        call3(kZEFTA_convacquire, zeftaConvLength(h - h / 4, log2h), 1.0,
              zeftaAdvance(t, h / 4), zeftaAdvance(prev, h / 4), zeftaAdvance(x, h / 4));
        call3(kZEFTA_rdftf, 0, 0, t, plan->setupHandle(), plan->workHandle());
        const int32_t split = h / 3;
        call3(kZEFTA_convmult, zeftaConvLength(split, log2h), 0, t, t, hs);
        call3(kZEFTA_convmult, zeftaConvLength(h + 1 - split, log2h), split, t, t, hs);
        call3(kZEFTA_rdfti, 0, 0, t, plan->setupHandle(), plan->workHandle());
        CZEFTACall* k = ctx.allocCall();
        k->desc = &kZEFTA_mulc, k->length = h, k->param = plan->inverseN();
        ctx.bindOperand(k, 0, y), ctx.bindOperand(k, 1, t);
        ctx.runCall(k);
        output.insert(output.end(), ctx.resolve(y), ctx.resolve(y) + h);
    }
    for (size_t i = 0; i < output.size(); ++i) {
        long double ref = 0;
        for (int32_t m = 0; m < filterLength && m <= static_cast<int32_t>(i); ++m)
            ref += static_cast<long double>(filter[m]) * input[i - m];
        ASSERT_NEAR(output[i], static_cast<double>(ref), 1e-11) << "L=" << filterLength << " i=" << i;
    }
    for (ZEFTAHandle hp : {hs, t, prev, x, y}) ctx.releaseBuffer(hp);
    (void)test;
}

TEST_F(ZeftaFFTTest, FftConvolutionEqualsDirectConvolution) {
    CZEFTARealDFTPlan* small = plan(7);   // H = 64 for 54 taps
    CZEFTARealDFTPlan* large = plan(11);  // H = 1024 for 518 taps
    checkFftConvolution(*this, *ctx, small, 54, 9);
    checkFftConvolution(*this, *ctx, small, 65, 3);  // the longest filter H + 1 allows
    checkFftConvolution(*this, *ctx, large, 518, 4);
    ctx->getRealDFTWorkspace()->releasePlan(small);
    ctx->getRealDFTWorkspace()->releasePlan(large);
}

TEST(ZeftaFftProviderTest, ComplexProductsMatchTheFormulaInPlace) {
    std::vector<double> a(2 * 37), b(2 * 37), io(2 * 37);
    for (size_t i = 0; i < a.size(); ++i) a[i] = std::sin(0.3 * i), b[i] = std::cos(0.2 * i + 1), io[i] = 0.1 * i;
    std::vector<double> ref(io);
    for (int k = 0; k < 37; ++k) {
        ref[2 * k] += a[2 * k] * b[2 * k] - a[2 * k + 1] * b[2 * k + 1];
        ref[2 * k + 1] += a[2 * k] * b[2 * k + 1] + a[2 * k + 1] * b[2 * k];
    }
    zeftaAddProductComplex(a.data(), b.data(), io.data(), 37);
    EXPECT_EQ(io, ref);
    std::vector<double> prod(a.size());
    for (int k = 0; k < 37; ++k) {
        prod[2 * k] = a[2 * k] * b[2 * k] - a[2 * k + 1] * b[2 * k + 1];
        prod[2 * k + 1] = a[2 * k] * b[2 * k + 1] + a[2 * k + 1] * b[2 * k];
    }
    zeftaMulComplex(a.data(), b.data(), a.data(), 37);  // out = a
    EXPECT_EQ(a, prod);
}

// Sums of any number of products over split groups against the product functions called once
// per pair on the interleaved operands, bit for bit, and against the sum in long double; in
// every form, with the sums interleaved or in split groups (joined again for the comparison).
TEST(ZeftaFftProviderTest, SumOfProductsOverSplitGroupsEqualsOneProductCallPerPair) {
    for (bool baseline : {false, true})
    for (bool splitOut : {false, true})
    for (int32_t pairs : {0, 1, 2, 3, 5}) {
        zeftaFftUseBaselineForTests(baseline);
        for (int32_t groups : {1, 3, 32}) {
            const int32_t count = 4 * groups;
            std::vector<std::vector<double>> a(pairs), b(pairs), as(pairs), bs(pairs);
            std::vector<const double*> ap, bp;
            for (int32_t p = 0; p < pairs; ++p) {
                a[p].resize(2 * count), b[p].resize(2 * count);
                for (int32_t i = 0; i < 2 * count; ++i) {
                    a[p][i] = std::sin(0.3 * i + p) * std::pow(10.0, (i + p) % 7 - 3);
                    b[p][i] = std::cos(0.2 * i - 0.5 * p);
                }
                as[p] = a[p], bs[p] = b[p];
                zeftaSplitComplex(as[p].data(), groups);
                zeftaSplitComplex(bs[p].data(), groups);
                ap.push_back(as[p].data()), bp.push_back(bs[p].data());
            }
            for (bool accumulate : {false, true}) {
                std::vector<double> got(2 * count), want(2 * count);
                for (int32_t i = 0; i < 2 * count; ++i) got[i] = want[i] = 0.01 * i - 0.3;
                std::vector<long double> exact(2 * count);
                for (int32_t i = 0; i < 2 * count; ++i) exact[i] = accumulate ? want[i] : 0.0L;
                if (pairs == 0 && !accumulate) std::fill(want.begin(), want.end(), 0.0);
                for (int32_t p = 0; p < pairs; ++p) {
                    if (p == 0 && !accumulate)
                        zeftaMulComplex(a[p].data(), b[p].data(), want.data(), count);
                    else
                        zeftaAddProductComplex(a[p].data(), b[p].data(), want.data(), count);
                    for (int32_t k = 0; k < count; ++k) {
                        const long double ar = a[p][2 * k], ai = a[p][2 * k + 1];
                        const long double br = b[p][2 * k], bi = b[p][2 * k + 1];
                        exact[2 * k] += ar * br - ai * bi;
                        exact[2 * k + 1] += ar * bi + ai * br;
                    }
                }
                if (splitOut) zeftaSplitComplex(got.data(), groups);
                zeftaSumProductsSplit(ap.data(), bp.data(), pairs, got.data(), groups, accumulate, splitOut);
                if (splitOut) zeftaJoinComplex(got.data(), groups);
                EXPECT_EQ(got, want) << pairs << " pairs, " << groups << " groups, acc " << accumulate
                                     << " split " << splitOut << " baseline " << baseline;
                for (int32_t i = 0; i < 2 * count; ++i)
                    EXPECT_NEAR(got[i], static_cast<double>(exact[i]), 1e-12) << i;
            }
        }
    }
    zeftaFftUseBaselineForTests(false);
}

// The forms of the complex products a test runs: 0 the widest, 1 the widest below AVX-512, 2 the
// baseline; while it lives, and back to the widest after it, also when an assertion fails.
constexpr int32_t kForms = 3;
class FormChoice {
public:
    explicit FormChoice(int32_t form) : m_hide(form == 1) { zeftaFftUseBaselineForTests(form == 2); }
    ~FormChoice() { zeftaFftUseBaselineForTests(false); }
    FormChoice(const FormChoice&) = delete;
    FormChoice& operator=(const FormChoice&) = delete;

private:
    test::Avx512Hidden m_hide;
};

// Sums of products over split complex arrays: the same bits in every form (AVX-512, AVX, the
// baseline; counts with and without a tail after the vectors), each product formed as
// (ar br - ai bi, ar bi + ai br) and added left to right, and the sum in long double.
TEST(ZeftaFftProviderTest, SumOfComplexProductsOverSplitArraysIsTheSameInEveryForm) {
    for (int32_t pairs : {0, 1, 2, 3, 4, 5, 9})
    for (int32_t count : {3, 8, 13, 22, 256}) {
        std::vector<std::vector<double>> re(pairs, std::vector<double>(count)), im(re), b(pairs);
        std::vector<const double*> rp, ip, bp;
        for (int32_t p = 0; p < pairs; ++p) {
            b[p].resize(2 * count);
            for (int32_t k = 0; k < count; ++k) {
                re[p][k] = std::sin(0.3 * k + p) * std::pow(10.0, (k + p) % 7 - 3);
                im[p][k] = std::cos(0.7 * k - p);
                b[p][k] = std::cos(0.2 * k - 0.5 * p);
                b[p][count + k] = std::sin(0.1 * k + 2.0 * p);
            }
            rp.push_back(re[p].data()), ip.push_back(im[p].data()), bp.push_back(b[p].data());
        }
        std::vector<double> got[kForms];
        for (int32_t form = 0; form < kForms; ++form) {
            const FormChoice choice(form);
            got[form].assign(2 * count, std::nan(""));
            zeftaSumProductsComplex(rp.data(), ip.data(), bp.data(), pairs, got[form].data(), got[form].data() + count,
                                    count);
        }
        EXPECT_EQ(got[0], got[1]) << pairs << " pairs, " << count << " values";
        EXPECT_EQ(got[0], got[2]) << pairs << " pairs, " << count << " values";
        for (int32_t k = 0; k < count; ++k) {
            double wantRe = 0.0, wantIm = 0.0;
            long double exactRe = 0.0L, exactIm = 0.0L;
            for (int32_t p = 0; p < pairs; ++p) {
                const double xr = re[p][k], xi = im[p][k], yr = b[p][k], yi = b[p][count + k];
                wantRe = p == 0 ? xr * yr - xi * yi : wantRe + (xr * yr - xi * yi);
                wantIm = p == 0 ? xr * yi + xi * yr : wantIm + (xr * yi + xi * yr);
                exactRe += static_cast<long double>(xr) * yr - static_cast<long double>(xi) * yi;
                exactIm += static_cast<long double>(xr) * yi + static_cast<long double>(xi) * yr;
            }
            EXPECT_EQ(got[0][k], wantRe) << k;
            EXPECT_EQ(got[0][count + k], wantIm) << k;
            EXPECT_NEAR(got[0][k], static_cast<double>(exactRe), 1e-12) << k;
            EXPECT_NEAR(got[0][count + k], static_cast<double>(exactIm), 1e-12) << k;
        }
        // a repeating in both halves (an even count): the repeated form from the lower halves
        // alone gives the bits of the whole sums, in every form.
        if (count % 2 == 0) {
            for (int32_t p = 0; p < pairs; ++p) {
                std::copy_n(re[p].begin(), count / 2, re[p].begin() + count / 2);
                std::copy_n(im[p].begin(), count / 2, im[p].begin() + count / 2);
            }
            std::vector<double> whole(2 * count, std::nan(""));
            zeftaSumProductsComplex(rp.data(), ip.data(), bp.data(), pairs, whole.data(), whole.data() + count, count);
            for (int32_t p = 0; p < pairs; ++p) {
                std::fill(re[p].begin() + count / 2, re[p].end(), std::nan(""));
                std::fill(im[p].begin() + count / 2, im[p].end(), std::nan(""));
            }
            for (int32_t form = 0; form < kForms; ++form) {
                const FormChoice choice(form);
                std::vector<double> out(2 * count, std::nan(""));
                zeftaSumProductsComplexRepeated(rp.data(), ip.data(), bp.data(), pairs, out.data(),
                                                out.data() + count, count);
                EXPECT_EQ(out, whole) << pairs << " pairs, " << count << " values, form " << form;
            }
        }
    }
}

}  // namespace
}  // namespace zeftaffttest
}  // namespace qel
