// Test support for the module tests through tools/vsthost: the output level of the hosted
// plug-in for a sine on every input.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "tools/vsthost/HostedPlugin.h"

namespace qel::test {

// Runs `blocks` blocks of `frames` samples of a 0.25 sine of `hz` at `rate` on every input and
// returns the RMS of the first output over the last block (the level once settled). `sample`
// is the sine's running sample count, so that calls in a row continue its phase.
inline double sineOutputLevel(vsthost::HostedPlugin& plugin, double hz, double rate, int32_t frames, int blocks,
                              int64_t& sample) {
    std::vector<std::vector<float>> in(static_cast<size_t>(plugin.inputs()), std::vector<float>(static_cast<size_t>(frames)));
    std::vector<std::vector<float>> out(static_cast<size_t>(plugin.outputs()), std::vector<float>(static_cast<size_t>(frames)));
    std::vector<float*> inPtr, outPtr;
    for (auto& c : in) inPtr.push_back(c.data());
    for (auto& c : out) outPtr.push_back(c.data());
    double sum = 0.0;
    for (int b = 0; b < blocks; ++b) {
        for (auto& c : in) {
            for (int32_t i = 0; i < frames; ++i)
                c[static_cast<size_t>(i)] = static_cast<float>(0.25 * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(sample + i) / rate));
        }
        sample += frames;
        plugin.process(inPtr.data(), outPtr.data(), frames);
        sum = 0.0;
        for (float v : out[0]) sum += static_cast<double>(v) * v;
    }
    return std::sqrt(sum / frames);
}

}  // namespace qel::test
