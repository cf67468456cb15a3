/*
 * Checks the king-and-pawn-against-king win table, both through its raw words and through
 * kpk_is_win. Side to move, pawn square and strong king pick a 64-bit word, whose bits stand for
 * the lone king's squares. Each test builds the engine tables first, so the tests do not depend on
 * their order.
 */
#include <gtest/gtest.h>
#include "eval/kpk.h"
#include "tests/unit/test_support.h"

namespace {

void build_once() { init_engine_tables_once(); }

constexpr int PAWN_TO_MOVE = 0, KING_TO_MOVE = 1;

} // namespace

TEST(Kpk, WinCount) {
    build_once();
    long wins = 0;
    for (int t = 0; t < 2; ++t)
        for (int p = 0; p < 64; ++p)
            for (int k = 0; k < 64; ++k) wins += __builtin_popcountll(KPK_BITBASE[t][p][k]);
    // One flipped bit changes this total, but two opposite errors would cancel, so single
    // positions are tested as well.
    EXPECT_EQ(wins, 236046);
}

TEST(Kpk, ExamplePositions) {
    build_once();
    // Pairs differing only in side show the opposition: with pawn e4 and kings e5 and e7, the
    // pawn's side wins only if the lone king must move.
    const struct {
        Square pawn, strong_king, weak_king;
        int side;
        bool won;
    } cases[] = {
        {SQ_A7, SQ_C1, SQ_H1, PAWN_TO_MOVE, true},  // promotion square far from the lone king
        {SQ_E5, SQ_A1, SQ_D6, KING_TO_MOVE, false}, // unguarded pawn is taken
        {SQ_E4, SQ_E5, SQ_E7, KING_TO_MOVE, true},
        {SQ_E4, SQ_E5, SQ_E7, PAWN_TO_MOVE, false},
        {SQ_E6, SQ_D6, SQ_E8, PAWN_TO_MOVE, true},
        {SQ_E6, SQ_D6, SQ_E8, KING_TO_MOVE, false},
        {SQ_E5, SQ_E6, SQ_E8, PAWN_TO_MOVE, true},
        {SQ_E5, SQ_E6, SQ_E8, KING_TO_MOVE, true},
        {SQ_A5, SQ_B5, SQ_A8, PAWN_TO_MOVE, false}, // rook-pawn fortress stays undecided
        {SQ_A5, SQ_B5, SQ_A8, KING_TO_MOVE, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kpk_is_win(c.side, c.pawn, c.strong_king, c.weak_king), c.won)
            << "pawn " << c.pawn << " king " << c.strong_king << " lone king " << c.weak_king
            << " side " << c.side;
}

TEST(Kpk, ImpossiblePositionsAreNotWon) {
    build_once();
    for (int t = 0; t < 2; ++t)
        for (int k = 0; k < 64; ++k)
            for (Square p : {Square(SQ_A1), Square(SQ_H1), Square(SQ_A8), Square(SQ_H8), Square(SQ_E1), Square(SQ_D8)}) EXPECT_EQ(KPK_BITBASE[t][p][k], 0u);
    for (int t = 0; t < 2; ++t)
        for (int p = 8; p < 56; ++p) {
            // The strong king shares the pawn's square, so no lone-king bit may be set.
            EXPECT_EQ(KPK_BITBASE[t][p][p], 0u);
            for (int k = 0; k < 64; ++k) {
                EXPECT_FALSE(kpk_is_win(t, p, k, p));
                EXPECT_FALSE(kpk_is_win(t, p, k, k));
            }
        }
}

// The game is the same with the board turned left to right.
TEST(Kpk, SymmetricAcrossTheBoard) {
    build_once();
    // XOR with 7 flips the file and keeps the rank: a2 is 8 and becomes 15, h2.
    for (int t = 0; t < 2; ++t)
        for (int p = 8; p < 56; ++p)
            for (int k = 0; k < 64; ++k)
                for (int w = 0; w < 64; ++w)
                    ASSERT_EQ(kpk_is_win(t, p, k, w), kpk_is_win(t, p ^ 7, k ^ 7, w ^ 7));
}
