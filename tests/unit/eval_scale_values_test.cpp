// Value tables of the endgame scaling: FEN -> the scale a routine or the dispatcher gives, each
// row also run on the board turned top to bottom with the colours exchanged, where the Black-ahead
// instance must give the same value. The maps the rules read come from a real evaluation.
#include <gtest/gtest.h>
#include "board/position.h"
#include "eval/endgame.h"
#include "eval/evaluate.h"
#include "eval/material.h"
#include "platform/cpu.h"
#include "tests/unit/eval_fixture.h"
#include "tests/unit/test_support.h"

namespace {

// Loads the board and evaluates it, so that attack, pawn-attack and passed-pawn maps are the
// evaluation's own. Returns the material flags of the board's entry.
int load_and_evaluate(const TestBoard& board) {
    current_ply = ply_stack;
    load_test_board(board);
    evaluate_fresh(false);
    EXPECT_FALSE(current_ply->material_index & MATERIAL_OVERFLOW_BIT);
    return material_table[current_ply->material_index].flags;
}

TestBoard board_of(const char* fen) {
    TestBoard board;
    EXPECT_TRUE(parse_test_fen(fen, board)) << fen;
    return board;
}

// The dispatcher's scale for the side ahead, from `entry_scale` and the board's real flags;
// White ahead on the board, Black ahead on its turned twin, both bit counts.
int dispatcher_both_ways(const char* fen, int entry_scale) {
    const TestBoard board = board_of(fen);
    int flags = load_and_evaluate(board);
    const int white = special_endgame_scale<WHITE, false>(entry_scale, flags);
    if (cpu_has_popcount()) EXPECT_EQ((special_endgame_scale<WHITE, true>(entry_scale, flags)), white) << fen;
    flags = load_and_evaluate(mirrored(board));
    const int black = special_endgame_scale<BLACK, false>(entry_scale, flags);
    if (cpu_has_popcount()) EXPECT_EQ((special_endgame_scale<BLACK, true>(entry_scale, flags)), black) << fen;
    EXPECT_EQ(white, black) << fen << ": turned twin differs";
    return white;
}

template <int (*White)(), int (*Black)()>
int routine_both_ways(const char* fen) {
    const TestBoard board = board_of(fen);
    load_and_evaluate(board);
    const int white = White();
    load_and_evaluate(mirrored(board));
    const int black = Black();
    EXPECT_EQ(white, black) << fen << ": turned twin differs";
    return white;
}

using Routine = int (*)(const char*);
#define ROUTINE(name) (routine_both_ways<name<WHITE>, name<BLACK>>)

} // namespace

// Each routine for White ahead, with the edge of the rule it pins down.
TEST(ScaleValues, EndgameRoutines) {
    init_engine_tables_once();
    const struct {
        Routine routine;
        const char* fen;
        int expected;
    } cases[] = {
        // Queen against rook and pawn: the pawn on b7..g7 guards the rook next to its king, and
        // the fortress holds only while the White king is on ranks 1-5.
        {ROUTINE(scale_kq_krp), "6k1/6p1/2Q4r/K7/8/8/8/8 w - - 0 1", 0},
        {ROUTINE(scale_kq_krp), "6k1/6p1/K1Q4r/8/8/8/8/8 w - - 0 1", 32},
        {ROUTINE(scale_kq_krp), "1k6/p7/1r6/K7/8/8/8/2Q5 w - - 0 1", 32}, // a7 is outside b7..g7
        {ROUTINE(scale_kq_krp), "6k1/8/2Q4r/K5p1/8/8/8/8 w - - 0 1", 32},  // g5 guards no rook
        // Rook against pawns: a pawn on rank 2 next to its king, the White king not below the
        // lowest pawn.
        {ROUTINE(scale_kr_kp), "7K/8/8/8/8/2k5/2p5/7R w - - 0 1", 0},
        {ROUTINE(scale_kr_kp), "7K/8/8/8/3k4/2p5/8/7R w - - 0 1", 32},   // the pawn on rank 3
        {ROUTINE(scale_kr_kp), "8/8/8/8/8/2k5/2p5/2K4R w - - 0 1", 32},  // White king below it
        {ROUTINE(scale_kr_kp), "8/8/8/5p2/8/2k5/2p5/5K1R w - - 0 1", 0}, // below f5, not below c2
        {ROUTINE(scale_kr_kp), "8/8/8/5p2/8/2k5/2p5/2K4R w - - 0 1", 32},
        // Rook and pawn against rook: the Black king and rook beside the pawn and above it.
        {ROUTINE(scale_krp_kr), "8/2r5/4k3/8/3P4/8/8/K6R w - - 0 1", 12}, // d-file
        {ROUTINE(scale_krp_kr), "8/r7/2k5/8/1P6/8/8/K6R w - - 0 1", 16},  // b-file
        // Rook and two pawns against rook and pawns, one passer: 1 for a passer on the a-, b-, g-
        // or h-file held by the king in front with a pawn beside it and all White pawns near.
        {ROUTINE(scale_krpp_krp), "1r6/8/8/7k/6pP/6P1/8/R3K3 w - - 0 1", 1},
        {ROUTINE(scale_krpp_krp), "1r6/8/8/6k1/5pP1/5P2/8/R3K3 w - - 0 1", 1},
        {ROUTINE(scale_krpp_krp), "1r6/8/8/3k4/2pP4/2P5/8/R3K3 w - - 0 1", 32}, // d-file passer
        {ROUTINE(scale_krpp_krp), "1r6/8/7k/8/6pP/6P1/8/R3K3 w - - 0 1", 32},   // no pawn beside
        {ROUTINE(scale_krpp_krp), "1r6/8/8/7k/6pP/2p5/2P5/R3K3 w - - 0 1", 32}, // c2 too far
        // No passer: drawn when every pawn is below the king or beside it at or below its rank.
        {ROUTINE(scale_krpp_krp), "1r6/8/6k1/6pp/6PP/8/8/R3K3 w - - 0 1", 0},
        {ROUTINE(scale_krpp_krp), "1r6/5k2/8/6pp/6PP/8/8/R3K3 w - - 0 1", 32},
        // Rook and three pawns against rook and two: no passer, an end pawn with a neighbour,
        // the White pawns all in front of the king.
        {ROUTINE(scale_krppp_krpp), "1r6/6k1/8/6pp/5PPP/8/8/R3K3 w - - 0 1", 0},
        {ROUTINE(scale_krppp_krpp), "1r6/6k1/5p2/7p/5PPP/8/8/R3K3 w - - 0 1", 32}, // pawns apart
        {ROUTINE(scale_krppp_krpp), "1r6/4k3/8/6pp/5PPP/8/8/R3K3 w - - 0 1", 32},  // h4 outside
        {ROUTINE(scale_krppp_krpp), "1r6/6k1/8/5Ppp/6PP/8/8/R3K3 w - - 0 1", 32},  // f5 passed
        // One end pawn with a neighbour is enough to go on to the king test: the lowest (c5)
        // alone and the highest (h7) beside g6, then the highest (c7) alone and the lowest (g5)
        // beside h6; the White pawns all in front of the king.
        {ROUTINE(scale_krppp_krpp), "1r6/6kp/6p1/2p3PP/5P2/8/8/R3K3 w - - 0 1", 0},
        {ROUTINE(scale_krppp_krpp), "1r6/2p3k1/7p/6p1/5PP1/7P/8/R3K3 w - - 0 1", 0},
        // Bishop and pawn against bishop: with two Black bishops the one on the lowest square
        // decides the colours. Same colour here (b1, h5), the king not in front: not drawn.
        {ROUTINE(scale_kbp_kb), "8/4P3/7b/7b/8/8/8/1B1K3k w - - 0 1", 32},
        // The lowest Black bishop (h4) of the other colour: h5 covers e8 from rank 5.
        {ROUTINE(scale_kbp_kb), "8/4P3/8/7b/7b/8/8/1B1K3k w - - 0 1", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(c.routine(c.fen), c.expected) << c.fen;
}

// The dispatcher's own rules for White ahead: corner and blockade draws, the single pawn, the
// fortress of opposite bishops, and the material routines reached through it.
TEST(ScaleValues, SpecialEndgameRules) {
    init_engine_tables_once();
    const struct {
        const char* fen;
        int entry_scale, expected;
    } cases[] = {
        // Corner: the king next to the only rank-8 square beside h8, h7 blocked by h6.
        {"5k2/7p/7P/8/8/8/8/1K6 w - - 0 1", 32, 0},
        {"5k2/7p/8/7P/8/8/8/1K6 w - - 0 1", 32, 1}, // h5: not directly below; a drawn KPK
        // Pawns on the file next to the corner (a8 for the dark bishop), one on rank 6 blocked,
        // the king at most three files from the corner.
        {"8/1p1k4/1P6/8/8/8/8/K1B5 w - - 0 1", 32, 0},
        {"8/1p2k3/1P6/8/8/8/8/K1B5 w - - 0 1", 32, 32}, // four files away
        {"8/1p1k4/1P6/8/1P6/8/8/K1B5 w - - 0 1", 32, 0},
        {"8/1p1k4/1P6/8/2P5/8/8/K1B5 w - - 0 1", 32, 32}, // c4 is off the b-file
        // One pawn with a bishop: b6 or g6 blocked, the king in front of the blocker or beside it.
        {"2k5/1p6/1P6/8/8/3B4/8/7K w - - 0 1", 32, 0},
        {"7k/6p1/6P1/8/8/8/8/K1B5 w - - 0 1", 32, 0},
        {"3k4/1p6/1P6/8/8/3B4/8/7K w - - 0 1", 32, 32},
        {"3k4/2p5/2P5/8/8/3B4/8/7K w - - 0 1", 32, 32}, // c6 is not b6 or g6
        // Fortress: the bishop beside its king, every stop square covered, the king on the
        // bishop's colour, but the stop squares not all held: lowered to 8, not 0.
        {"8/8/5b2/6k1/4P3/6P1/8/1BK5 w - - 0 1", 32, 8},
        // The fortress closed: c5 covered by the bishop and the d6 pawn, e5 held by the king.
        {"8/8/3p4/4k3/2PbP3/8/8/1K5B w - - 0 1", 32, 0},
        // Two Black bishops, the lowest of White's colour: the same-colour rule leaves the
        // material entry's 8 (the other-colour reading would give 0).
        {"8/4P3/7b/7b/8/8/8/1B1K3k w - - 0 1", 8, 8},
    };
    for (const auto& c : cases) EXPECT_EQ(dispatcher_both_ways(c.fen, c.entry_scale), c.expected) << c.fen;
}

// Opposite bishops and no Black pawn: the further apart White's outermost pawns stand, the more
// of the value is kept (scale 26 at four files, 32 at five). Whole static evaluations, from the
// side to move, on the board and on its turned twin.
TEST(ScaleValues, PawnSpreadEvaluation) {
    init_engine_tables_once();
    const struct {
        const char* fen;
        int expected;
    } cases[] = {
        {"3bk3/8/8/8/2P3P1/8/8/3K1B2 w - - 0 1", 116}, // c4 and g4: four files
        {"3bk3/8/8/8/1P4P1/8/8/3K1B2 w - - 0 1", 167}, // b4 and g4: five files
    };
    for (const auto& c : cases) {
        const TestBoard board = board_of(c.fen);
        for (const TestBoard& b : {board, mirrored(board)}) {
            current_ply = ply_stack;
            load_test_board(b);
            const char* twin = b.side_to_move == WHITE ? "" : " (turned)";
            EXPECT_EQ(evaluate_fresh(false), c.expected) << c.fen << twin;
            if (cpu_has_popcount()) EXPECT_EQ(evaluate_fresh(true), c.expected) << c.fen << twin;
        }
    }
}

// The whole evaluation of the two-bishop case: material entry scale 8, kept by the bishop rule.
TEST(ScaleValues, TwoDefendingBishopsEvaluation) {
    init_engine_tables_once();
    const TestBoard board = board_of("8/4P3/7b/7b/8/8/8/1B1K3k w - - 0 1");
    for (const TestBoard& b : {board, mirrored(board)}) {
        current_ply = ply_stack;
        load_test_board(b);
        EXPECT_EQ(material_table[current_ply->material_index].scale[b.side_to_move], 8);
        EXPECT_EQ(evaluate_fresh(false), 28);
        if (cpu_has_popcount()) EXPECT_EQ(evaluate_fresh(true), 28);
    }
}
