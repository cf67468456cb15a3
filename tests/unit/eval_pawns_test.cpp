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

// Entries of a board and of its mirror image, which must hold the same values with the colours
// exchanged.
void entries_of_both_colours(const char* fen, PawnHashEntry& white, PawnHashEntry& black) {
    init_engine_tables_once();
    TestBoard board;
    ASSERT_TRUE(parse_test_fen(fen, board));
    current_ply = ply_stack;
    load_test_board(board);
    evaluate_fresh(false);
    compute_pawn_entry<false>(&white);
    load_test_board(mirrored(board));
    evaluate_fresh(false);
    compute_pawn_entry<false>(&black);
}

struct DangerCase {
    const char* what;
    const char* fen;
    int white; // danger around the White king; no Black pawn but the stormers
};

TEST(PawnEntry, ShelterAndStormDanger) {
    const DangerCase cases[] = {
        // Files a, b, c: a2 covers a; b and c give their empty-slot values 43 and 39 plus 22 each.
        {"king on the a-file", "4k3/8/8/8/8/8/P7/K7 w - - 0 1", 126},
        // Files c, d, e: 22 + 22, 43 + 22, and e3 in slot 2 on rank slot 2, 24.
        {"king on the d-file", "4k3/8/8/8/8/4P3/8/3K4 w - - 0 1", 133},
        // Files f, e, d: 22 + 22, 43 + 22, and d4 in slot 2 on rank slot 3, 31.
        {"king on the e-file", "4k3/8/8/8/3P4/8/8/4K3 w - - 0 1", 140},
        // Files h, g, f: h3 2, g2 0, f empty 39 + 22.
        {"king on the h-file", "4k3/8/8/8/8/7P/6P1/7K w - - 0 1", 63},
        // A pawn below the king's rank shelters nothing: h 22, g4 30, f3 24.
        {"pawn behind a raised king", "4k3/8/8/8/6P1/5PK1/7P/8 w - - 0 1", 76},
        // h4 against the g2 lever: 2 + 6, and 8 with the Black king away.
        {"stormer two ranks out", "4k3/8/8/8/7p/8/5PPP/6K1 w - - 0 1", 16},
        // Without h2: the empty shelter slot 22 and 8 more for nothing below the stormer.
        {"stormer on a file without a shelter pawn", "4k3/8/8/8/7p/8/5PP1/6K1 w - - 0 1", 46},
        // Two stormers covering each other's square ahead: 2 + 6 + 13 + 8 on each file.
        {"two stormers side by side", "4k3/8/8/8/6pp/8/5PPP/6K1 w - - 0 1", 58},
        {"stormer on the third rank", "4k3/8/8/8/8/7p/5PPP/6K1 w - - 0 1", 24},
        // h5: 0 + 1, and 3 with the Black king away; without h2, 22 and 3 more for the open file.
        {"stormer on the fourth rank", "4k3/8/8/7p/8/8/5PPP/6K1 w - - 0 1", 4},
        {"stormer on the fourth rank, open below", "4k3/8/8/7p/8/8/5PP1/6K1 w - - 0 1", 29},
        // h5 gets 0 + 1 + 4 + 3 with g5 covering h4; g5 stops at the lever square g3, which f2 and
        // h2 both cover and no Black pawn attacks.
        {"stormers on the fourth rank", "4k3/8/8/6pp/8/8/5PPP/6K1 w - - 0 1", 8},
        // g3: 7 + 17 + 31; h3: 22 + 7 + 17 + 31 + 18.
        {"stormers on the third rank", "4k3/8/8/8/8/6pp/5PP1/6K1 w - - 0 1", 150},
        {"stormer on the sixth rank", "4k3/8/7p/8/8/8/5PPP/6K1 w - - 0 1", 1},
        {"unmoved stormer", "4k3/7p/8/8/8/8/5PPP/6K1 w - - 0 1", 0},
    };
    for (const DangerCase& c : cases) {
        SCOPED_TRACE(c.what);
        PawnHashEntry white, black;
        entries_of_both_colours(c.fen, white, black);
        EXPECT_EQ(white.king_danger[WHITE], c.white);
        EXPECT_EQ(black.king_danger[BLACK], c.white);
    }
}

struct StructureCase {
    const char* what;
    const char* fen;
    int mg, eg; // the entry's score
};

TEST(PawnEntry, StructureValues) {
    const StructureCase cases[] = {
        // Each of a side-by-side pair on rank index 4 gets (20, 13); the closed files leave the
        // rest at zero.
        {"phalanx on the fifth rank", "4k3/3pp3/8/3PP3/8/8/8/4K3 w - - 0 1", 40, 26},
        // Rank index 3 gives (9, 4), and only to the pawn on the c-f files.
        {"phalanx on the b- and c-files", "4k3/8/1pp5/8/1PP5/8/8/4K3 w - - 0 1", 9, 4},
        // Isolated and backward (-23, -16), passed (9, 3), no enemy wing (18, 7), and the kings'
        // distances to e6 (2 and 5): t = -1130, (0, -4).
        {"passer between the kings", "4k3/8/8/4P3/8/8/8/4K3 w - - 0 1", 4, -10},
        // On g6: passed (18, 7), no enemy wing (34, 8), distances to g7 1 and 3: t = -2688, (0, -10).
        {"passer near the enemy king", "6k1/8/6P1/8/3K4/8/8/8 w - - 0 1", 29, -11},
        // On e7 with both kings seven squares from e8: passed (29, 13), no enemy wing (53, 7) and
        // t = 28604, (0, 111); the long distances make every weight count.
        {"passer far from both kings", "8/4P3/8/8/8/8/8/k6K w - - 0 1", 59, 115},
    };
    for (const StructureCase& c : cases) {
        SCOPED_TRACE(c.what);
        PawnHashEntry white, black;
        entries_of_both_colours(c.fen, white, black);
        EXPECT_EQ(packed_middlegame(white.score), c.mg);
        EXPECT_EQ(packed_endgame(white.score), c.eg);
        EXPECT_EQ(packed_middlegame(black.score), -c.mg);
        EXPECT_EQ(packed_endgame(black.score), -c.eg);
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
