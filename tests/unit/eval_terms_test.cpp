// Values of single evaluation terms, read through the evaluation's breakdown: the piece terms of
// one colour without their mobility share, the king-attack accumulators and values, the passed-pawn
// terms and the hanging-man costs. Every row is checked for White and again on the board turned top
// to bottom with the colours exchanged, for Black, so a value wrong the same way for both colours
// still shows.
#include <gtest/gtest.h>
#include "board/position.h"
#include "eval/evaluate.h"
#include "tests/unit/eval_fixture.h"
#include "tests/unit/test_support.h"

namespace {

EvalBreakdown breakdown_of(const TestBoard& board) {
    current_ply = ply_stack;
    load_test_board(board);
    EvalBreakdown breakdown{};
    evaluate_with_breakdown<false>(&breakdown);
    return breakdown;
}

// Runs `check` on the row's board for White, then on its mirror image for Black.
template <typename Check>
void for_both_colours(const char* fen, Check check) {
    init_engine_tables_once();
    TestBoard board;
    ASSERT_TRUE(parse_test_fen(fen, board)) << fen;
    {
        SCOPED_TRACE("White");
        check(breakdown_of(board), WHITE);
    }
    {
        SCOPED_TRACE("Black, mirrored");
        check(breakdown_of(mirrored(board)), BLACK);
    }
}

void expect_pair(PackedScore actual, int mg, int eg) {
    EXPECT_EQ(packed_middlegame(actual), mg);
    EXPECT_EQ(packed_endgame(actual), eg);
}

struct PieceCase {
    const char* what;
    const char* fen;
    int mg, eg;        // White's piece terms other than mobility
    int count, weight; // White's attack on the Black king zone
};

TEST(EvalTerms, PieceTermsAndKingAttackers) {
    const PieceCase cases[] = {
        // Rook e1 behind its own knight on the e-file toward the king: (48, 27) and an attacker,
        // plus (8, 0) and (11, 8) for the open file.
        {"discovered check", "4k3/8/8/8/8/4N3/8/K3R3 w - - 0 1", 67, 35, 1, 0},
        // An enemy knight instead: (21, 39), the threat (11, 29), the open file and (19, -6) for
        // the unguarded minor on it with the king on the file.
        {"rook pins a knight", "4k3/8/8/8/8/4n3/8/K3R3 w - - 0 1", 70, 70, 1, 0},
        // The pinned knight guarded by a pawn: no attacker, out of the rook's area, (-1, -1).
        {"pinned knight guarded", "4k3/8/8/8/3p4/4n3/8/K3R3 w - - 0 1", 39, 46, 0, 0},
        {"queen pins a knight", "4k3/8/7K/8/4n3/8/8/4Q3 w - - 0 1", 32, 68, 1, 0},
        {"queen meets a rook on its file", "4k3/8/7K/8/4r3/8/8/4Q3 w - - 0 1", 0, 0, 0, 0},
        {"bishop pins a knight", "6k1/8/8/3n4/8/8/B7/7K w - - 0 1", 29, 112, 1, 0},
        // Own pawn alone in the line: (8, 9) while its square in front is empty; the rook's file
        // is open and reaches rank 8, (-1, 2).
        {"own pawn in the line", "8/8/8/R2P3k/8/8/8/1K6 w - - 0 1", 26, 19, 0, 0},
        {"own pawn in the line, blocked", "8/8/3p4/R2P3k/8/8/8/1K6 w - - 0 1", 18, 1, 0, 0},
        {"two knights in the line", "8/8/8/8/Q1n1n2k/8/8/7K w - - 0 1", 15, 37, 0, 0},
        {"knight and pawn in the line", "8/8/8/8/Q1n1p2k/8/8/7K w - - 0 1", 11, 29, 0, 0},
        // Queen on three zone squares, two of them on the file the rook backs up; it also guards
        // its own king's zone (4, 0).
        {"queen battery", "3k4/8/8/4Q3/8/8/8/4R2K w - - 0 1", 23, 8, 3, 45},
        // Front rook (19, 8) and (-1, 2) twice; the rear one (19, 8).
        {"doubled rooks on an open file", "7k/8/8/8/8/8/R7/R6K w - - 0 1", 36, 20, 0, 0},
        {"half-open file, lone enemy pawn", "k7/8/4p3/8/8/8/8/4R2K w - - 0 1", 9, 5, 0, 0},
        {"half-open file, guarded pawn", "k7/3p4/4p3/8/8/8/8/4R2K w - - 0 1", 8, 0, 0, 0},
        {"rook on the seventh, king on the eighth", "6k1/1R6/8/8/8/8/8/K7 b - - 0 1", 7, 18, 1, 22},
        // Outpost (11, 7), defended (23, 0), with a pawn (13, 6) and a bishop (1, 5) in reach.
        {"defended outpost", "7k/3p4/1p3b2/3N4/4P3/8/8/K7 w - - 0 1", 71, 55, 0, 0},
        {"no outpost beside an enemy pawn", "7k/3pp3/1p3b2/3N4/4P3/8/8/K7 w - - 0 1", 23, 37, 0, 0},
        {"knight outpost on the zone", "6k1/8/8/4N3/8/8/8/K7 w - - 0 1", 11, 7, 1, 17},
        {"bishop on the zone", "6k1/8/8/8/8/8/B7/7K b - - 0 1", 0, 0, 1, 14},
        {"bishop behind its own pawns", "k7/8/8/8/8/4P3/3P4/2B4K w - - 0 1", 0, -12, 0, 0},
    };
    for (const PieceCase& c : cases) {
        SCOPED_TRACE(c.what);
        for_both_colours(c.fen, [&](const EvalBreakdown& b, Colour us) {
            expect_pair(b.piece_terms[us] - b.mobility[us], c.mg, c.eg);
            EXPECT_EQ(int16_t(b.king_attack[us] & 0xffff), c.count);
            EXPECT_EQ(packed_endgame(b.king_attack[us]), c.weight);
        });
    }
}

enum Term { KING_ATTACK, PASSERS, HANGING };

struct PhaseCase {
    const char* what;
    const char* fen;
    Term term;
    int mg, eg; // White's value of the term; the king attack is a middlegame value
};

TEST(EvalTerms, KingAttackPassersAndHangingMen) {
    const PhaseCase cases[] = {
        // One attacker of weight 45, shelter danger 30 (g-pawn on g5): 45 / 8 + 30.
        {"one attacker", "6k1/5p1p/8/6p1/8/8/Q7/K7 w - - 0 1", KING_ATTACK, 35, 0},
        // Queen, rook and knight (weight 84), danger 11, four undefended zone squares hit and no
        // free square: 84 + 11 + 192 + 64 = 351, 9 * 351 / 8 + 11.
        {"three attackers with the queen", "6k1/3N1pp1/7R/7p/8/8/Q7/1K6 w - - 0 1", KING_ATTACK, 405, 0},
        // The knight on e5 instead leaves f8 free: three squares hit, no 64: 84 + 11 + 144 = 239.
        {"three attackers, king with a free square", "6k1/5pp1/7R/4N2p/8/8/Q7/1K6 w - - 0 1", KING_ATTACK, 279, 0},
        // A bishop for the queen: weight 53, no extras, halved: (9 * 53 / 8 + 11) / 2.
        {"three attackers without a queen", "6k1/3N1pp1/7R/7p/8/8/B7/1K6 w - - 0 1", KING_ATTACK, 35, 0},
        // e6 with a free square ahead (32, 17), unblocked (-2, 0), then clear path (19, 92) or
        // supported (37, 39).
        {"clear path", "k7/8/4P3/8/8/8/8/4R2K w - - 0 1", PASSERS, 49, 109},
        {"supported by the rook behind", "3k4/8/4P3/8/8/8/8/4R2K w - - 0 1", PASSERS, 67, 56},
        {"contested path, no support", "3k4/8/4P3/8/8/8/8/7K w - - 0 1", PASSERS, 30, 17},
        // Both connected (32, 28); e6 supported because connected, f6 with a clear path.
        {"connected pair", "3k4/8/4PP2/8/8/8/8/7K w - - 0 1", PASSERS, 180, 221},
        // g7 stops f6 from being passed, so e6 has no connected neighbour and no support.
        {"neighbour not passed", "3k4/6p1/4PP2/8/8/8/8/7K w - - 0 1", PASSERS, 30, 17},
        {"enemy rook behind, path covered", "k7/5K2/4P3/8/8/8/8/4r3 w - - 0 1", PASSERS, 67, 56},
        {"enemy rook behind, path open", "k7/8/4P1K1/8/8/8/8/4r3 w - - 0 1", PASSERS, 30, 17},
        // a7 with the lone rook in front: unblocked (-3, 0), clear path (20, 154), then (0, -13).
        {"lone rook in front of the seventh-rank pawn", "R7/P5k1/8/8/8/2K5/8/8 w - - 0 1", PASSERS, 17, 141},
        {"the same with a knight", "R7/P5k1/8/8/3N4/2K5/8/8 w - - 0 1", PASSERS, 17, 154},
        {"passer on its third rank", "4k3/8/8/8/8/4P3/8/4K3 w - - 0 1", PASSERS, 0, 0},
        {"one man hanging", "7k/8/8/8/N2q4/7K/8/8 w - - 0 1", HANGING, -19, -11},
        {"two men hanging", "7k/8/8/8/N2q4/7K/8/3N4 w - - 0 1", HANGING, -79, -34},
        {"three men hanging", "7k/8/8/8/N2q4/7K/8/3N2N1 w - - 0 1", HANGING, -98, -45},
        {"defended knight a pawn attacks", "7k/8/8/3p4/4N3/3P4/8/7K w - - 0 1", HANGING, -19, -11},
    };
    for (const PhaseCase& c : cases) {
        SCOPED_TRACE(c.what);
        for_both_colours(c.fen, [&](const EvalBreakdown& b, Colour us) {
            switch (c.term) {
            case KING_ATTACK: EXPECT_EQ(b.king_attack_value[us], c.mg); break;
            case PASSERS: expect_pair(b.passer_terms[us], c.mg, c.eg); break;
            case HANGING: expect_pair(b.hanging_terms[us], c.mg, c.eg); break;
            }
        });
    }
}

// The breakdown's parts add up to the packed sum the score is blended from.
TEST(EvalTerms, BreakdownAddsUpToThePackedSum) {
    init_engine_tables_once();
    const char* fens[] = {
        "r1bq1rk1/pp3ppp/2n1p3/3p4/2PP4/P1Q1PN2/1P3PPP/R3KB1R w KQ - 0 1",
        "6k1/3N1pp1/7R/7p/8/8/Q7/1K6 w - - 0 1",
        "k7/5K2/4P3/8/8/8/8/4r3 b - - 0 1",
    };
    for (const char* fen : fens) {
        SCOPED_TRACE(fen);
        TestBoard board;
        ASSERT_TRUE(parse_test_fen(fen, board));
        const EvalBreakdown b = breakdown_of(board);
        const PawnHashEntry* entry = &pawn_hash[current_ply->pawn_king_key & PAWN_HASH_MASK];
        const PackedScore sum = current_ply->psq_score + b.piece_terms[WHITE] - b.piece_terms[BLACK] + entry->score
                              + b.king_attack_value[WHITE] - b.king_attack_value[BLACK] + b.passer_terms[WHITE]
                              + b.hanging_terms[WHITE] - b.passer_terms[BLACK] - b.hanging_terms[BLACK];
        EXPECT_EQ(sum, b.packed_sum);
        const int seen = current_ply->static_eval;
        EXPECT_EQ(evaluate_fresh(false), seen); // the breakdown changes nothing the engine sees
    }
}

} // namespace
