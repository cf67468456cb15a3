// Bit scans against a square-by-square reference, on both halves of the board: the 32-bit build
// scans the two 32-bit halves separately, so the cases straddle the a5 boundary.
#include <gtest/gtest.h>
#include "board/bitops.h"

namespace {

int reference_lowest(Bitboard b) {
    for (int s = 0; s < 64; ++s)
        if (b & square_bit(s)) return s;
    return -1;
}
int reference_highest(Bitboard b) {
    for (int s = 63; s >= 0; --s)
        if (b & square_bit(s)) return s;
    return -1;
}

const Bitboard CASES[] = {
    0x1ull, 0x80000000ull, 0x100000000ull, 0x8000000000000000ull, 0x8000000000000001ull,
    0x0000000180000000ull, 0xFFFFFFFF00000000ull, 0x00000000FFFFFFFFull, 0x0010000000000400ull,
    0x7FFFFFFFFFFFFFFEull, ~Bitboard(0),
};

TEST(BitScan, LowestAndHighestSquareMatchTheReference) {
    for (Bitboard b : CASES) {
        EXPECT_EQ(lowest_square(b), reference_lowest(b)) << std::hex << b;
        EXPECT_EQ(highest_square(b), reference_highest(b)) << std::hex << b;
    }
    for (int s = 0; s < 64; ++s) {
        EXPECT_EQ(lowest_square(square_bit(s)), s);
        EXPECT_EQ(highest_square(square_bit(s)), s);
    }
}

TEST(BitScan, PopLowestSquareWalksEverySquareInOrder) {
    for (Bitboard b : CASES) {
        Bitboard rest = b;
        Bitboard seen = 0;
        int previous = -1;
        while (rest) {
            const int s = pop_lowest_square(rest);
            EXPECT_GT(s, previous);
            EXPECT_EQ(s, reference_lowest(b & ~seen));
            seen |= square_bit(s);
            previous = s;
        }
        EXPECT_EQ(seen, b);
    }
}

} // namespace
