// The compressor path per sample and channel: gain computer, envelope follower and gain at 512-frame rounds, against a plain scalar loop.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "Sources/Audio/Graph/CProcessParamStorage.h"
#include "Sources/Audio/Params/CAudioParamInfo.h"
#include "Sources/Audio/Processes/CModAlphaComp.h"
#include "Sources/Audio/Processes/CModAlphaEnv.h"
#include "Sources/Audio/Processes/CModGain.h"
#include "Zefta/CZEFTAContext.h"
#include "Zefta/CZEFTAKernelTable.h"

namespace {

using namespace qel;

// Measures a compressor on one channel of 512 frames, first as the chain of audio modules and
// kernels, then as a single scalar loop. Both take the same signal and settings and count one item
// per frame, so their rates compare directly. In the module chain each stage leaves its result in
// a pooled buffer whose handle is passed to the next stage, and the buffers of a round go back to
// the pool at its end.
constexpr int32_t kFrames = 512;
constexpr double kRate = 44100.0;
constexpr double kThreshold = -15.0;
constexpr double kSlope = 1.0 / 1.75;  // 1.75:1
constexpr double kKnee = 6.0;
constexpr double kAttack = 0.02;
constexpr double kRelease = 0.15;
constexpr double kMakeUp = 1.5;

// The fixed seed gives both benchmarks the same samples. Over 512 samples the envelope rises from
// 0.1 to about 0.54, so the level moves during the block.
std::vector<double> signal(size_t n) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    std::vector<double> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = d(rng) * (0.1 + 0.9 * std::fabs(std::sin(i * 0.001)));
    return v;
}

// A module's key reads one constant value.
struct Values {
    void set(CAudioModule& m, int32_t k, double v) {
        CAudioParamInfo info;
        info.format.esize = 1;
        info.format.dtype = kParamDataNumeric;
        // Limits wide enough to contain every setting used here, from -15 to 6.
        info.minValues.add(-1000.0);
        info.maxValues.add(1000.0);
        info.setDefGroupCount(1);
        info.defValues[0]->assign(&v, 1);
        auto s = std::make_unique<CProcessParamStorage>();
        s->setup(info, -1, -1);
        // The module gets a bare pointer; the storage stays owned by this object, which must
        // outlive the module's use of it.
        m.params[k] = s.get();
        storages.push_back(std::move(s));
    }
    std::vector<std::unique_ptr<CProcessParamStorage>> storages;
};

// Level (|x| + 1e-15) -> gain computer -> envelope follower -> audio x gain -> gain stage.
void Compander_Ours(benchmark::State& state) {
    // The context and the values are declared before the modules, so they are destroyed after them
    // and the pointers the modules hold stay valid.
    auto kernel = std::make_unique<CZEFTAContext>();
    Values values;
    CModAlphaCompModule comp;
    CModAlphaEnvModule env;
    CModGainModule gain;
    for (CAudioModule* m : {static_cast<CAudioModule*>(&comp), static_cast<CAudioModule*>(&env),
                            static_cast<CAudioModule*>(&gain)}) {
        m->kernel = kernel.get();
        m->sampleRate = kRate;
        m->frames = kFrames;
        m->inputCount = 1;
        m->channelCount = 1;
    }
    values.set(comp, CModAlphaCompModule::kThreshold, kThreshold);
    values.set(comp, CModAlphaCompModule::kRatio, kSlope);
    values.set(comp, CModAlphaCompModule::kKnee, kKnee);
    values.set(env, CModAlphaEnvModule::kAttack, kAttack);
    values.set(env, CModAlphaEnvModule::kRelease, kRelease);
    values.set(env, CModAlphaEnvModule::kInverse, 1.0);
    values.set(gain, CModGainModule::kGain, kMakeUp);
    comp.applyParams();
    env.allChanged = true;
    env.applyParams();
    gain.applyParams();
    const std::vector<double> x = signal(kFrames);
    ZEFTAHandle audio = kZEFTANoBuffer;
    ZEFTAHandle level = kZEFTANoBuffer;
    CError::destroy(kernel->acquireBuffer(kFrames * 8, audio));
    CError::destroy(kernel->acquireBuffer(kFrames * 8, level));
    std::copy(x.begin(), x.end(), kernel->resolve(audio));
    // The small offset keeps the level above zero, where its logarithm would be infinite.
    for (int32_t i = 0; i < kFrames; ++i) kernel->resolve(level)[i] = std::fabs(x[i]) + 1e-15;
    CChannelChunk levelChunk, audioChunk, gainChunk, appliedChunk;
    CChannelChunk* levelPtr = &levelChunk;
    CChannelChunk* gainPtr = &gainChunk;
    CChannelChunk* appliedPtr = &appliedChunk;
    levelChunk.handle = level;
    audioChunk.handle = audio;
    // The modules are wired once to chunk pointers; each round only replaces the handles inside
    // the chunks.
    comp.inputs[0] = &levelPtr;
    env.inputs[0] = &gainPtr;
    gain.inputs[0] = &appliedPtr;
    for (auto _ : state) {
        comp.process();
        // Read again each round, because the buffer behind the previous handle was released at the
        // end of the last one.
        gainChunk.handle = comp.channels[0].handle;
        env.process();
        ZEFTAHandle applied = kZEFTANoBuffer;
        CError::destroy(kernel->acquireBuffer(kFrames * 8, applied));
        kernel->makeCall3(&kZEFTA_mul2, kFrames, 0.0, applied, audio, env.channels[0].handle);
        appliedChunk.handle = applied;
        gain.process();
        benchmark::DoNotOptimize(kernel->resolve(gain.channels[0].handle)[kFrames - 1]);
        // Everything a round produced is released here, so later rounds can reuse the buffers; the
        // audio and level inputs stay for the whole run.
        kernel->releaseBuffer(gain.channels[0].handle);
        kernel->releaseBuffer(applied);
        kernel->releaseBuffer(env.channels[0].handle);
        kernel->releaseBuffer(comp.channels[0].handle);
    }
    kernel->releaseBuffer(audio);
    kernel->releaseBuffer(level);
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(Compander_Ours);

// The same feed-forward compressor as one scalar loop: soft-knee curve in dB, exp, one-pole
// attack/release follower on the gain, multiply, make-up gain.
void Compander_Reference(benchmark::State& state) {
    const std::vector<double> x = signal(kFrames);
    std::vector<double> out(kFrames);
    // Gain change in dB per dB above the threshold, about -0.43 for this ratio.
    const double c = kSlope - 1.0;
    const double half = kKnee / 2.0;
    // One-pole step for a time constant of 0.02 * 44100 = 882 samples, about 0.0011; the release,
    // over 6615 samples, is about 0.00015.
    const double attack = 1.0 - std::exp(-1.0 / (kAttack * kRate));
    const double release = 1.0 - std::exp(-1.0 / (kRelease * kRate));
    // Starts at unity gain and carries over from one round to the next.
    double e = 1.0;
    for (auto _ : state) {
        for (int32_t i = 0; i < kFrames; ++i) {
            const double u = 20.0 * std::log10(std::fabs(x[i]) + 1e-15) - kThreshold;
            double g = 0.0;
            if (u >= half) {
                g = c * u;
            } else if (u > -half) {
                const double d = u + half;
                // The parabola meets both neighbours: at u = -3 it is 0, and at u = 3 it is c * 36
                // / 12 = 3c, equal to the straight line. At the threshold itself it gives about
                // -0.32 dB.
                g = c * d * d / (4.0 * half);
            }
            // From dB to a linear factor, 10^(g / 20). A level 10 dB over the threshold has g of
            // about -4.29 and a target of about 0.61.
            const double target = std::exp(g * 0.11512925464970228);
            // A target below the present gain means more reduction and takes the faster attack
            // step; otherwise the gain recovers at the release step.
            e += (target - e) * (target < e ? attack : release);
            out[i] = x[i] * e * kMakeUp;
        }
        // Exposing the pointer and then clobbering memory forces the writes to out to happen,
        // though nothing reads them.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(Compander_Reference);

}  // namespace
