// Audio filters per sample: the partitioned convolution of the steep oversampling filter (518
// taps) against a direct-form FIR loop, and the spectrum analysis at N = 2048.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Sources/Audio/Processes/CFirConvolver.h"
#include "Sources/Audio/Processes/CModSpectrumEngine.h"
#include "Zefta/CZEFTAContext.h"

namespace {

using namespace qel;

constexpr int32_t kTaps = 518;
constexpr int32_t kBlock = 256;

std::vector<double> taps() {
    std::vector<double> h(kTaps);
    for (int32_t k = 0; k < kTaps; ++k) h[k] = std::sin(0.37 * k) * std::exp(-0.01 * k);
    return h;
}

ZEFTAHandle slot(CZEFTAContext& ctx, int32_t doubles) {
    ZEFTAHandle h = kZEFTANoBuffer;
    CError::destroy(ctx.acquireBuffer(doubles * 8, h));
    return h;
}

// Blocks of 256 samples through the convolver (first partition 128 samples).
void FirConv_Ours(benchmark::State& state) {
    auto ctx = std::make_unique<CZEFTAContext>();
    const std::vector<double> h = taps();
    ZEFTAHandle hs = slot(*ctx, kTaps), in = slot(*ctx, kBlock), out = slot(*ctx, kBlock);
    std::copy(h.begin(), h.end(), ctx->resolve(hs));
    for (int32_t i = 0; i < kBlock; ++i) ctx->resolve(in)[i] = std::sin(0.01 * i);
    CFirImpulseChunk chunk{ctx.get(), hs, kTaps, nullptr};
    CFirConvolver* conv = nullptr;
    if (CError* e = CFirConvolver::buildPartitions(ctx.get(), 128, CFirImpulseDesc{kTaps, &chunk}, conv)) {
        CError::destroy(e);
        state.SkipWithError("build failed");
        return;
    }
    for (auto _ : state) {
        conv->process(in, out, kBlock);
        benchmark::DoNotOptimize(ctx->resolve(out)[kBlock - 1]);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    delete conv;
}

// The same filter as a plain direct-form loop over a history line.
void FirConv_Reference(benchmark::State& state) {
    const std::vector<double> h = taps();
    std::vector<double> line(2 * kTaps + kBlock, 0.0), in(kBlock), out(kBlock);
    for (int32_t i = 0; i < kBlock; ++i) in[i] = std::sin(0.01 * i);
    for (auto _ : state) {
        // line holds the last kTaps - 1 inputs, then the block.
        std::copy(line.begin() + kBlock, line.begin() + kBlock + kTaps - 1, line.begin());
        std::copy(in.begin(), in.end(), line.begin() + kTaps - 1);
        for (int32_t n = 0; n < kBlock; ++n) {
            const double* x = line.data() + n + kTaps - 1;
            double sum = 0.0;
            for (int32_t k = 0; k < kTaps; ++k) sum += h[k] * x[-k];
            out[n] = sum;
        }
        benchmark::DoNotOptimize(out[kBlock - 1]);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

struct NullSink : CModSpectrumSink {
    void onSpectrumSnapshot(const CModSpectrumSnapshotInfo& s) override {
        benchmark::DoNotOptimize(s.values[1]);
    }
};

// The product's analyser defaults (N = 2048, 50 % overlap, RT Avg, 30 snapshots a second).
void SpectrumEngine2048(benchmark::State& state) {
    auto ctx = std::make_unique<CZEFTAContext>();
    CModSpectrumEngine engine(ctx.get());
    double values[CModSpectrumEngine::kParamCount];
    std::copy(std::begin(CModSpectrumEngine::kFallback), std::end(CModSpectrumEngine::kFallback), values);
    values[CModSpectrumEngine::kAvgTime] = 0.5;
    if (CError* e = engine.applyParams(values, ~0u, true, CModSpectrumEngine::CEnv{})) {
        CError::destroy(e);
        state.SkipWithError("set-up failed");
        return;
    }
    ZEFTAHandle in = slot(*ctx, kBlock);
    for (int32_t i = 0; i < kBlock; ++i) ctx->resolve(in)[i] = std::sin(0.1 * i);
    NullSink sink;
    for (auto _ : state) engine.process(in, kBlock, sink);
    state.SetItemsProcessed(state.iterations() * kBlock);
}

}  // namespace

BENCHMARK(FirConv_Ours);
BENCHMARK(FirConv_Reference);
BENCHMARK(SpectrumEngine2048);
