// Arithmetic, mixing and cross-fade kernels against scalar formulas written here, over the
// size table, misaligned offsets, guard values, in place and with overlapping operands.
#include "Zefta/ZeftaArithmetic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <vector>

#include "Zefta/CZEFTAKernelTable.h"
#include "tests/Zefta/ZeftaTestSupport.h"

namespace qel {
namespace zeftaarithmetictest {
namespace {

using zeftatest::ZeftaContextTest;

// Runs arithmetic kernels through a context and compares their output with scalar formulas.
// elementCases pairs each descriptor with its formula, and two tests walk that list, one with
// separate guarded operands and one with the destination on a source. The function value fills the
// inputs and is called again when checking, so no copy of the inputs is kept. The other tests
// cover what a formula per element cannot express: overlap, a single-value source, NaN, and a fade
// whose state carries over from block to block. A fade state must go through kZEFTA_xfadei before
// kZEFTA_xfade uses it.
constexpr int32_t kSizes[] = {0, 1, 2, 3, 7, 8, 15, 16, 17, 31, 32, 33, 64, 65, 100, 999, 4095};
constexpr int32_t kGuard = 5;  // guard doubles on each side of every operand
// Lies outside the range of value(), so an input element written into a guard cannot pass for the
// guard itself.
constexpr double kGuardValue = -12345.678;

// The expected element: o is the destination's old value, a..d the sources, g the parameter.
using Reference = std::function<double(double o, double a, double b, double c, double d, double g)>;

// The formula is compared with exact equality, so it must round as the kernel does. The order of
// operations is part of the expectation.
struct ElementCase {
    const CZEFTAKernelDesc* desc;
    int32_t sources;  // operands after the destination
    // Rows whose formula ignores g leave this at 0.
    double param;
    Reference ref;
};

// Gives b whenever the comparison is false, also for NaN: mx(NaN, 3) is 3 and mx(3, NaN) is NaN,
// the behaviour the NaN test expects of the kernels. std::max returns its first argument in both
// cases, so it is no substitute.
double mx(double a, double b) { return a > b ? a : b; }
double mn(double a, double b) { return a < b ? a : b; }

// The list is built on the first call and shared by reference afterwards. A new row is picked up
// by both the guarded test and the in-place test. In the mix row, (a - b) * g + b must not be
// rewritten as a * g + b * (1 - g), which can round differently.
const std::vector<ElementCase>& elementCases() {
    static const std::vector<ElementCase> cases = {
        {&kZEFTA_copy, 1, 0, [](double, double a, double, double, double, double) { return a; }},
        {&kZEFTA_add2, 2, 0, [](double, double a, double b, double, double, double) { return a + b; }},
        {&kZEFTA_add2i, 1, 0, [](double o, double a, double, double, double, double) { return o + a; }},
        {&kZEFTA_add3, 3, 0, [](double, double a, double b, double c, double, double) { return a + b + c; }},
        {&kZEFTA_add4, 4, 0, [](double, double a, double b, double c, double d, double) { return a + b + c + d; }},
        {&kZEFTA_add2mul1c, 2, 0.37, [](double, double a, double b, double, double, double g) { return a * g + b; }},
        {&kZEFTA_add2mul, 2, -1.7, [](double, double a, double b, double, double, double g) { return (a + b) * g; }},
        {&kZEFTA_add3mul, 3, 0.3, [](double, double a, double b, double c, double, double g) { return (a + b + c) * g; }},
        {&kZEFTA_max2, 2, 0, [](double, double a, double b, double, double, double) { return mx(a, b); }},
        {&kZEFTA_max3, 3, 0, [](double, double a, double b, double c, double, double) { return mx(mx(a, b), c); }},
        {&kZEFTA_max4, 4, 0, [](double, double a, double b, double c, double d, double) { return mx(mx(mx(a, b), c), d); }},
        {&kZEFTA_min2, 2, 0, [](double, double a, double b, double, double, double) { return mn(a, b); }},
        {&kZEFTA_min3, 3, 0, [](double, double a, double b, double c, double, double) { return mn(mn(a, b), c); }},
        {&kZEFTA_min4, 4, 0, [](double, double a, double b, double c, double d, double) { return mn(mn(mn(a, b), c), d); }},
        {&kZEFTA_mix, 2, 0.25, [](double, double a, double b, double, double, double g) { return (a - b) * g + b; }},
        {&kZEFTA_mulc, 1, -3.5, [](double, double a, double, double, double, double g) { return a * g; }},
        {&kZEFTA_mul2, 2, 0, [](double, double a, double b, double, double, double) { return a * b; }},
        {&kZEFTA_mul2addi, 2, 0, [](double o, double a, double b, double, double, double) { return a * b + o; }},
        {&kZEFTA_div2, 2, 0, [](double, double a, double b, double, double, double) { return a / b; }},
        {&kZEFTA_fill0, 0, 0, [](double, double, double, double, double, double) { return 0.0; }},
        {&kZEFTA_fillc, 0, 2.25, [](double, double, double, double, double, double g) { return g; }},
    };
    return cases;
}

// Deterministic values in (-1, 1) with no zeros (div2 divides by them).
double value(int32_t operand, int32_t i) {
    // The operand number shifts the phase, so the operands of one call hold different sequences
    // and a swapped pair is noticed in formulas such as a / b.
    const double v = std::sin(0.731 * i + 1.3 * operand + 0.1) * 0.9;
    return v == 0.0 ? 0.5 : v;
}

class ZeftaArithmeticTest : public ZeftaContextTest {};

TEST_F(ZeftaArithmeticTest, ElementKernelsMatchTheirFormulasOverTheSizeTable) {
    for (const ElementCase& c : elementCases()) {
        // Stops before binding if the row's source count and the descriptor disagree, since the
        // loops below bind exactly sources + 1 operands.
        ASSERT_EQ(c.desc->operandCount, c.sources + 1) << c.desc->name;
        for (int32_t n : kSizes) {
            // Each operand in its own slot at its own offset, so every alignment mix is met.
            std::vector<ZEFTAHandle> slots, handles;
            for (int32_t k = 0; k <= c.sources; ++k) {
                // The offset is at most 5 + 2 = 7, so of the n + 14 doubles at least 7 lie behind
                // the data and at least 5 before it.
                const ZEFTAHandle s = buffer(n + 2 * kGuard + 4);
                double* p = data(s);
                for (int32_t i = 0; i < n + 2 * kGuard + 4; ++i) p[i] = kGuardValue;
                // For n = 7 the operands 0, 1 and 2 start at 6, 7 and 5. The check below repeats
                // this expression, and the two must stay equal.
                const int32_t offset = kGuard + (k + n) % 3;
                for (int32_t i = 0; i < n; ++i) p[offset + i] = value(k, i);
                slots.push_back(s);
                // The advanced handle is what the kernel sees. The handle of the slot's start is
                // kept for reading the guards and for the release.
                handles.push_back(zeftaAdvance(s, offset));
            }
            CZEFTACall* call = ctx->allocCall();
            call->desc = c.desc;
            call->length = n;
            call->param = c.param;
            for (int32_t k = 0; k <= c.sources; ++k) ctx->bindOperand(call, k, handles[k]);
            ctx->runCall(call);

            for (int32_t k = 0; k <= c.sources; ++k) {
                const double* p = data(slots[k]);
                const int32_t offset = kGuard + (k + n) % 3;
                for (int32_t i = 0; i < n + 2 * kGuard + 4; ++i) {
                    const bool inside = i >= offset && i < offset + n;
                    if (!inside) {
                        // Runs for the sources as well as the destination, and for n = 0 it covers
                        // the whole slot, so a zero-length call must write nothing.
                        ASSERT_EQ(p[i], kGuardValue) << c.desc->name << " n=" << n << " op " << k;
                        continue;
                    }
                    const int32_t j = i - offset;
                    double expected = value(k, j);
                    if (k == 0) {
                        // Operands the row does not have read as 0.0. Formulas with fewer sources
                        // ignore those arguments.
                        auto src = [&](int32_t s) { return s <= c.sources ? value(s, j) : 0.0; };
                        expected = c.ref(value(0, j), src(1), src(2), src(3), src(4), c.param);
                    }
                    // For k > 0 the expected value is still the input, so this also proves that
                    // the sources were left unchanged.
                    ASSERT_EQ(p[i], expected) << c.desc->name << " n=" << n << " op " << k << " i=" << j;
                }
            }
            for (ZEFTAHandle s : slots) ctx->releaseBuffer(s);
        }
    }
}

TEST_F(ZeftaArithmeticTest, InPlaceEqualsOutOfPlace) {
    // The destination is each source in turn.
    for (const ElementCase& c : elementCases()) {
        // Starts at 1, so the fill rows, which have no source, run no iteration here.
        for (int32_t dst = 1; dst <= c.sources; ++dst) {
            for (int32_t n : {1, 17, 999}) {
                std::vector<ZEFTAHandle> src;
                for (int32_t k = 1; k <= c.sources; ++k) {
                    src.push_back(buffer(n));
                    for (int32_t i = 0; i < n; ++i) data(src.back())[i] = value(k, i);
                }
                CZEFTACall* call = ctx->allocCall();
                call->desc = c.desc;
                call->length = n;
                call->param = c.param;
                // The same handle is bound twice, as operand 0 and again as operand dst in the
                // loop below.
                ctx->bindOperand(call, 0, src[dst - 1]);
                for (int32_t k = 1; k <= c.sources; ++k) ctx->bindOperand(call, k, src[k - 1]);
                ctx->runCall(call);
                const double* out = data(src[dst - 1]);
                for (int32_t i = 0; i < n; ++i) {
                    auto s = [&](int32_t k) { return k <= c.sources ? value(k, i) : 0.0; };
                    // The destination's old value is now that of source dst. For add2i with dst =
                    // 1 the expected element is value(1, i) + value(1, i).
                    ASSERT_EQ(out[i], c.ref(value(dst, i), s(1), s(2), s(3), s(4), c.param))
                        << c.desc->name << " dst=" << dst << " n=" << n << " i=" << i;
                }
                for (ZEFTAHandle h : src) ctx->releaseBuffer(h);
            }
        }
    }
}

TEST_F(ZeftaArithmeticTest, PartiallyOverlappingOperandsRunInAscendingOrder) {
    for (int32_t n : {5, 13, 64, 999}) {
        // copy one element ahead: ascending order replicates the first value.
        const ZEFTAHandle h = buffer(n + 1);
        for (int32_t i = 0; i <= n; ++i) data(h)[i] = i + 1;
        // Each element is read after the previous step has written it: for n = 5, 1 2 3 4 5 6
        // becomes 1 1 1 1 1 1. A kernel that loads several elements before storing them would
        // carry the 2 along and fail.
        run(kZEFTA_copy, n, 0, {zeftaAdvance(h, 1), h});
        for (int32_t i = 0; i <= n; ++i) ASSERT_EQ(data(h)[i], 1.0) << n;
        // copy one element back (memmove-like) and add2 shifted.
        for (int32_t i = 0; i <= n; ++i) data(h)[i] = i + 1;
        // Here the reads run ahead of the writes, so every value moves down by one place.
        run(kZEFTA_copy, n, 0, {h, zeftaAdvance(h, 1)});
        for (int32_t i = 0; i < n; ++i) ASSERT_EQ(data(h)[i], i + 2.0);
        for (int32_t i = 0; i <= n; ++i) data(h)[i] = 1.0;
        run(kZEFTA_add2, n, 0, {zeftaAdvance(h, 1), h, h});
        // Each sum doubles the element before it, so element i is 2^i. The largest, 2^999, still
        // fits a double, and powers of two are exact, which allows the equality.
        for (int32_t i = 1; i <= n; ++i) ASSERT_EQ(data(h)[i], std::ldexp(1.0, i)) << n << " " << i;
        ctx->releaseBuffer(h);
    }
}

TEST_F(ZeftaArithmeticTest, ValueSourceIsReadOnceEvenWhenItOverlapsTheDestination) {
    const ZEFTAHandle h = buffer(40);
    for (int32_t i = 0; i < 40; ++i) data(h)[i] = 1.0;
    // Reading v again for each element would add 2 from element 1 on and give 3 there.
    run(kZEFTA_addcid, 40, 0, {h, h});  // v = 1 read before element 0 becomes 2
    for (int32_t i = 0; i < 40; ++i) ASSERT_EQ(data(h)[i], 2.0);
    data(h)[0] = 7.0;
    // Element 0 is both the value and the first destination, and its 7 spreads over the other 39
    // elements.
    run(kZEFTA_filld, 40, 0, {h, h});
    for (int32_t i = 0; i < 40; ++i) ASSERT_EQ(data(h)[i], 7.0);
    const ZEFTAHandle v = buffer(1);
    data(v)[0] = -0.5;
    // v holds a single double while the length is 3, so the kernel may read just its first
    // element.
    run(kZEFTA_filld, 3, 0, {h, v});
    EXPECT_EQ(data(h)[2], -0.5);
    EXPECT_EQ(data(h)[3], 7.0);
    run(kZEFTA_addcid, 0, 0, {h, v});  // length 0: nothing
    // Adding v even once would have made this -1.0.
    EXPECT_EQ(data(h)[0], -0.5);
}

TEST_F(ZeftaArithmeticTest, DivisionByZeroAndNaNComparisons) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const ZEFTAHandle out = buffer(2), a = buffer(2), b = buffer(2);
    data(a)[0] = 1.0, data(a)[1] = 0.0;
    data(b)[0] = 0.0, data(b)[1] = 0.0;
    run(kZEFTA_div2, 2, 0, {out, a, b});
    // IEEE division: 1 / 0 is infinity and 0 / 0 is NaN, with no special handling by the kernel.
    EXPECT_EQ(data(out)[0], std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(data(out)[1]));

    data(a)[0] = nan, data(b)[0] = 3.0;  // NaN in a gives b
    data(a)[1] = 3.0, data(b)[1] = nan;  // NaN in b gives b
    run(kZEFTA_max2, 2, 0, {out, a, b});
    EXPECT_EQ(data(out)[0], 3.0);
    EXPECT_TRUE(std::isnan(data(out)[1]));
    run(kZEFTA_min2, 2, 0, {out, a, b});
    EXPECT_EQ(data(out)[0], 3.0);
    EXPECT_TRUE(std::isnan(data(out)[1]));

    // A negative start value tells a real store of +0.0 from a multiplication by zero, which would
    // leave -0.0. The equality in the table test cannot see that, because -0.0 == 0.0.
    data(out)[0] = -1.0;
    run(kZEFTA_fill0, 1, 0, {out});
    EXPECT_FALSE(std::signbit(data(out)[0]));
}

// Weight of a after k samples of a fade of N samples started at phase p.
long double weightOfA(long double p, int32_t k, int32_t n) {
    const long double pi = std::numbers::pi_v<long double>;
    // The phase counts in turns, and n samples make half a turn. With p = 0 the weight is 1 at k =
    // 0, 0.5 at k = n / 2 and 0 at k = n; with p = 0.25 it starts at 0.5.
    return 0.5L + 0.5L * std::cos(2 * pi * p + k * pi / n);
}

TEST_F(ZeftaArithmeticTest, CrossFadeFollowsTheCosineOverConsecutiveBlocks) {
    struct Case {
        int32_t n;
        double phase;
        // The blocks may add up to more than n. The 64-sample fade ends with its second block (13
        // + 51), and the third runs on from b back towards a.
        int32_t blocks[3];
    };
    const Case cases[] = {{1, 0.0, {1, 1, 0}}, {64, 0.0, {13, 51, 64}}, {480, 0.5, {100, 380, 480}},
                          {1000, 0.25, {999, 1, 1000}}};
    for (const Case& c : cases) {
        const int32_t total = c.blocks[0] + c.blocks[1] + c.blocks[2];
        const ZEFTAHandle state = buffer(3), out = buffer(total), a = buffer(total), b = buffer(total);
        for (int32_t i = 0; i < total; ++i) {
            data(a)[i] = 1.0 + 0.001 * i;
            data(b)[i] = -2.0 + 0.003 * i;
        }
        // The call's length carries the fade length here, not a number of samples to process, and
        // the parameter carries the start phase.
        run(kZEFTA_xfadei, c.n, c.phase, {state});
        int32_t pos = 0;
        for (int32_t len : c.blocks) {
            // The state is shared by all the blocks, so they must run in order. After the state
            // comes b and then a, the source with the full weight at phase 0.
            run(kZEFTA_xfade, len, 0,
                {zeftaAdvance(out, pos), state, zeftaAdvance(b, pos), zeftaAdvance(a, pos)});
            pos += len;
        }
        for (int32_t k = 0; k < total; ++k) {
            const long double wa = weightOfA(c.phase, k, c.n);
            // The weight is computed from k directly, so the reference gathers no error over the
            // blocks.
            const long double expected = wa * data(a)[k] + (1 - wa) * data(b)[k];
            ASSERT_NEAR(data(out)[k], static_cast<double>(expected), 1e-9) << c.n << " k=" << k;
        }
        ctx->releaseBuffer(state), ctx->releaseBuffer(out), ctx->releaseBuffer(a), ctx->releaseBuffer(b);
    }
}

TEST_F(ZeftaArithmeticTest, CrossFadeEndpoints) {
    const int32_t n = 1;
    const ZEFTAHandle state = buffer(3), out = buffer(3), a = buffer(3), b = buffer(3);
    for (int32_t i = 0; i < 3; ++i) data(a)[i] = 10.0, data(b)[i] = 20.0;
    run(kZEFTA_xfadei, n, 0.0, {state});
    // With N = 1 each sample is half a turn, so three samples visit both ends and return.
    run(kZEFTA_xfade, 3, 0, {out, state, b, a});
    EXPECT_NEAR(data(out)[0], 10.0, 1e-12);  // k = 0: a
    EXPECT_NEAR(data(out)[1], 20.0, 1e-12);  // k = N: b
    EXPECT_NEAR(data(out)[2], 10.0, 1e-12);  // k = 2N: back to a (not clamped)
}

// A fade length of 0 or less fades over one sample instead of producing NaN weights.
TEST_F(ZeftaArithmeticTest, CrossFadeOfNoLengthFadesOverOneSample) {
    for (int32_t n : {0, -5}) {
        const ZEFTAHandle state = buffer(3), out = buffer(2), a = buffer(2), b = buffer(2);
        for (int32_t i = 0; i < 2; ++i) data(a)[i] = 10.0, data(b)[i] = 20.0;
        run(kZEFTA_xfadei, n, 0.0, {state});
        run(kZEFTA_xfade, 2, 0, {out, state, b, a});
        EXPECT_NEAR(data(out)[0], 10.0, 1e-12) << n;
        EXPECT_NEAR(data(out)[1], 20.0, 1e-12) << n;
        ctx->releaseBuffer(state), ctx->releaseBuffer(out), ctx->releaseBuffer(a), ctx->releaseBuffer(b);
    }
}

}  // namespace
}  // namespace zeftaarithmetictest
}  // namespace qel
