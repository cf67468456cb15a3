// The searches called directly, as the root search calls them: quiescence values of tactical
// positions, forced mates at fixed depth with their exact scores, the bound contracts of each
// search, the singular test, and node counts that repeat exactly.
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <vector>
#include "board/legality.h"
#include "board/make.h"
#include "board/setup.h"
#include "engine/control.h"
#include "eval/evaluate.h"
#include "platform/cpu.h"
#include "search/limits.h"
#include "search/ordering.h"
#include "search/pv_search.h"
#include "search/quiescence.h"
#include "search/scout.h"
#include "search/singular.h"
#include "search/tt.h"
#include "tests/unit/test_support.h"

namespace {

// A private transposition and PV table and a fresh learning state for every test, so each
// search starts from the same state as a new game would.
class Search : public ::testing::Test {
protected:
    PrivateTables tables;

    void SetUp() override {
        init_engine_tables_once();
        tables.install();
        pv_hash_enabled = 1;
        fresh_state();
    }
    void fresh_state() {
        fresh_search_state(tables);
    }
    static void set_up(const char* fen) {
        ASSERT_TRUE(load_fen(fen)) << fen;
        evaluate();
    }
};

Move find_move(const char* text) {
    evaluate();
    const Move m = find_legal_move(text);
    EXPECT_NE(m, 0) << text;
    return m;
}

// The child search of one root move, from the root's view.
template <Colour Us> int after_move_scout(Move m, int beta, int depth) {
    make_move<Us>(m);
    const int v = -scout_search<opposite(Us)>(1 - beta, depth - 2, SEARCH_FLAGS_CHILD);
    unmake_move<Us>(m);
    return v;
}
template <Colour Us> int after_move_pv(Move m, int alpha, int beta, int depth) {
    make_move<Us>(m);
    const int v = -pv_search<opposite(Us)>(-beta, -alpha, depth - 2, 0);
    unmake_move<Us>(m);
    return v;
}
int after_move_scout(Move m, int beta, int depth) {
    return for_side(current_ply->side_to_move, [&](auto us) { return after_move_scout<us>(m, beta, depth); });
}
int after_move_pv(Move m, int alpha, int beta, int depth) {
    return for_side(current_ply->side_to_move, [&](auto us) { return after_move_pv<us>(m, alpha, beta, depth); });
}

int pv_quiescence_here(int alpha, int beta) {
    return for_side(current_ply->side_to_move, [&](auto us) { return pv_quiescence<us>(alpha, beta, 1); });
}
int scout_quiescence_here(int beta) {
    return for_side(current_ply->side_to_move, [&](auto us) {
        return scout_quiescence<us>(beta - 1, beta, 1, SEARCH_FLAG_PROBE_TT);
    });
}

TEST_F(Search, QuiescenceStandsPatAtOrAboveBeta) {
    // Fail-soft: the stand-pat value itself, not beta.
    set_up("r1bqkb1r/pppp1ppp/2n2n2/4p3/4P3/2N2N2/PPPP1PPP/R1BQKB1R w KQkq - 4 4");
    const int stand_pat = current_ply->static_eval + 3;
    EXPECT_EQ(scout_quiescence_here(stand_pat - 40), stand_pat);
    EXPECT_EQ(pv_quiescence_here(stand_pat - 41, stand_pat - 40), stand_pat);
    EXPECT_EQ(node_count, 0u); // nothing was searched
}

struct TacticalCase {
    const char* name;
    const char* fen;
    int min_gain; // least result - static_eval
    int max_gain; // most result - static_eval
};

TEST_F(Search, QuiescenceValuesOfTacticalPositions) {
    const TacticalCase cases[] = {
        // White takes the undefended queen.
        {"hanging queen", "4k3/8/8/3q4/8/8/8/3QK3 w - - 0 1", 700, 1400},
        // The same for Black, the board turned.
        {"hanging queen, Black", "3qk3/8/8/8/3Q4/8/8/4K3 b - - 0 1", 700, 1400},
        // Queen takes a pawn defended by a pawn: refused, the result stays near stand pat.
        {"losing exchange", "7k/8/2p5/3p4/8/8/8/3Q2K1 w - - 0 1", -20, 120},
        // The rook on a8 stands undefended on the open file: Rxa8+ wins it outright.
        {"rook for nothing", "r3k3/8/8/8/8/8/8/R3K3 w - - 0 1", 400, 800},
    };
    for (const TacticalCase& c : cases) {
        fresh_state();
        set_up(c.fen);
        const int static_eval = current_ply->static_eval;
        const int v = pv_quiescence_here(-MATE_SCORE, MATE_SCORE);
        EXPECT_GE(v - static_eval, c.min_gain) << c.name << " value " << v << " static " << static_eval;
        EXPECT_LE(v - static_eval, c.max_gain) << c.name << " value " << v << " static " << static_eval;
    }
}

TEST_F(Search, QuiescenceFindsAQuietCheckThatMates) {
    // Black's two knights outweigh White's rook, so stand pat stays below the bound, and White has
    // no capture at all: only the quiet check Ra8 (Black: Ra1) reaches the bound, and it mates.
    // The mated side's in-check quiescence is not restricted (it is ahead), so it reports the mate.
    const char* const fens[] = {
        "6k1/5ppp/8/8/1nn5/8/5PPP/R5K1 w - - 0 1",
        "r5k1/5ppp/8/1NN5/8/8/5PPP/6K1 b - - 0 1",
    };
    for (const char* fen : fens) {
        fresh_state();
        set_up(fen);
        ASSERT_LT(current_ply->static_eval + 3, 1) << fen;
        EXPECT_EQ(pv_quiescence_here(-MATE_SCORE, MATE_SCORE), MATE_SCORE - 1) << fen;
        fresh_state();
        set_up(fen);
        EXPECT_EQ(scout_quiescence_here(1), MATE_SCORE - 1) << fen;
        fresh_state();
        set_up(fen);
        EXPECT_EQ(scout_quiescence_here(MATE_SCORE - 1), MATE_SCORE - 1) << fen;
    }
}

struct MateCase {
    const char* name;
    const char* fen;
    const char* first_move;
    int moves; // mate in this many moves of the winner
};

const MateCase MATES[] = {
    {"scholar's mate", "r1bqkbnr/pppp1ppp/2n5/4p3/2B1P3/5Q2/PPPP1PPP/RNB1K1NR w KQkq - 0 1", "f3f7", 1},
    {"back rank", "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "a1a8", 1},
    {"knight check then bishop", "r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1", "d5f6", 2},
    {"king hunt", "r1b1kb1r/pppp1ppp/5q2/4n3/3KP3/2N3PN/PPP4P/R1BQ1B1R b kq - 0 1", "f8c5", 3},
    {"queen and rook", "2r3k1/p4p2/3Rp2p/1p2P1pK/8/1P4P1/P3Q2P/1q6 b - - 0 1", "b1g6", 3},
};

int mate_depth(int moves) { return 2 * (2 * moves - 1) + 2; }

TEST_F(Search, PvSearchFindsForcedMatesWithTheirScore) {
    for (const MateCase& c : MATES) {
        fresh_state();
        set_up(c.fen);
        Move best = 0;
        const int v = root_pv_value(mate_depth(c.moves), &best);
        EXPECT_EQ(v, MATE_SCORE - (2 * c.moves - 1)) << c.name;
        EXPECT_EQ(best, find_move(c.first_move)) << c.name;
    }
}

TEST_F(Search, PvSearchBoundContracts) {
    // Each call from a fresh state: a PV-table entry left by an earlier call returns its exact
    // value whatever the window.
    for (const MateCase& c : MATES) {
        const int mate = MATE_SCORE - (2 * c.moves - 1);
        const int depth = mate_depth(c.moves);
        const struct {
            int alpha, beta, expected;
        } windows[] = {
            {mate - 5, mate + 5, mate},        // exact inside the window
            // The child fails low and returns its alpha exactly; a mated child returns its score.
            {mate - 20, mate - 10, c.moves == 1 ? mate : mate - 10},
            {mate + 1, mate + 3, mate + 1},    // no faster mate: the child cuts at its beta
        };
        for (const auto& w : windows) {
            fresh_state();
            set_up(c.fen);
            const Move m = find_move(c.first_move);
            EXPECT_EQ(after_move_pv(m, w.alpha, w.beta, depth), w.expected) << c.name << " window " << w.alpha;
        }
        // With the PV-table entry of the exact search in place, the node returns that value.
        const Move m = find_move(c.first_move);
        EXPECT_EQ(after_move_pv(m, mate - 5, mate + 5, depth), mate) << c.name;
        EXPECT_EQ(after_move_pv(m, mate - 20, mate - 10, depth), mate) << c.name;
    }
}

TEST_F(Search, ScoutSearchFindsForcedMatesAndKeepsItsBounds) {
    for (const MateCase& c : MATES) {
        const int mate = MATE_SCORE - (2 * c.moves - 1);
        // The zero-window in-check search sees mate only above its low-depth restriction.
        const int depth = mate_depth(c.moves) + 4;
        fresh_state();
        set_up(c.fen);
        const Move m = find_move(c.first_move);
        const int high = after_move_scout(m, mate, depth);
        EXPECT_GE(high, mate) << c.name;
        const int low = after_move_scout(m, mate + 1, depth);
        EXPECT_LT(low, mate + 1) << c.name;
        // From depth 10 the child's searched results are clamped to its window.
        if (depth - 2 >= 10) {
            EXPECT_EQ(high, mate) << c.name;
            EXPECT_EQ(low, mate) << c.name;
        }
    }
}

TEST_F(Search, ScoutSearchIsFailSoftBelowDepthTen) {
    // A quiet position far from the bound: a shallow fail high may exceed beta.
    set_up("4k3/8/8/3q4/8/8/8/3QK3 w - - 0 1");
    const Move m = find_move("d1d5");
    const int v = after_move_scout(m, 100, 6);
    EXPECT_GT(v, 100);
    fresh_state();
    set_up("4k3/8/8/3q4/8/8/8/3QK3 w - - 0 1");
    EXPECT_EQ(after_move_scout(find_move("d1d5"), 100, 14), 100);
}

TEST_F(Search, SingularTestOfTheOnlyLegalMove) {
    // Not in check, one legal move (Kg1): every other move "fails low", both levels pass.
    set_up("7k/8/8/8/8/6p1/6P1/7K w - - 0 1");
    const Move only = find_move("h1g1");
    EXPECT_EQ(singular_extension_test<WHITE>(0, 0, 0, -8, 8, only), 2);
    EXPECT_EQ(scout_search_excluding<WHITE>(0, 8, only), -1);
    // In check with a single evasion (Kf2): the in-check exclusion search finds nothing else.
    set_up("7k/8/8/8/8/8/6PP/r5K1 w - - 0 1");
    const Move evasion = find_move("g1f2");
    current_ply->capture_targets = ~Bitboard(0);
    EXPECT_EQ(singular_extension_test<WHITE>(0, 0, 0, -8, 8, evasion), 2);
    current_ply->capture_targets = ~Bitboard(0);
    EXPECT_EQ(scout_search_excluding_in_check<WHITE>(0, 8, evasion), -1);
}

TEST_F(Search, SingularTestLevelsByPreviousExtension) {
    // Previous extension 2 and extension 1: no search runs, the result is 0.
    set_up("7k/8/8/8/8/6p1/6P1/7K w - - 0 1");
    const Move only = find_move("h1g1");
    node_count = 0;
    EXPECT_EQ(singular_extension_test<WHITE>(1, 2, 0, -8, 8, only), 0);
    EXPECT_EQ(node_count, 0u);
    // Previous extension 1, extension 1: only the second level runs, and passes.
    EXPECT_EQ(singular_extension_test<WHITE>(1, 1, 0, -8, 8, only), 2);
}

TEST_F(Search, SingularTestLevelsByTheMargins) {
    // Qxd5 wins Black's queen; every other move leaves the queens facing each other and is worth
    // about nothing (or loses the queen). In check from the rook, Nxa1 wins it; every other
    // evasion leaves White a knight against a rook (about -250). So the margins pick the level:
    // another move reaches a margin below its value, none reaches one above it.
    const char* queens = "4k3/8/8/3q4/8/8/8/3QK3 w - - 0 1";
    const char* in_check = "4k3/5ppp/8/8/8/1N6/5PPP/r3K3 w - - 0 1";
    const struct {
        const char* fen;
        const char* hash_move;
        int extension, previous, margin1, margin2, expected;
    } cases[] = {
        {queens, "d1d5", 0, 0, -300, -400, 0}, // another move reaches the first margin
        {queens, "d1d5", 0, 0, 500, -300, 1},  // fails low against the first, another reaches the second
        {queens, "d1d5", 0, 0, 500, 300, 2},   // every other move fails low against both
        {queens, "d1d5", 1, 0, 500, -300, 1},  // the first level still runs for extension 1 after a plain move
        {queens, "d1d5", 1, 1, 500, -300, 0},  // only the second level runs, and another move reaches it
        {queens, "d1d5", 1, 1, 500, 300, 2},
        {queens, "d1d5", 0, 2, 500, -300, 1},  // an unextended move after an extension of 2 runs both levels
        {queens, "d1d5", 1, 2, 500, 300, 0},   // no level runs
        {queens, "d1d5", 2, 0, 500, 300, 2},   // the first level skipped: 2 or 0, never 1
        {queens, "d1d5", 2, 0, 500, -300, 0},
        {queens, "d1d5", 2, 1, 500, 300, 0},   // no level runs
        {in_check, "b3a1", 0, 0, -350, -450, 0},
        {in_check, "b3a1", 0, 0, 0, -350, 1},
        {in_check, "b3a1", 0, 0, 0, -100, 2},
    };
    for (const auto& c : cases) {
        fresh_state();
        set_up(c.fen);
        const Move hash_move = find_move(c.hash_move);
        current_ply->capture_targets = ~Bitboard(0); // as the in-check node leaves it for its evasions
        EXPECT_EQ(singular_extension_test<WHITE>(c.extension, c.previous, c.margin1, c.margin2, 8, hash_move), c.expected)
            << c.fen << " extension " << c.extension << " previous " << c.previous << " margins " << c.margin1 << " "
            << c.margin2;
    }
}

TEST_F(Search, RootHeightSearchesReadNoRecordBelowTheRoot) {
    // At the root with a fifty-move counter of at least 2 and bounds above 0 the reversal rule
    // is asked; there is no previous own move there (run under the sanitizers in CI).
    set_up("r3k2r/ppp2ppp/2n5/3q4/3Q4/2N5/PPP2PPP/R3K2R w KQkq - 6 20");
    const Move first = find_move("d4d5");
    EXPECT_GE(scout_search_excluding<WHITE>(1, 10, first), 0);
    // Nxd5 wins the queen as well, so the queen capture is not singular.
    EXPECT_EQ(singular_extension_test<WHITE>(0, 0, 1, -7, 10, first), 0);
    EXPECT_GT(pv_search<WHITE>(0, 200, 6, 0), -MATE_SCORE);
}

// The node count of a fixed search from a fresh state: the figure the builds are compared on.
uint64_t fixed_search_nodes(int* score) {
    Move best = 0;
    node_count = 0;
    *score = root_pv_value(10, &best);
    return node_count;
}

const char* const DETERMINISM_FENS[] = {
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "rnbqkb1r/pp1p1ppp/4pn2/2p5/2PP4/5N2/PP2PPPP/RNBQKB1R b KQkq - 0 4",
};

TEST_F(Search, SameSearchTwiceGivesTheSameNodesAndScore) {
    for (const char* fen : DETERMINISM_FENS) {
        fresh_state();
        set_up(fen);
        int score1 = 0, score2 = 0;
        const uint64_t nodes1 = fixed_search_nodes(&score1);
        fresh_state();
        set_up(fen);
        const uint64_t nodes2 = fixed_search_nodes(&score2);
        EXPECT_EQ(nodes1, nodes2) << fen;
        EXPECT_EQ(score1, score2) << fen;
        // Compared across the three builds by tests/e2e/test_search_node_counts.py.
        std::printf("search node count: %s | %llu | score %d\n", fen, (unsigned long long)nodes1, score1);
    }
}

TEST_F(Search, BothPopcountCopiesGiveTheSameSearch) {
    if (!cpu_has_popcount()) GTEST_SKIP() << "no hardware popcount on this processor";
    const int32_t saved = use_hardware_popcount;
    for (const char* fen : DETERMINISM_FENS) {
        int score_hw = 0, score_sw = 0;
        use_hardware_popcount = 1;
        fresh_state();
        set_up(fen);
        const uint64_t hw = fixed_search_nodes(&score_hw);
        use_hardware_popcount = 0;
        fresh_state();
        set_up(fen);
        const uint64_t sw = fixed_search_nodes(&score_sw);
        EXPECT_EQ(hw, sw) << fen;
        EXPECT_EQ(score_hw, score_sw) << fen;
    }
    use_hardware_popcount = saved;
}

} // namespace
