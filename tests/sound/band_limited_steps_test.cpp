// The band-limited steps keep their levels exact: a change settles to its full size at any
// fraction of a sample, and any number of changes that cancel leave no drift.
#include "sound/band_limited_steps.h"

#include <gtest/gtest.h>

namespace vemmo {
namespace {

TEST(BandLimitedSteps, AStepSettlesToItsSizeAndCrossesHalfwayAtItsPosition) {
    constexpr int half = BandLimitedSteps::halfWidth;
    for (double fraction : {0.0, 0.001, 0.25, 0.5, 0.73, 0.999}) {
        BandLimitedSteps steps(1);
        const double position = 40 + fraction;
        steps.addStep(0, position, 1.0f);
        std::vector<float> out;
        steps.takeSamples(100, out);
        for (int i = 0; i < 40 - half; ++i) {
            EXPECT_EQ(out[static_cast<std::size_t>(i)], 0.0f) << fraction << " " << i;
        }
        for (int i = 42 + half; i < 100; ++i) {
            EXPECT_NEAR(out[static_cast<std::size_t>(i)], 1.0f, 1e-6) << fraction << " " << i;
        }
        // The samples either side of the step's position lie either side of its middle.
        EXPECT_LT(out[40], 0.5f + 1e-3f) << fraction;
        EXPECT_GT(out[41], 0.5f - 1e-3f) << fraction;
    }
}

TEST(BandLimitedSteps, ChangesThatCancelLeaveTheLevelWhereItWas) {
    BandLimitedSteps steps(2);
    std::vector<float> out;
    double position = 0;
    for (int round = 0; round < 2000; ++round) {
        for (int i = 0; i < 52; ++i) {
            position += 0.37 + (i % 7) * 0.11;
            steps.addStep(i % 2, position, i % 4 < 2 ? 0.7f : -0.7f);
        }
        const std::size_t settled = BandLimitedSteps::settledBefore(position);
        steps.takeSamples(settled, out);
        position -= static_cast<double>(settled);
    }
    steps.takeSamples(BandLimitedSteps::taps + static_cast<std::size_t>(position) + 1, out);
    EXPECT_NEAR(out[out.size() - 2], 0.0f, 1e-4);
    EXPECT_NEAR(out[out.size() - 1], 0.0f, 1e-4);
}

} // namespace
} // namespace vemmo
