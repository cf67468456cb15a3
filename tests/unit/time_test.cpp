#include <gtest/gtest.h>
#include "engine/go.h"

namespace {

TEST(TimeAllocation, WorkedExamples) {
    struct Case { int64_t t, inc, mtg; int clock; bool ponder; int hard, soft; };
    const Case cases[] = {
        {60000, 1000, 0, 0, false, 29333, 3640},
        {60000, 1000, 0, 0, true, 29333, 4368},
        {1000, 0, 0, 0, false, 166, 20},
        {0, 0, 0, 0, false, 0, 0},
        {10000, 0, 1, 0, false, 9000, 9000},  // movestogo 1 plans for one move
        {10000, 0, 50, 0, false, 3000, 372},  // at most 29 moves
    };
    for (const Case& c : cases) {
        int32_t hard = -1, soft = -1;
        compute_time_limits(c.t, c.inc, c.mtg, c.clock, c.ponder, hard, soft);
        EXPECT_EQ(hard, c.hard) << c.t << " " << c.inc << " " << c.mtg;
        EXPECT_EQ(soft, c.soft) << c.t << " " << c.inc << " " << c.mtg;
    }
}

// The moves planned for without movestogo follow the fifty-move counter: 49 at 60, 29 at 100, 1 at 200.
TEST(TimeAllocation, FiftyMoveCounterShortensThePlan) {
    struct Case { int clock; int64_t mtg; };
    const Case cases[] = {{60, 49}, {100, 29}, {200, 1}, {40, 29}};
    for (const Case& c : cases) {
        int32_t hard, soft;
        // The soft limit is total / mtg (times 1.2, capped by what is left): it shows the plan.
        compute_time_limits(100000, 100, 0, c.clock, false, hard, soft);
        const int64_t left = 99000, total = left + c.mtg * 100;
        EXPECT_EQ(soft, int32_t(std::min<int64_t>(left, std::min<int64_t>(left, total / c.mtg) * 120 / 100))) << c.clock;
    }
}

TEST(TimeCheck, RulesInOrder) {
    infinite_search = 0;
    movetime_mode = 0;
    hard_time_limit = 3000;
    soft_time_limit = 1000;
    IterationFlags calm{0, 0, 0, 1, 0};
    IterationFlags changed{0, 1, 0, 1, 0};
    IterationFlags dropped{1, 0, 0, 1, 0};
    IterationFlags singular2{0, 0, 2, 1, 0};
    EXPECT_EQ(is_time_up(calm, 3001, 1), 1);
    EXPECT_EQ(is_time_up(calm, 2999, 1), 0) << "inside the tree only the hard limit counts";
    EXPECT_EQ(is_time_up(dropped, 1501, 0), 1) << "half the hard limit always stops";
    EXPECT_EQ(is_time_up(dropped, 1400, 0), 0) << "a falling score keeps searching";
    EXPECT_EQ(is_time_up(changed, 1001, 0), 1);
    EXPECT_EQ(is_time_up(changed, 900, 0), 0);
    EXPECT_EQ(is_time_up(calm, 650, 0), 1) << "60% when the first move held";
    EXPECT_EQ(is_time_up(calm, 590, 0), 0);
    EXPECT_EQ(is_time_up(singular2, 210, 0), 1);
    EXPECT_EQ(is_time_up(singular2, 190, 0), 0);
    infinite_search = 1;
    EXPECT_EQ(is_time_up(calm, 100000, 1), 0);
    // A movetime search never stops on the soft limit between iterations.
    infinite_search = 0;
    movetime_mode = 1;
    hard_time_limit = 5000;
    soft_time_limit = 500000;
    EXPECT_EQ(is_time_up(calm, 4900, 0), 0);
    EXPECT_EQ(is_time_up(calm, 5001, 1), 1);
    infinite_search = 1;
    movetime_mode = 0;
}

} // namespace
