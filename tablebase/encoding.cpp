/*
 * Turns the squares of a position into an index by treating it as a mixed-radix number with one
 * digit per group of men. tb_build_index_tables has to run first, because the index functions read
 * the global arrays it fills. For one sub-table the group sizes are set first, the factor
 * functions derive each group's multiplier from them, and the index functions combine both with
 * the squares. With pawns, tb_leading_pawn_file must pick the leader before the index is taken.
 * The square array is mirrored and sorted in place, so the caller's order is lost.
 */
#include "tablebase/encoding.h"

// Row k holds the ways to choose k + 1 squares out of n, so the first man of a group reads row 0.
int32_t tb_binomial[5][64];
int32_t tb_pawn_index[5][24];
int32_t tb_pawn_factor[5][4];

int8_t TB_OFF_DIAGONAL[64];
uint8_t TB_FLIP_DIAGONAL[64];
uint8_t TB_TRIANGLE[64];
uint8_t TB_DIAGONAL[64];
uint8_t TB_LOWER[64];
// The row is the triangle class of the first king, the column the second king's square; -1 marks a
// pair without a number.
int16_t TB_KK_INDEX[10][64];
uint8_t TB_FLAP[64];
uint8_t TB_INVERSE_FLAP[24];
uint8_t TB_PAWN_TWIST[64];
const uint8_t TB_FILE_TO_FILE[8] = {0, 1, 2, 3, 3, 2, 1, 0};
const int32_t TB_GROUP_SIZES[3] = {31332, 28056, 462};

namespace {

inline int file_of_square(int s) { return s & 7; }
inline int rank_of_square(int s) { return s >> 3; }

// Also true when a equals b, which keeps two kings on one square out of the numbering.
bool kings_touch(int a, int b) {
    const int df = file_of_square(a) - file_of_square(b), dr = rank_of_square(a) - rank_of_square(b);
    return df >= -1 && df <= 1 && dr >= -1 && dr <= 1;
}

// The class of a square of the triangle a1-d1-d4, by (file, rank) once folded into it.
int triangle_class(int file, int rank) {
    static const int8_t CLASS_OF[4][4] = {
        // rank 0: a1 b1 c1 d1; rank 1: -, b2, c2, d2; rank 2: -, -, c3, d3; rank 3: d4
        {6, 0, 1, 2}, {-1, 7, 3, 4}, {-1, -1, 8, 5}, {-1, -1, -1, 9}};
    return CLASS_OF[rank][file];
}

void build_square_tables() {
    for (int s = 0; s < 64; ++s) {
        const int file = file_of_square(s), rank = rank_of_square(s);
        TB_OFF_DIAGONAL[s] = int8_t(rank > file ? 1 : rank < file ? -1 : 0);
        TB_FLIP_DIAGONAL[s] = uint8_t(8 * file + rank);

        int f = file > 3 ? 7 - file : file, r = rank > 3 ? 7 - rank : rank;
        // Above the diagonal, file and rank trade places, so no -1 entry of the class table is
        // reached: a3 becomes c1, class 1.
        if (r > f) { const int t = f; f = r; r = t; }
        TB_TRIANGLE[s] = uint8_t(triangle_class(f, r));

        TB_DIAGONAL[s] = rank == file ? uint8_t(rank) : rank + file == 7 ? uint8_t(8 + rank) : 0;

        // Numbers pawn squares 0..23 from the edge file inwards and up each file, mirrored files
        // sharing a number: b4 and g4 both give 6 + 3 - 1 = 8.
        TB_FLAP[s] = rank >= 1 && rank <= 6 ? uint8_t(6 * (file < 7 - file ? file : 7 - file) + rank - 1) : 0;
        // The 48 pawn squares get distinct values: a2 is 47, h2 46, a3 45, down to d7 1 and e7 0.
        // A value t thus also says how many pawn squares have a lower one, which the pawn sums
        // depend on.
        if (rank >= 1 && rank <= 6)
            TB_PAWN_TWIST[s] = file < 4 ? uint8_t(47 - 12 * file - 2 * (rank - 1))
                                        : uint8_t(46 - 12 * (7 - file) - 2 * (rank - 1));
        else
            TB_PAWN_TWIST[s] = 0;
    }
    // Squares below the diagonal must be numbered first, as the next loop copies their numbers to
    // the mirror images. They use up 0..27, so the diagonal continues at 28.
    int below = 0;
    for (int s = 0; s < 64; ++s)
        if (rank_of_square(s) < file_of_square(s)) TB_LOWER[s] = uint8_t(below++);
    for (int s = 0; s < 64; ++s) {
        if (rank_of_square(s) > file_of_square(s)) TB_LOWER[s] = TB_LOWER[TB_FLIP_DIAGONAL[s]];
        if (rank_of_square(s) == file_of_square(s)) TB_LOWER[s] = uint8_t(28 + rank_of_square(s));
    }
    // Picks the left-hand square of each mirrored pair: 8 leads back to b4, not g4.
    for (int k = 0; k < 24; ++k) TB_INVERSE_FLAP[k] = uint8_t(8 * (k % 6 + 1) + k / 6);
}

void build_king_pair_index() {
    // The order must match triangle_class, whose value selects the row: d1 is class 2 and stands
    // at position 2. The diagonal kings take rows 6..9.
    static const int OFF_DIAGONAL_KINGS[6] = {1, 2, 3, 10, 11, 19};   // b1 c1 d1 c2 d2 d3
    static const int DIAGONAL_KINGS[4] = {0, 9, 18, 27};              // a1 b2 c3 d4
    for (int c = 0; c < 10; ++c)
        for (int s = 0; s < 64; ++s) TB_KK_INDEX[c][s] = -1;
    // One counter runs through the three passes and hands out 339 + 102 + 21 = 462 numbers, the
    // last entry of TB_GROUP_SIZES. Changing the order of the passes would renumber the pairs.
    int next = 0;
    for (int c = 0; c < 6; ++c)
        for (int s = 0; s < 64; ++s)
            if (!kings_touch(OFF_DIAGONAL_KINGS[c], s)) TB_KK_INDEX[c][s] = int16_t(next++);
    // With the first king on the diagonal, partners above it stay at -1; tb_index_of_pieces flips
    // the board so that they do not occur.
    for (int c = 0; c < 4; ++c)
        for (int s = 0; s < 64; ++s)
            if (rank_of_square(s) < file_of_square(s) && !kings_touch(DIAGONAL_KINGS[c], s))
                TB_KK_INDEX[6 + c][s] = int16_t(next++);
    for (int c = 0; c < 4; ++c)
        for (int s = 0; s < 64; ++s)
            if (rank_of_square(s) == file_of_square(s) && !kings_touch(DIAGONAL_KINGS[c], s))
                TB_KK_INDEX[6 + c][s] = int16_t(next++);
}

// Insertion sorts of the few squares of one group.
void sort_ascending(int* squares, int count) {
    for (int i = 1; i < count; ++i)
        for (int j = i; j > 0 && squares[j - 1] > squares[j]; --j) {
            const int t = squares[j]; squares[j] = squares[j - 1]; squares[j - 1] = t;
        }
}

void sort_by_descending_twist(int* squares, int count) {
    for (int i = 1; i < count; ++i)
        for (int j = i; j > 0 && TB_PAWN_TWIST[squares[j - 1]] < TB_PAWN_TWIST[squares[j]]; --j) {
            const int t = squares[j]; squares[j] = squares[j - 1]; squares[j - 1] = t;
        }
}

// Index contribution of the groups from `start` on, each numbered among the squares left free
// by the men before it.
uint64_t index_of_further_groups(const TbSideEncoding& side, int men, int start, int* p) {
    uint64_t idx = 0;
    for (int i = start; i < men;) {
        const int size = side.group_sizes[i];
        // A zero size would leave i where it is and the loop would not end.
        if (size <= 0) break;
        sort_ascending(p + i, size);
        uint64_t s = 0;
        // Each square, less the earlier men standing below it, is looked up in the row of its
        // place in the sorted group. With an earlier man on a1 and a pair on c1 and e1, the
        // reduced squares are 1 and 3, so s = 1 + 3 = 4.
        for (int m = i; m < i + size; ++m) {
            int lower = 0;
            for (int j = 0; j < i; ++j) lower += p[j] < p[m];
            s += uint64_t(tb_binomial[m - i][p[m] - lower]);
        }
        idx += s * side.group_multipliers[i];
        i += size;
    }
    return idx;
}

}  // namespace

uint64_t tb_binomial_coefficient(int k, int n) {
    // The numbering needs these zeros: a pair on reduced squares 0 and 1 gets 0 + 0, the first
    // number.
    if (k < 0 || n < k) return 0;
    uint64_t top = 1, bottom = 1;
    for (int i = 0; i < k; ++i) {
        top *= uint64_t(n - i);
        bottom *= uint64_t(i + 1);
    }
    // Dividing only once, at the end, keeps the result exact.
    return top / bottom;
}

void tb_build_index_tables() {
    // The square tables come first because the pawn sums below read TB_PAWN_TWIST and
    // TB_INVERSE_FLAP, besides the binomials.
    build_square_tables();
    build_king_pair_index();
    for (int k = 0; k < 5; ++k)
        for (int n = 0; n < 64; ++n) tb_binomial[k][n] = int32_t(tb_binomial_coefficient(k + 1, n));
    for (int k = 0; k < 5; ++k)
        for (int f = 0; f < 4; ++f) {
            int32_t sum = 0;
            for (int j = 6 * f; j < 6 * f + 6; ++j) {
                tb_pawn_index[k][j] = sum;
                // Adds the ways to put the k other pawns on squares of lower twist than the
                // leader's. With one other pawn, leader a2 covers 47 numbers, so a3 starts at 47,
                // and the a-file totals 47 + 45 + 43 + 41 + 39 + 37 = 252.
                sum += k == 0 ? 1 : tb_binomial[k - 1][TB_PAWN_TWIST[TB_INVERSE_FLAP[j]]];
            }
            tb_pawn_factor[k][f] = sum;
        }
}

bool tb_piece_group_sizes(TbSideEncoding& side, int men, int leading_kind) {
    for (int i = 0; i < TB_MAX_MEN; ++i) side.group_sizes[i] = 0;
    // The leading men form one group whatever their piece codes are; only the men after them are
    // grouped by equal code.
    const int first = leading_kind == 0 ? 3 : 2;
    if (first > men || men > TB_MAX_MEN) return false;
    side.group_sizes[0] = uint8_t(first);
    for (int i = first; i < men;) {
        int j = i;
        while (j < men && side.piece_order[j] == side.piece_order[i]) ++j;
        side.group_sizes[i] = uint8_t(j - i);
        i = j;
    }
    return true;
}

bool tb_pawn_group_sizes(TbSideEncoding& side, int men, const uint8_t pawn_counts[2]) {
    for (int i = 0; i < TB_MAX_MEN; ++i) side.group_sizes[i] = 0;
    int i = pawn_counts[0];
    if (i < 1 || i + pawn_counts[1] > men || men > TB_MAX_MEN) return false;
    side.group_sizes[0] = pawn_counts[0];
    if (pawn_counts[1]) {
        side.group_sizes[i] = pawn_counts[1];
        i += pawn_counts[1];
    }
    while (i < men) {
        int j = i;
        while (j < men && side.piece_order[j] == side.piece_order[i]) ++j;
        side.group_sizes[i] = uint8_t(j - i);
        i = j;
    }
    return true;
}

uint64_t tb_piece_group_factors(uint64_t* multipliers, int men, int order, const uint8_t* sizes,
                                int leading_kind) {
    uint64_t f = 1;
    int i = sizes[0], n = 64 - sizes[0];
    bool placed = false;
    // The leading group takes its turn when k reaches `order`, which may come after the last other
    // group. With three leaders, one further man and order 1, that man gets multiplier 1, the
    // leaders 61, and f ends at 61 * 31332 = 1911252.
    for (int k = 0; i < men || k == order; ++k) {
        if (k == order) {
            multipliers[0] = f;
            f *= uint64_t(TB_GROUP_SIZES[leading_kind]);
            placed = true;
        } else {
            if (sizes[i] == 0) return 0;
            multipliers[i] = f;
            f *= tb_binomial_coefficient(sizes[i], n);
            n -= sizes[i];
            i += sizes[i];
        }
    }
    // An order beyond the number of other groups is not reached, which leaves the leaders
    // unplaced.
    return placed ? f : 0;
}

uint64_t tb_pawn_group_factors(uint64_t* multipliers, int men, int order, int second_order,
                               const uint8_t* sizes, int file_group) {
    const int leading = sizes[0];
    // The value 15 means there is no second pawn group.
    const bool second = second_order != 15;
    int i = leading + (second ? sizes[leading] : 0);
    int n = 64 - i;
    uint64_t f = 1;
    bool placed_first = false, placed_second = !second;
    for (int k = 0; i < men || k == order || (second && k == second_order); ++k) {
        // If both orders are equal this branch takes the turn, the second pawns stay unplaced and
        // the result is 0.
        if (k == order) {
            multipliers[0] = f;
            f *= uint64_t(tb_pawn_factor[leading - 1][file_group]);
            placed_first = true;
        } else if (second && k == second_order) {
            // The second pawns choose among the 48 pawn squares less those of the leading pawns.
            multipliers[leading] = f;
            f *= tb_binomial_coefficient(sizes[leading], 48 - leading);
            placed_second = true;
        } else {
            if (sizes[i] == 0) return 0;
            multipliers[i] = f;
            f *= tb_binomial_coefficient(sizes[i], n);
            n -= sizes[i];
            i += sizes[i];
        }
    }
    return placed_first && placed_second ? f : 0;
}

int tb_leading_pawn_file(int leading_pawns, int* squares) {
    // The lowest TB_FLAP moves to the front, so once the board is mirrored the other leading pawns
    // all have a lower twist than the leader.
    for (int i = 1; i < leading_pawns; ++i)
        if (TB_FLAP[squares[i]] < TB_FLAP[squares[0]]) {
            const int t = squares[0]; squares[0] = squares[i]; squares[i] = t;
        }
    return TB_FILE_TO_FILE[squares[0] & 7];
}

uint64_t tb_index_of_pieces(const TbSideEncoding& side, int men, int leading_kind, int* p) {
    // The first man decides the mirroring and all men follow, which brings him into a1-d4: e5
    // becomes d5, then d4.
    if (p[0] & 4)
        for (int i = 0; i < men; ++i) p[i] ^= 7;
    if (p[0] & 32)
        for (int i = 0; i < men; ++i) p[i] ^= 56;
    const int leading = leading_kind == 0 ? 3 : 2;
    // The first man off the diagonal settles the last fold. The board is flipped only if he is a
    // leader and stands above it.
    for (int i = 0; i < men; ++i) {
        if (!TB_OFF_DIAGONAL[p[i]]) continue;
        if (i < leading && TB_OFF_DIAGONAL[p[i]] > 0)
            for (int j = 0; j < men; ++j) p[j] = TB_FLIP_DIAGONAL[p[j]];
        break;
    }
    uint64_t idx;
    if (leading_kind == 0) {
        // These discount the squares taken by earlier leaders, leaving 63 and 62 choices.
        const int a = p[1] > p[0], b = (p[2] > p[0]) + (p[2] > p[1]);
        // The four cases, by which leader is first off the diagonal, fill adjoining ranges: 23436
        // + 6944 + 784 + 168 = 31332.
        if (TB_OFF_DIAGONAL[p[0]])
            idx = uint64_t(TB_TRIANGLE[p[0]]) * 63 * 62 + uint64_t(p[1] - a) * 62 + uint64_t(p[2] - b);
        else if (TB_OFF_DIAGONAL[p[1]])
            idx = 23436 + uint64_t(TB_DIAGONAL[p[0]]) * 28 * 62 + uint64_t(TB_LOWER[p[1]]) * 62 +
                  uint64_t(p[2] - b);
        else if (TB_OFF_DIAGONAL[p[2]])
            idx = 23436 + 6944 + uint64_t(TB_DIAGONAL[p[0]]) * 7 * 28 +
                  uint64_t(TB_DIAGONAL[p[1]] - a) * 28 + TB_LOWER[p[2]];
        else
            idx = 23436 + 6944 + 784 + uint64_t(TB_DIAGONAL[p[0]]) * 7 * 6 +
                  uint64_t(TB_DIAGONAL[p[1]] - a) * 6 + uint64_t(TB_DIAGONAL[p[2]] - b);
    } else {
        const int pair = TB_KK_INDEX[TB_TRIANGLE[p[0]]][p[1]];
        // Touching kings have no number; such a placement is never a real position.
        if (pair < 0) return UINT64_MAX;
        idx = uint64_t(pair);
    }
    idx *= side.group_multipliers[0];
    return idx + index_of_further_groups(side, men, leading, p);
}

uint64_t tb_index_of_pawns(const TbSideEncoding& side, int men, const uint8_t pawn_counts[2], int* p) {
    const int leading = pawn_counts[0];
    if (p[0] & 4)
        for (int i = 0; i < men; ++i) p[i] ^= 7;
    sort_by_descending_twist(p + 1, leading - 1);
    uint64_t idx = uint64_t(tb_pawn_index[leading - 1][TB_FLAP[p[0]]]);
    // The pawn of lowest twist reads row 0, hence the descending sort. For a3 and b3 the start is
    // 47 and b3 has twist 33, giving 80.
    for (int i = leading - 1; i >= 1; --i) idx += uint64_t(tb_binomial[leading - 1 - i][TB_PAWN_TWIST[p[i]]]);
    idx *= side.group_multipliers[0];
    int next = leading;
    if (pawn_counts[1]) {
        const int count = pawn_counts[1];
        sort_ascending(p + leading, count);
        uint64_t s = 0;
        for (int m = leading; m < leading + count; ++m) {
            int lower = 0;
            for (int j = 0; j < leading; ++j) lower += p[j] < p[m];
            // The 8 removes the first rank, where no pawn stands: behind a leader on a2, a pawn on
            // c2 gives 10 - 1 - 8 = 1.
            s += uint64_t(tb_binomial[m - leading][p[m] - lower - 8]);
        }
        idx += s * side.group_multipliers[leading];
        next += count;
    }
    return idx + index_of_further_groups(side, men, next, p);
}
