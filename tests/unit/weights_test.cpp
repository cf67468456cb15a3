/*
 * Pins the evaluation weights and the packed arithmetic they rest on. A packed score holds endgame
 * * 65536 + middlegame in one integer, so both halves are added at once and split only when read.
 * The fixture builds the tables before each of its tests, while the plain PackedScore tests need
 * none. Selected entries are compared with known numbers, symmetry rules cover whole tables, and
 * fingerprints catch a change to any remaining byte of the piece-square and mobility tables.
 */
#include <gtest/gtest.h>
#include <cstring>
#include "board/position.h"
#include "eval/weights.h"
#include "tests/unit/test_support.h"

namespace {

class Weights : public ::testing::Test {
protected:
    void SetUp() override { init_engine_tables_once(); }
};

struct Pair {
    int mg, eg;
};

// The halves are checked separately, so a failure names the wrong one; what and index only label
// the message.
void expect_packed(PackedScore s, Pair want, const char* what, int index) {
    EXPECT_EQ(packed_middlegame(s), want.mg) << what << " [" << index << "]";
    EXPECT_EQ(packed_endgame(s), want.eg) << what << " [" << index << "]";
}

// The pairs reach the ends of the 16-bit range. The lowest corner is {-32768, -32767}, because an
// endgame half of -32768 with a negative middlegame half would fall below the 32-bit minimum.
TEST(PackedScore, RoundTripsIncludingNegativeMiddlegameHalves) {
    const Pair cases[] = {{0, 0},     {-1, 0},          {5, -3},          {-1, -1},          {1, -1},
                          {-100, 50}, {-32768, 0},      {32767, 0},       {0, 32767},        {0, -32768},
                          {-32768, 32767}, {32767, -32768}, {-32768, -32767}, {32767, 32767}, {-7, 12345}};
    for (const Pair& c : cases) {
        const PackedScore s = make_packed_score(c.mg, c.eg);
        EXPECT_EQ(packed_middlegame(s), c.mg) << c.mg << "," << c.eg;
        EXPECT_EQ(packed_endgame(s), c.eg) << c.mg << "," << c.eg;
    }
    // A negative middlegame half borrows from the endgame half of the raw word.
    EXPECT_EQ(make_packed_score(-1, 0), -1);
    // The raw word is -196603. Its low 16 bits read 5, and with a middlegame half of zero or more
    // nothing is borrowed from the -3 above.
    EXPECT_EQ(make_packed_score(5, -3), -3 * 65536 + 5);
}

// Adding {-1, 0} twice gives the raw word -2, which must read as -2 and 0, not as -2 and -1. Each
// half of a result has to stay within 16 bits: the largest case here reaches -32000 and 32000.
TEST(PackedScore, SumsAndDifferencesWorkOnBothHalves) {
    const Pair cases[][2] = {
        {{-1, 0}, {-1, 0}}, {{5, -3}, {-9, 4}}, {{-300, -200}, {100, 250}}, {{1000, -1}, {-2000, 1}},
        {{-16000, 16000}, {-16000, 16000}},
    };
    for (const auto& c : cases) {
        const PackedScore a = make_packed_score(c[0].mg, c[0].eg);
        const PackedScore b = make_packed_score(c[1].mg, c[1].eg);
        EXPECT_EQ(packed_middlegame(a + b), c[0].mg + c[1].mg);
        EXPECT_EQ(packed_endgame(a + b), c[0].eg + c[1].eg);
        EXPECT_EQ(packed_middlegame(a - b), c[0].mg - c[1].mg);
        EXPECT_EQ(packed_endgame(a - b), c[0].eg - c[1].eg);
    }
}

// Black entries are the negated white ones seen from the other side: the black pawn on d5 has
// {-11, 9} because the white pawn on e4 has {11, -9}.
TEST_F(Weights, PieceSquareCheckValues) {
    struct Case {
        int code;
        Square square;
        Pair want;
    };
    const Case cases[] = {
        {WHITE_PAWN, SQ_E4, {11, -9}},           {WHITE_PAWN, SQ_D7, {-2, 48}},
        {WHITE_KNIGHT, SQ_A1, {-38, -40}},       {WHITE_KNIGHT, SQ_A8, {-109, -30}},
        {WHITE_KNIGHT, SQ_H8, {-109, -30}},      {WHITE_KNIGHT, SQ_E5, {10, 9}},
        {WHITE_LIGHT_BISHOP, SQ_D4, {10, 2}},    {WHITE_DARK_BISHOP, SQ_D4, {10, 2}},
        {WHITE_ROOK, SQ_D8, {27, 2}},            {WHITE_QUEEN, SQ_A1, {-10, -41}},
        {WHITE_KING, SQ_G1, {24, -48}},          {WHITE_KING, SQ_E5, {0, 18}},
        {BLACK_KNIGHT, SQ_H1, {109, 30}},        {BLACK_KNIGHT, SQ_A1, {109, 30}},
        {BLACK_KNIGHT, SQ_H8, {38, 40}},         {BLACK_PAWN, SQ_D5, {-11, 9}},
        {BLACK_KING, SQ_B8, {-24, 48}},
    };
    for (const Case& c : cases) expect_packed(PIECE_SQUARE_SCORE[c.code][c.square], c.want, "code", c.code);
}

TEST_F(Weights, PieceSquareRowsAreMirroredAndSymmetric) {
    for (Square s = 0; s < 64; s++) {
        EXPECT_EQ(PIECE_SQUARE_SCORE[NO_PIECE][s], 0) << s;
        EXPECT_EQ(PIECE_SQUARE_SCORE[1][s], 0) << s;
        EXPECT_EQ(PIECE_SQUARE_SCORE[WHITE_LIGHT_BISHOP][s], PIECE_SQUARE_SCORE[WHITE_DARK_BISHOP][s]) << s;
        for (int code = WHITE_PAWN; code <= BLACK_KING; code++) {
            // a-file and h-file features are equal, so every row reads the same from either side.
            EXPECT_EQ(PIECE_SQUARE_SCORE[code][s], PIECE_SQUARE_SCORE[code][s ^ 7]) << code << " " << s;
            if (colour_of(code) == BLACK) {
                // A black code is one above the white code of the same kind. 63 - s turns the
                // board by half a circle, so h1 reads a8; as the files are symmetric, this equals
                // a flip of the ranks alone.
                const PackedScore white = PIECE_SQUARE_SCORE[code - 1][63 - s];
                expect_packed(PIECE_SQUARE_SCORE[code][s], {-packed_middlegame(white), -packed_endgame(white)},
                              "black code", code);
            }
        }
    }
}

TEST_F(Weights, PieceSquareSumIsTakenFromTheBoardAsItStands) {
    // The test overwrites the global board and the running sum, so both are kept for the end.
    const Position saved_position = current_position;
    const int32_t saved_sum = current_ply->psq_score;

    memset(&current_position, 0, sizeof current_position);
    // A stale sum on an empty board shows that the sum is computed anew: adding to the old one
    // would leave 12345.
    current_ply->psq_score = 12345;
    init_piece_square_table();
    EXPECT_EQ(current_ply->psq_score, 0);

    struct Man {
        int code;
        Square square;
    };
    // Men of both colours give halves of both signs, so a lost borrow between the halves would
    // show up in the totals.
    const Man men[] = {{WHITE_KING, SQ_G1}, {BLACK_KING, SQ_E8},   {WHITE_KNIGHT, SQ_A8},
                       {BLACK_PAWN, SQ_D5}, {WHITE_PAWN, SQ_E4},   {BLACK_QUEEN, SQ_A1}};
    for (const Man& m : men) current_position.board_squares[m.square] = uint8_t(m.code);
    init_piece_square_table();
    // The halves summed one by one must agree with the packed sum.
    int mg = 0, eg = 0;
    for (const Man& m : men) {
        mg += packed_middlegame(PIECE_SQUARE_SCORE[m.code][m.square]);
        eg += packed_endgame(PIECE_SQUARE_SCORE[m.code][m.square]);
    }
    EXPECT_EQ(packed_middlegame(current_ply->psq_score), mg);
    EXPECT_EQ(packed_endgame(current_ply->psq_score), eg);
    // A sum of zero would agree with the loop even if both had read nothing but zeros.
    EXPECT_NE(current_ply->psq_score, 0);

    current_position = saved_position;
    // The order matters: rebuilding overwrites psq_score, so the saved sum goes back last.
    init_piece_square_table();
    current_ply->psq_score = saved_sum;
}

TEST_F(Weights, MobilityCheckValues) {
    for (int kind = 0; kind < 4; kind++) expect_packed(MOBILITY_SCORE[kind][0], {0, 0}, "kind", kind);
    struct Case {
        int kind, squares;
        Pair want;
    };
    // The counts 8, 13, 14 and 27 are the most squares a knight, bishop, rook and queen can attack
    // on an empty board, so these are the top entries in use.
    const Case cases[] = {{0, 8, {57, 20}}, {1, 13, {79, 36}}, {2, 14, {55, 49}}, {3, 27, {88, 107}}};
    for (const Case& c : cases) expect_packed(MOBILITY_SCORE[c.kind][c.squares], c.want, "kind", c.kind);
}

// Tables are indexed by rank from 0, and the first three ranks must be zero. The expected lists
// start at rank 3, so rank 5 of the passed table is compared with element 2, {18, 7}.
TEST_F(Weights, PerRankTablesCheckValues) {
    struct Case {
        const PackedScore* table;
        const char* name;
        Pair from_rank_3[5];
    };
    const Case cases[] = {
        {PASSED_PAWN_SCORE, "passed", {{3, 0}, {9, 3}, {18, 7}, {29, 13}, {42, 20}}},
        {PASSER_FREE_SQUARE_SCORE, "free square", {{8, 5}, {19, 11}, {32, 17}, {48, 24}, {67, 31}}},
        {PASSER_CLEAR_PATH_SCORE, "clear path", {{9, 14}, {16, 45}, {19, 92}, {20, 154}, {18, 232}}},
        {SUPPORTED_PASSER_SCORE, "supported", {{12, 5}, {25, 18}, {37, 39}, {50, 68}, {63, 106}}},
        {PROTECTED_PASSER_SCORE, "protected", {{-1, 4}, {0, 16}, {6, 35}, {16, 61}, {30, 94}}},
        {CONNECTED_PASSER_SCORE, "connected", {{7, 10}, {18, 19}, {32, 28}, {50, 36}, {71, 44}}},
        {PASSER_NO_ENEMY_WING_SCORE, "no enemy wing", {{7, 4}, {18, 7}, {34, 8}, {53, 7}, {76, 3}}},
        {CANDIDATE_PAWN_SCORE, "candidate", {{2, 2}, {6, 5}, {12, 8}, {19, 12}, {28, 16}}},
        {PASSER_UNBLOCKED_SCORE, "unblocked", {{-1, 0}, {-2, 0}, {-2, 0}, {-3, 0}, {-4, 0}}},
    };
    for (const Case& c : cases) {
        for (int r = 0; r < 3; r++) EXPECT_EQ(c.table[r], 0) << c.name << " rank " << r;
        for (int r = 3; r < 8; r++) expect_packed(c.table[r], c.from_rank_3[r - 3], c.name, r);
    }
}

// The same layout as the per-rank scores, with zeros below rank 3, but in plain 16-bit numbers and
// not packed pairs.
TEST_F(Weights, KingDistanceWeights) {
    struct Case {
        const int16_t* table;
        int from_rank_3[5];
    };
    const Case cases[] = {
        {PASSER_KING_DISTANCE_A, {55, 212, 471, 832, 1295}},
        {PASSER_KING_DISTANCE_B, {316, 798, 1446, 2260, 3240}},
        {PASSER_KING_DISTANCE_C, {85, 208, 369, 568, 805}},
        {PASSER_KING_DISTANCE_D, {825, 2032, 3621, 5592, 7945}},
    };
    for (int t = 0; t < 4; t++) {
        for (int r = 0; r < 3; r++) EXPECT_EQ(cases[t].table[r], 0) << t << " rank " << r;
        for (int r = 3; r < 8; r++) EXPECT_EQ(cases[t].table[r], cases[t].from_rank_3[r - 3]) << t << " rank " << r;
    }
}

TEST_F(Weights, StormTables) {
    struct Case {
        const int16_t* table;
        int want[4];
    };
    const Case cases[] = {
        {STORM_SCORE_A, {0, 2, 7, 14}},  {STORM_SCORE_B, {1, 6, 17, 35}}, {STORM_SCORE_C, {4, 13, 31, 59}},
        {STORM_SCORE_D, {3, 8, 18, 32}}, {STORM_SCORE_E, {0, 1, 3, 8}},
    };
    for (int t = 0; t < 5; t++)
        for (int i = 0; i < 4; i++) EXPECT_EQ(cases[t].table[i], cases[t].want[i]) << t << " " << i;
}

// In each row index 1 is the zero point, the values climb through index 3, and from index 4 on the
// row is flat.
TEST_F(Weights, ShelterTable) {
    const int want[3][8] = {
        {22, 0, 2, 11, 22, 22, 22, 22},
        {43, 0, 12, 30, 41, 41, 41, 41},
        {39, 0, 24, 31, 39, 39, 39, 39},
    };
    for (int j = 0; j < 3; j++)
        for (int r = 0; r < 8; r++) EXPECT_EQ(SHELTER_SCORE[j][r], want[j][r]) << j << " " << r;
}

TEST_F(Weights, KingAttackMultiplierIsCappedSquare) {
    // The cap is reached exactly at 8: 7 gives 49, 8 gives 64, and 9 to 15 stay at 64.
    for (int n = 0; n < 16; n++) EXPECT_EQ(KING_ATTACK_MULTIPLIER[n], n * n < 64 ? n * n : 64) << n;
}

// Every process and every build must hold the same tables: a fingerprint of all of them, the
// floating-point mobility table included, pinned to one value for the three builds.
constexpr uint64_t PIECE_SQUARE_FINGERPRINT = 0x59227e87dd4448d9ull;
// A deliberate change of weights needs the matching constant replaced; the failing check prints
// the new value in hexadecimal.
constexpr uint64_t MOBILITY_FINGERPRINT = 0x95037c9201d6d10dull;

// This is the 64-bit FNV-1a hash: each byte is mixed in by exclusive or, then multiplied, with
// overflow wrapping modulo 2^64. It reads raw memory, so element width, byte order and the order
// of entries all count, not just the values.
uint64_t fingerprint(const void* data, size_t size, uint64_t h) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; i++) h = (h ^ p[i]) * 0x100000001B3ull;
    return h;
}

TEST_F(Weights, TablesAreTheSameInEveryBuild) {
    uint64_t h = 0xCBF29CE484222325ull;
    h = fingerprint(PIECE_SQUARE_SCORE, sizeof PIECE_SQUARE_SCORE, h);
    EXPECT_EQ(h, PIECE_SQUARE_FINGERPRINT) << std::hex << h;
    // Mobility starts again from the initial value instead of continuing from h, so a change to
    // the piece-square table fails only its own check.
    uint64_t m = fingerprint(MOBILITY_SCORE, sizeof MOBILITY_SCORE, 0xCBF29CE484222325ull);
    EXPECT_EQ(m, MOBILITY_FINGERPRINT) << std::hex << m;
}

} // namespace
