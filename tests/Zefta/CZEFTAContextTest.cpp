// Kernel context: slot order and reuse, buffer growth, exhaustion, handles, calls, watches.
#include "Zefta/CZEFTAContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Platform/Prefault.h"
#include "Zefta/CZEFTAKernelTable.h"
#include "tests/Support/PageResidency.h"
#include "tests/Zefta/ZeftaTestSupport.h"

namespace qel {
namespace czeftacontexttest {
namespace {

using zeftatest::ZeftaContextTest;
using CZEFTAContextTest = ZeftaContextTest;

TEST_F(CZEFTAContextTest, SlotsComeInOrderAndTheLastReleasedComesBackFirstWithItsMemory) {
    const ZEFTAHandle a = buffer(16), b = buffer(16), c = buffer(16);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(c, 2);
    double* mem = data(b);
    mem[3] = 42.0;
    ctx->releaseBuffer(b);
    EXPECT_EQ(ctx->freeHead(), 1);
    const ZEFTAHandle again = buffer(8);  // not larger: same memory, contents kept
    EXPECT_EQ(again, 1);
    EXPECT_EQ(data(again), mem);
    EXPECT_EQ(mem[3], 42.0);
    EXPECT_EQ(ctx->slot(1).capacity, 128);
    EXPECT_EQ(buffer(1), 3);
}

TEST_F(CZEFTAContextTest, ALargerSizeReplacesTheBuffer) {
    const ZEFTAHandle a = buffer(4);
    ctx->releaseBuffer(a);
    const ZEFTAHandle b = buffer(100000);
    EXPECT_EQ(b, a);
    EXPECT_EQ(ctx->slot(a).capacity, 800000);
    double* p = data(b);
    p[99999] = 1.0;  // the whole new size is usable (ASan checks)
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
}

// A small buffer released last is not the one a large request grows: the request takes a
// free buffer that holds it, and nothing is replaced.
TEST_F(CZEFTAContextTest, ARequestTakesAFreeBufferThatHoldsItBeforeGrowingOne) {
    const ZEFTAHandle large = buffer(4096), small = buffer(16);
    double* largeData = data(large);
    double* smallData = data(small);
    ctx->releaseBuffer(large);
    ctx->releaseBuffer(small);
    ASSERT_EQ(ctx->freeHead(), small);
    EXPECT_EQ(buffer(4000), large);
    EXPECT_EQ(data(large), largeData);
    EXPECT_EQ(buffer(2), small);
    EXPECT_EQ(data(small), smallData);
    EXPECT_EQ(ctx->slot(small).capacity, 128);
}

// Free slots with a buffer take the largest size of the pool; a slot in use keeps its buffer
// and contents, a slot that never had one stays empty, and nothing grows twice.
TEST_F(CZEFTAContextTest, GrowingFreeBuffersSizesUsedFreeSlotsToTheLargestBuffer) {
    const ZEFTAHandle small = buffer(1), held = buffer(2), large = buffer(512), tiny = buffer(3);
    data(held)[1] = 7.0;
    double* heldData = data(held);
    ctx->releaseBuffer(small);
    ctx->releaseBuffer(large);
    ctx->releaseBuffer(tiny);
    ASSERT_EQ(ctx->growFreeBuffers(), nullptr);
    EXPECT_EQ(ctx->slot(small).capacity, 4096);
    EXPECT_EQ(ctx->slot(tiny).capacity, 4096);
    EXPECT_EQ(ctx->slot(large).capacity, 4096);
    EXPECT_EQ(ctx->slot(held).capacity, 16);
    EXPECT_EQ(data(held), heldData);
    EXPECT_EQ(heldData[1], 7.0);
    EXPECT_EQ(ctx->slot(4).capacity, 0);
    const double* grown = ctx->slot(small).data;
    ASSERT_EQ(ctx->growFreeBuffers(), nullptr);
    EXPECT_EQ(ctx->slot(small).data, grown);
    // Every free slot serves a buffer of the largest size without growing again.
    for (int32_t i = 0; i < 3; ++i) {
        const ZEFTAHandle h = buffer(512);
        EXPECT_NE(h, held);
        data(h)[511] = 1.0;  // the whole size is usable (ASan checks)
    }
    EXPECT_EQ(ctx->slot(small).data, grown);
}

// Headroom: the first fresh slots of the free list (after every used one) get the largest
// size too, the rest stay empty; a pool that never had a buffer grows nothing.
TEST_F(CZEFTAContextTest, GrowingFreeBuffersGivesFreshSlotsOfHeadroomTheLargestSize) {
    ASSERT_EQ(ctx->growFreeBuffers(4), nullptr);
    EXPECT_EQ(ctx->slot(0).capacity, 0);
    const ZEFTAHandle a = buffer(512), b = buffer(1);
    ctx->releaseBuffer(a);
    ctx->releaseBuffer(b);
    ASSERT_EQ(ctx->growFreeBuffers(2), nullptr);
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(ctx->slot(i).capacity, 4096) << i;
    EXPECT_EQ(ctx->slot(4).capacity, 0);
    // Again: the headroom is kept, not added to; a byte budget limits it.
    ASSERT_EQ(ctx->growFreeBuffers(2), nullptr);
    EXPECT_EQ(ctx->slot(4).capacity, 0);
    ASSERT_EQ(ctx->growFreeBuffers(3, 4096 * 3 - 1), nullptr);
    EXPECT_EQ(ctx->slot(4).capacity, 0);
    // Four buffers of the largest size in a row are served without growing.
    const double* before[4];
    for (int32_t i = 0; i < 4; ++i) before[i] = ctx->slot(i).data;
    for (int32_t i = 0; i < 4; ++i) EXPECT_LT(buffer(512), 4);
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(ctx->slot(i).data, before[i]) << i;
}

// The headroom's fresh buffers cost no memory until they are written: no page of theirs is
// present after growing, and each is whole and writable when used. A later growth past their
// size replaces them with heap blocks (the sanitizer sees that none of them is freed as one);
// asked to, it makes the first new ones present as far as the buffers used so far reach.
TEST_F(CZEFTAContextTest, HeadroomBuffersTakeNoPageUntilWritten) {
    constexpr int32_t kDoubles = 8200;  // a little over 16 pages each
    ctx->releaseBuffer(buffer(kDoubles));
    ASSERT_EQ(ctx->growFreeBuffers(6), nullptr);
    for (int32_t i = 1; i <= 6; ++i) {
        ASSERT_EQ(ctx->slot(i).capacity, kDoubles * 8) << i;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(ctx->slot(i).data) % 64, 0u) << i;
        const int64_t resident = test::residentPages(ctx->slot(i).data, kDoubles * 8);
        if (resident < 0) GTEST_SKIP() << "page residency is not known on this system";
        EXPECT_EQ(resident, 0) << "headroom slot " << i;
    }
    std::vector<ZEFTAHandle> taken;
    for (int32_t i = 0; i < 7; ++i) {
        taken.push_back(buffer(kDoubles));
        std::fill_n(data(taken.back()), kDoubles, static_cast<double>(i));
    }
    for (int32_t i = 0; i < 7; ++i) {
        EXPECT_EQ(data(taken[i])[0], i);
        EXPECT_EQ(data(taken[i])[kDoubles - 1], i);
    }
    for (ZEFTAHandle h : taken) ctx->releaseBuffer(h);
    ASSERT_EQ(ctx->growFreeBuffers(6, INT64_MAX, kDoubles * 16, 2 * kDoubles * 8), nullptr);
    // Seven slots used so far, six more of headroom, the first two present for the size used.
    for (int32_t i = 0; i < 13; ++i) EXPECT_EQ(ctx->slot(i).capacity, kDoubles * 16) << i;
    EXPECT_EQ(ctx->slot(13).capacity, 0);
    double probe[1024];
    if (platform::prefaultMemory(probe, sizeof probe)) {
        for (int32_t i = 7; i < 9; ++i) EXPECT_GE(test::residentPages(ctx->slot(i).data, kDoubles * 8), 16) << i;
        EXPECT_EQ(test::residentPages(ctx->slot(7).data + kDoubles + 512, kDoubles * 8 - 8192), 0);
    }
    for (int32_t i = 9; i < 13; ++i) EXPECT_EQ(test::residentPages(ctx->slot(i).data, kDoubles * 16), 0) << i;
}

// A lasting buffer (an analysis ring, a plan) neither sets the size that growing free buffers
// gives the others nor is grown itself, in use or free. Reserving lasting buffers counts the
// free ones, adds free ones for the rest (those in use do not count), and adds nothing when
// called again; lasting requests are then served by them without a new buffer.
TEST_F(CZEFTAContextTest, LastingBuffersStayOutOfGrowingAndReservingCountsTheFreeOnes) {
    const ZEFTAHandle round = buffer(64), other = buffer(16);
    ZEFTAHandle lasting = kZEFTANoBuffer, held = kZEFTANoBuffer;
    ASSERT_EQ(ctx->acquireLastingBuffer(65536, lasting), nullptr);
    ASSERT_EQ(ctx->acquireLastingBuffer(65536, held), nullptr);
    EXPECT_TRUE(ctx->isLasting(lasting));
    EXPECT_FALSE(ctx->isLasting(round));
    ctx->releaseBuffer(round);
    ctx->releaseBuffer(other);
    ctx->releaseBuffer(lasting);
    ASSERT_EQ(ctx->growFreeBuffers(), nullptr);
    EXPECT_EQ(ctx->slot(other).capacity, 512);  // the round buffer's size, not the lasting ones'
    EXPECT_EQ(ctx->slot(lasting).capacity, 65536);
    EXPECT_EQ(ctx->slot(held).capacity, 65536);

    const auto freeLasting = [&] {
        std::vector<int32_t> found;
        for (int32_t i = ctx->freeHead(); i >= 0; i = ctx->slot(i).refCount) {
            if (ctx->isLasting(i) && ctx->slot(i).capacity >= 32768) found.push_back(i);
        }
        return found;
    };
    // One free lasting buffer of at least 32768 bytes: two more are made; the held one does
    // not count. Called again, nothing is added.
    ASSERT_EQ(ctx->reserveLastingBuffers(3, 32768), nullptr);
    const std::vector<int32_t> reserved = freeLasting();
    ASSERT_EQ(reserved.size(), 3u);
    ASSERT_EQ(ctx->reserveLastingBuffers(3, 32768), nullptr);
    EXPECT_EQ(freeLasting(), reserved);
    std::vector<const double*> blocks;
    for (int32_t i : reserved) blocks.push_back(ctx->slot(i).data);
    ZEFTAHandle taken[3];
    for (ZEFTAHandle& h : taken) ASSERT_EQ(ctx->acquireLastingBuffer(32768, h), nullptr);
    for (ZEFTAHandle h : taken) {
        EXPECT_NE(std::find(blocks.begin(), blocks.end(), ctx->slot(h).data), blocks.end());
        ctx->releaseBuffer(h);
    }
    ctx->releaseBuffer(held);
}

TEST_F(CZEFTAContextTest, ExhaustedPoolIsReportedAsAnErrorAndLeavesThePoolIntact) {
    for (int32_t i = 0; i < CZEFTAContext::kSlotCount; ++i) ASSERT_EQ(buffer(1), i);
    ZEFTAHandle h = 123;
    CError* e = ctx->acquireBuffer(8, h);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(h, kZEFTANoBuffer);
    EXPECT_TRUE(e->entry(0).equalsText("All 4000 buffer slots are in use."));
    CError::destroy(e);
    EXPECT_EQ(ctx->freeHead(), -1);
    ctx->releaseBuffer(1234);
    EXPECT_EQ(buffer(1), 1234);
    EXPECT_EQ(ctx->resolve(kZEFTANoBuffer), nullptr);
}

TEST_F(CZEFTAContextTest, HandleOffsetsAreBytesAboveTheSlotBits) {
    const ZEFTAHandle h = buffer(70000);
    double* base = data(h);
    EXPECT_EQ(zeftaAdvance(h, 1), h + 0x8000);
    EXPECT_EQ(ctx->resolve(zeftaAdvance(h, 5)), base + 5);
    EXPECT_EQ(ctx->resolve(h + (3 << 12)), reinterpret_cast<double*>(reinterpret_cast<char*>(base) + 3));
    EXPECT_EQ(ctx->resolve(zeftaAdvance(h, 65535)), base + 65535);  // largest offset
    EXPECT_EQ(zeftaSlotOf(zeftaAdvance(h, 65535)), h);
    // Reference operations on an offset handle act on its slot.
    ctx->addRef(zeftaAdvance(h, 7));
    EXPECT_EQ(ctx->slot(h).refCount, 2);
    ctx->releaseBuffer(zeftaAdvance(h, 9));
    EXPECT_EQ(ctx->slot(h).refCount, 1);
}

TEST_F(CZEFTAContextTest, CallsHoldOperandReferencesOnlyWhileTheyRunAndRecycleRecords) {
    const ZEFTAHandle a = buffer(8);
    const ZEFTAHandle b = buffer(8);
    for (int i = 0; i < 8; ++i) data(b)[i] = i;
    CZEFTACall* call = ctx->allocCall();
    call->desc = &kZEFTA_add2;
    call->length = 8;
    ctx->bindOperand(call, 0, a);
    ctx->bindOperand(call, 1, b);
    ctx->bindOperand(call, 2, b);  // the same slot twice: two references
    EXPECT_EQ(ctx->slot(b).refCount, 3);
    EXPECT_EQ(call->opSlot[2], b);
    EXPECT_EQ(call->opData[2], data(b));
    ctx->runCall(call);
    EXPECT_EQ(ctx->slot(a).refCount, 1);
    EXPECT_EQ(ctx->slot(b).refCount, 1);
    EXPECT_EQ(data(a)[7], 14.0);
    EXPECT_EQ(ctx->allocCall(), call);  // recycled record comes back

    // A temporary buffer released by its owner and used by a call goes free after the call.
    const ZEFTAHandle t = buffer(8);
    ctx->makeCall(&kZEFTA_add3, 8, 0.0, a, b, b, b);
    ctx->call2p(&kZEFTA_mulc, 8, 0.5, t, a);
    ctx->releaseBuffer(t);
    EXPECT_EQ(ctx->freeHead(), t);
    ctx->waitAll();  // no workers: returns at once
}

TEST_F(CZEFTAContextTest, AWatchFiresOnceOnTheFirstCallThatUsesTheSlot) {
    const ZEFTAHandle out = buffer(4);
    const ZEFTAHandle in = buffer(4);
    uint8_t readyA = 0, readyB = 0;
    ctx->watchBuffer(out, &readyA, &readyB);
    EXPECT_TRUE(ctx->watch(out).readers & CZEFTASlotWatch::kWatchBit);
    ctx->call2(&kZEFTA_add2i, 4, in, in);  // another slot: the watch stays armed
    EXPECT_EQ(readyA + readyB, 0);
    ctx->call2(&kZEFTA_copy, 4, out, in);
    EXPECT_EQ(readyA, 1);
    EXPECT_EQ(readyB, 1);
    EXPECT_FALSE(ctx->watch(out).readers & CZEFTASlotWatch::kWatchBit);
    readyA = readyB = 0;
    ctx->call2(&kZEFTA_copy, 4, out, in);
    EXPECT_EQ(readyA + readyB, 0);

    ctx->watchBuffer(out, &readyA, &readyB);
    ctx->unwatchBuffer(out);
    ctx->call2(&kZEFTA_copy, 4, out, in);
    EXPECT_EQ(readyA + readyB, 0);
}

// A run on held operands takes no references of its own: the counts stay the callers', the
// same slot may come twice, and an armed watch on any operand (the last one here) fires after
// the run as a bound call's release fires it.
TEST_F(CZEFTAContextTest, ARunOnHeldOperandsKeepsTheCountsAndFiresTheWatchOfAnyOperand) {
    const ZEFTAHandle out = buffer(8);
    const ZEFTAHandle a = buffer(8);
    const ZEFTAHandle b = buffer(8);
    ctx->addRef(b);  // a second holder of b
    for (int i = 0; i < 8; ++i) {
        data(a)[i] = i;
        data(b)[i] = 10 * i;
    }
    uint8_t readyA = 0, readyB = 0;
    ctx->watchBuffer(b, &readyA, &readyB);
    const ZEFTAHandle ops[4] = {out, a, b, b};
    ctx->runHeld(&kZEFTA_add3, 8, 0.0, ops, 4);
    EXPECT_EQ(data(out)[7], 7.0 + 140.0);
    EXPECT_EQ(ctx->slot(out).refCount, 1);
    EXPECT_EQ(ctx->slot(a).refCount, 1);
    EXPECT_EQ(ctx->slot(b).refCount, 2);
    EXPECT_EQ(readyA, 1);
    EXPECT_EQ(readyB, 1);
    EXPECT_FALSE(ctx->watch(b).readers & CZEFTASlotWatch::kWatchBit);
    // With the watch gone, releasing the holders frees the slots as before.
    ctx->releaseBuffer(b);
    ctx->releaseBuffer(b);
    EXPECT_EQ(ctx->freeHead(), b);
}

// Re-arming an armed watch, dropping an unarmed one, firing and dropping in any order leave
// every other armed watch firing on its slot's next call.
TEST_F(CZEFTAContextTest, WatchesOfOtherSlotsStillFireAfterAnyArmAndDropOrder) {
    enum Step { kArm, kDrop, kUse };
    struct Case {
        const char* name;
        std::vector<Step> first;  // applied to slot a before b's watch is armed and b is used
    };
    const Case cases[] = {
        {"armed twice, dropped once", {kArm, kArm, kDrop}},
        {"dropped while unarmed", {kDrop, kDrop}},
        {"fired, then dropped", {kArm, kUse, kDrop}},
        {"fired twice over", {kArm, kUse, kArm, kUse, kUse}},
        {"dropped, then fired", {kArm, kDrop, kArm, kUse, kDrop}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ZEFTAHandle a = buffer(4);
        const ZEFTAHandle b = buffer(4);
        uint8_t flags[4] = {};
        for (Step s : c.first) {
            if (s == kArm) ctx->watchBuffer(a, &flags[0], &flags[1]);
            if (s == kDrop) ctx->unwatchBuffer(a);
            if (s == kUse) ctx->call2(&kZEFTA_copy, 4, a, a);
        }
        flags[0] = flags[1] = 0;
        ctx->watchBuffer(b, &flags[2], &flags[3]);
        ctx->call2(&kZEFTA_copy, 4, a, a);
        EXPECT_EQ(flags[0] + flags[1], 0);
        ctx->call2(&kZEFTA_copy, 4, b, a);
        EXPECT_EQ(flags[2], 1);
        EXPECT_EQ(flags[3], 1);
        ctx->releaseBuffer(a);
        ctx->releaseBuffer(b);
    }
}

TEST_F(CZEFTAContextTest, BufferRefReleasesOnReassignAndDestruction) {
    {
        ZEFTABufferRef ref;
        ASSERT_EQ(ref.acquire(ctx.get(), 64), nullptr);
        EXPECT_EQ(ref.handle(), 0);
        ASSERT_EQ(ref.acquire(ctx.get(), 64), nullptr);  // old slot released first
        EXPECT_EQ(ref.handle(), 0);
        const ZEFTAHandle other = buffer(2);
        ref.assign(ctx.get(), other);
        EXPECT_EQ(ctx->freeHead(), 0);
        EXPECT_EQ(ref.data(), data(other));
    }
    EXPECT_EQ(ctx->freeHead(), 1);
}

TEST(CZEFTAContextLifetimeTest, DestroyingTheContextFreesReferencedBuffersAndRecords) {
    auto ctx = std::make_unique<CZEFTAContext>();
    ZEFTAHandle h;
    for (int i = 0; i < 10; ++i) ASSERT_EQ(ctx->acquireBuffer(1024, h), nullptr);
    ctx->addRef(h);
    std::vector<CZEFTACall*> calls;
    for (int i = 0; i < 3; ++i) calls.push_back(ctx->allocCall());
    for (CZEFTACall* c : calls) {
        c->desc = &kZEFTA_fill0;
        c->length = 0;
        ctx->bindOperand(c, 0, h);
        ctx->runCall(c);
    }
    ctx.reset();  // the leak checker of the sanitizer build verifies the release
}

}  // namespace
}  // namespace czeftacontexttest
}  // namespace qel
