/*
 * Checks the engine's precomputed board tables against literals worked out by hand and against
 * relations that must hold between the tables themselves. Expected sets are written as lists of
 * squares and folded into bitboards, so a failure can be checked on a real board. The
 * sliding-attack tests build on each other: first the masks, shifts and offsets are shown to
 * agree, then the lookups that depend on them are compared with a slow ray walk over every
 * relevant occupancy.
 */
#include <gtest/gtest.h>
#include "board/tables.h"
#include "tests/unit/test_support.h"

namespace {

Bitboard squares(std::initializer_list<Square> list) {
    Bitboard b = 0;
    for (Square s : list) b |= square_bit(s);
    return b;
}

class Tables : public ::testing::Test {
protected:
    void SetUp() override { init_engine_tables_once(); }
};

TEST_F(Tables, FirstKeysComeFromTheFixedGenerator) {
    EXPECT_EQ(ZOBRIST_SIDE, 0x6FAC86B3E19955CDull);
    EXPECT_EQ(ZOBRIST_EN_PASSANT[0], 0x76B481E6B53451EDull);
    EXPECT_EQ(ZOBRIST_EN_PASSANT[1], 0x4A52F77583F669E4ull);
    // Piece code 0 has zero keys, so XORing it into a hash changes nothing.
    for (Square s = 0; s < 64; ++s) EXPECT_EQ(ZOBRIST_PIECE[0][s], 0u);
    EXPECT_NE(ZOBRIST_PIECE[1][0], 0u);
}

TEST_F(Tables, NeighbourhoodsAndOwnSquare) {
    for (Square s = 0; s < 64; ++s) {
        // A knight can step out and come back, so its two-move reach includes the starting square,
        // unlike the other neighbourhoods here.
        EXPECT_TRUE(KNIGHT_REACH_TWO[s] & square_bit(s)) << s;
        EXPECT_FALSE(SQUARES_WITHIN_TWO[s] & square_bit(s)) << s;
        EXPECT_FALSE(KING_ATTACKS[s] & square_bit(s)) << s;
        EXPECT_EQ(KING_ATTACKS[s] & ~SQUARES_WITHIN_TWO[s], 0u) << s;
    }
    // The 5x5 block around e4 less its centre gives 24; in the corner only 3x3 less one remains,
    // 8.
    EXPECT_EQ(__builtin_popcountll(SQUARES_WITHIN_TWO[SQ_E4]), 24);
    EXPECT_EQ(__builtin_popcountll(SQUARES_WITHIN_TWO[SQ_A1]), 8);
    EXPECT_EQ(KNIGHT_ATTACKS[SQ_A1], squares({SQ_B3, SQ_C2}));
    EXPECT_EQ(PAWN_ATTACKS[WHITE][SQ_A2], squares({SQ_B3}));
    EXPECT_EQ(PAWN_ATTACKS[BLACK][SQ_E4], squares({SQ_D3, SQ_F3}));
    EXPECT_EQ(PAWN_ATTACKS[WHITE][SQ_E8], 0u);
    EXPECT_EQ(PAWN_PUSH[BLACK][SQ_E1], 0u);
}

TEST_F(Tables, ForwardCone) {
    // The cone widens by one file on each side per rank: d to f, c to g, then b to h, which is
    // rank 7 without a7, and finally the whole of rank 8.
    const Bitboard expected = squares({SQ_D5, SQ_E5, SQ_F5, SQ_C6, SQ_D6, SQ_E6, SQ_F6, SQ_G6}) |
                              (RANK_MASK[6] & ~squares({SQ_A7})) | RANK_MASK[7];
    EXPECT_EQ(FORWARD_CONE[WHITE][SQ_E4], expected);
    EXPECT_EQ(FORWARD_CONE[BLACK][SQ_E5], flip_vertical(expected));
    for (int f = 0; f < 8; ++f) {
        EXPECT_EQ(FORWARD_CONE[WHITE][make_square(f, 7)], 0u);
        EXPECT_EQ(FORWARD_CONE[BLACK][make_square(f, 0)], 0u);
    }
}

TEST_F(Tables, BetweenAndLineThrough) {
    EXPECT_EQ(BETWEEN[SQ_A1][SQ_H8], squares({SQ_B2, SQ_C3, SQ_D4, SQ_E5, SQ_F6, SQ_G7}));
    EXPECT_EQ(BETWEEN[SQ_A1][SQ_B3], 0u);
    EXPECT_EQ(BETWEEN[SQ_E1][SQ_E2], 0u);
    // The line runs from edge to edge but leaves out the two squares that define it, here c3 and
    // e5.
    EXPECT_EQ(LINE_THROUGH[SQ_C3][SQ_E5], squares({SQ_A1, SQ_B2, SQ_D4, SQ_F6, SQ_G7, SQ_H8}));
    EXPECT_EQ(LINE_THROUGH[SQ_A1][SQ_B3], 0u);
    for (Square s = 0; s < 64; ++s)
        for (Square t = 0; t < 64; ++t) {
            EXPECT_EQ(BETWEEN[s][t], BETWEEN[t][s]);
            EXPECT_EQ(BETWEEN[s][t] & ~LINE_THROUGH[s][t], 0u);
        }
}

TEST_F(Tables, RelevantOccupancyMasks) {
    // The far edge squares a8 and h1 are left out because a man there cannot shorten the ray. That
    // leaves 12 squares, hence the shift 64 - 12 = 52.
    EXPECT_EQ(ROOK_MASK[SQ_A1], squares({SQ_A2, SQ_A3, SQ_A4, SQ_A5, SQ_A6, SQ_A7, SQ_B1, SQ_C1, SQ_D1,
                                         SQ_E1, SQ_F1, SQ_G1}));
    EXPECT_EQ(ROOK_SHIFT[SQ_A1], 52);
    EXPECT_EQ(__builtin_popcountll(BISHOP_MASK[SQ_E4]), 9);
    EXPECT_EQ(BISHOP_SHIFT[SQ_E4], 55);
    // The stored shifts and offsets agree with the masks: blocks packed without gaps, bishops first.
    int offset = 0;
    for (Square s = 0; s < 64; ++s) {
        EXPECT_EQ(BISHOP_SHIFT[s], 64 - __builtin_popcountll(BISHOP_MASK[s]));
        EXPECT_EQ(BISHOP_OFFSET[s], offset);
        offset += 1 << (64 - BISHOP_SHIFT[s]);
    }
    EXPECT_EQ(offset, 5248);
    // The offset carries on from the bishops' total, so the first rook block starts at 5248. The
    // a1 block holds 2^12 = 4096 entries, which puts b1 at 9344.
    for (Square s = 0; s < 64; ++s) {
        EXPECT_EQ(ROOK_SHIFT[s], 64 - __builtin_popcountll(ROOK_MASK[s]));
        EXPECT_EQ(ROOK_OFFSET[s], offset);
        offset += 1 << (64 - ROOK_SHIFT[s]);
    }
    EXPECT_EQ(offset, SLIDER_ATTACK_ENTRIES);
    EXPECT_EQ(ROOK_OFFSET[SQ_B1], 9344);
    EXPECT_EQ(ROOK_OFFSET[SQ_H8], 103552);
}

TEST_F(Tables, CaptureOrderScores) {
    struct Case { int attacker, victim, value; };
    const Case cases[] = {
        {WHITE_PAWN, BLACK_QUEEN, 29}, {WHITE_QUEEN, BLACK_PAWN, 1}, {BLACK_KING, WHITE_ROOK, 24},
        {WHITE_KNIGHT, BLACK_DARK_BISHOP, 14}, {BLACK_LIGHT_BISHOP, WHITE_KNIGHT, 11},
        {0, BLACK_ROOK, 18}, {WHITE_ROOK, BLACK_KING, 26}, {WHITE_KING, BLACK_KNIGHT, 17},
        {WHITE_PAWN, 1, 0}, {WHITE_QUEEN, BLACK_QUEEN, 25},
    };
    // The value sits in the top six bits. Shifting it as unsigned avoids signed overflow, and
    // values up to 31 keep the result non-negative.
    for (const Case& c : cases)
        EXPECT_EQ(CAPTURE_ORDER_SCORE[c.attacker][c.victim], int32_t(uint32_t(c.value) << 26))
            << c.attacker << " x " << c.victim;
}

TEST_F(Tables, LetterAndLogTables) {
    const uint8_t log_weight[16] = {0, 6, 11, 13, 16, 17, 19, 20, 21, 23, 23, 24, 25, 26, 27, 27};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(LOG_WEIGHT[i], log_weight[i]) << i;
    // A letter cannot tell the colour of the bishop's square, so 'b' maps to the light-squared
    // code.
    EXPECT_EQ(PIECE_OF_LETTER[int('b')], BLACK_LIGHT_BISHOP);
    EXPECT_EQ(PIECE_OF_LETTER[int('K')], WHITE_KING);
    EXPECT_EQ(PIECE_OF_LETTER[int('x')], 0);
    EXPECT_EQ(PIECE_OF_LETTER[0xFF], 0);
}

TEST_F(Tables, RookLookupStopsAtFirstMan) {
    const Bitboard a_file_and_rank_1 = (FILE_MASK[0] | RANK_MASK[0]) & ~square_bit(SQ_A1);
    EXPECT_EQ(rook_attacks(SQ_A1, 0), a_file_and_rank_1);
    // The blocker's own square a4 is included, since it may be captured, and the ray ends there.
    EXPECT_EQ(rook_attacks(SQ_A1, square_bit(SQ_A4)),
              squares({SQ_A2, SQ_A3, SQ_A4}) | (RANK_MASK[0] & ~square_bit(SQ_A1)));
}

// Every entry of the sliding-attack table, reached through the build's own indexing (magic or
// parallel bit extraction), equals the slow walk for every relevant occupancy.
TEST_F(Tables, EverySliderEntryMatchesTheWalk) {
    int checked = 0;
    for (Square s = 0; s < 64; ++s) {
        for (int kind = 0; kind < 2; ++kind) {
            const Bitboard mask = kind == 0 ? BISHOP_MASK[s] : ROOK_MASK[s];
            Bitboard subset = 0;
            do {
                // Men outside the mask must not change the answer.
                const Bitboard noise = ~mask & 0x8142241818244281ull & ~square_bit(s);
                // Only the lookup sees the extra men; the walk gets the bare subset, so equality
                // also proves that the mask discards them.
                const Bitboard got = kind == 0 ? bishop_attacks(s, subset | noise) : rook_attacks(s, subset | noise);
                const Bitboard want = kind == 0 ? walk_bishop_attacks(s, subset) : walk_rook_attacks(s, subset);
                if (got != want) {
                    ADD_FAILURE() << "square " << s << (kind == 0 ? " bishop" : " rook") << " occupancy " << subset;
                    return;
                }
                ++checked;
                // Steps through all subsets of the mask, from empty back to empty. With mask 101
                // in binary the order is 000, 001, 100, 101, then 000 ends the loop, which tests
                // at the bottom so that the empty board is checked too.
                subset = (subset - mask) & mask;
            } while (subset);
        }
    }
    EXPECT_EQ(checked, SLIDER_ATTACK_ENTRIES);
}

} // namespace
