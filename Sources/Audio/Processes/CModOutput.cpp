// Output process: latency report and the copy of its input channels into host buffers.
#include "Sources/Audio/Processes/CModOutput.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Sources/Audio/Params/CAudioEnv.h"
#include "Zefta/CZEFTAContext.h"

namespace qel {

void CModOutput::update() {
    if (reconfigured && env != nullptr) env->latency = static_cast<uint32_t>(inputLatency);
}

namespace {
// The last guard before the host's buffers: a value that is not finite is written as silence,
// and a 32-bit sample is held within the range of float (a larger double would become an
// infinity there). The graph keeps its values finite; this only keeps a fault of it away from
// the host.
void writeSample(void* const* buffers, bool is64, bool interleaved, int32_t channels, int32_t ch,
                 int32_t frame, double v) {
    void* base = interleaved ? buffers[0] : buffers[ch];
    if (base == nullptr) return;
    const int64_t index = interleaved ? static_cast<int64_t>(frame) * channels + ch : frame;
    if (!std::isfinite(v)) v = 0.0;
    if (is64) {
        static_cast<double*>(base)[index] = v;
    } else {
        constexpr double kFloatMax = std::numeric_limits<float>::max();
        static_cast<float*>(base)[index] = static_cast<float>(std::clamp(v, -kFloatMax, kFloatMax));
    }
}
}  // namespace

void CModOutput::writeRound(void* const* buffers, int32_t* written, int32_t requested) {
    if (mainInput == nullptr || buffers == nullptr) return;
    for (int32_t k = 0; k < mainInput->channelCount; ++k) {
        const CChannelChunk* c = mainInput->channelChunks[k];
        const int32_t ch = mainInput->mixed[k].key;
        if (ch < 0 || ch >= channelCount) continue;
        const int32_t n = std::min(requested - written[ch], frames);
        if (n <= 0) continue;
        const double* src = kernel->resolve(c->handle);
        if (src != nullptr) {
            for (int32_t i = 0; i < n; ++i)
                writeSample(buffers, is64Bit, isInterleaved, channelCount, ch, written[ch] + i, src[i]);
        }
        written[ch] += n;
    }
}

void CModOutput::finishBlock(void* const* buffers, const int32_t* written, int32_t requested) {
    if (buffers == nullptr) return;
    for (int32_t ch = 0; ch < channelCount; ++ch) {
        for (int32_t i = std::max(written[ch], 0); i < requested; ++i)
            writeSample(buffers, is64Bit, isInterleaved, channelCount, ch, i, 0.0);
    }
}

}  // namespace qel
