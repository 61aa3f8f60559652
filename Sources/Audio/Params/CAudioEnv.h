// "audio:audio-env": the processing state an instance's binding, collector and graph share.
#pragma once

#include <atomic>
#include <cstdint>

#include "Platform/Platform.h"
#include "Sources/Core/CObject.h"

namespace qel {

class CClassTable;
class CError;

// Fields are read and written directly by their users:
//
//   field        written by (when)                                lock    read by
//   isActive     binding: activate / deactivate, on change only   lock    collector (merges
//                                                                         queued changes while
//                                                                         false)
//   sampleRate   binding's sample-rate setter, on change only     lock    data provider (lock);
//                                                                         block driver
//   blockSize    binding at resume                                none    nobody
//   latency      graph output process during its update           none    binding around each
//                                                                         process call
//   runningTime  binding after each process call / reconfigure    atomic  block driver;
//                                                                         visualisation; a
//                                                                         state save on
//                                                                         another thread
//   vizFps       init, from "viz-fps"                             none    nobody
//
// `lock` also guards the collector's pending batch and the binding's channel counts. Lock
// order: a parameter's lock before `lock`. latency and runningTime are written only by the
// process calls and the channel reconfiguration, which the binding serialises; runningTime is
// read by other threads too (lock-free: one writer, relaxed order).
class CAudioEnv : public CObject {
public:
    CAudioEnv() = default;
    ~CAudioEnv() override = default;

    // Creator of "audio:audio-env" (default class table).
    static CObject* create(CClassTable* table);

    // CObject::init, then vizFps from the attribute "viz-fps" (0 when absent or no number).
    CError* init() override;

    platform::RecursiveMutex lock;
    bool isActive = false;
    double sampleRate = 44100.0;  // Hz
    uint32_t blockSize = 512;     // frames
    uint32_t latency = 0;         // frames
    double vizFps = 0.0;
    std::atomic<double> runningTime{0.0};  // seconds processed

    // The writer's step forward by `seconds` (process calls and reconfiguration only).
    void advanceRunningTime(double seconds) {
        runningTime.store(runningTime.load(std::memory_order_relaxed) + seconds, std::memory_order_relaxed);
    }
};

}  // namespace qel
