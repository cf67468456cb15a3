// Rules of the quiescence searches that show only in what they return and what they leave in
// the tables: the early return after a quiet hash move, the table bounds that only a probing
// node takes, the killer that a gainful quiet cut-off teaches, the depths that store nothing,
// and, with the side in check, the late evasions left out and the single reply searched a ply
// deeper.
#include "tests/unit/search_rules_fixture.h"
#include "search/quiescence.h"
#include "search/search_flags.h"

namespace {

class QuiescenceRules : public SearchRules {};

// The in-check quiescence search (PV or zero-window form) for the side to move.
int quiescence_in_check(bool pv, int alpha, int beta, int depth, SearchFlags flags) {
    return for_side(current_ply->side_to_move, [&](auto us) {
        return pv ? pv_quiescence_in_check<us>(alpha, beta, depth, flags)
                  : scout_quiescence_in_check<us>(alpha, beta, depth, flags);
    });
}

// White wins a knight with Bxf6 but tries its stored move first: the quiet check Rd8+, which
// the queen takes. Once it fails low at a depth where no quiet checks would follow, the
// zero-window node gives up at once with alpha, before the captures and without a store; the
// PV form, and any node where the quiet checks still run, goes on to Bxf6.
TEST_F(QuiescenceRules, QuietHashMoveFailingLowEndsTheNodeWithAlpha) {
    const char* fen = "q5k1/8/5n2/8/8/8/1B6/3R2K1 w - - 0 1";
    struct Row {
        int depth;
        bool gives_up;
    };
    for (const Row row : {Row{-3, true}, Row{-1, true}, Row{0, false}}) {
        fresh(fen);
        const int beta = static_eval() + 200;
        const Move check = legal("d1d8");
        tt_store_lower(check, beta - 300, 1);
        const int v = scout_quiescence<WHITE>(beta - 1, beta, row.depth, SEARCH_FLAG_PROBE_TT);
        const TtEntry* e = tt_probe(node_key());
        ASSERT_NE(e, nullptr);
        if (row.gives_up) {
            EXPECT_EQ(v, beta - 1) << row.depth;
            EXPECT_EQ(e->lower, beta - 300) << "stored at " << row.depth;
            EXPECT_EQ(e->upper_depth, 0) << "stored at " << row.depth;
        } else {
            EXPECT_GE(v, beta) << row.depth;
            EXPECT_EQ(e->move, legal("b2f6"));
        }
        fresh(fen);
        tt_store_lower(check, beta - 300, 1);
        EXPECT_GE(pv_quiescence<WHITE>(beta - 1, beta, row.depth), beta) << row.depth;
    }
}

// The zero-window forms return a stored bound (of any depth) only with SEARCH_FLAG_PROBE_TT;
// the PV form never does.
TEST_F(QuiescenceRules, StoredBoundsOnlyWithTheProbeFlag) {
    // Not in check and in check: a lower bound above beta, an upper bound below alpha.
    struct Case {
        const char* fen;
        int (*scout)(int alpha, int beta, int depth, int flags);
        int (*pv)(int alpha, int beta, int depth);
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/N3K3 w - - 0 1", [](int a, int b, int d, int f) { return scout_quiescence<WHITE>(a, b, d, f); },
         [](int a, int b, int d) { return pv_quiescence<WHITE>(a, b, d); }},
        {"7k/8/8/8/8/8/6PP/r5K1 w - - 0 1",
         [](int a, int b, int d, int f) { return scout_quiescence_in_check<WHITE>(a, b, d, f); },
         [](int a, int b, int d) { return pv_quiescence_in_check<WHITE>(a, b, d, SEARCH_FLAG_PROBE_TT); }},
    };
    for (const Case& c : cases)
        for (bool lower : {true, false}) {
            fresh(c.fen);
            const int beta = static_eval() + 50;
            const int stored = lower ? beta + 40 : beta - 140;
            if (lower)
                tt_store_lower(0, stored, 1);
            else
                tt_store_upper(stored, 1);
            EXPECT_EQ(c.scout(beta - 1, beta, 1, SEARCH_FLAG_PROBE_TT), stored) << c.fen << lower;
            EXPECT_NE(c.scout(beta - 1, beta, 1, 0), stored) << c.fen << lower;
            EXPECT_NE(c.pv(beta - 1, beta, 1), stored) << c.fen << lower;
        }
}

// A gainful quiet move that cuts becomes the first killer, the old first killer moving to the
// second place; a move that is already the first killer leaves the pair as it is.
TEST_F(QuiescenceRules, GainfulQuietCutOffTeachesTheKillers) {
    const char* fen = "4k3/4p3/8/8/8/8/4P3/N3K3 w - - 0 1";
    fresh(fen);
    int child_eval = 0;
    key_after("a1b3", &child_eval);
    const int se = static_eval();
    // The knight's step is worth more than stand pat, and the node's stand pat stays below beta.
    int beta = -child_eval - 3;
    if (beta > se + 31) beta = se + 31;
    ASSERT_GT(beta, se + 3) << "Nb3 gains too little here";
    const Move nb3 = legal("a1b3");
    const Move kd1 = legal("e1d1");
    struct Row {
        Move killers_before[2];
        Move killers_after[2];
    };
    const Row rows[] = {
        {{kd1, 0}, {nb3, kd1}},
        {{nb3, kd1}, {nb3, kd1}},
    };
    for (const Row& row : rows) {
        fresh(fen);
        gain_table[piece_on(move_from(nb3))][nb3 & 0xfff] = 100;
        current_ply->killer_moves[0] = row.killers_before[0];
        current_ply->killer_moves[1] = row.killers_before[1];
        EXPECT_GE(scout_quiescence<WHITE>(beta - 1, beta, 1, 0), beta);
        EXPECT_EQ(current_ply->killer_moves[0], row.killers_after[0]);
        EXPECT_EQ(current_ply->killer_moves[1], row.killers_after[1]);
        const TtEntry* e = tt_probe(node_key());
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->move, nb3);
        EXPECT_EQ(e->lower_depth, 1);
    }
}

// A node that fails low stores its best as an upper bound at depth 1 only where the quiet
// checks ran: always at depths 1 and 0, at -1 and -2 only with the static evaluation within 50
// of alpha, never from -3 down.
TEST_F(QuiescenceRules, FailLowStoresOnlyWhereTheQuietChecksRan) {
    struct Row {
        int depth;
        int beta_above_eval;
        bool stores;
    };
    const Row rows[] = {
        {1, 100, true},  {0, 100, true},  {-1, 10, true},  {-2, 10, true},
        {-1, 100, false}, {-3, 10, false}, {-5, 10, false},
    };
    for (const Row& row : rows) {
        fresh("4k3/8/8/8/8/8/8/N3K3 w - - 0 1");
        const int beta = static_eval() + row.beta_above_eval;
        const int v = scout_quiescence<WHITE>(beta - 1, beta, row.depth, 0);
        EXPECT_EQ(v, static_eval() + 3);
        const TtEntry* e = tt_probe(node_key());
        EXPECT_EQ(e != nullptr, row.stores) << row.depth << " " << row.beta_above_eval;
        if (e && row.stores) {
            EXPECT_EQ(e->upper, v);
            EXPECT_EQ(e->upper_depth, 1);
        }
    }
}

// The same rule read after the moves, for a window wider than one point: at depth -1 a quiet
// check (the fork Nf6+, which wins the rook) lifts alpha beyond the static evaluation + 50
// without reaching beta, and the node stores nothing.
TEST_F(QuiescenceRules, AlphaRaisedBeyondTheMarginStoresNothing) {
    fresh("4r1k1/pp6/8/8/4N3/8/PP6/6K1 w - - 0 1");
    const int se = static_eval();
    const int v = scout_quiescence<WHITE>(se + 40, se + 2000, -1, 0);
    ASSERT_GT(v, se + 50) << "the fork is worth more than the margin";
    ASSERT_LT(v, se + 2000);
    EXPECT_EQ(tt_probe(node_key()), nullptr);
}

// With the side in check, the fourth and later quiet evasions are searched only when they give
// check (zero-window form); the PV form searches them all. Black's king has six steps, and
// after each White wins the h7 pawn, so every searched step leaves a stored cut-off behind.
TEST_F(QuiescenceRules, LateQuietEvasionsAreLeftOut) {
    const char* black = "8/7p/6P1/4k3/8/8/8/K3R3 b - - 0 1";
    const char* const steps[] = {"e5d4", "e5d5", "e5d6", "e5f4", "e5f5", "e5f6"};
    for (bool twin : {false, true}) {
        for (bool pv : {false, true}) {
            fresh(twin ? mirror_fen(black).c_str() : black);
            const int alpha = static_eval() - 50;
            ASSERT_GT(static_eval() - 10, alpha) << "not a restricted node";
            quiescence_in_check(pv, alpha, alpha + 1, 1, 0);
            int searched = 0;
            for (const char* step : steps)
                if (tt_probe(key_after(twin ? mirror_move(step).c_str() : step))) ++searched;
            EXPECT_EQ(searched, pv ? 6 : 3) << (pv ? "PV form" : "zero-window form") << (twin ? ", twin" : "");
        }
    }
}

// A single evasion is searched at the node's own quiescence depth: from depth -2 its child
// still runs the quiet checks (its evaluation is within 50 of its alpha) and stores what it
// finds; one ply deeper it would generate no quiet check and store nothing.
TEST_F(QuiescenceRules, SingleEvasionIsSearchedAtTheSameDepth) {
    const char* fen = "7k/8/8/8/8/8/6PP/r5K1 w - - 0 1"; // Kf2 only
    fresh(fen);
    int child_eval = 0;
    const uint64_t child = key_after("g1f2", &child_eval);
    const int alpha = -child_eval - 48;
    ASSERT_GT(static_eval() - 10, alpha) << "not a restricted node";
    ASSERT_LT(child_eval + 3, -alpha) << "the child stands pat below its beta";
    ASSERT_GE(child_eval + 50, -alpha - 1) << "the child runs its quiet checks at depth -2";
    scout_quiescence_in_check<WHITE>(alpha, alpha + 1, -2, 0);
    EXPECT_NE(tt_probe(child), nullptr);
}

} // namespace
