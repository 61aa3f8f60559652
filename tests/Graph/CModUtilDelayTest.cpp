// Delay line and latency alignment: pass-through, held first sample, cross-faded delay changes, delay items of links.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "Sources/Audio/Graph/CModUtilDelay.h"
#include "Sources/Audio/Graph/CProcessDelayItem.h"
#include "Sources/Audio/Params/CAudioEnv.h"
#include "Sources/Audio/Processes/CModNode.h"
#include "Sources/Audio/Processes/CModOutput.h"
#include "tests/Graph/GraphTestUtil.h"

namespace qel {
namespace cmodutildelaytest {
namespace {

using namespace graphtest;

// A ramp x[i] = start + i.
std::vector<double> ramp(int32_t n, double start) {
    std::vector<double> v(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) v[i] = start + i;
    return v;
}

// The ramp starts at 1.0 and goes on across calls, so input frame t holds t + 1 for the whole life
// of the fixture. A real sample therefore differs from the fill value 0, and an output value tells
// which frame it was read from.
struct DelayFixture : ::testing::Test {
    // Runs n frames of the ramp continuing at `position` through the line, returns the output.
    std::vector<double> run(int32_t n) {
        const ZEFTAHandle x = buffer(kernel, ramp(n, position));
        // The output is prefilled with -1, a value neither the ramp nor the fill produces, so a
        // frame the line leaves unwritten shows up.
        const ZEFTAHandle y = constant(kernel, n, -1.0);
        line.process(x, y, n);
        const double* out = kernel->resolve(y);
        // The samples are copied out before the buffer is released, because the resolved pointer
        // belongs to the buffer.
        std::vector<double> result(out, out + n);
        kernel->releaseBuffer(x);
        kernel->releaseBuffer(y);
        position += n;
        return result;
    }
    // Members are built in this order and destroyed in reverse: kernel is read from context, and
    // line has to go while the context still exists. Keep context declared first.
    std::unique_ptr<CZEFTAContext> context = std::make_unique<CZEFTAContext>();
    CZEFTAContext* kernel = context.get();
    CModUtilDelay line;  // destroyed before the context
    double position = 1.0;
};

TEST_F(DelayFixture, DelayZeroPassesEveryFrameThrough) {
    line.configure(kernel, 1024, 512, false);
    // The third block covers frames 1003 to 1702 and so crosses the chunk boundary at 1024 with a
    // single chunk in the ring.
    for (int32_t n : {1000, 3, 700}) {
        const double first = position;
        const std::vector<double> out = run(n);
        for (int32_t i = 0; i < n; ++i) ASSERT_DOUBLE_EQ(out[i], first + i);
    }
    EXPECT_EQ(line.chunkCount(), 1);
}

// Output frame t is input frame t - delay (the fill value 0 before the first input), for
// delays up to the ring's margin, over blocks that start anywhere in a chunk and wrap the ring.
TEST(DelayLine, EveryDelayTheRingHoldsReadsTheFrameThatFarBack) {
    struct Case {
        int32_t chunk;
        int32_t delay;
    };
    // With the chunk count ceil((delay + 256) / chunk), the delays sit on both sides of a full
    // ring: 1024 with delay 768 fills one chunk exactly, while 1023 gives 1279 frames and needs
    // two. Chunk 1 with delay 3 is the extreme, with 259 chunks of one frame.
    const Case cases[] = {{1024, 0},   {1024, 1},   {1024, 255}, {1024, 300}, {1024, 768},
                          {1024, 1023}, {1024, 1024}, {1024, 2000}, {512, 511}, {512, 1280},
                          {100, 99},    {100, 100},   {100, 157},   {100, 356}, {1, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "chunk " << c.chunk << ", delay " << c.delay);
        auto context = std::make_unique<CZEFTAContext>();
        CModUtilDelay line;
        line.configure(context.get(), c.chunk, 512, false);
        // Set before the first input, so the delay holds from frame 0 and no fade mixes into the
        // expected values.
        line.setDelay(c.delay);
        int32_t t = 0;
        // The blocks add up to 4342 frames, more than the longest delay of 2000, so every case
        // also reads real input. The block of 2048 spans at least two whole chunks' worth of
        // frames in one call.
        for (int32_t n : {1000, 3, 700, 513, 1, 2048, 77}) {
            const ZEFTAHandle x = buffer(context.get(), ramp(n, t + 1.0));
            const ZEFTAHandle y = constant(context.get(), n, -1.0);
            line.process(x, y, n);
            const double* out = context->resolve(y);
            for (int32_t i = 0; i < n; ++i) {
                // For example, with delay 300 the first frame of the second block is t = 1000 and
                // reads frame 700, which holds 701. A negative index lies before the first input.
                const int32_t from = t + i - c.delay;
                ASSERT_EQ(out[i], from < 0 ? 0.0 : from + 1.0) << "frame " << t + i;
            }
            context->releaseBuffer(x);
            context->releaseBuffer(y);
            t += n;
        }
    }
}

TEST_F(DelayFixture, FreshLineTakesItsDelayAtOnceAndReadsTheFillValueFirst) {
    line.configure(kernel, 1024, 512, false);
    line.setDelay(300);
    EXPECT_FALSE(line.fading);
    EXPECT_EQ(line.chunkCount(), 1);  // ceil((300 + 256) / 1024)
    const std::vector<double> out = run(1000);
    // Frame 299 would read input frame -1; frame 300 reads input frame 0, which holds 1.0, and
    // frame 999 reads frame 699, which holds 700.
    EXPECT_DOUBLE_EQ(out[299], 0.0);
    EXPECT_DOUBLE_EQ(out[300], 1.0);
    EXPECT_DOUBLE_EQ(out[999], 700.0);
    // The line has taken input by now, so this change fades instead of applying at once. The ring
    // must hold 2000 + 256 frames, which is 2.2 chunks, rounded up to 3.
    line.setDelay(2000);
    EXPECT_EQ(line.chunkCount(), 3);  // sized for the larger of both delays while fading
}

TEST_F(DelayFixture, DelayChangeCrossFadesOver512FramesFromTheOldSignal) {
    line.configure(kernel, 1024, 512, false);
    // Without earlier input the new delay would be taken at once and there would be no fade to
    // measure.
    run(2000);  // history
    const double start = position;
    line.setDelay(100);
    ASSERT_TRUE(line.fading);
    const std::vector<double> out = run(700);
    for (int32_t k : {0, 1, 200, 511}) {
        // The weight of the new delay follows half a cosine from 0 at k = 0 to 1 at k = 512. At k
        // = 200 it is about 0.332, so with start = 2001 the output is 2201 - 33.2, about 2167.8.
        const double w = 0.5 - 0.5 * std::cos(M_PI * k / 512);
        const double now = start + k;
        EXPECT_NEAR(out[k], (1.0 - w) * now + w * (now - 100), 1e-7) << k;
    }
    EXPECT_DOUBLE_EQ(out[0], start);
    // Frame 512 is the first one after the fade and carries the new delay alone: 2001 + 512 - 100
    // = 2413. The block of 700 frames runs past the fade's end, so the state change inside a block
    // is covered as well.
    EXPECT_DOUBLE_EQ(out[512], start + 512 - 100);
    EXPECT_FALSE(line.fading);
}

TEST_F(DelayFixture, PendingDelaysDuringAFadeKeepOnlyTheLast) {
    line.configure(kernel, 1024, 512, false);
    // Some input is needed first, so that the next call starts a fade towards 100 and the later
    // ones have to wait.
    run(10);
    line.setDelay(100);
    line.setDelay(200);
    line.setDelay(300);
    line.setDelay(400);
    EXPECT_EQ(line.pendingDelay, 400);
    line.setDelay(100);  // back to the fade's target: nothing pending
    // -1 stands for no pending delay; 0 could not, as it is a valid delay.
    EXPECT_EQ(line.pendingDelay, -1);
    line.setDelay(50);
    // Exactly the fade's length: the fade to 100 ends with this block and the pending 50 takes
    // over. The member delay then already names the target of the new fade, although fading is
    // still true.
    run(512);
    EXPECT_EQ(line.delay, 50);  // the pending delay starts the next fade
    EXPECT_TRUE(line.fading);
}

TEST(LatencyAlignment, LowerLatencyPortGetsADelayItemHoldingItsFirstSample) {
    Instance instance;
    CSink* p = makeSink(instance);
    CProcessLink* a = p->addInputFeed(0, 0, 0.0);
    // The last argument is the channel's latency in frames. Port 0 arrives with 10 and port 1 with
    // 30, so the process aligns to the larger and port 0 must wait 30 - 10 = 20 frames.
    a->current->addChannel(0, 0, 10);
    CProcessLink* b = p->addInputFeed(1, 0, 0.0);
    b->current->addChannel(0, 0, 30);
    a->current->pushChunk(0, buffer(instance.kernel, ramp(64, 1.0)), 64);
    push(instance.kernel, b, 0, 64, 0.0);
    ASSERT_TRUE(p->processAvailable());
    EXPECT_EQ(p->inputLatency, 30);
    EXPECT_EQ(p->mainInput->mixed[0].latency, 10);
    EXPECT_EQ(p->findInputPort(1)->mixed[0].latency, 30);
    ASSERT_NE(a->delayItems[0], nullptr);
    EXPECT_EQ(a->delayItems[0]->line.delay, 20);
    EXPECT_EQ(b->delayItems[0], nullptr);
    // Output frame t reads input frame t - 20, so frame 63 shows input frame 43, which holds 44.
    // Frame 19 is the telling one: a bare line would give its fill value 0 there.
    const std::vector<double> out = channelSamples(p, p->mainInput, 0);
    EXPECT_DOUBLE_EQ(out[0], 1.0);
    EXPECT_DOUBLE_EQ(out[19], 1.0);  // the first input sample, held
    EXPECT_DOUBLE_EQ(out[20], 1.0);
    EXPECT_DOUBLE_EQ(out[21], 2.0);
    EXPECT_DOUBLE_EQ(out[63], 44.0);
    p->advanceBlock();
    // The process uses the instance's kernel, so it is deleted before the instance leaves scope
    // and takes the kernel with it.
    delete p;
}

TEST(LatencyAlignment, SharedBufferIsCopiedBeforeItIsDelayed) {
    Instance instance;
    CSink* p = makeSink(instance);
    CProcessLink* a = p->addInputFeed(0, 0, 0.0);
    a->current->addChannel(0, 0, 0);
    CProcessLink* b = p->addInputFeed(1, 0, 0.0);
    b->current->addChannel(0, 0, 64);
    const ZEFTAHandle shared = buffer(instance.kernel, ramp(128, 1.0));
    // This second reference is the test's own and is given back by releaseBuffer at the end. It
    // keeps the buffer shared while the process delays its channel in place.
    instance.kernel->addRef(shared);  // another consumer holds it too
    a->current->pushChunk(0, shared, 128);
    // Port 1 has 100 frames against 128 on port 0, so the round is cut to 100 and 28 frames of the
    // first chunk remain for later.
    push(instance.kernel, b, 0, 100, 0.0);
    ASSERT_TRUE(p->processAvailable());
    EXPECT_EQ(p->frames, 100);
    EXPECT_NE(p->mainInput->channelChunks[0]->handle, shared);
    EXPECT_DOUBLE_EQ(instance.kernel->resolve(shared)[70], 71.0);  // the other consumer's view
    // The latencies 0 and 64 give a delay of 64, so frame 70 shows input frame 6, which holds 7,
    // while the shared buffer still has 71 there.
    EXPECT_DOUBLE_EQ(channelSamples(p, p->mainInput, 0)[70], 7.0);
    // Frames past the round are copied unchanged, to be delayed in the next round.
    EXPECT_DOUBLE_EQ(instance.kernel->resolve(p->mainInput->channelChunks[0]->handle)[110], 111.0);
    p->advanceBlock();
    instance.kernel->releaseBuffer(shared);
    delete p;
}

TEST(Node, PassesItsInputByReferenceToEveryConsumer) {
    Instance instance;
    paramtest::Root defRoot;
    auto* def = make<CModNodeDef>(defRoot.root, "n", {});
    finish(def);
    CAudioProcessBase* node = nullptr;
    ASSERT_EQ(def->createProcessTree(node, CString("n"), &instance.context, 0.0, 0, 0, false, false, false), nullptr);
    CSink* sinks[3] = {makeSink(instance, "s0"), makeSink(instance, "s1"), makeSink(instance, "s2")};
    for (CSink* s : sinks) node->addOutputLink(s, 0, 0);
    CProcessLink* a = node->addInputFeed(0, 0, 0.0);
    a->current->addChannel(0, 0, 5);
    // Both feeds go to port 0 with the same channel key, so the node sums them: 1.0 + 2.0 = 3.0.
    // Their latencies 5 and 40 are aligned to 40, which is what the consumers see.
    CProcessLink* b = node->addInputFeed(0, 0, 0.0);
    b->current->addChannel(0, 0, 40);
    push(instance.kernel, a, 0, 64, 1.0);
    push(instance.kernel, b, 0, 64, 2.0);
    node->process();
    for (CSink* s : sinks) {
        ASSERT_TRUE(s->processAvailable());
        EXPECT_EQ(s->mainInput->mixed[0].latency, 40);
        // Equal handles mean one buffer serves all three consumers, with no copy made per link.
        EXPECT_EQ(s->mainInput->channelChunks[0]->handle, sinks[0]->mainInput->channelChunks[0]->handle);
    }
    EXPECT_DOUBLE_EQ(channelSamples(sinks[0], sinks[0]->mainInput, 0)[63], 3.0);
    // The node goes first, while the sinks still have their round open; they end it afterwards,
    // before their own deletion.
    node->unlinkPorts();
    delete node;
    for (CSink* s : sinks) {
        s->advanceBlock();
        delete s;
    }
}

TEST(Output, WritesItsChannelsIntoTheHostBuffersAndPadsWithZeros) {
    Instance instance;
    paramtest::Root defRoot;
    auto* def = make<CModOutputDef>(defRoot.root, "o", {});
    finish(def);
    CAudioProcessBase* made = nullptr;
    ASSERT_EQ(def->createProcessTree(made, CString("o"), &instance.context, 0.0, 0, 0, false, false, false), nullptr);
    auto* out = static_cast<CModOutput*>(made);
    // Four channels come in but the host takes two. The channel values are k + 1, so a wrong
    // channel order or a mix of the spare channels into the host's would change the expected 1 and
    // 2.
    out->channelCount = 2;
    CProcessLink* in = out->addInputFeed(0, 0, 0.0);
    for (int32_t k = 0; k < 4; ++k) in->current->addChannel(k, 0, k == 0 ? 12 : 0);
    for (int32_t k = 0; k < 4; ++k) push(instance.kernel, in, k, 600, k + 1.0);
    std::vector<float> left(1000, -1.0f), right(1000, -1.0f);
    void* buffers[2] = {left.data(), right.data()};
    int32_t written[2] = {0, 0};
    // The same round order as in CSink::process: use the samples, move time on by the round's
    // length, then advanceBlock, whose true result ends the loop.
    while (out->processAvailable()) {
        out->writeRound(buffers, written, 1000);
        out->time += out->frames / out->sampleRate;
        if (out->advanceBlock()) break;
    }
    out->finishBlock(buffers, written, 1000);
    // The count stays at the 600 frames rendered; the 400 zeros added by finishBlock are not part
    // of it.
    EXPECT_EQ(written[0], 600);
    EXPECT_FLOAT_EQ(left[599], 1.0f);
    EXPECT_FLOAT_EQ(right[0], 2.0f);
    EXPECT_FLOAT_EQ(left[600], 0.0f);
    EXPECT_FLOAT_EQ(right[999], 0.0f);
    EXPECT_EQ(instance.inst.env->latency, 12u);
    delete out;
}

// The last guard before the host's buffers: a value that is not finite is written as 0 in
// either sample type, and a 32-bit sample is held within the range of float.
TEST(Output, KeepsNonFiniteValuesOutOfTheHostBuffers) {
    // The value -1e300 is finite as a double but far below the range of float, which separates
    // clamping from the replacement of non-finite values; 0.5 checks that an ordinary sample
    // passes unchanged.
    const double values[4] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                              -1e300, 0.5};
    for (bool is64 : {false, true}) {
        Instance instance;
        paramtest::Root defRoot;
        auto* def = make<CModOutputDef>(defRoot.root, "o", {});
        finish(def);
        CAudioProcessBase* made = nullptr;
        ASSERT_EQ(def->createProcessTree(made, CString("o"), &instance.context, 0.0, 0, 0, false, false, false),
                  nullptr);
        // Declared after the instance, so it is destroyed first, also when a failed assertion
        // leaves the loop early.
        std::unique_ptr<CModOutput> out(static_cast<CModOutput*>(made));
        out->channelCount = 4;
        out->is64Bit = is64;
        CProcessLink* in = out->addInputFeed(0, 0, 0.0);
        for (int32_t k = 0; k < 4; ++k) {
            in->current->addChannel(k, 0, 0);
            push(instance.kernel, in, k, 64, values[k]);
        }
        std::vector<double> doubles(4 * 64, -1.0);
        std::vector<float> floats(4 * 64, -1.0f);
        void* buffers[4];
        for (int32_t k = 0; k < 4; ++k) {
            buffers[k] = is64 ? static_cast<void*>(doubles.data() + 64 * k) : static_cast<void*>(floats.data() + 64 * k);
        }
        int32_t written[4] = {};
        while (out->processAvailable()) {
            out->writeRound(buffers, written, 64);
            out->time += out->frames / out->sampleRate;
            if (out->advanceBlock()) break;
        }
        const double floatMax = std::numeric_limits<float>::max();
        // Infinity becomes 0 and not the largest float, while -1e300 is clamped to -floatMax in 32
        // bits and kept in 64 bits.
        const double expected[4] = {0.0, 0.0, is64 ? -1e300 : -floatMax, 0.5};
        for (int32_t k = 0; k < 4; ++k) {
            EXPECT_EQ(written[k], 64) << k;
            for (int32_t i = 0; i < 64; ++i) {
                const double v = is64 ? doubles[64 * k + i] : floats[64 * k + i];
                // Widening a float to double is exact, so plain equality serves both types. A NaN
                // that got through would fail here, since it equals nothing.
                ASSERT_EQ(v, expected[k]) << "channel " << k << " frame " << i << (is64 ? " 64-bit" : " 32-bit");
            }
        }
    }
}

}  // namespace
}  // namespace cmodutildelaytest
}  // namespace qel
