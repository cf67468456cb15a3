#include <gtest/gtest.h>
#include <algorithm>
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

// The search notices the time only at its polls and the answer still has to travel, so the hard
// limit of a clock search never comes closer to the flag than CLOCK_SAFETY_MS, also where half
// the clock is less than that. Above that the reserve alone decides, as the worked examples show.
TEST(TimeAllocation, HardLimitStaysClearOfTheFlag) {
    struct Case { int64_t t, inc, mtg; int hard, soft; };
    const Case cases[] = {
        {250, 20, 0, 125, 28},  // half the clock is reserve enough
        {160, 20, 0, 60, 26},   // the margin, not the reserve, bounds the hard limit
        {90, 20, 0, 0, 25},     // less than the margin: stop at the first poll
        {180, 0, 1, 80, 90},
    };
    for (const Case& c : cases) {
        int32_t hard = -1, soft = -1;
        compute_time_limits(c.t, c.inc, c.mtg, 0, false, hard, soft);
        EXPECT_EQ(hard, c.hard) << c.t << " " << c.inc << " " << c.mtg;
        EXPECT_EQ(soft, c.soft) << c.t << " " << c.inc << " " << c.mtg;
    }
    for (int64_t t = 0; t <= 5000; t += 7)
        for (int64_t inc : {0, 20, 100, 1000})
            for (int64_t mtg : {0, 1, 2, 3, 40}) {
                int32_t hard, soft;
                compute_time_limits(t, inc, mtg, 0, false, hard, soft);
                EXPECT_LE(hard, std::max<int64_t>(0, t - CLOCK_SAFETY_MS)) << t << " " << inc << " " << mtg;
                EXPECT_GE(hard, 0);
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

// Every rule between iterations, each just past and just short of its threshold, with flags that
// let exactly that rule decide (hard 3000, soft 1000).
TEST(TimeCheck, EachRuleAtItsThreshold) {
    infinite_search = 0;
    movetime_mode = 0;
    hard_time_limit = 3000;
    soft_time_limit = 1000;
    // score_dropped, best_changed, singular_level, first_move_held, failed_low
    const IterationFlags unsettled{0, 0, 0, 0, 0}; // calm, but the first move did not hold
    const IterationFlags failed_low{0, 0, 0, 1, 1};
    const IterationFlags singular1{0, 0, 1, 1, 0};
    const IterationFlags singular2{0, 0, 2, 1, 0};
    struct Case { const IterationFlags* flags; int elapsed; int expected; const char* rule; };
    const Case cases[] = {
        {&unsettled, 701, 1, "70% of the soft limit when the best move held still"},
        {&unsettled, 700, 0, "70% is not yet past 70%"},
        {&unsettled, 650, 0, "60% needs the first move to have held"},
        {&failed_low, 701, 0, "a root fail low keeps searching past 70%"},
        {&failed_low, 1001, 1, "up to the soft limit"},
        {&singular1, 301, 1, "30% when the first move is singular at level 1"},
        {&singular1, 300, 0, "30% is not yet past 30%"},
        {&singular1, 250, 0, "20% needs singular level 2"},
        {&singular2, 201, 1, "20% at singular level 2"},
        {&singular2, 200, 0, "20% is not yet past 20%"},
    };
    for (const Case& c : cases) EXPECT_EQ(is_time_up(*c.flags, c.elapsed, 0), c.expected) << c.rule << " at " << c.elapsed;
    infinite_search = 1;
}

// The soft limit of a movetime search is a hundred times the move time, so the percentage products
// pass 2^31 from about 21 seconds of move time on; formed in 32 bits they would wrap negative and
// stop the search after its first iteration.
TEST(TimeCheck, LongMovetimeNeverStopsBetweenIterations) {
    infinite_search = 0;
    movetime_mode = 1;
    const IterationFlags unsettled{0, 0, 0, 0, 0};
    const IterationFlags calm{0, 0, 0, 1, 0};
    const IterationFlags singular1{0, 0, 1, 1, 0};
    const IterationFlags singular2{0, 0, 2, 1, 0};
    const IterationFlags* all[] = {&unsettled, &calm, &singular1, &singular2};
    struct Case { int movetime, elapsed; };
    const Case cases[] = {{400000, 50}, {400000, 399000}, {21474836, 1000}, {21474836, 21000000}};
    for (const Case& c : cases) {
        hard_time_limit = c.movetime;
        soft_time_limit = int32_t(std::min<int64_t>(int64_t(100) * c.movetime, 0x7fffffff));
        for (const IterationFlags* flags : all) {
            EXPECT_EQ(is_time_up(*flags, c.elapsed, 0), 0) << c.movetime << " " << c.elapsed << " " << flags->singular_level;
            EXPECT_EQ(is_time_up(*flags, c.movetime + 1, 1), 1) << c.movetime;
        }
    }
    movetime_mode = 0;
    infinite_search = 1;
}

} // namespace
