// The processor forms the kernels choose from agree with the compiler run-time's own reading of
// the processor (which also asks whether the system saves the wider registers).
#include "Zefta/ZeftaCpu.h"

#include <gtest/gtest.h>

namespace qel {
namespace zeftacputest {
namespace {

#if defined(__x86_64__)
TEST(ZeftaCpu, FormsAgreeWithTheCompilerRuntime) {
    __builtin_cpu_init();
    EXPECT_EQ(zeftaCpuHasAvx(), __builtin_cpu_supports("avx") != 0);
    EXPECT_EQ(zeftaCpuHasAvx2(), __builtin_cpu_supports("avx2") != 0);
    EXPECT_EQ(zeftaCpuHasFma(), __builtin_cpu_supports("fma") != 0);
    EXPECT_EQ(zeftaCpuHasAvx512(), __builtin_cpu_supports("avx512f") != 0);
    // A wider form implies the narrower ones.
    EXPECT_TRUE(!zeftaCpuHasAvx512() || zeftaCpuHasAvx2());
    EXPECT_TRUE(!zeftaCpuHasAvx2() || zeftaCpuHasAvx());
    EXPECT_TRUE(!zeftaCpuHasFma() || zeftaCpuHasAvx());
}
#endif

}  // namespace
}  // namespace zeftacputest
}  // namespace qel
