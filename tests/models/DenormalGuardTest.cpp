// The denormal guard flushes subnormal results to zero on its thread and restores the mode.

#include <gtest/gtest.h>

#include <limits>

#include "realtime/DenormalGuard.h"

namespace {

float tinyProduct() {
    volatile float small = std::numeric_limits<float>::min();  // smallest normal float
    volatile float half = 0.5f;
    return small * half;  // subnormal unless flushed
}

TEST(DenormalGuardTest, SubnormalResultsAreZeroWhileTheGuardLives) {
#if defined(__x86_64__) || defined(__aarch64__)
    EXPECT_GT(tinyProduct(), 0.0f);
    {
        DenormalGuard guard;
        EXPECT_EQ(tinyProduct(), 0.0f);
    }
    EXPECT_GT(tinyProduct(), 0.0f);
#else
    GTEST_SKIP() << "no flush-to-zero control on this processor";
#endif
}

}  // namespace
