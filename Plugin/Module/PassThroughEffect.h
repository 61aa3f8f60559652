// STAND-IN until the instance wrapper exists: a minimal effect that passes audio through.
#pragma once

#include "Sources/Audio/VST/AudioEffectX.h"

namespace qel {

// What VSTPluginMain hands out until the wrapper of the product's graph replaces it: two
// inputs, two outputs, no parameters, one program, each output channel a copy of the input
// channel of the same number (a missing input reads as silence). Exists so that the module's
// shell (export, start-up, install) and the command-line host can be built and tested now.
class PassThroughEffect : public vst::AudioEffectX {
public:
    explicit PassThroughEffect(vst::HostCallback host);

    void processReplacing(float** inputs, float** outputs, int32_t frames) override;
    void processDoubleReplacing(double** inputs, double** outputs, int32_t frames) override;
    bool setProcessPrecision(int32_t precision) override;
    bool getEffectName(char* text) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    vst::PlugCategory getPlugCategory() override { return vst::PlugCategory::Effect; }
};

}  // namespace qel
