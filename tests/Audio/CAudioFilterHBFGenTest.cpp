// Half-band generator: list parsing, init errors, kernel sets and a stage run through its kernels.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Sources/Audio/Filters/CAudioFilterHBFGen.h"
#include "Sources/Audio/Filters/CZEFTAFilterWorkspace.h"
#include "Zefta/CZEFTAContext.h"
#include "Zefta/CZEFTAKernelTable.h"
#include "tests/Audio/FilterGenTestUtil.h"

namespace qel {
namespace caudiofilterhbfgentest {
namespace {

using namespace fltest;

// H(z) = 1/2 (A(z^2) + z^-1 B(z^2)), each section (c + z^-2) / (1 + c z^-2), in long double.
cplx halfBandResponse(const std::vector<double>& a, const std::vector<double>& b, long double x) {
    // x is in cycles per sample, so z1 stands for z^-1 on the unit circle. At x = 0.25 it is -j
    // and z2 is -1, which turns every section into (c - 1) / (1 - c) = -1. With two sections per
    // path both products are then 1, and the result is 0.5 (1 - j), magnitude 0.7071, whatever the
    // coefficients are.
    const cplx z1 = std::polar(1.0L, -2 * kPiL * x);
    const cplx z2 = z1 * z1;
    cplx A = 1, B = 1;
    // The casts are needed to compile: the operators of std::complex<long double> take a long
    // double scalar, and a plain double would fail template deduction.
    for (double c : a) A *= (static_cast<long double>(c) + z2) / (1.0L + static_cast<long double>(c) * z2);
    for (double c : b) B *= (static_cast<long double>(c) + z2) / (1.0L + static_cast<long double>(c) * z2);
    return 0.5L * (A + z1 * B);
}

// gtest builds a new fixture for each test, so every test starts with its own tree. The generators
// are created under tree.root, and no test deletes one itself.
struct HBFFixture : ::testing::Test {
    // Hands the error slot back to the caller without checking it, so the tests of failing input
    // can read the message. Tests that need a working generator go through makeOk.
    CAudioFilterHBFGen* make(const char* a, const char* b, CError** err) {
        return makeObject<CAudioFilterHBFGen>(tree.root, "hbf", {{"a", a}, {"b", b}}, err);
    }
    // Uses EXPECT because ASSERT can only appear in a function returning void. The streamed
    // takeMessage runs only when the expectation fails, so err is not touched on success.
    CAudioFilterHBFGen* makeOk(const char* a, const char* b) {
        CError* err = nullptr;
        CAudioFilterHBFGen* gen = make(a, b, &err);
        EXPECT_EQ(err, nullptr) << objtest::takeMessage(err);
        return gen;
    }
    Tree tree;
};

// One coefficient in each list makes two in total, and that total picks the kernel pair with
// suffix 2. List 'a' ends up in the numerator and list 'b' in the denominator, unchanged.
TEST_F(HBFFixture, OneCoefficientPerPathMakesOneStageWithKernelSetOne) {
    CAudioFilterHBFGen* gen = makeOk("0.5", "0.25");
    CZEFTAContext* context = new CZEFTAContext;
    CGenArrayOutput out;
    run(gen, out, 44100.0, Values{}, context);
    ASSERT_EQ(out.stages.count(), 1);
    const CGenArrayElement* st = out.stages[0];
    ASSERT_EQ(st->numerator.count(), 1);
    ASSERT_EQ(st->denominator.count(), 1);
    EXPECT_EQ(st->numerator[0], 0.5);
    EXPECT_EQ(st->denominator[0], 0.25);
    ASSERT_NE(st->kernels, nullptr);
    EXPECT_EQ(st->kernels->initKernel, &kZEFTA_flthbf2i);
    EXPECT_EQ(st->kernels->updateKernel, &kZEFTA_flthbf2i);
    EXPECT_EQ(st->kernels->processKernel, &kZEFTA_flthbf2);
    EXPECT_EQ(st->kernels->stateBytes, 160);
    EXPECT_EQ(out.latency, 0);
    // Runs append to the output, so without this reset stages[0] would still be the stage from the
    // first run, with its kernels set.
    out.reset();
    // With no context argument the same design is made, but its kernel pointer stays null.
    run(gen, out, 44100.0, Values{});
    EXPECT_EQ(out.stages[0]->kernels, nullptr);
    // The stages point at kernel sets obtained through the context, and out outlives the delete
    // below. Emptying it first leaves no stage with a pointer into a deleted context.
    out.reset();
    delete context;
}

// The rows fix the grammar: a comma is always a separator, empty items are skipped, and an item
// with any character outside a plain signed decimal becomes 0 as a whole. "0.5x" is therefore 0
// and not 0.5, exponents are not read, and a leading space spoils the item too.
TEST_F(HBFFixture, ListParsing) {
    struct Case { const char* text; std::vector<double> values; };
    const Case cases[] = {
        {"0.1,,0.2", {0.1, 0.2}},  {"0.5x", {0.0}},           {"-0.25", {-0.25}},
        {"0,25", {0.0, 25.0}},     {"1e-3", {0.0}},           {" 0.5", {0.0}},
        {"--1", {0.0}},            {",0.75,", {0.75}},
        {"0.138024994073021350", {0.138024994073021350}},
        // Digits beyond 18 after the point lie below double precision and are dropped.
        {"0.1234567890123456789999", {0.123456789012345678}},
    };
    for (const Case& c : cases) {
        CDoubleArray out;
        CAudioFilterHBFGen::parseList(CString(c.text), out);
        // Stops before the loop below, which indexes c.values by the parsed count.
        ASSERT_EQ(out.count(), static_cast<int32_t>(c.values.size())) << c.text;
        for (int32_t i = 0; i < out.count(); ++i) EXPECT_DOUBLE_EQ(out[i], c.values[i]) << c.text;
        out.destroy(0);
    }
}

// Each row breaks one rule. The ",,' row shows that a list of empty items counts as empty, and the
// nine-by-nine row has equal counts so that only the length limit can reject it.
TEST_F(HBFFixture, InitErrors) {
    struct Case { const char* a; const char* b; const char* message; };
    const Case cases[] = {
        {"", "0.5", "Not enough 'a' coefficients defined."},
        {",,", "0.5", "Not enough 'a' coefficients defined."},
        {"0.5", "", "Not enough 'b' coefficients defined."},
        {"0.1,0.2,0.3", "0.1,0.2", "Coefficient count should match in 'a' and 'b' coefficient lists."},
        {"0.1,0.2,0.3,0.4,0.5,0.6,0.7,0.8,0.9", "0.1,0.2,0.3,0.4,0.5,0.6,0.7,0.8,0.9",
         "Too many coefficients defined (at most 8 per list)."},
    };
    for (const Case& c : cases) {
        CError* err = nullptr;
        // The returned pointer is ignored on purpose: failure is judged by the message alone.
        make(c.a, c.b, &err);
        EXPECT_EQ(objtest::takeMessage(err), c.message) << c.a << " / " << c.b;
    }
    // Eight per list is the longest the kernels run: the 16-coefficient pair.
    CAudioFilterHBFGen* gen = makeOk("0.1,0.2,0.3,0.4,0.5,0.6,0.7,0.8", "0.1,0.2,0.3,0.4,0.5,0.6,0.7,0.8");
    CZEFTAContext* context = new CZEFTAContext;
    CGenArrayOutput out;
    run(gen, out, 44100.0, Values{}, context);
    ASSERT_EQ(out.stages.count(), 1);
    EXPECT_EQ(out.stages[0]->kernels->processKernel, &kZEFTA_flthbf16);
    EXPECT_EQ(out.stages[0]->kernels->stateBytes, 720);
    out.reset();
    delete context;
}

// The first two generators have the same lengths but different coefficients, yet their stages hold
// the same set pointer. A kernel set therefore depends on the length and must not carry
// coefficients. Two per list give the 4-coefficient kernel, three give the 6-coefficient one.
TEST_F(HBFFixture, SameLengthSharesAKernelSetOtherLengthsDoNot) {
    CZEFTAContext* context = new CZEFTAContext;
    CGenArrayOutput out;
    run(makeOk("0.1,0.5", "0.3,0.7"), out, 44100.0, Values{}, context);
    run(makeOk("0.2,0.6", "0.4,0.8"), out, 44100.0, Values{}, context);
    run(makeOk("0.2,0.4,0.6", "0.3,0.5,0.7"), out, 44100.0, Values{}, context);
    ASSERT_EQ(out.stages.count(), 3);
    EXPECT_EQ(out.stages[0]->kernels, out.stages[1]->kernels);
    EXPECT_NE(out.stages[0]->kernels, out.stages[2]->kernels);
    EXPECT_EQ(out.stages[0]->kernels->processKernel, &kZEFTA_flthbf4);
    EXPECT_EQ(out.stages[2]->kernels->processKernel, &kZEFTA_flthbf6);
    out.reset();
    delete context;
}

TEST_F(HBFFixture, StageRunThroughItsKernelsHasTheTwoPathResponse) {
    // The module's coefficient buffer is the numerator followed by the denominator.
    const std::vector<double> a = {0.042454709865267684, 0.393319893190328010};
    // These digits must stay the same as in the strings passed to makeOk: the reference is
    // computed from the vectors, the stage from the parsed text.
    const std::vector<double> b = {0.170739850497499070, 0.745713588720222980};
    CAudioFilterHBFGen* gen =
        makeOk("0.042454709865267684,0.393319893190328010", "0.170739850497499070,0.745713588720222980");
    CZEFTAContext* context = new CZEFTAContext;
    CGenArrayOutput out;
    run(gen, out, 44100.0, Values{}, context);
    ASSERT_EQ(out.stages.count(), 1);
    const CGenArrayElement* st = out.stages[0];
    const CZEFTAFilterKernelSet* set = st->kernels;

    // Long enough to cut the impulse response off without a visible error. The slowest section has
    // c = 0.7457 and decays by that factor every two samples, so after 1024 samples about
    // 0.7457^512, near 1e-65, is left.
    constexpr int kLength = 1024;
    ZEFTAHandle state = -1, coefs = -1, in = -1, result = -1;
    ASSERT_EQ(context->acquireBuffer(set->stateBytes, state), nullptr);
    // Four coefficients of eight bytes each, two from each list.
    ASSERT_EQ(context->acquireBuffer(8 * 4, coefs), nullptr);
    ASSERT_EQ(context->acquireBuffer(8 * kLength, in), nullptr);
    ASSERT_EQ(context->acquireBuffer(8 * kLength, result), nullptr);
    double* c = context->resolve(coefs);
    for (int32_t i = 0; i < 2; ++i) c[i] = st->numerator[i];
    for (int32_t i = 0; i < 2; ++i) c[2 + i] = st->denominator[i];
    double* x = context->resolve(in);
    // A unit impulse makes the output the impulse response, whose Fourier sum is the frequency
    // response checked below.
    for (int i = 0; i < kLength; ++i) x[i] = i == 0 ? 1.0 : 0.0;
    // Must run before the process call, which binds only result, state and input: the coefficients
    // reach it through the state. The 4 is the total over both lists.
    context->call2p(set->initKernel, 4, 44100.0, state, coefs);
    CZEFTACall* call = context->allocCall();
    call->desc = set->processKernel;
    call->length = kLength;
    context->bindOperand(call, 0, result);
    context->bindOperand(call, 1, state);
    context->bindOperand(call, 2, in);
    context->runCall(call);
    const double* y = context->resolve(result);
    for (long double f : {0.0L, 0.05L, 0.2L, 0.25L, 0.3L, 0.45L}) {
        cplx sum = 0;
        // Evaluates the Fourier sum of the output at f cycles per sample, directly and in long
        // double, so f need not fall on a transform bin.
        for (int i = 0; i < kLength; ++i) sum += (long double)y[i] * std::polar(1.0L, -2 * kPiL * f * i);
        const cplx ref = halfBandResponse(a, b, f);
        // The complex difference is tested, so a phase error or a delay of one sample fails as
        // well as a wrong magnitude.
        EXPECT_NEAR(static_cast<double>(std::abs(sum - ref)), 0.0, 1e-12) << static_cast<double>(f);
    }
    for (ZEFTAHandle h : {state, coefs, in, result}) context->releaseBuffer(h);
    out.reset();
    delete context;
}

}  // namespace
}  // namespace caudiofilterhbfgentest
}  // namespace qel
