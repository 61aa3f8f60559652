// The per-instance record handed to every process: audio environment, kernel context, parameter and visualisation collectors.
#pragma once

namespace qel {

class CAudioEnv;
class CAudioParamCollector;
class CAudioVizCollector;
class CZEFTAContext;

// Held by the plug-in instance; it must outlive every process of the instance. Processes keep
// a pointer and never own it.
struct CAudioProcessContext {
    CAudioEnv* env = nullptr;
    CZEFTAContext* kernel = nullptr;
    CAudioParamCollector* collector = nullptr;
    // Where meters and the spectrum analyser post their data items; null: they post nothing.
    CAudioVizCollector* vizCollector = nullptr;
};

}  // namespace qel
