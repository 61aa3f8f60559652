// Test support for in-process instances: a host callback of VST 2.4 that records every edit
// call the plug-in makes (Automate with its value, BeginEdit, EndEdit) and answers nothing else.
#pragma once

#include <cstdint>
#include <vector>

#include "Plugin/VST/VstAbi.h"

namespace qel::test {

struct HostEditCall {
    int32_t opcode;
    int32_t index;
    float value;
};

// The calls since the test last cleared them, in order.
inline std::vector<HostEditCall> g_hostEditCalls;

inline intptr_t recordingHost(vst::AEffect*, int32_t opcode, int32_t index, intptr_t, void*, float value) {
    switch (static_cast<vst::HostOpcode>(opcode)) {
    case vst::HostOpcode::Version:
        return 2400;
    case vst::HostOpcode::Automate:
    case vst::HostOpcode::BeginEdit:
    case vst::HostOpcode::EndEdit:
        g_hostEditCalls.push_back({opcode, index, value});
        return 1;
    default:
        return 0;
    }
}

}  // namespace qel::test
