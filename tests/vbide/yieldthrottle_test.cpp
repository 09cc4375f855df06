// The measure both windowed runs use to let events in while a run goes on.
#include "vbide/yieldthrottle.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tolvane;

// The clock is read on the first yield and every kClockStride-th after it: a run over a
// large project makes no system call for the other lines.
TEST(YieldThrottle, ReadsTheClockEveryStride)
{
    YieldThrottle throttle;
    std::vector<unsigned> sampled;
    for (unsigned i = 0; i < 3 * YieldThrottle::kClockStride; ++i)
        if (throttle.sample())
            sampled.push_back(i);
    EXPECT_EQ(sampled, (std::vector<unsigned>{0, YieldThrottle::kClockStride,
                                              2 * YieldThrottle::kClockStride}));
}

// Events are due at once in a new run, then not again until kInterval after they last ran,
// counted from when they ended (a slow event does not make the next one due at once).
TEST(YieldThrottle, EventsDueOncePerInterval)
{
    YieldThrottle throttle;
    const auto first = throttle.sample();
    ASSERT_TRUE(first);
    EXPECT_TRUE(throttle.due(*first));

    const auto ended = *first + std::chrono::milliseconds(50);
    throttle.ran(ended);
    EXPECT_FALSE(throttle.due(ended));
    EXPECT_FALSE(throttle.due(ended + YieldThrottle::kInterval / 2));
    EXPECT_TRUE(throttle.due(ended + YieldThrottle::kInterval));
}
