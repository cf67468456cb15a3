#include <gtest/gtest.h>
#include "board/bitops.h"
#include "board/position.h"
#include "eval/evaluate.h"
#include "eval/pawns.h"
#include "eval/weights.h"
#include "tests/unit/eval_fixture.h"
#include "tests/unit/test_support.h"

namespace {

// Computes the entry of a FEN directly, after the piece pass has filled the pawn attacks.
PawnHashEntry entry_of(const char* fen) {
    init_engine_tables_once();
    current_ply = ply_stack;
    EXPECT_TRUE(load_test_fen(fen));
    evaluate_fresh(false);
    PawnHashEntry entry;
    compute_pawn_entry<false>(&entry);
    return entry;
}

TEST(PawnEntry, StartPosition) {
    const PawnHashEntry e = entry_of("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    EXPECT_EQ(e.king_danger[0], 0);
    EXPECT_EQ(e.king_danger[1], 0);
    EXPECT_EQ(e.passer_files[0], 0);
    EXPECT_EQ(e.passer_files[1], 0);
    EXPECT_EQ(e.drawishness[0], 0);
    EXPECT_EQ(e.drawishness[1], 0);
    EXPECT_EQ(e.score, 0);
}

TEST(PawnEntry, NoPawns) {
    const PawnHashEntry e = entry_of("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(e.drawishness[0], 35);
    EXPECT_EQ(e.drawishness[1], 35);
    EXPECT_EQ(e.score, 0);
    if (SHELTER_SCORE[0][0] == 0) GTEST_SKIP() << "weight tables not built yet; dangers not checked";
    EXPECT_EQ(e.king_danger[0], 170);
    EXPECT_EQ(e.king_danger[1], 170);
}

struct DrawishCase {
    const char* fen;
    int white;
};

TEST(PawnEntry, Drawishness) {
    const DrawishCase cases[] = {
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", 28},
        {"4k3/8/8/8/8/8/P6P/4K3 w - - 0 1", 0},
        {"4k3/8/8/8/8/8/3PP3/4K3 w - - 0 1", 18},
    };
    for (const DrawishCase& c : cases) {
        SCOPED_TRACE(c.fen);
        EXPECT_EQ(entry_of(c.fen).drawishness[0], c.white);
    }
}

// Structure values that come from fixed pairs rather than the weight tables.
TEST(PawnEntry, IsolatedAndDoubledCosts) {
    // An isolated pawn on an open file is also backward: (-6, -6) and (-17, -10).
    PawnHashEntry e = entry_of("4k3/8/8/8/8/4P3/8/4K3 w - - 0 1");
    EXPECT_EQ(packed_middlegame(e.score), -23);
    EXPECT_EQ(packed_endgame(e.score), -16);
    EXPECT_EQ(e.passer_files[0], 1 << 4); // passed on its third rank: the bit, no values
    // Isolated doubled pair: the front pawn (-6,-6) (1,-10) (-17,-10); the rear (-8,-2) (-7,-9) (-4,-1).
    e = entry_of("4k3/8/8/8/8/4P3/4P3/4K3 w - - 0 1");
    EXPECT_EQ(packed_middlegame(e.score), -41);
    EXPECT_EQ(packed_endgame(e.score), -38);
}

// A Black pawn on White's second rank in front of the king adds only the file's shelter value.
TEST(PawnEntry, StormerOnSecondRankAddsNothing) {
    const PawnHashEntry with = entry_of("4k3/8/8/8/8/8/5p2/6K1 w - - 0 1");
    const PawnHashEntry without = entry_of("4k3/8/8/8/8/8/8/6K1 w - - 0 1");
    // Without any pawn the f-file gives 22 for the missing pawns; with the stormer it does not.
    EXPECT_EQ(with.king_danger[0], without.king_danger[0] - 22);
}

TEST(PawnEntry, MirrorSwapsColours) {
    const char* fens[] = {
        "r1bq1rk1/pp3ppp/2n1p3/3p4/2PP4/P1Q1PN2/1P3PPP/R3KB1R w KQ - 0 1",
        "8/5pk1/6p1/1P5p/P7/6P1/5PKP/8 w - - 0 1",
        "2k5/1pp4p/p7/3P1p2/2P5/1P3P2/P5PP/6K1 w - - 0 1",
        "6k1/pp3ppp/8/3pP3/8/1P6/P4PPP/6K1 w - - 0 1",
        "1k6/1p6/p1p5/P1P1p3/4Pp2/5P2/6PK/8 w - - 0 1",
    };
    for (const char* fen : fens) {
        SCOPED_TRACE(fen);
        TestBoard board;
        ASSERT_TRUE(parse_test_fen(fen, board));
        current_ply = ply_stack;
        load_test_board(board);
        evaluate_fresh(false);
        PawnHashEntry a;
        compute_pawn_entry<false>(&a);
        load_test_board(mirrored(board));
        evaluate_fresh(false);
        PawnHashEntry b;
        compute_pawn_entry<false>(&b);
        EXPECT_EQ(a.king_danger[0], b.king_danger[1]);
        EXPECT_EQ(a.king_danger[1], b.king_danger[0]);
        EXPECT_EQ(a.passer_files[0], b.passer_files[1]);
        EXPECT_EQ(a.passer_files[1], b.passer_files[0]);
        EXPECT_EQ(a.drawishness[0], b.drawishness[1]);
        EXPECT_EQ(a.drawishness[1], b.drawishness[0]);
        EXPECT_EQ(packed_middlegame(a.score), -packed_middlegame(b.score));
        EXPECT_EQ(packed_endgame(a.score), -packed_endgame(b.score));
    }
}

// Two keys sharing a slot evict each other; the entry always answers for the key asked for.
TEST(PawnEntry, SlotCollisionRecomputes) {
    init_engine_tables_once();
    current_ply = ply_stack;
    ASSERT_TRUE(load_test_fen("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1"));
    evaluate_fresh(false);
    const uint64_t slot = current_ply->pawn_king_key & PAWN_HASH_MASK;
    const uint8_t first = pawn_hash[slot].drawishness[0];
    ASSERT_TRUE(load_test_fen("4k3/8/8/8/8/8/3PP3/4K3 w - - 0 1"));
    current_ply->pawn_king_key = (current_ply->pawn_king_key & ~PAWN_HASH_MASK) | slot; // force the same slot
    evaluate_fresh(false);
    EXPECT_EQ(pawn_hash[slot].pawn_king_key, current_ply->pawn_king_key);
    EXPECT_EQ(first, 28);
    EXPECT_EQ(pawn_hash[slot].drawishness[0], 18);
}

} // namespace
