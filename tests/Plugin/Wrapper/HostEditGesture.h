// Test support for the module tests through tools/vsthost: the host's record of one edit gesture.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tools/vsthost/HostedPlugin.h"

namespace qel::test {

// Expects the edit calls to be exactly one gesture on the parameter `index`: BeginEdit, at
// least one Automate, EndEdit, all of that parameter, the last automation carrying `value`.
// Call: a record with `opcode` (the host opcode or its number), `index` and `value`.
template <class Call>
inline void expectOneEditGesture(const std::vector<Call>& calls, int32_t index, float value) {
    const auto code = [](const Call& c) { return static_cast<int32_t>(c.opcode); };
    const auto of = [](vst::HostOpcode o) { return static_cast<int32_t>(o); };
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(code(calls.front()), of(vst::HostOpcode::BeginEdit));
    EXPECT_EQ(calls.front().index, index);
    EXPECT_EQ(code(calls.back()), of(vst::HostOpcode::EndEdit));
    EXPECT_EQ(calls.back().index, index);
    for (size_t i = 1; i + 1 < calls.size(); ++i) {
        EXPECT_EQ(code(calls[i]), of(vst::HostOpcode::Automate)) << i;
        EXPECT_EQ(calls[i].index, index) << i;
    }
    EXPECT_NEAR(calls[calls.size() - 2].value, value, 1e-6);
}

}  // namespace qel::test
