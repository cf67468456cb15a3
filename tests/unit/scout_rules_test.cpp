// Rules of the zero-window searches that show only in what they return and what they leave in
// the tables: the flag words handed to children, the stores of the null move, of stalemate and
// of the futile mode, the reversal move, the PV-table cut-off and its fifty-move test, the
// self-search's caution, the singular extension, and the in-check form's own rules.
#include "tests/unit/search_rules_fixture.h"
#include "search/scout.h"
#include "search/search_flags.h"
#include <string>

namespace {

class ScoutRules : public SearchRules {};

// The searches for the side to move of the current position, so that a table can hold a
// position and its colour-mirrored twin.
int scout(int beta, int depth, SearchFlags flags) {
    return for_side(current_ply->side_to_move, [&](auto us) { return scout_search<us>(beta, depth, flags); });
}
int scout_in_check(int beta, int depth, SearchFlags flags) {
    return for_side(current_ply->side_to_move, [&](auto us) { return scout_search_in_check<us>(beta, depth, flags); });
}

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
    const TtEntry* e = tt_probe(node_key());
    ASSERT_NE(e, nullptr);
    EXPECT_FALSE(e->lower_depth == 4 && e->move == 0) << "the null move still cut";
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
    const std::string black = "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1";
    for (const std::string& fen : {black, mirror_fen(black.c_str())}) {
        for (int depth : {4, 12}) {
            fresh(fen.c_str());
            const int beta = static_eval() - 10; // far below: no futile mode
            EXPECT_EQ(scout(beta, depth, 0), 0) << fen << " depth " << depth;
            const TtEntry* e = tt_probe(node_key());
            ASSERT_NE(e, nullptr) << depth;
            EXPECT_EQ(e->lower, 0);
            EXPECT_EQ(e->upper, 0);
            EXPECT_EQ(e->lower_depth, 127);
            EXPECT_EQ(e->upper_depth, 127);
            EXPECT_EQ(e->move, 0);
        }
    }
}

// The futile mode generates only captures and quiet checks; a node that has none returns its
// raised best (the futility value, or the pawnless bound when even that falls short) and
// stores it as an upper bound at its depth.
TEST_F(ScoutRules, FutileModeStoresItsBestAsAnUpperBound) {
    const std::string white = "7k/8/8/8/8/8/P7/K7 w - - 0 1";
    struct Row {
        int beta_above_eval;
        int best_above_eval;
    };
    const int depth = 4;
    for (const std::string& fen : {white, mirror_fen(white.c_str())}) {
        for (const Row row : {Row{200, 70 + 8 * depth}, Row{400, 200 + 32 * depth}}) {
            fresh(fen.c_str());
            const int se = static_eval();
            const int v = scout(se + row.beta_above_eval, depth, 0);
            EXPECT_EQ(v, se + row.best_above_eval) << fen << " beta " << row.beta_above_eval;
            const TtEntry* e = tt_probe(node_key());
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->upper, v);
            EXPECT_EQ(e->upper_depth, depth);
            EXPECT_EQ(e->lower_depth, 0);
        }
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
        {"6k1/8/8/8/8/6p1/6P1/6K1 w - - 0 1", "g8h8", 1, true},    // counter 2 after two king moves
        {"6k1/8/8/8/8/6p1/6P1/6K1 w - - 0 1", "g8h8", 0, false},   // beta not above 0
        {"6k1/p7/8/P7/8/6p1/6P1/6K1 w - - 0 1", "a7a6", 1, false}, // counter 0 after a pawn move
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

// A PV-table entry deep enough cuts a node from depth 20 when the fifty-move counters agree:
// both at most 50 or both at least 50. A shallower entry gives no cut-off.
TEST_F(ScoutRules, PvTableCutOffNeedsDepthAndCompatibleCounters) {
    struct Row {
        int node_clock;
        int entry_clock;
        int entry_depth;
        bool cuts;
    };
    const Row rows[] = {
        {30, 30, 20, true}, {60, 60, 20, true}, {60, 50, 20, true}, {50, 60, 20, true}, {50, 30, 20, true},
        {60, 30, 20, false}, {30, 60, 20, false}, {49, 60, 20, false}, {30, 30, 19, false},
    };
    const int stored = 1234; // far from the window: a searched result is clamped to beta - 1 or beta
    for (const Row& row : rows) {
        fresh(ONE_MOVE);
        current_ply->halfmove_clock = uint8_t(row.node_clock);
        const Move kg1 = legal("h1g1");
        pv_table_store(kg1, stored, row.entry_depth, 0, 0, 0);
        pv_probe(node_key())->halfmove_clock = row.entry_clock;
        const int v = scout_search<WHITE>(100, 20, 0);
        if (row.cuts)
            EXPECT_EQ(v, stored) << row.node_clock << " against " << row.entry_clock;
        else
            EXPECT_TRUE(v == 99 || v == 100) << row.node_clock << " against " << row.entry_clock << ": " << v;
        // Cut or not, the entry was copied into the transposition table.
        const TtEntry* e = tt_probe(node_key());
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->move, kg1);
    }
}

// The reduced self-search trusts no bound that comes without a move: a deep stored lower bound
// without a move ends an ordinary node but not a self-search, and a deep PV-table entry gives
// the self-search its move but no cut-off. A bound with a move ends both.
TEST_F(ScoutRules, SelfSearchTakesNoCutOffWithoutAMove) {
    struct Row {
        SearchFlags flags;
        bool with_move;
        bool cuts;
    };
    const Row rows[] = {
        {0, false, true},
        {SEARCH_FLAG_SELF_SEARCH, false, false},
        {SEARCH_FLAG_SELF_SEARCH, true, true},
    };
    const int stored = 1234;
    for (const Row& row : rows) {
        fresh(ONE_MOVE);
        tt_store_lower(row.with_move ? legal("h1g1") : 0, stored, 10);
        const int v = scout_search<WHITE>(100, 6, row.flags);
        EXPECT_EQ(v == stored, row.cuts) << row.flags << " " << row.with_move << ": " << v;
    }
    for (SearchFlags flags : {SearchFlags(0), SEARCH_FLAG_SELF_SEARCH}) {
        fresh(ONE_MOVE);
        const Move kg1 = legal("h1g1");
        pv_table_store(kg1, stored, 20, 0, 0, 0);
        const int v = scout_search<WHITE>(100, 20, flags);
        EXPECT_EQ(v == stored, flags == 0) << flags << ": " << v;
        EXPECT_EQ(current_ply->best_move, kg1);
    }
}

// A singular hash move is extended by up to 3 half plies: with previous extension 0 and level
// 2 its child is searched at depth + 1, with previous extension 1 at depth, with 2 at depth - 1.
// Seen through the depth the child stores. Kg1 is the only legal move, hence singular at both
// levels; its stored bound at depth 8 makes it the trusted hint of a node at depth 16.
TEST_F(ScoutRules, SingularHashMoveExtendedByUpToThreeHalfPlies) {
    const int depth = 16;
    for (int previous = 0; previous <= 2; ++previous) {
        fresh(ONE_MOVE);
        const Move kg1 = legal("h1g1");
        const uint64_t child = key_after("h1g1");
        tt_store_lower(kg1, 0, 8);
        scout_search<WHITE>(0, depth, extension_flags(previous));
        EXPECT_EQ(stored_depth(child), depth - 2 + 3 - previous) << "previous extension " << previous;
    }
}

// In check at depth 3 or less with the static evaluation low against beta, only captures of
// the kept victim classes are generated; a node left without one returns its assigned bound
// (static evaluation - 10, or the margin of the dropped class) and stores nothing. Here every
// evasion is a king step, so the restricted list is empty.
TEST_F(ScoutRules, InCheckRestrictedNodeReturnsItsBoundWithoutAStore) {
    struct Row {
        const char* fen;
        int depth;
        int beta_above_eval;
        int bound_above_eval; // or 1 for a searched node
    };
    const Row rows[] = {
        {"7k/8/8/3p4/5N2/8/8/r6K w - - 0 1", 3, 100, -10},  // no class dropped
        {"7k/8/8/3p4/5N2/8/8/r6K w - - 0 1", 3, 300, 200},  // the attacked pawns dropped
        {"7k/8/8/3p4/7N/8/8/r6K w - - 0 1", 3, 300, -10},   // no pawn attacked: none dropped
        {"7k/8/8/3p4/5N2/8/8/r6K w - - 0 1", 4, 300, 1},    // deeper: every evasion searched
    };
    for (const Row& row : rows) {
        for (const std::string& fen : {std::string(row.fen), mirror_fen(row.fen)}) {
            fresh(fen.c_str());
            const int se = static_eval();
            node_count = 0;
            const int v = scout_in_check(se + row.beta_above_eval, row.depth, 0);
            if (row.bound_above_eval != 1) {
                EXPECT_EQ(v, se + row.bound_above_eval) << fen << " beta " << row.beta_above_eval;
                EXPECT_EQ(node_count, 0u);
                EXPECT_EQ(tt_probe(node_key()), nullptr) << "the bound was stored";
            } else {
                EXPECT_GT(node_count, 0u);
                EXPECT_NE(tt_probe(node_key()), nullptr);
            }
        }
    }
}

// A single evasion is extended by a full ply: its child is searched (and stores) at the node's
// own depth. The pawn check leaves Black without pieces, so the child has no forward pruning
// that would return before storing.
TEST_F(ScoutRules, InCheckSingleEvasionIsSearchedAtTheNodesDepth) {
    for (int depth : {4, 6, 8}) {
        fresh("k7/8/8/8/8/5p2/6pP/7K w - - 0 1"); // Kg1 only
        const uint64_t child = key_after("h1g1");
        scout_search_in_check<WHITE>(0, depth, 0);
        EXPECT_EQ(stored_depth(child), depth);
    }
}

// The in-check node's children also probe the table: the hash move's child and the children of
// the generated evasions, at depth 3 all quiescence nodes. A bound planted for a child makes
// that evasion fail low, so the node cuts with another one.
TEST_F(ScoutRules, InCheckChildrenProbeTheTable) {
    const char* fen = "4r2k/8/8/8/8/8/P7/4K3 w - - 0 1"; // Kd1, Kd2, Kf1, Kf2
    const char* const evasions[] = {"e1d1", "e1d2", "e1f1", "e1f2"};
    fresh(fen);
    const int beta = static_eval() - 100;
    const Move kd1 = legal("e1d1");
    // The hash move Kd1 cuts by itself, unless its child finds a bound.
    for (bool planted : {false, true}) {
        fresh(fen);
        tt_store_lower(kd1, beta - 50, 1);
        if (planted) at_child("e1d1", [&] { tt_store_lower(0, 1 - beta + 100, 1); });
        ASSERT_GE(scout_in_check(beta, 3, 0), beta);
        const TtEntry* e = tt_probe(node_key());
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->move == kd1, !planted) << (planted ? "planted" : "plain");
    }
    // No hash move: every evasion but Kd1 fails low on its child's bound (Kf2, taken first,
    // would cut otherwise).
    fresh(fen);
    for (const char* evasion : evasions)
        if (legal(evasion) != kd1) at_child(evasion, [&] { tt_store_lower(0, 1 - beta + 100, 1); });
    ASSERT_GE(scout_in_check(beta, 3, 0), beta);
    const TtEntry* e = tt_probe(node_key());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->move, kd1);
}

// A stored move that is pseudo-legal but leaves the king in check (a2-a3 here) is made, found
// wanting and taken back; it is not searched and does not count. The late-move limit of depth 4
// (five moves) therefore lets the same five of the six king steps through as without it, all
// failing low against a high beta.
TEST_F(ScoutRules, InCheckHashMoveThatIgnoresTheCheckIsNotCounted) {
    const char* fen = "4r2k/8/8/8/4K3/8/P7/8 w - - 0 1";
    fresh(fen);
    const int beta = static_eval() + 300;
    const int plain = scout_search_in_check<WHITE>(beta, 4, 0);
    ASSERT_LT(plain, beta);
    const uint64_t plain_nodes = node_count;
    fresh(fen);
    tt_store_lower(make_move_code(8, 16), beta - 50, 1); // a2-a3
    node_count = 0;
    EXPECT_EQ(scout_search_in_check<WHITE>(beta, 4, 0), plain);
    EXPECT_EQ(node_count, plain_nodes + 1) << "only the made and taken back a2-a3 is extra";
}

// A stored lower bound below beta, as deep as the node and with a move, is a floor of the
// result; a shallower one is not. Kf2, a rook down, is worth far less than -120.
TEST_F(ScoutRules, InCheckStoredLowerBoundIsAFloor) {
    const char* fen = "7k/8/8/8/8/8/6PP/r5K1 w - - 0 1";
    fresh(fen);
    const int searched = scout_search_in_check<WHITE>(0, 4, 0);
    ASSERT_LT(searched, -120);
    for (int stored_depth_of_bound : {4, 3}) {
        fresh(fen);
        tt_store_lower(legal("g1f2"), -120, stored_depth_of_bound);
        const int v = scout_search_in_check<WHITE>(0, 4, 0);
        if (stored_depth_of_bound >= 4)
            EXPECT_EQ(v, -120);
        else
            EXPECT_EQ(v, searched);
    }
}

} // namespace
