// Rules of the zero-window searches that show only in what they return and what they leave in
// the tables: the flag words handed to children, the stores of the null move, of stalemate and
// of the futile mode, the reversal move, the PV-table cut-off and its fifty-move test, the
// self-search's caution, the singular extension, and the in-check form's own rules.
#include "tests/unit/search_rules_fixture.h"
#include "search/scout.h"
#include "search/search_flags.h"

namespace {

class ScoutRules : public SearchRules {};

// One legal move (Kg1), no pieces: no reverse futility and no null move get in the way.
const char* const ONE_MOVE = "7k/8/8/8/8/6p1/6P1/7K w - - 0 1";

// A child with one ply left ends in the quiescence search with the flags it was given: the
// ordinary child probes the table, so a bound planted for the child decides the node. Razoring
// hands its quiescence search the same permission, and a node at depth 1 passes its own flags on.
TEST_F(ScoutRules, ChildFlagWordsLetTheQuiescenceSearchProbe) {
    // Ordinary child: Kg1 at depth 3 reaches a quiescence node of Black that stands pat below
    // its beta, so only a table bound can make it fail high.
    fresh(ONE_MOVE);
    int child_eval = 0;
    key_after("h1g1", &child_eval);
    const int beta = -child_eval - 20;
    ASSERT_LE(beta, static_eval() + 10) << "no razoring or gain futility at the node";
    EXPECT_GE(scout_search<WHITE>(beta, 3, 0), beta) << "without a planted bound Kg1 holds";
    fresh(ONE_MOVE);
    at_child("h1g1", [&] { tt_store_lower(0, 1 - beta + 77, 1); });
    EXPECT_EQ(scout_search<WHITE>(beta, 3, 0), beta - 78);

    // Razoring: the quiescence search of the node itself may take the node's own stored bound.
    fresh("4k3/8/8/8/8/8/8/3QK3 b - - 0 1");
    const int razor_beta = static_eval() + 300;
    tt_store_lower(0, razor_beta + 40, 1);
    EXPECT_EQ(scout_search<BLACK>(razor_beta, 3, 0), razor_beta + 40);

    // Depth 1: the node's own flags reach the quiescence search unchanged.
    fresh("4k3/8/8/8/8/8/8/3QK3 b - - 0 1");
    const int q_beta = static_eval() + 300;
    tt_store_lower(0, q_beta + 40, 1);
    EXPECT_EQ(scout_search<BLACK>(q_beta, 1, SEARCH_FLAG_PROBE_TT), q_beta + 40);
    EXPECT_LT(scout_search<BLACK>(q_beta, 1, 0), q_beta);
}

// The null move's child probes the table too (its only flag): a bound planted for the position
// after the null move turns the null move's cut-off into nothing.
TEST_F(ScoutRules, NullMoveChildProbesTheTable) {
    const char* fen = "4k3/8/8/8/8/8/8/3QK3 w - - 0 1";
    fresh(fen);
    const int beta = static_eval() - 100;
    const int cut = scout_search<WHITE>(beta, 4, 0);
    ASSERT_GE(cut, beta);
    fresh(fen);
    make_null_move();
    tt_store_lower(0, 1 - beta + 50, 1);
    unmake_null_move();
    EXPECT_NE(scout_search<WHITE>(beta, 4, 0), cut);
}

// A null-move cut-off stores its value as a lower bound without a move below depth 12; from
// depth 12, where it needs a trusted hint, it stores nothing.
TEST_F(ScoutRules, NullMoveStoresItsBoundAtDepthTenButNotTwelve) {
    const char* fen = "4k3/8/8/8/8/8/8/3QK3 w - - 0 1";
    fresh(fen);
    const int beta = static_eval() - 100;
    const int v10 = scout_search<WHITE>(beta, 10, 0);
    ASSERT_GE(v10, beta);
    const TtEntry* e = tt_probe(node_key());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->lower_depth, 10);
    EXPECT_EQ(e->lower, v10);
    EXPECT_EQ(e->move, 0);
    EXPECT_EQ(e->upper_depth, 0);

    fresh(fen);
    const Move hint = legal("d1d2");
    tt_store_lower(hint, beta, 1); // a shallow hint at beta: trusted, too shallow to cut
    EXPECT_GE(scout_search<WHITE>(beta, 12, 0), beta);
    e = tt_probe(node_key());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->lower_depth, 1);
    EXPECT_EQ(e->lower, beta);
    EXPECT_EQ(e->move, hint);
}

// No legal move and not in check: 0, stored as both bounds at depth 127 without a move,
// whatever the node's depth.
TEST_F(ScoutRules, StalemateStoresZeroAtDepth127) {
    const char* fen = "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1";
    for (int depth : {4, 12}) {
        fresh(fen);
        const int beta = static_eval() - 10; // far below: no futile mode
        EXPECT_EQ(scout_search<BLACK>(beta, depth, 0), 0) << depth;
        const TtEntry* e = tt_probe(node_key());
        ASSERT_NE(e, nullptr) << depth;
        EXPECT_EQ(e->lower, 0);
        EXPECT_EQ(e->upper, 0);
        EXPECT_EQ(e->lower_depth, 127);
        EXPECT_EQ(e->upper_depth, 127);
        EXPECT_EQ(e->move, 0);
    }
}

// The futile mode generates only captures and quiet checks; a node that has none returns its
// raised best (the futility value, or the pawnless bound when even that falls short) and
// stores it as an upper bound at its depth.
TEST_F(ScoutRules, FutileModeStoresItsBestAsAnUpperBound) {
    const char* fen = "7k/8/8/8/8/8/P7/K7 w - - 0 1";
    struct Row {
        int beta_above_eval;
        int best_above_eval;
    };
    const int depth = 4;
    for (const Row row : {Row{200, 70 + 8 * depth}, Row{400, 200 + 32 * depth}}) {
        fresh(fen);
        const int se = static_eval();
        const int v = scout_search<WHITE>(se + row.beta_above_eval, depth, 0);
        EXPECT_EQ(v, se + row.best_above_eval) << row.beta_above_eval;
        const TtEntry* e = tt_probe(node_key());
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->upper, v);
        EXPECT_EQ(e->upper_depth, depth);
        EXPECT_EQ(e->lower_depth, 0);
    }
}

// The side's own previous quiet move taken straight back is never searched when beta > 0 and
// the fifty-move counter is at least 2; it counts as a move worth 0. Here it is the only legal
// move, so the node's value is exactly 0 under the rule and the move's real value without it.
TEST_F(ScoutRules, ReversalMoveIsNotSearchedAndIsWorthZero) {
    struct Row {
        const char* fen;
        const char* black_move;
        int beta;
        bool skipped;
    };
    const Row rows[] = {
        {"6k1/8/8/8/8/6p1/6P1/6K1 w - - 2 1", "g8h8", 1, true},
        {"6k1/8/8/8/8/6p1/6P1/6K1 w - - 2 1", "g8h8", 0, false},  // beta not above 0
        {"6k1/p7/8/P7/8/6p1/6P1/6K1 w - - 2 1", "a7a6", 1, false}, // counter 0 after a pawn move
    };
    for (const Row& row : rows) {
        fresh(row.fen);
        play("g1h1");
        play(row.black_move);
        node_count = 0;
        const int v = scout_search<WHITE>(row.beta, 4, 0);
        if (row.skipped) {
            EXPECT_EQ(v, 0) << row.fen;
            EXPECT_EQ(node_count, 0u) << "Kg1 was searched";
        } else {
            EXPECT_GT(node_count, 0u) << row.fen;
        }
    }
}

} // namespace
