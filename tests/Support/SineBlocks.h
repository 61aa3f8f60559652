// Test support: blocks of a sine for a plug-in instance, as a host hands them to its
// processDoubleReplacing (a buffer for every channel the instance declares), and a thread
// that plays them at the pace of real time.
#pragma once

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <numbers>
#include <thread>
#include <utility>
#include <vector>

namespace qel::test {

class SineBlocks {
public:
    SineBlocks(int32_t inputs, int32_t outputs, int32_t blockSize, double rate)
        : buffers_(static_cast<size_t>(inputs + outputs), std::vector<double>(static_cast<size_t>(blockSize), 0.0)),
          blockSize_(blockSize), rate_(rate) {
        for (int32_t i = 0; i < inputs; ++i) inputs_.push_back(buffers_[static_cast<size_t>(i)].data());
        for (int32_t i = 0; i < outputs; ++i) outputs_.push_back(buffers_[static_cast<size_t>(inputs + i)].data());
    }
    // Of an instance: as many inputs and outputs as its effect record declares.
    template <class Instance>
    SineBlocks(Instance& instance, int32_t blockSize, double rate)
        : SineBlocks(instance.getAeffect()->numInputs, instance.getAeffect()->numOutputs, blockSize, rate) {}

    // Writes the signal's frames first .. first + blockSize - 1 of a sine of hz into the inputs,
    // input c at amplitudes[c]; the inputs past the list's end stay silent.
    void fill(int64_t first, double hz, const std::vector<double>& amplitudes) {
        for (int32_t i = 0; i < blockSize_; ++i) {
            const double v = std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(first + i) / rate_);
            for (size_t c = 0; c < amplitudes.size() && c < inputs_.size(); ++c) {
                inputs_[c][i] = amplitudes[c] * v;
            }
        }
    }
    // The same amplitude on every input.
    void fillAll(int64_t first, double hz, double amplitude) {
        fill(first, hz, std::vector<double>(inputs_.size(), amplitude));
    }

    template <class Instance>
    void process(Instance& instance) {
        instance.processDoubleReplacing(inputs_.data(), outputs_.data(), blockSize_);
    }

    int32_t inputCount() const { return static_cast<int32_t>(inputs_.size()); }
    int32_t blockSize() const { return blockSize_; }
    double rate() const { return rate_; }
    const double* output(int32_t i) const { return outputs_[static_cast<size_t>(i)]; }

private:
    std::vector<std::vector<double>> buffers_;
    std::vector<double*> inputs_, outputs_;
    int32_t blockSize_;
    double rate_;
};

// Plays a sine through an instance on a thread of its own, one block after another at the pace
// of real time, until stop() or its end; `afterBlock` sees each block's buffers once processed.
class RealTimeSine {
public:
    template <class Instance>
    RealTimeSine(Instance& instance, int32_t blockSize, double rate, double hz, std::vector<double> amplitudes,
                 std::function<void(const SineBlocks&)> afterBlock = {})
        : thread_([this, &instance, blockSize, rate, hz, amplitudes = std::move(amplitudes),
                   afterBlock = std::move(afterBlock)] {
              SineBlocks blocks(instance, blockSize, rate);
              const auto start = std::chrono::steady_clock::now();
              for (int64_t played = 0; !stop_.load(); played += blockSize) {
                  blocks.fill(played, hz, amplitudes);
                  blocks.process(instance);
                  if (afterBlock) afterBlock(blocks);
                  std::this_thread::sleep_until(
                      start + std::chrono::microseconds((played + blockSize) * 1000000 / static_cast<int64_t>(rate)));
              }
          }) {}
    ~RealTimeSine() { stop(); }
    RealTimeSine(const RealTimeSine&) = delete;
    RealTimeSine& operator=(const RealTimeSine&) = delete;

    void stop() {
        stop_.store(true);
        if (thread_.joinable()) thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace qel::test
