/*
 * Checks how men on squares turn into table indices. Some tests compare the fixed lookup tables
 * with hand-worked values; others number whole placements and require that indices stay below the
 * count, that symmetric images share one and, for the small layouts, that no number goes unused.
 * Layouts of several groups are filled in order: piece order, group sizes, then the factors, which
 * read those sizes and return the position count. The fixture builds the index tables before each
 * test, since the lookups read them.
 */
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <vector>
#include "board/types.h"
#include "tablebase/encoding.h"

namespace {

class TbEncoding : public ::testing::Test {
protected:
    void SetUp() override { tb_build_index_tables(); }
};

// The eight board symmetries as square maps.
int transform(int s, int symmetry) {
    // Bit 0 swaps the a- and h-files, bit 1 the first and last ranks, and bit 2 then exchanges
    // file and rank: b1, square 1, becomes 8, a2, under symmetry 4.
    if (symmetry & 1) s ^= 7;
    if (symmetry & 2) s ^= 56;
    if (symmetry & 4) s = ((s & 7) << 3) | (s >> 3);
    return s;
}

bool touching(int a, int b) {
    return std::abs((a & 7) - (b & 7)) <= 1 && std::abs((a >> 3) - (b >> 3)) <= 1;
}

TEST_F(TbEncoding, BinomialsAndPawnFactors) {
    // Row k holds the ways to choose k + 1 things, so [1][10] is 10 * 9 / 2 = 45 and [2][2], three
    // out of two, is 0.
    EXPECT_EQ(tb_binomial[2][2], 0);
    EXPECT_EQ(tb_binomial[0][17], 17);
    EXPECT_EQ(tb_binomial[1][10], 45);
    EXPECT_EQ(tb_binomial[4][63], 7028847);
    // The function takes the group size itself, without the table's shift by one: 61 * 60 * 59 / 6
    // = 35990.
    EXPECT_EQ(tb_binomial_coefficient(0, 5), 1u);
    EXPECT_EQ(tb_binomial_coefficient(3, 2), 0u);
    EXPECT_EQ(tb_binomial_coefficient(3, 61), 35990u);
    for (int f = 0; f < 4; ++f) EXPECT_EQ(tb_pawn_factor[0][f], 6) << f;
    // Two leading pawns, the first on the a-file: the twists of a2..a7 added up.
    EXPECT_EQ(tb_pawn_factor[1][0], 47 + 45 + 43 + 41 + 39 + 37);
}

TEST_F(TbEncoding, FixedTablesFollowTheirRules) {
    EXPECT_EQ(TB_GROUP_SIZES[0], 31332);
    EXPECT_EQ(TB_GROUP_SIZES[1], 28056);
    EXPECT_EQ(TB_GROUP_SIZES[2], 462);
    // b1, c1, d1, c2, d2 and d3 take 0 to 5; the diagonal from a1 to d4 takes 6 to 9.
    const int triangle[10] = {1, 2, 3, 10, 11, 19, 0, 9, 18, 27};
    for (int c = 0; c < 10; ++c) EXPECT_EQ(TB_TRIANGLE[triangle[c]], c);
    EXPECT_EQ(TB_TRIANGLE[63], 6);   // h8 folds to a1
    EXPECT_EQ(TB_TRIANGLE[8], 0);    // a2 folds across the diagonal to b1
    EXPECT_EQ(TB_LOWER[1], 0);
    EXPECT_EQ(TB_LOWER[7], 6);
    EXPECT_EQ(TB_LOWER[10], 7);
    EXPECT_EQ(TB_LOWER[19], 13);
    EXPECT_EQ(TB_LOWER[8], 0);       // a2 takes b1's number
    // The 28 squares below the diagonal come first, so d4, fourth on the diagonal, gets 28 + 3 =
    // 31.
    EXPECT_EQ(TB_LOWER[27], 31);
    EXPECT_EQ(TB_DIAGONAL[7], 8);
    EXPECT_EQ(TB_DIAGONAL[56], 15);
    EXPECT_EQ(TB_FLAP[8], 0);
    EXPECT_EQ(TB_FLAP[55], 5);
    EXPECT_EQ(TB_INVERSE_FLAP[7], 17);
    std::set<int> twists;
    for (int s = 8; s < 56; ++s) twists.insert(TB_PAWN_TWIST[s]);
    EXPECT_EQ(twists.size(), 48u);
    for (int k = 0; k < 24; ++k) EXPECT_EQ(TB_FLAP[TB_INVERSE_FLAP[k]], k);
}

TEST_F(TbEncoding, KingPairsAreNumberedZeroTo461Once) {
    std::vector<int> seen(462, 0);
    for (int c = 0; c < 10; ++c)
        for (int s = 0; s < 64; ++s) {
            const int v = TB_KK_INDEX[c][s];
            // -1 marks a pair without a number; the upper bound also keeps the count below inside
            // `seen`.
            ASSERT_GE(v, -1);
            ASSERT_LT(v, 462);
            if (v >= 0) ++seen[v];
        }
    for (int v = 0; v < 462; ++v) EXPECT_EQ(seen[v], 1) << v;
    EXPECT_EQ(TB_KK_INDEX[2][12], -1) << "d1 and e2 touch";
    EXPECT_EQ(TB_KK_INDEX[6][8], -1) << "a1 king: a second king above the diagonal is never numbered";
    EXPECT_EQ(TB_KK_INDEX[0][SQ_D1], 0) << "b1 king: d1 is the first square not touching it";
}

// Every placement of three distinct men lands inside the 31,332 numbers and reaches each one.
TEST_F(TbEncoding, ThreeLeadingMenCoverTheirNumbers) {
    TbSideEncoding side = {};
    // With a single group and a multiplier of 1, the index is the leading group's own number. The
    // 31,332 are 6 * 63 * 62 with the first man off the diagonal, plus 4 * 28 * 62 + 4 * 7 * 28 +
    // 4 * 7 * 6 with it on the diagonal.
    side.group_multipliers[0] = 1;
    std::vector<uint8_t> hit(31332, 0);
    for (int a = 0; a < 64; ++a)
        for (int b = 0; b < 64; ++b)
            for (int c = 0; c < 64; ++c) {
                if (a == b || a == c || b == c) continue;
                int p[3] = {a, b, c};
                const uint64_t idx = tb_index_of_pieces(side, 3, 0, p);
                ASSERT_LT(idx, 31332u);
                hit[idx] = 1;
            }
    for (int i = 0; i < 31332; ++i) ASSERT_TRUE(hit[i]) << i;
}

// A four-man pawnless layout (KQ v K plus one more man) and KP v K with pawns: indices stay
// below the counts, and the symmetries the format folds away give equal indices.
TEST_F(TbEncoding, SymmetricImagesShareAnIndex) {
    std::mt19937 random(7);
    for (int kind : {0, 2}) {
        TbSideEncoding side = {};
        const uint8_t order[4] = {6, 14, 5, 13};   // kind 2 leads with the kings
        const uint8_t order0[4] = {6, 5, 14, 13};
        for (int i = 0; i < 4; ++i) side.piece_order[i] = kind == 2 ? order[i] : order0[i];
        ASSERT_TRUE(tb_piece_group_sizes(side, 4, kind));
        side.position_count = tb_piece_group_factors(side.group_multipliers, 4, 1, side.group_sizes, kind);
        // Three leading men leave 61 squares for the fourth; two leading kings leave 62 and then
        // 61.
        ASSERT_EQ(side.position_count, kind == 0 ? 31332u * 61 : 462u * 62 * 61);
        for (int n = 0; n < 20000; ++n) {
            int p[4];
            for (int i = 0; i < 4; ++i) {
                bool clash;
                do {
                    p[i] = int(random() % 64);
                    clash = false;
                    for (int j = 0; j < i; ++j) clash |= p[j] == p[i];
                } while (clash);
            }
            // Touching kings have no number in TB_KK_INDEX, so their index would mean nothing.
            if (kind == 2 && touching(p[0], p[1])) continue;
            // The fold is canonical only when the first man stays off both long diagonals.
            if ((p[0] >> 3) == (p[0] & 7) || (p[0] >> 3) + (p[0] & 7) == 7) continue;
            int q[4] = {p[0], p[1], p[2], p[3]};
            const uint64_t idx = tb_index_of_pieces(side, 4, kind, q);
            ASSERT_LT(idx, side.position_count);
            for (int sym = 1; sym < 8; ++sym) {
                int r[4];
                for (int i = 0; i < 4; ++i) r[i] = transform(p[i], sym);
                EXPECT_EQ(tb_index_of_pieces(side, 4, kind, r), idx) << "symmetry " << sym;
            }
        }
    }
    // KP v K: pawn, then the kings.
    for (int f = 0; f < 4; ++f) {
        TbSideEncoding side = {};
        const uint8_t order[3] = {1, 6, 14};
        for (int i = 0; i < 3; ++i) side.piece_order[i] = order[i];
        const uint8_t counts[2] = {1, 0};
        ASSERT_TRUE(tb_pawn_group_sizes(side, 3, counts));
        side.position_count = tb_pawn_group_factors(side.group_multipliers, 3, 0, 15, side.group_sizes, f);
        // Six ranks of one folded file, then the squares left for each king: 6 * 63 * 62 = 23436.
        ASSERT_EQ(side.position_count, 6u * 63 * 62);
        std::vector<uint8_t> hit(side.position_count, 0);
        for (int pawn = 8; pawn < 56; ++pawn) {
            int probe[1] = {pawn};
            // Files f and 7 - f share a group, so 12 pawn squares fold onto its six pawn numbers.
            if (tb_leading_pawn_file(1, probe) != f) continue;
            for (int k1 = 0; k1 < 64; ++k1)
                for (int k2 = 0; k2 < 64; ++k2) {
                    if (k1 == pawn || k2 == pawn || k1 == k2) continue;
                    int p[3] = {pawn, k1, k2};
                    const uint64_t idx = tb_index_of_pawns(side, 3, counts, p);
                    ASSERT_LT(idx, side.position_count);
                    hit[idx] = 1;
                    // With pawns on the board only the left-right mirror leaves the game
                    // unchanged.
                    int m[3] = {pawn ^ 7, k1 ^ 7, k2 ^ 7};
                    EXPECT_EQ(tb_index_of_pawns(side, 3, counts, m), idx);
                }
        }
        for (size_t i = 0; i < hit.size(); ++i) ASSERT_TRUE(hit[i]) << "file group " << f << " index " << i;
    }
}

// g2 folds to b2, hence file 1, and the call moves that pawn to the front of the array.
TEST_F(TbEncoding, LeadingPawnOfLowestFlapComesFirst) {
    int squares[3] = {SQ_D5, SQ_B3, SQ_G2};   // flaps 21, 7, 6
    EXPECT_EQ(tb_leading_pawn_file(3, squares), 1);
    EXPECT_EQ(squares[0], SQ_G2);
}

TEST_F(TbEncoding, MisplacedOrderNibblesGiveNoCount) {
    TbSideEncoding side = {};
    const uint8_t order[3] = {6, 5, 14};
    for (int i = 0; i < 3; ++i) side.piece_order[i] = order[i];
    ASSERT_TRUE(tb_piece_group_sizes(side, 3, 0));
    EXPECT_EQ(tb_piece_group_factors(side.group_multipliers, 3, 0, side.group_sizes, 0), 31332u);
    // All three men form one group, so 0 is the only place it can take in the order; 5 must give a
    // count of 0.
    EXPECT_EQ(tb_piece_group_factors(side.group_multipliers, 3, 5, side.group_sizes, 0), 0u);
}

}  // namespace
