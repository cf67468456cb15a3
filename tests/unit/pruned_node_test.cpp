// A node whose legal moves were passed over by the pruning rules, rather than searched, has
// proved nothing about being mated: it fails low, and stores, no lower than its own bound.
#include <gtest/gtest.h>
#include <cstring>
#include "board/make.h"
#include "board/setup.h"
#include "eval/evaluate.h"
#include "search/ordering.h"
#include "search/scout.h"
#include "search/search_hooks.h"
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
        std::fill(tables.tt.begin(), tables.tt.end(), TtEntry{});
        std::fill(tables.pv.begin(), tables.pv.end(), PvEntry{});
        tt_age = 1;
        reset_ordering_tables();
        memset(gain_table, 0, sizeof gain_table);
        memset(ply_stack + 1, 0, sizeof(PlyState) * (MAX_PLY - 1));
        node_count = 0;
        nodes_published = 0;
        nodes_at_last_poll = 0;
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
            const int v = c.side == WHITE ? scout_search<WHITE>(beta, depth, 0) : scout_search<BLACK>(beta, depth, 0);
            // Still a fail low (the side is lost), but not a mate score.
            EXPECT_LT(v, beta) << c.fen << " depth " << depth;
            EXPECT_GT(v, -DECIDED_SCORE) << c.fen << " depth " << depth;
            const TtEntry* e = tt_probe(current_ply->position_key);
            ASSERT_NE(e, nullptr) << c.fen << " depth " << depth;
            EXPECT_GT(e->upper, -DECIDED_SCORE) << "stored bound, " << c.fen << " depth " << depth;
        }
}

} // namespace
