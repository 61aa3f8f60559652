// STAND-IN until the instance wrapper exists: a minimal effect that passes audio through.
#include "Plugin/Module/PassThroughEffect.h"

#include <algorithm>
#include <cstring>

namespace qel {

namespace {

// One body serves both sample widths. `channels` is the output count and also bounds the reads of
// `inputs`, so the two pin counts set in the constructor must stay equal.
template <typename Sample>
void passThrough(Sample** inputs, Sample** outputs, int32_t channels, int32_t frames) {
    for (int32_t c = 0; c < channels; ++c) {
        if (outputs[c] == nullptr) continue;
        // Skipping this case also matters for `copy_n`, whose output must not start inside the
        // range it reads.
        if (inputs[c] == outputs[c]) continue;  // processed in place: already there
        if (inputs[c] != nullptr) {
            std::copy_n(inputs[c], frames, outputs[c]);
        } else {
            std::fill_n(outputs[c], frames, Sample{});
        }
    }
}

}  // namespace

PassThroughEffect::PassThroughEffect(vst::HostCallback host) : AudioEffectX(host, 1, 0) {
    setNumInputs(2);
    setNumOutputs(2);
    canProcessReplacing(true);
    canDoubleReplacing(true);
}

void PassThroughEffect::processReplacing(float** inputs, float** outputs, int32_t frames) {
    passThrough(inputs, outputs, cEffect.numOutputs, frames);
}

void PassThroughEffect::processDoubleReplacing(double** inputs, double** outputs,
                                               int32_t frames) {
    passThrough(inputs, outputs, cEffect.numOutputs, frames);
}

// Nothing is stored: the host picks the width by the entry it calls, and both entries run the same
// template.
bool PassThroughEffect::setProcessPrecision(int32_t precision) {
    return precision == static_cast<int32_t>(vst::ProcessPrecision::Float32) ||
           precision == static_cast<int32_t>(vst::ProcessPrecision::Float64);
}

// `text` is the dispatcher's scratch buffer, which textCall cuts to the host's size afterwards, so
// the literal only has to fit kTextScratchSize.
bool PassThroughEffect::getEffectName(char* text) {
    std::strcpy(text, "Corvantis");
    return true;
}

bool PassThroughEffect::getVendorString(char* text) {
    std::strcpy(text, "Tavrelo");
    return true;
}

bool PassThroughEffect::getProductString(char* text) {
    std::strcpy(text, "Tavrelo Corvantis");
    return true;
}

}  // namespace qel
