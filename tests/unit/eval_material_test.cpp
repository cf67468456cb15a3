#include <gtest/gtest.h>
#include "eval/material.h"
#include "tests/unit/test_support.h"

namespace {

struct MaterialCase {
    const char* name;
    int32_t index;
    int score, phase, flags, white_scale, black_scale;
};

// flags -1: not checked.
const MaterialCase MATERIAL_CASES[] = {
    {"bare kings", 0, 0, 0, 15, 0, 0},
    {"white queen", 1, 975, 0, 14, 32, 0},
    {"one white pawn", 11664, 183, 0, 15, 28, 0},
    {"everything at its maximum", 944783, 0, 128, 0, 32, 32},
    {"rook and pawn against rook", 11700, 65, 0, -1, 25, 0},
    {"rook against rook", 36, 0, 0, -1, 0, 0},
    {"two knights against pawn", 107568, 104, 0, -1, 32, 28},
    {"two knights against bare king", 2592, 0, 0, -1, 0, 0},
};

TEST(MaterialTable, CheckValues) {
    init_engine_tables_once();
    for (const MaterialCase& c : MATERIAL_CASES) {
        const MaterialTableEntry& e = material_table[c.index];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(e.score, c.score);
        EXPECT_EQ(e.phase, c.phase);
        if (c.flags >= 0) EXPECT_EQ(e.flags, c.flags);
        EXPECT_EQ(e.scale[0], c.white_scale);
        EXPECT_EQ(e.scale[1], c.black_scale);
    }
}

TEST(MaterialTable, StartMaterialIsLevelAtFullPhase) {
    init_engine_tables_once();
    const MaterialTableEntry& e = material_table[944779];
    EXPECT_EQ(e.score, 0);
    EXPECT_EQ(e.phase, 128);
    EXPECT_EQ(e.piece_count[0], 7);
    EXPECT_EQ(e.piece_count[1], 7);
}

// Opposite-coloured single bishops: each side's scale is capped by the other side's knights and
// majors, and a side whose only piece is that bishop drops to 15 or 11.
TEST(MaterialTable, OppositeBishops) {
    init_engine_tables_once();
    // White light bishop and two pawns, Black dark bishop and one pawn.
    const int32_t index = 81 + 648 + 2 * 11664 + 104976;
    const MaterialTableEntry& e = material_table[index];
    EXPECT_EQ(e.scale[0], 11);
    // Add a White rook: White's scale is capped at 24 + 2 * 0. Black's cap is 24 + 2 * 1, but
    // its lone bishop with one pawn against a rook is already down to 8 (15, then 11 for the
    // pawn lead of at most one, then 8 for a score factor of 1 with unequal piece units).
    const MaterialTableEntry& r = material_table[index + 9];
    EXPECT_EQ(r.scale[0], 24);
    EXPECT_EQ(r.scale[1], 8);
}

// The table seen with colours exchanged (and bishops changing square colour, as the board is
// turned top to bottom) must give the mirrored entry for every index.
TEST(MaterialTable, ColourSymmetricOverAllEntries) {
    init_engine_tables_once();
    int failures = 0;
    for (int32_t index = 0; index < MATERIAL_TABLE_ENTRIES && failures < 10; ++index) {
        int rest = index;
        const int wq = rest % 3; rest /= 3;
        const int bq = rest % 3; rest /= 3;
        const int wr = rest % 3; rest /= 3;
        const int br = rest % 3; rest /= 3;
        const int wbl = rest % 2; rest /= 2;
        const int bbl = rest % 2; rest /= 2;
        const int wbd = rest % 2; rest /= 2;
        const int bbd = rest % 2; rest /= 2;
        const int wn = rest % 3; rest /= 3;
        const int bn = rest % 3; rest /= 3;
        const int wp = rest % 9; rest /= 9;
        const int bp = rest;
        const int32_t twin = bq + 3 * wq + 9 * br + 27 * wr + 81 * bbd + 162 * wbd + 324 * bbl + 648 * wbl
                           + 1296 * bn + 3888 * wn + 11664 * bp + 104976 * wp;
        const MaterialTableEntry& a = material_table[index];
        const MaterialTableEntry& b = material_table[twin];
        const int swapped_flags = ((b.flags & 5) << 1) | ((b.flags & 10) >> 1);
        if (a.score != -b.score || a.phase != b.phase || a.flags != swapped_flags || a.scale[0] != b.scale[1]
            || a.scale[1] != b.scale[0] || a.piece_count[0] != b.piece_count[1] || a.piece_count[1] != b.piece_count[0]) {
            ADD_FAILURE() << "index " << index << " and its twin " << twin << " disagree";
            ++failures;
        }
    }
}

} // namespace
