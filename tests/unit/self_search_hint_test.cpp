// The reduced self-search establishes the hint: once it has shown the hint move reaching beta,
// the hash move's child is searched without fail-high tests of its own. Seen through the child's
// transposition-table entry: a child cut by its own reverse futility stores nothing, a child
// searched for real stores a bound at its full depth.
#include <gtest/gtest.h>
#include <cstring>
#include "board/legality.h"
#include "board/make.h"
#include "board/setup.h"
#include "eval/evaluate.h"
#include "search/limits.h"
#include "search/ordering.h"
#include "search/scout.h"
#include "search/search_flags.h"
#include "search/tt_store.h"
#include "tests/unit/test_support.h"

namespace {

class SelfSearchHint : public ::testing::Test {
protected:
    PrivateTables tables;

    void SetUp() override {
        init_engine_tables_once();
        fresh_search_state(tables);
    }
};

TEST_F(SelfSearchHint, HashMoveChildSkipsFailHighTestsOnceTheSelfSearchSucceeds) {
    // White, a queen down, is asked whether it reaches beta; Kf1 is the hash move. The table
    // knows Kf1 as good enough only at depth 1, too shallow for the node at depth 14 to trust,
    // so the node runs its self-search at depth 6, which trusts the hint and takes the child's
    // stored depth-4 fail low: Kf1 reaches beta there. Black's static evaluation after Kf1 is
    // high enough for reverse futility at depth 12; the child must not use it.
    ASSERT_TRUE(load_fen("3qk3/8/8/8/8/8/PPP5/4K3 w - - 0 1"));
    evaluate();
    const Move m = find_legal_move("e1f1");
    ASSERT_NE(m, 0);
    make_move<WHITE>(m);
    evaluate();
    const uint64_t child_key = current_ply->position_key;
    const int child_beta = current_ply->static_eval - 90 - 8 * 12 - 32 * 7;  // reverse futility holds here
    tt_store_upper(child_beta - 1, 4);
    unmake_move<WHITE>(m);
    const int beta = 1 - child_beta;
    ASSERT_LT(current_ply->static_eval + 3, beta) << "no null move at the node";
    tt_store_lower(m, beta, 1);

    // Searched for real, the child shows Black's extra queen: the node fails low.
    EXPECT_LT(scout_search<WHITE>(beta, 14, 0), beta);
    const TtEntry* child = tt_probe(child_key);
    ASSERT_NE(child, nullptr);
    const int stored_depth = child->upper_depth > child->lower_depth ? child->upper_depth : child->lower_depth;
    EXPECT_GE(stored_depth, 12)
        << "the hash move's child was cut by its own fail-high tests";
}

} // namespace
