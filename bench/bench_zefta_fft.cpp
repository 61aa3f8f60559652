// Real-FFT round trip in the packed layout against raw FFTW, and FFT convolution per sample
// against direct convolution.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Zefta/CZEFTAContext.h"
#include "Zefta/CZEFTAKernelTable.h"
#include "Zefta/CZEFTARealDFTWorkspace.h"

namespace {

using namespace qel;

int32_t orderOf(int64_t n) {
    int32_t order = 0;
    while ((int64_t{1} << order) < n) ++order;
    return order;
}

void run3(CZEFTAContext& ctx, const CZEFTAKernelDesc& d, int32_t length, double param,
          ZEFTAHandle a, ZEFTAHandle b, ZEFTAHandle c) {
    CZEFTACall* call = ctx.allocCall();
    call->desc = &d;
    call->length = length;
    call->param = param;
    ctx.bindOperand(call, 0, a);
    ctx.bindOperand(call, 1, b);
    ctx.bindOperand(call, 2, c);
    ctx.runCall(call);
}

// Forward and inverse transform of N points through kernel calls on a context.
void FftRoundTrip_Ours(benchmark::State& state) {
    const int32_t n = static_cast<int32_t>(state.range(0));
    auto ctx = std::make_unique<CZEFTAContext>();
    CZEFTARealDFTPlan* plan = nullptr;
    if (CError* e = ctx->getRealDFTWorkspace()->acquirePlan(orderOf(n), plan)) {
        CError::destroy(e);
        state.SkipWithError("plan failed");
        return;
    }
    ZEFTAHandle data;
    CError::destroy(ctx->acquireBuffer(n * 8, data));
    for (int32_t i = 0; i < n; ++i) ctx->resolve(data)[i] = std::sin(0.01 * i);
    for (auto _ : state) {
        run3(*ctx, kZEFTA_rdftf, 0, 0, data, plan->setupHandle(), plan->workHandle());
        run3(*ctx, kZEFTA_rdfti, 0, 0, data, plan->setupHandle(), plan->workHandle());
        run3(*ctx, kZEFTA_rdftf, 0, 0, data, plan->setupHandle(), plan->workHandle());
        run3(*ctx, kZEFTA_rdfti, 0, 0, data, plan->setupHandle(), plan->workHandle());
        benchmark::DoNotOptimize(ctx->resolve(data)[1]);
    }
    state.SetItemsProcessed(state.iterations() * n * 2);
    ctx->getRealDFTWorkspace()->releasePlan(plan);
}

// The same two transforms in raw FFTW: r2c and c2r executes on estimate-mode plans (the
// transforms alone, without the packing into N doubles).
void FftRoundTrip_Reference(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    double* real = fftw_alloc_real(n);
    fftw_complex* setup = fftw_alloc_complex(n / 2 + 1);
    fftw_plan fwd = fftw_plan_dft_r2c_1d(n, real, setup, FFTW_ESTIMATE);
    fftw_plan inv = fftw_plan_dft_c2r_1d(n, setup, real, FFTW_ESTIMATE);
    for (int i = 0; i < n; ++i) real[i] = std::sin(0.01 * i);
    for (auto _ : state) {
        fftw_execute_dft_r2c(fwd, real, setup);
        fftw_execute_dft_c2r(inv, setup, real);
        fftw_execute_dft_r2c(fwd, real, setup);
        fftw_execute_dft_c2r(inv, setup, real);
        benchmark::DoNotOptimize(real[1]);
    }
    state.SetItemsProcessed(state.iterations() * n * 2);
    fftw_destroy_plan(fwd);
    fftw_destroy_plan(inv);
    fftw_free(setup);
    fftw_free(real);
}
BENCHMARK(FftRoundTrip_Ours)->Arg(4096);
BENCHMARK(FftRoundTrip_Reference)->Arg(4096);

std::vector<double> taps(int32_t length) {
    std::vector<double> h(length);
    for (int32_t i = 0; i < length; ++i) h[i] = std::exp(-0.01 * i) * std::cos(0.3 * i);
    return h;
}

// Overlap-save FFT convolution with one partition of H >= filter length - 1 samples, made of
// the convolution kernels; items are output samples, so the time per item is the cost per
// sample.
void FftConvolution_Ours(benchmark::State& state) {
    const int32_t length = static_cast<int32_t>(state.range(0));
    const int32_t log2h = orderOf(length - 1);
    const int32_t h = 1 << log2h, n = 2 * h;
    auto ctx = std::make_unique<CZEFTAContext>();
    CZEFTARealDFTPlan* plan = nullptr;
    if (CError* e = ctx->getRealDFTWorkspace()->acquirePlan(log2h + 1, plan)) {
        CError::destroy(e);
        state.SkipWithError("plan failed");
        return;
    }
    ZEFTAHandle hs, t, prev, x, y;
    for (ZEFTAHandle* p : {&hs, &t, &prev, &x, &y}) CError::destroy(ctx->acquireBuffer(n * 8, *p));
    const std::vector<double> filter = taps(length);
    for (int32_t i = 0; i < n; ++i) {
        ctx->resolve(hs)[i] = i < length ? filter[i] : 0.0;
        ctx->resolve(prev)[i] = 0.0;
        ctx->resolve(x)[i] = std::sin(0.05 * i);
    }
    run3(*ctx, kZEFTA_rdftf, 0, 0, hs, plan->setupHandle(), plan->workHandle());
    for (auto _ : state) {
        run3(*ctx, kZEFTA_convacquire, zeftaConvLength(h, log2h), 1.0, t, prev, x);
        run3(*ctx, kZEFTA_rdftf, 0, 0, t, plan->setupHandle(), plan->workHandle());
        run3(*ctx, kZEFTA_convmult, zeftaConvLength(h + 1, log2h), 0, t, t, hs);
        run3(*ctx, kZEFTA_rdfti, 0, 0, t, plan->setupHandle(), plan->workHandle());
        CZEFTACall* call = ctx->allocCall();
        call->desc = &kZEFTA_mulc;
        call->length = h;
        call->param = plan->inverseN();
        ctx->bindOperand(call, 0, y);
        ctx->bindOperand(call, 1, t);
        ctx->runCall(call);
        benchmark::DoNotOptimize(ctx->resolve(y)[0]);
    }
    state.SetItemsProcessed(state.iterations() * h);
    ctx->getRealDFTWorkspace()->releasePlan(plan);
}

// Direct convolution with the same filter, a plain scalar loop over a history buffer.
void FftConvolution_Reference(benchmark::State& state) {
    const int32_t length = static_cast<int32_t>(state.range(0));
    const int32_t block = 256;
    const std::vector<double> filter = taps(length);
    std::vector<double> history(length - 1 + block, 0.0), out(block);
    for (int32_t i = 0; i < block; ++i) history[length - 1 + i] = std::sin(0.05 * i);
    for (auto _ : state) {
        for (int32_t i = 0; i < block; ++i) {
            double sum = 0.0;
            const double* xs = history.data() + length - 1 + i;
            for (int32_t m = 0; m < length; ++m) sum += filter[m] * xs[-m];
            out[i] = sum;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * block);
}
BENCHMARK(FftConvolution_Ours)->Arg(54)->Arg(518);
BENCHMARK(FftConvolution_Reference)->Arg(54)->Arg(518);

// The spectral products of one block of a partitioned convolver: P partitions of H = 128 (the
// default resampler filter's five), 2H-point spectra. Separate: one product kernel call per
// partition into its own accumulator (the accumulators a convolver keeps between blocks);
// OnePass: the sum of all P products into one output, three pairs per ZEFTA_convmultsum call.
// Items are bins x partitions.
struct ProductSet {
    static constexpr int32_t kLog2H = 7, kH = 1 << kLog2H;
    explicit ProductSet(int32_t partitions) : p(partitions) {
        for (int32_t j = 0; j < 3 * p + 1; ++j) {
            ZEFTAHandle h;
            CError::destroy(ctx->acquireBuffer(2 * kH * 8, h));
            for (int32_t i = 0; i < 2 * kH; ++i) ctx->resolve(h)[i] = std::sin(0.01 * i + j);
            (j < p ? inputs : j < 2 * p ? parts : accumulators).push_back(h);
        }
    }
    std::unique_ptr<CZEFTAContext> ctx = std::make_unique<CZEFTAContext>();
    int32_t p;
    std::vector<ZEFTAHandle> inputs, parts, accumulators;
};

void ConvProducts_Separate(benchmark::State& state) {
    ProductSet s(static_cast<int32_t>(state.range(0)));
    const int32_t length = zeftaConvLength(ProductSet::kH + 1, ProductSet::kLog2H);
    for (auto _ : state) {
        for (int32_t j = 0; j < s.p; ++j)
            run3(*s.ctx, j == 0 ? kZEFTA_convmult : kZEFTA_convmultadd, length, 0,
                 s.accumulators[j], s.inputs[0], s.parts[j]);
        benchmark::DoNotOptimize(s.ctx->resolve(s.accumulators[0])[1]);
    }
    state.SetItemsProcessed(state.iterations() * (ProductSet::kH + 1) * s.p);
}

void ConvProducts_OnePass(benchmark::State& state) {
    ProductSet s(static_cast<int32_t>(state.range(0)));
    const int32_t length = zeftaConvLength(ProductSet::kH + 1, ProductSet::kLog2H);
    for (auto _ : state) {
        for (int32_t j = 0; j < s.p; j += 3) {
            CZEFTACall* call = s.ctx->allocCall();
            call->desc = &kZEFTA_convmultsum;
            call->length = length;
            call->param = j > 0 ? 1.0 : 0.0;
            s.ctx->bindOperand(call, 0, s.accumulators[0]);
            for (int32_t i = 0; i < 3; ++i) {
                const bool used = j + i < s.p;
                s.ctx->bindOperand(call, 1 + 2 * i, used ? s.inputs[j + i] : kZEFTANoBuffer);
                s.ctx->bindOperand(call, 2 + 2 * i, used ? s.parts[j + i] : kZEFTANoBuffer);
            }
            s.ctx->runCall(call);
        }
        benchmark::DoNotOptimize(s.ctx->resolve(s.accumulators[0])[1]);
    }
    state.SetItemsProcessed(state.iterations() * (ProductSet::kH + 1) * s.p);
}
BENCHMARK(ConvProducts_Separate)->Arg(5)->Arg(12);
BENCHMARK(ConvProducts_OnePass)->Arg(5)->Arg(12);

}  // namespace
