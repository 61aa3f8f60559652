// The planner's wisdom made at build time, one text per order: the planner takes each, and each
// alone holds every plan that the provider makes for its order.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fftw3.h>

#include "Zefta/ZEFTAFftProvider.h"

namespace qel {

extern const int32_t kZeftaFftWisdomFirstOrder;
extern const int32_t kZeftaFftWisdomOrderCount;
extern const char* const kZeftaFftWisdom[];

namespace zeftafftwisdomtest {
namespace {

// Planned with FFTW_WISDOM_ONLY, a plan is made only where the wisdom holds its problem: these
// are the provider's plans of one order (its flags, both alignments, the split transforms of N
// and N/2 points).
bool wisdomHoldsTheProvidersPlans(int order) {
    const int n = 1 << order;
    double* real = fftw_alloc_real(static_cast<size_t>(n));
    fftw_complex* cplx = fftw_alloc_complex(static_cast<size_t>(n / 2 + 1));
    double* split = fftw_alloc_real(4 * static_cast<size_t>(n));
    const fftw_iodim dim{n, 1, 1};
    const fftw_iodim halfDim{n / 2, 1, 1};
    bool all = true;
    for (int variant = 0; variant < 2; ++variant) {
        const unsigned f = FFTW_ESTIMATE | FFTW_DESTROY_INPUT | FFTW_WISDOM_ONLY |
                           (variant ? FFTW_UNALIGNED : 0u);
        for (fftw_plan plan :
             {fftw_plan_dft_r2c_1d(n, real, cplx, f), fftw_plan_dft_c2r_1d(n, cplx, real, f),
              fftw_plan_guru_split_dft(1, &dim, 0, nullptr, split, split + n, split + 2 * n, split + 3 * n, f),
              fftw_plan_guru_split_dft(1, &halfDim, 0, nullptr, split, split + n, split + 2 * n, split + 3 * n, f)}) {
            if (plan == nullptr) all = false;
            else fftw_destroy_plan(plan);
        }
    }
    fftw_free(real);
    fftw_free(cplx);
    fftw_free(split);
    return all;
}

TEST(ZeftaFftWisdom, ThePlannerTakesEachOrdersTextAndItHoldsEveryPlanOfThatOrder) {
    ASSERT_EQ(kZeftaFftWisdomFirstOrder, 7);
    ASSERT_EQ(kZeftaFftWisdomOrderCount, 4);
    for (int32_t i = 0; i < kZeftaFftWisdomOrderCount; ++i) {
        const int order = kZeftaFftWisdomFirstOrder + i;
        // Only this order's text: what other plans of this process left in the planner goes.
        fftw_forget_wisdom();
        ASSERT_EQ(fftw_import_wisdom_from_string(kZeftaFftWisdom[i]), 1) << "order " << order;
        EXPECT_TRUE(wisdomHoldsTheProvidersPlans(order)) << "order " << order;
    }
    fftw_forget_wisdom();
}

}  // namespace
}  // namespace zeftafftwisdomtest
}  // namespace qel
#endif
