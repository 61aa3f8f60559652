// The kernel table: every kernel once, with consistent descriptors; length 0 touches nothing.
#include "Zefta/CZEFTAKernelTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tests/Zefta/ZeftaTestSupport.h"

namespace qel {
namespace czeftakerneltabletest {
namespace {

// Checks the kernel table from two sides: the first test walks the descriptors and compares names,
// operand counts, write masks and function pointers, the second runs the block kernels with length
// 0 and compares their operands byte for byte. Both index zeftaKernelTable up to zeftaKernelCount.
// The second test takes its memory from the fixture's context, in the order buffer, allocCall,
// bindOperand, runCall, releaseBuffer. It relies on the six-character name prefix that the first
// test asserts.
TEST(CZEFTAKernelTableTest, HoldsEveryKernelOnceWithConsistentDescriptors) {
    // The count is pinned, so adding or removing a kernel means changing this number as well.
    ASSERT_EQ(zeftaKernelCount(), 120);
    std::set<std::string> names;
    std::set<ZEFTAKernelFn> functions;
    for (int32_t i = 0; i < zeftaKernelCount(); ++i) {
        const CZEFTAKernelDesc* d = zeftaKernelTable()[i];
        ASSERT_NE(d->kernel, nullptr);
        EXPECT_EQ(std::strncmp(d->name, "ZEFTA_", 6), 0) << d->name;
        EXPECT_GE(d->operandCount, 1) << d->name;
        EXPECT_LE(d->operandCount, kZEFTAMaxOperands) << d->name;
        // A paired kernel ("<name>x2" next to "<name>") takes and writes the operands of its
        // one-channel form once per lane.
        const std::string name = d->name;
        // The suffix alone does not make a pair: the name without "x2" must be in the table too,
        // else the row is judged as a one-channel kernel.
        const CZEFTAKernelDesc* single =
            name.size() > 2 && name.ends_with("x2") ? zeftaFindKernel(name.substr(0, name.size() - 2).c_str()) : nullptr;
        if (single != nullptr) {
            EXPECT_EQ(d->operandCount, 2 * single->operandCount) << d->name;
            // The second lane's mask is the first one's moved up by one lane of operands: 4
            // operands with mask 0x3 give 0x3 | 0x3 << 4 = 0x33.
            EXPECT_EQ(d->writeMask, single->writeMask | single->writeMask << single->operandCount) << d->name;
        } else {
            // Written operands come first, so the mask is one, two or three low bits without a
            // gap.
            EXPECT_TRUE(d->writeMask == 0x1 || d->writeMask == 0x3 || d->writeMask == 0x7) << d->name;
        }
        // No bit may name an operand the kernel lacks: with 4 operands the mask must stay below
        // 16.
        EXPECT_LT(d->writeMask, 1 << d->operandCount) << d->name;
        EXPECT_TRUE(names.insert(d->name).second) << d->name;
        EXPECT_TRUE(functions.insert(d->kernel).second) << d->name;
        // Compares addresses, so the lookup must return the table's own descriptor and not an
        // equal copy.
        EXPECT_EQ(zeftaFindKernel(d->name), d);
    }
    EXPECT_EQ(zeftaFindKernel("ZEFTA_nothing"), nullptr);
    // A few rows checked against the documented table.
    EXPECT_EQ(kZEFTA_xfade.operandCount, 4);
    EXPECT_EQ(kZEFTA_xfade.writeMask, 0x3);
    EXPECT_EQ(kZEFTA_metersubd.operandCount, 5);
    EXPECT_EQ(kZEFTA_metersubd.writeMask, 0x7);
    EXPECT_EQ(kZEFTA_rdftf.writeMask, 0x7);
    EXPECT_EQ(kZEFTA_convmultadd.writeMask, 0x1);
    EXPECT_STREQ(kZEFTA_flthbf16i.name, "ZEFTA_flthbf16i");
    EXPECT_EQ(kZEFTA_alphaenvinv2x2.operandCount, 8);
    EXPECT_EQ(kZEFTA_alphaenvinv2x2.writeMask, 0x33);
}

class CZEFTAKernelLengthTest : public zeftatest::ZeftaContextTest {};

TEST_F(CZEFTAKernelLengthTest, BlockKernelsWithLengthZeroLeaveEveryOperandUnchanged) {
    // Init, update and clear kernels and the transforms do not take a block length.
    const std::set<std::string> notBlock = {
        "xfadei",    "fltbiqi",   "fltbiqu",   "fltlphp1i", "fltlphp1u", "flthbf2i",  "flthbf4i",
        "flthbf6i",  "flthbf8i",  "flthbf10i", "flthbf12i", "flthbf14i", "flthbf16i", "alphacompi",
        "alphaenvi", "alphaenvu", "alphaenvc", "glowrinei", "glowrinec", "meteri",    "rmsi",
        "rmsc",      "windowi",   "fltnoisei", "sinei",     "rdftf",     "rdfti",     "rdftfx2",
        "rdftix2"};
    constexpr int32_t kDoubles = 1024;
    for (int32_t i = 0; i < zeftaKernelCount(); ++i) {
        const CZEFTAKernelDesc* d = zeftaKernelTable()[i];
        // Skips the "ZEFTA_" prefix. The match is on the whole rest of the name, which is why
        // rdftf and rdftfx2 are both listed.
        if (notBlock.count(d->name + 6)) continue;
        std::vector<ZEFTAHandle> ops;
        std::vector<std::vector<double>> before;
        for (int32_t k = 0; k < d->operandCount; ++k) {
            ops.push_back(buffer(kDoubles));
            // Operands differ by 0.007 at the same index and hold no zeros, so both a copy between
            // operands and a clear would show.
            for (int32_t j = 0; j < kDoubles; ++j) data(ops[k])[j] = 0.001 * (j + 7 * k) + 0.25;
            before.emplace_back(data(ops[k]), data(ops[k]) + kDoubles);
        }
        CZEFTACall* call = ctx->allocCall();
        call->desc = d;
        call->length = 0;
        call->param = 0.5;
        for (int32_t k = 0; k < d->operandCount; ++k) ctx->bindOperand(call, k, ops[k]);
        ctx->runCall(call);
        for (int32_t k = 0; k < d->operandCount; ++k) {
            EXPECT_EQ(std::memcmp(data(ops[k]), before[k].data(), kDoubles * sizeof(double)), 0)
                << d->name << " operand " << k;
            ctx->releaseBuffer(ops[k]);
        }
    }
}

}  // namespace
}  // namespace czeftakerneltabletest
}  // namespace qel
