// Test support for in-process instances: the state a host saves with its session (the chunk of
// GetChunk, copied out of the instance) and that state given to an instance as a host gives it
// when the session is opened again (SetChunk).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Plugin/Wrapper/CAudioWrapperVST.h"

namespace qel::test {

// The instance's state as the host's GetChunk returns it; empty when the instance gave none.
inline std::vector<uint8_t> savedHostState(CAudioWrapperVST* instance) {
    void* data = nullptr;
    const intptr_t size = instance->dispatcher(static_cast<int32_t>(vst::Opcode::GetChunk), 0, 0, &data, 0.0f);
    if (size <= 0 || data == nullptr) return {};
    return std::vector<uint8_t>(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
}

// The state given to the instance by the host's SetChunk; whether the instance took it.
inline bool loadHostState(CAudioWrapperVST* instance, const std::vector<uint8_t>& state) {
    std::vector<uint8_t> copy(state);
    return instance->dispatcher(static_cast<int32_t>(vst::Opcode::SetChunk), 0, static_cast<intptr_t>(copy.size()),
                                copy.data(), 0.0f) != 0;
}

// The state a host saves of `instance`, given to the fresh instance that `reopen` puts in its
// place after closing this one, as when a host opens its saved session again.
template <class Reopen>
void reopenWithStateOf(CAudioWrapperVST*& instance, Reopen&& reopen) {
    const std::vector<uint8_t> state = savedHostState(instance);
    ASSERT_FALSE(state.empty());
    ASSERT_NO_FATAL_FAILURE(reopen());
    ASSERT_TRUE(loadHostState(instance, state));
}

}  // namespace qel::test
