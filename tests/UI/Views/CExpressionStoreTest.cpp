// Expression store: op codes, the 1e-4 rule, propagation, recursion limit, pages and growth.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Sources/UI/Views/CExpressionStore.h"
#include "ViewTestUtil.h"

namespace qel {
namespace cexpressionstoretest {
namespace {

using viewtest::LogCapture;

// Evaluates a program of constants and op codes in a fresh store.
float evalConsts(std::initializer_list<std::pair<bool, float>> items) {
    CExpressionStore store;
    const uint32_t id = store.newVariable(nullptr, nullptr);
    CExpressionProgram p;
    for (const auto& [isConst, v] : items) {
        if (isConst) {
            p.pushConst(store, v);
        } else {
            p.op(static_cast<uint32_t>(v));
        }
    }
    store.setExpression(id, p);
    return store.value(id);
}

std::pair<bool, float> c(float v) { return {true, v}; }
std::pair<bool, float> op(ExpressionOp o) { return {false, static_cast<float>(o)}; }

TEST(ExpressionStore, OpCodes) {
    struct Case {
        const char* what;
        float got;
        float want;
    };
    const Case cases[] = {
        {"div", evalConsts({c(7), c(2), op(opDiv)}), 3.5f},
        {"divOr at 1e-4 takes the fallback", evalConsts({c(1), c(0.0001f), c(42), op(opDivOr)}), 42.0f},
        {"divOr at 2e-4 divides", evalConsts({c(1), c(0.0002f), c(42), op(opDivOr)}), 1.0f / 0.0002f},
        {"half", evalConsts({c(5), op(opHalf)}), 2.5f},
        {"floor -0.5", evalConsts({c(-0.5f), op(opFloor)}), -1.0f},
        {"max", evalConsts({c(-3), c(2), op(opMax)}), 2.0f},
        {"min", evalConsts({c(-3), c(2), op(opMin)}), -3.0f},
        {"clamp inside", evalConsts({c(5), c(0), c(10), op(opClamp)}), 5.0f},
        {"clamp below", evalConsts({c(-5), c(0), c(10), op(opClamp)}), 0.0f},
        {"clamp upper limit wins", evalConsts({c(20), c(100), c(50), op(opClamp)}), 50.0f},
        {"sub order", evalConsts({c(10), c(3), op(opSub)}), 7.0f},
        {"mul", evalConsts({c(3), c(4), op(opMul)}), 12.0f},
        {"add", evalConsts({c(3), c(4), op(opAdd)}), 7.0f},
        {"round 2.5", evalConsts({c(2.5f), op(opRound)}), 3.0f},
        {"round -2.5", evalConsts({c(-2.5f), op(opRound)}), -3.0f},
        {"round 10.49", evalConsts({c(10.49f), op(opRound)}), 10.0f},
        // The floats next below a half round to zero: x + 0.5 is 1 in float arithmetic.
        {"round 0.49999997", evalConsts({c(0.49999997f), op(opRound)}), 0.0f},
        {"round -0.49999997", evalConsts({c(-0.49999997f), op(opRound)}), 0.0f},
        {"maxN of 0 values", evalConsts({c(0), op(opMaxN)}), 0.0f},
        {"maxN floor -1e20", evalConsts({c(-3e20f), c(-4e20f), c(2), op(opMaxN)}), -1e20f},
        {"maxN", evalConsts({c(1), c(7), c(3), c(3), op(opMaxN)}), 7.0f},
        {"maxN count rounded", evalConsts({c(1), c(7), c(3), c(2.5f), op(opMaxN)}), 7.0f},
        {"maxN count 0.49999997 takes none", evalConsts({c(7), c(0.49999997f), op(opMaxN), op(opAdd)}), 7.0f},
        {"unknown codes skipped", evalConsts({c(4), {false, 99.0f}, op(opHalf)}), 2.0f},
    };
    for (const Case& k : cases) EXPECT_FLOAT_EQ(k.got, k.want) << k.what;
}

TEST(ExpressionStore, MalformedProgramsLeaveTheValue) {
    CExpressionStore store;
    const uint32_t id = store.newVariable(nullptr, nullptr);
    store.setValue(id, 7);
    CExpressionProgram p;
    p.pushConst(store, 1).op(opAdd);  // pops two, one pushed
    store.setExpression(id, p);
    EXPECT_FLOAT_EQ(store.value(id), 7.0f);
    p.clear();
    p.pushConst(store, 1).pushConst(store, 2);  // two values left
    store.setExpression(id, p);
    EXPECT_FLOAT_EQ(store.value(id), 7.0f);
    p.clear();
    p.pushVar(123456);  // no such variable
    store.setExpression(id, p);
    EXPECT_FLOAT_EQ(store.value(id), 7.0f);
    p.clear();
    p.append(opConst);
    p.append(999);  // beyond the pool
    store.setExpression(id, p);
    EXPECT_FLOAT_EQ(store.value(id), 7.0f);
    p.clear();
    p.pushConst(store, 1).pushConst(store, 5).op(opMaxN);  // count above the values
    store.setExpression(id, p);
    EXPECT_FLOAT_EQ(store.value(id), 7.0f);
    store.setExpression(id, CExpressionProgram());
    EXPECT_FLOAT_EQ(store.value(id), 0.0f) << "an empty program gives 0";
}

TEST(ExpressionStore, DeepProgramsGrowTheStack) {
    CExpressionStore store;
    const uint32_t id = store.newVariable(nullptr, nullptr);
    CExpressionProgram p;
    for (int i = 0; i < 1000; ++i) p.pushConst(store, 1.0f);
    for (int i = 0; i < 999; ++i) p.op(opAdd);
    store.setExpression(id, p);
    EXPECT_FLOAT_EQ(store.value(id), 1000.0f);
}

TEST(ExpressionStore, ToleranceAndPropagation) {
    CExpressionStore store;
    CViewArea* ownerA = reinterpret_cast<CViewArea*>(0x10);
    CViewArea* ownerB = reinterpret_cast<CViewArea*>(0x20);
    const uint32_t a = store.newVariable(ownerA, nullptr);
    const uint32_t b = store.newVariable(ownerB, nullptr);
    store.setValue(a, 5);
    ASSERT_NE(store.placementQueue(), nullptr);
    delete store.takePlacementQueue();
    store.setValue(a, 5.00005);
    EXPECT_FLOAT_EQ(store.value(a), 5.0f);
    EXPECT_EQ(store.placementQueue(), nullptr) << "a change of 1e-4 or less lists nothing";

    CExpressionProgram p;  // b = a + a
    p.pushVar(a).pushVar(a).op(opAdd);
    store.setExpression(b, p);
    EXPECT_FLOAT_EQ(store.value(b), 10.0f);
    EXPECT_EQ(store.dependentCount(a), 1) << "read twice, listed once";
    delete store.takePlacementQueue();
    store.setValue(a, 6);
    EXPECT_FLOAT_EQ(store.value(b), 12.0f);
    ASSERT_NE(store.placementQueue(), nullptr);
    EXPECT_TRUE(store.placementQueue()->contains(ownerA));
    EXPECT_TRUE(store.placementQueue()->contains(ownerB));
    store.clearExpression(b);
    EXPECT_EQ(store.dependentCount(a), 0);
    EXPECT_FLOAT_EQ(store.value(b), 12.0f) << "clearing keeps the value";
}

TEST(ExpressionStore, RecursionLimitLogsLevel201) {
    LogCapture log;
    CExpressionStore store;
    const uint32_t v = store.newVariable(nullptr, nullptr);
    CExpressionProgram p;  // v = v + 1: moves on every evaluation
    p.pushVar(v).pushConst(store, 1).op(opAdd);
    store.setExpression(v, p);
    EXPECT_FLOAT_EQ(store.value(v), 200.0f) << "levels 1..200 stored";
    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Too many recursions (level 201)");
}

TEST(ExpressionStore, FreeingZeroesReadersAndRecyclesIds) {
    CExpressionStore store;
    const uint32_t a = store.newVariable(nullptr, nullptr);
    const uint32_t other = store.newVariable(nullptr, nullptr);
    const uint32_t b = store.newVariable(nullptr, nullptr);
    store.setValue(a, 3);
    store.setValue(other, 4);
    CExpressionProgram p;
    p.pushVar(a).pushVar(other).op(opAdd);
    store.setExpression(b, p);
    EXPECT_FLOAT_EQ(store.value(b), 7.0f);
    store.freeVariable(a);
    EXPECT_FLOAT_EQ(store.value(b), 0.0f);
    EXPECT_FALSE(store.hasProgram(b));
    EXPECT_EQ(store.dependentCount(other), 0) << "no stale reader entry remains";
    EXPECT_EQ(store.newVariable(nullptr, nullptr), a) << "the id freed last comes back first";
}

TEST(ExpressionStore, PagesKeepAddresses) {
    CExpressionStore store;
    std::vector<float*> addresses;
    for (int i = 0; i < 512; ++i) {
        float* value = nullptr;
        const uint32_t id = store.newVariable(nullptr, &value);
        store.setValue(id, i);
        addresses.push_back(value);
    }
    EXPECT_EQ(store.pageCount(), 1);
    float* value = nullptr;
    store.newVariable(nullptr, &value);
    EXPECT_EQ(store.pageCount(), 2) << "the 513th variable opens a second page";
    for (int i = 0; i < 512; ++i) EXPECT_FLOAT_EQ(*addresses[i], static_cast<float>(i));
}

TEST(ExpressionStore, MoreThan65535Variables) {
    CExpressionStore store;
    uint32_t last = 0;
    float* lastValue = nullptr;
    for (int i = 0; i < 70000; ++i) last = store.newVariable(nullptr, &lastValue);
    EXPECT_EQ(last, 69999u);
    EXPECT_GE(store.capacity(), 70000);
    store.setValue(last, 12.5);
    EXPECT_FLOAT_EQ(*lastValue, 12.5f);
    const uint32_t reader = store.newVariable(nullptr, nullptr);
    CExpressionProgram p;
    p.pushVar(last).pushConst(store, 2).op(opMul);
    store.setExpression(reader, p);
    EXPECT_FLOAT_EQ(store.value(reader), 25.0f);
}

TEST(ExpressionStore, ConstantPoolShares) {
    CExpressionStore store;
    EXPECT_EQ(store.constantIndex(1.0f), 0u);
    EXPECT_EQ(store.constantIndex(1.00005f), 0u);
    EXPECT_EQ(store.constantIndex(1.001f), 1u);
}

}  // namespace
}  // namespace cexpressionstoretest
}  // namespace qel
