// Test helpers for kernel calls: a context, buffers with guard values, one-line kernel runs.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>

#include "Zefta/CZEFTAContext.h"

namespace qel::zeftatest {

// A fresh context per test (it is large: it lives on the heap).
class ZeftaContextTest : public ::testing::Test {
protected:
    std::unique_ptr<CZEFTAContext> ctx = std::make_unique<CZEFTAContext>();

    // A buffer of n doubles in a new slot (reference kept by the test).
    ZEFTAHandle buffer(int32_t n) {
        ZEFTAHandle h = kZEFTANoBuffer;
        CError* e = ctx->acquireBuffer(n * 8, h);
        EXPECT_EQ(e, nullptr);
        CError::destroy(e);
        return h;
    }
    double* data(ZEFTAHandle h) { return ctx->resolve(h); }

    // Fills a call record, binds the handles in order and runs it.
    void run(const CZEFTAKernelDesc& desc, int32_t length, double param,
             std::initializer_list<ZEFTAHandle> handles) {
        ASSERT_EQ(static_cast<int32_t>(handles.size()), desc.operandCount) << desc.name;
        CZEFTACall* call = ctx->allocCall();
        call->desc = &desc;
        call->length = length;
        call->param = param;
        int32_t k = 0;
        for (ZEFTAHandle h : handles) ctx->bindOperand(call, k++, h);
        ctx->runCall(call);
    }
};

}  // namespace qel::zeftatest
