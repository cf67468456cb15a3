/*
 * Pins the arithmetic that turns table results into search scores, and the limits under which a
 * probe is allowed.
 */
#include <gtest/gtest.h>
#include "tablebase/hooks.h"
#include "tablebase/registry.h"

namespace {

TEST(TbHooks, WdlScoresPreferQuickSimpleWins) {
    // 28000 - 3 - 128 * 5 = 27357.
    EXPECT_EQ(tb_wdl_score(2, 3, 5), 27357);
    EXPECT_EQ(tb_wdl_score(-2, 3, 5), -27357);
    for (int w : {-1, 0, 1}) EXPECT_EQ(tb_wdl_score(w, 3, 5), 0) << w;
    EXPECT_GT(tb_wdl_score(2, 3, 5), 26000) << "beyond the decided bound";
}

TEST(TbHooks, DtzScoresRespectTheFiftyMoveCounter) {
    // With the clock at 0 a win adds 200: 28500 - 10 + 200 = 28690. Distance plus clock of exactly
    // 100 scores 1, and beyond that 0.
    struct Case { int dtz, clock, score; };
    const Case cases[] = {
        {10, 0, 28690}, {10, 5, 28490}, {-10, 0, -28690}, {60, 40, 1}, {-60, 40, -1}, {60, 41, 0},
        {101, 0, 0}, {-101, 0, 0}, {0, 0, 0}, {100, 0, 1}, {1, 99, 1}, {1, 98, 28499},
    };
    for (const Case& c : cases) EXPECT_EQ(tb_dtz_score(c.dtz, c.clock), c.score) << c.dtz << " " << c.clock;
}

TEST(TbHooks, ProbesNeedRoomAndATable) {
    const int32_t saved = tb_max_pieces;
    tb_max_pieces = 5;
    EXPECT_TRUE(tb_probe_allowed(119, 5));
    EXPECT_FALSE(tb_probe_allowed(120, 5));
    EXPECT_FALSE(tb_probe_allowed(0, 6));
    tb_max_pieces = 0;
    EXPECT_FALSE(tb_probe_allowed(0, 3));
    tb_max_pieces = saved;
}

}  // namespace
