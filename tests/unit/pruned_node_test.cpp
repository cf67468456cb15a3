// A node whose legal moves were passed over by the pruning rules, rather than searched, has
// proved nothing about being mated: it fails low, and stores, no lower than its own bound.
#include <gtest/gtest.h>
#include <cstring>
#include "board/make.h"
#include "board/setup.h"
#include "eval/evaluate.h"
#include "search/limits.h"
#include "search/ordering.h"
#include "search/quiescence.h"
#include "search/scout.h"
#include "search/tt_store.h"
#include "tests/unit/test_support.h"

namespace {

class PrunedNode : public ::testing::Test {
protected:
    PrivateTables tables;

    void SetUp() override {
        init_engine_tables_once();
        tables.install();
    }
    void fresh_state(const char* fen) {
        fresh_search_state(tables);
        ASSERT_TRUE(load_fen(fen)) << fen;
        evaluate();
    }
};

// White (Na1, Kh1) against bishop, rook and two pawns: not in check, two legal moves, a static
// evaluation far below beta, and both moves fall to the exchange test below depth 10. Its
// colour-mirrored twin must answer the same.
struct PrunedCase {
    const char* fen;
    Colour side;
};
const PrunedCase PRUNED_CASES[] = {
    {"1b2k1r1/8/8/8/2p5/3p4/8/N6K w - - 0 1", WHITE},
    {"n6k/8/3P4/2P5/8/8/8/1B2K1R1 b - - 0 1", BLACK},
};

TEST_F(PrunedNode, AllMovesPassedOverIsNoMate) {
    const int beta = -1055;
    for (const PrunedCase& c : PRUNED_CASES)
        for (int depth = 4; depth <= 9; ++depth) {
            fresh_state(c.fen);
            ASSERT_LT(current_ply->static_eval, beta) << c.fen;
            const int v = for_side(c.side, [&](auto us) { return scout_search<us>(beta, depth, 0); });
            // Still a fail low (the side is lost), but not a mate score.
            EXPECT_LT(v, beta) << c.fen << " depth " << depth;
            EXPECT_GT(v, -DECIDED_SCORE) << c.fen << " depth " << depth;
            const TtEntry* e = tt_probe(current_ply->position_key);
            ASSERT_NE(e, nullptr) << c.fen << " depth " << depth;
            EXPECT_GT(e->upper, -DECIDED_SCORE) << "stored bound, " << c.fen << " depth " << depth;
        }
}

// A mate found at one height and met again two plies deeper (the king walked round) is still the
// same number of plies away from the position: the bound read back there must not claim a mate
// that would lie behind the node itself. Black to move mates at once (Qf1 after Kf3 against
// 1b2k3/8/8/8/2p5/8/6Kr/2q5, the single evasion of the White king); the parent node two plies
// down, in check with that one evasion, turned such a raw bound into "mated right here".
struct TransposedMateCase {
    const char* fen;
    Colour side;
};
const TransposedMateCase TRANSPOSED_MATE_CASES[] = {
    {"1b2k3/8/8/8/2p5/5K2/7r/2q5 b - - 0 1", BLACK},
    {"2Q5/7R/5k2/2P5/8/8/8/1B2K3 w - - 0 1", WHITE},
};

TEST_F(PrunedNode, MateBoundKeepsItsDistanceAtAnotherHeight) {
    for (const TransposedMateCase& c : TRANSPOSED_MATE_CASES)
        for (int height : {2, 4, 10}) {
            fresh_state(c.fen);
            // Stored by a node at height 1: mate delivered on the next ply, score MATE - 2.
            memcpy(ply_stack + 1, ply_stack, sizeof(PlyState));
            current_ply = ply_stack + 1;
            tt_store_lower(0, MATE_SCORE - 2, 1);
            memcpy(ply_stack + height, ply_stack, sizeof(PlyState));
            current_ply = ply_stack + height;
            const int beta = MATE_SCORE - 40;
            const int v = for_side(c.side, [&](auto us) {
                return scout_quiescence<us>(beta - 1, beta, 1, SEARCH_FLAG_PROBE_TT);
            });
            current_ply = ply_stack;
            EXPECT_EQ(v, MATE_SCORE - height - 1) << c.fen << " read at height " << height;
        }
}

} // namespace
