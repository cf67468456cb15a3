/*
 * Turns the stored parameters into the score tables the evaluation indexes, so the polynomials and
 * logarithms are worked out once and not on each use. init_piece_square_table fills White's rows,
 * corrects the knight's, derives Black's from them and then sums the board into
 * current_ply->psq_score, so a position and its record must already be in place.
 * init_eval_weight_tables fills the other tables and needs neither. Where stored weights are finer
 * than the results, the last step divides by 64, 16 or 100 and truncates toward zero.
 */
#include "eval/weights.h"
#include <cmath>
#include "board/position.h"

const int8_t CENTRE_DISTANCE[8] = {3, 2, 1, 0, 0, 1, 2, 3};
const int8_t RANK_FEATURE[8] = {-3, -2, -1, 0, 1, 2, 3, 4};

// Both bishop codes share one row, so a bishop's square weights do not depend on its colour.
const int8_t PST_ROW_OF_PIECE[16] = {-1, -1, 0, 0, 1, 1, 2, 2, 2, 2, 3, 3, 4, 4, 5, 5};

// Rows: pawn, knight, bishop, rook, queen, king. Features: file centre distance, rank centre
// distance, diagonal distances, rank.
const WeightPair PST_LINEAR_WEIGHT[6][4] = {
    {{-107, 67}, {-115, 83}, {-55, 67}, {92, 443}},
    {{-177, 5}, {-82, -61}, {-106, -104}, {273, 130}},
    {{0, -145}, {-105, -58}, {-99, -37}, {-133, 14}},
    {{-185, -43}, {-67, -53}, {53, -65}, {174, 134}},
    {{-129, 7}, {98, -231}, {107, -40}, {-27, 311}},
    {{256, -117}, {813, -181}, {2, -215}, {-44, 344}},
};
const WeightPair PST_QUADRATIC_WEIGHT[6][4] = {
    {{-15, -19}, {-70, -13}, {33, -20}, {0, 197}},
    {{-36, -122}, {0, -60}, {-8, -3}, {-17, -28}},
    {{-27, -63}, {-17, -7}, {14, 0}, {-24, -5}},
    {{-64, -2}, {0, -38}, {-8, 0}, {77, 11}},
    {{-67, 3}, {-4, -92}, {-2, 12}, {-13, -42}},
    {{-62, -84}, {-175, -42}, {-2, -17}, {40, -19}},
};
const int16_t PST_CROSS_WEIGHT[6][4] = {
    {14, -6, 1, -4},
    {-8, -2, 4, -4},
    {1, -7, -12, 0},
    {-2, -1, -5, 4},
    {5, -10, 0, 4},
    {-2, 5, 4, -2},
};

const WeightPair MOBILITY_LOG_PARAMETERS[4] = {{485, -21}, {388, 389}, {-168, 313}, {438, -276}};
const WeightPair EVAL_LINEAR_PARAMETERS[4] = {{328, 171}, {311, 102}, {284, 164}, {155, 288}};

const int8_t SHELTER_PARAMETERS[3][5] = {
    {2, 9, 11, 0, 0},
    {12, 18, 11, 0, 2},
    {24, 7, 8, 0, 0},
};

// Entry n is n squared up to n = 8; the rest hold at 64, which caps the factor.
const int32_t KING_ATTACK_MULTIPLIER[16] = {0, 1, 4, 9, 16, 25, 36, 49, 64, 64, 64, 64, 64, 64, 64, 64};

PackedScore PIECE_SQUARE_SCORE[16][64];
PackedScore MOBILITY_SCORE[4][32];
PackedScore PASSED_PAWN_SCORE[8];
PackedScore PASSER_FREE_SQUARE_SCORE[8];
PackedScore PASSER_CLEAR_PATH_SCORE[8];
PackedScore SUPPORTED_PASSER_SCORE[8];
PackedScore PROTECTED_PASSER_SCORE[8];
PackedScore CONNECTED_PASSER_SCORE[8];
PackedScore PASSER_NO_ENEMY_WING_SCORE[8];
PackedScore CANDIDATE_PAWN_SCORE[8];
PackedScore PASSER_UNBLOCKED_SCORE[8];
int16_t PASSER_KING_DISTANCE_A[8];
int16_t PASSER_KING_DISTANCE_B[8];
int16_t PASSER_KING_DISTANCE_C[8];
int16_t PASSER_KING_DISTANCE_D[8];
int16_t STORM_SCORE_A[4];
int16_t STORM_SCORE_B[4];
int16_t STORM_SCORE_C[4];
int16_t STORM_SCORE_D[4];
int16_t STORM_SCORE_E[4];
int16_t SHELTER_SCORE[3][8];

namespace {

// Negating both halves separately keeps the borrow of a negative middlegame half right.
PackedScore negated(PackedScore s) { return make_packed_score(-packed_middlegame(s), -packed_endgame(s)); }

int absolute(int x) { return x < 0 ? -x : x; }

// Evaluates a quadratic in four features of the square plus two cross terms; `code` must have a
// parameter row. A pawn on file index 4, rank index 3 has features 0, 0, -5, 0 and a diagonal
// square of 13, so mg = (-55 * -5 + 33 * 13) / 64 = 11 and eg = (67 * -5 - 20 * 13) / 64 = -9.
void fill_white_piece_square_row(PieceCode code) {
    const int w = PST_ROW_OF_PIECE[code];
    const WeightPair* linear = PST_LINEAR_WEIGHT[w];
    const WeightPair* quadratic = PST_QUADRATIC_WEIGHT[w];
    const int16_t* cross = PST_CROSS_WEIGHT[w];
    for (Square s = 0; s < 64; s++) {
        const int f = file_of(s), r = rank_of(s);
        // Mirroring the file swaps d1 and d2, and only their sum and sum of squares are used, so
        // each row is symmetric left to right. Black's half turn therefore equals a top-to-bottom
        // flip.
        const int d1 = RANK_FEATURE[absolute(r + f - 7)];
        const int d2 = RANK_FEATURE[absolute(f - r)];
        const int feature[4] = {CENTRE_DISTANCE[f], CENTRE_DISTANCE[r], d1 + d2, RANK_FEATURE[r]};
        // The diagonal term squares each distance, not their sum.
        const int square[4] = {feature[0] * feature[0], feature[1] * feature[1], d1 * d1 + d2 * d2,
                               feature[3] * feature[3]};
        int mg = cross[0] * feature[1] * feature[0] + cross[2] * feature[3] * feature[0];
        int eg = cross[1] * feature[1] * feature[0] + cross[3] * feature[3] * feature[0];
        for (int k = 0; k < 4; k++) {
            mg += linear[k].mg * feature[k] + quadratic[k].mg * square[k];
            eg += linear[k].eg * feature[k] + quadratic[k].eg * square[k];
        }
        PIECE_SQUARE_SCORE[code][s] = make_packed_score(mg / 64, eg / 64);
    }
}

// Per-rank tables: each half is (ca * a + cb * b) / 16 with a = max(0, rank - 2), b = a * a.
struct RankTableRule {
    PackedScore* table;
    int16_t mg_a, mg_b, eg_a, eg_b;
};

const RankTableRule RANK_TABLE_RULES[] = {
    {PASSED_PAWN_SCORE, 41, 19, 2, 13},
    {PASSER_FREE_SQUARE_SCORE, 111, 21, 86, 3},
    {PASSER_CLEAR_PATH_SCORE, 178, -24, 113, 126},
    {SUPPORTED_PASSER_SCORE, 202, 0, 15, 65},
    {PROTECTED_PASSER_SCORE, -61, 32, 21, 56},
    {CONNECTED_PASSER_SCORE, 93, 27, 166, -5},
    {PASSER_NO_ENEMY_WING_SCORE, 86, 32, 92, -16},
    {CANDIDATE_PAWN_SCORE, 27, 13, 34, 4},
    {PASSER_UNBLOCKED_SCORE, -18, 1, -7, 1},
};

// King-distance weights of passed pawns: ca * a + cb * b, undivided.
struct KingDistanceRule {
    int16_t* table;
    int16_t ca, cb;
};

const KingDistanceRule KING_DISTANCE_RULES[] = {
    {PASSER_KING_DISTANCE_A, 4, 51},
    {PASSER_KING_DISTANCE_B, 233, 83},
    {PASSER_KING_DISTANCE_C, 66, 19},
    {PASSER_KING_DISTANCE_D, 634, 191},
};

// Pawn-storm tables: (c2 * i * i + c1 * i + c1) / 100.
struct StormRule {
    int16_t* table;
    int16_t c2, c1;
};

const StormRule STORM_RULES[] = {
    {STORM_SCORE_A, 126, 83},
    {STORM_SCORE_B, 328, 156},
    {STORM_SCORE_C, 463, 438},
    {STORM_SCORE_D, 215, 321},
    {STORM_SCORE_E, 89, 12},
};

// The 32 slots cover a queen's maximum of 27 squares. The offset 1.01 keeps the logarithm defined
// at n = 0, where the result truncates to 0. For a knight with 8 squares ln 9.01 is 2.198, so mg =
// (485 * 2.198 + 8 * 328) / 64 = 57.
void fill_mobility_tables() {
    for (int kind = 0; kind < 4; kind++) {
        const WeightPair log_weight = MOBILITY_LOG_PARAMETERS[kind];
        const WeightPair linear_weight = EVAL_LINEAR_PARAMETERS[kind];
        for (int n = 0; n < 32; n++) {
            const double logarithm = std::log(n + 1.01);
            const int mg = int((log_weight.mg * logarithm + n * linear_weight.mg) * (1.0 / 64));
            const int eg = int((log_weight.eg * logarithm + n * linear_weight.eg) * (1.0 / 64));
            MOBILITY_SCORE[kind][n] = make_packed_score(mg, eg);
        }
    }
}

void fill_rank_tables() {
    for (int r = 0; r < 8; r++) {
        // Ranks 0 to 2 give a = 0 and so zero entries. PASSED_PAWN_SCORE at r = 6 has a = 4 and b
        // = 16: mg = (41 * 4 + 19 * 16) / 16 = 29, eg = (2 * 4 + 13 * 16) / 16 = 13.
        const int a = r > 2 ? r - 2 : 0, b = a * a;
        for (const RankTableRule& rule : RANK_TABLE_RULES)
            rule.table[r] = make_packed_score((rule.mg_a * a + rule.mg_b * b) / 16,
                                              (rule.eg_a * a + rule.eg_b * b) / 16);
        // The largest result, 634 * 5 + 191 * 25 = 7945 at r = 7, still fits int16_t.
        for (const KingDistanceRule& rule : KING_DISTANCE_RULES)
            rule.table[r] = int16_t(rule.ca * a + rule.cb * b);
    }
}

// c1 is both the linear coefficient and the constant. STORM_SCORE_A at i = 3 is (126 * 9 + 83 * 3
// + 83) / 100 = 14.
void fill_storm_tables() {
    for (const StormRule& rule : STORM_RULES)
        for (int i = 0; i < 4; i++)
            rule.table[i] = int16_t((rule.c2 * i * i + rule.c1 * i + rule.c1) / 100);
}

// A running sum of the increments, zero at slot 1 and flat from slot 5 on; slot 0 takes the full
// sum plus the extra. Row 1 becomes 0, 12, 30, 41, 41, 41, 41 for slots 1 to 7 and 43 for slot 0.
void fill_shelter_table() {
    for (int j = 0; j < 3; j++) {
        const int8_t* increment = SHELTER_PARAMETERS[j];
        SHELTER_SCORE[j][1] = 0;
        int total = 0;
        for (int r = 2; r < 8; r++) {
            if (r <= 5) total += increment[r - 2];
            SHELTER_SCORE[j][r] = int16_t(total);
        }
        SHELTER_SCORE[j][0] = int16_t(total + increment[4]);
    }
}

} // namespace

void init_piece_square_table() {
    // Codes without a parameter row are skipped by the loops below and keep this zero, so empty
    // squares add nothing to the board sum.
    for (auto& row : PIECE_SQUARE_SCORE)
        for (PackedScore& entry : row) entry = 0;
    for (PieceCode code = WHITE_PAWN; code <= WHITE_KING; code += 2) fill_white_piece_square_row(code);

    // A knight in the far corners is worth much less in the middlegame than the smooth rule says.
    PIECE_SQUARE_SCORE[WHITE_KNIGHT][SQ_A8] -= 100;
    PIECE_SQUARE_SCORE[WHITE_KNIGHT][SQ_H8] -= 100;

    // Black's rows are White's with the board turned half a turn and the sign changed.
    for (PieceCode code = WHITE_PAWN; code <= WHITE_KING; code += 2)
        for (Square s = 0; s < 64; s++) PIECE_SQUARE_SCORE[code + 1][s] = negated(PIECE_SQUARE_SCORE[code][63 - s]);

    // Has to come last: an earlier sum would miss the knight correction and Black's rows.
    PackedScore sum = 0;
    for (Square s = 0; s < 64; s++) sum += PIECE_SQUARE_SCORE[current_position.board_squares[s]][s];
    current_ply->psq_score = sum;
}

void init_eval_weight_tables() {
    fill_mobility_tables();
    fill_rank_tables();
    fill_storm_tables();
    fill_shelter_table();
}
