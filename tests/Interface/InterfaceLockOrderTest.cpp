// The debug-build check of the interface lock order.
#include <gtest/gtest.h>

#include "Platform/Platform.h"
#include "Sources/Audio/Interface/CInterfaceLockOrder.h"

namespace qel {
namespace interfacelockordertest {
namespace {

TEST(InterfaceLockOrderTest, ReentryIsAllowedAndOutOfOrderIsCaught) {
    platform::RecursiveMutex connector;
    platform::RecursiveMutex base;
    platform::RecursiveMutex queue;
    const int32_t before = CInterfaceLockOrder::violationCount();
    {
        // A listener sending a command while a reply is delivered: the connector lock again.
        CInterfaceLockScope outer(kLockBaseConnector, connector);
        CInterfaceLockScope command(kLockBase, base);
        CInterfaceLockScope queued(kLockQueue, queue);
        CInterfaceLockScope again(kLockBaseConnector, connector);
    }
    EXPECT_EQ(CInterfaceLockOrder::violationCount(), before);
#ifndef NDEBUG
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            CInterfaceLockScope queued(kLockQueue, queue);
            CInterfaceLockScope command(kLockBase, base);
        },
        "out of order");
#endif
}

}  // namespace
}  // namespace interfacelockordertest
}  // namespace qel
