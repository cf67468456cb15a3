/*
 * Builds the constant geometry, move-ordering and key tables that the rest of the engine indexes
 * by square, piece code, rank or file. init_board_tables works in passes, each reading the
 * finished results of the one before: square pairs, then rays and masks, then the squares between
 * and along lines. The slider table depends on those results, because its entries are found by
 * walking rays through BETWEEN. The order of calls is therefore init_board_tables,
 * set_slider_attack_bases, then fill_slider_attack_table in the process that writes the table.
 */
#include "board/tables.h"
#include <cmath>
#include <cstring>

const Bitboard FILE_MASK[8] = {
    0x0101010101010101ull << 0, 0x0101010101010101ull << 1, 0x0101010101010101ull << 2,
    0x0101010101010101ull << 3, 0x0101010101010101ull << 4, 0x0101010101010101ull << 5,
    0x0101010101010101ull << 6, 0x0101010101010101ull << 7};
const Bitboard RANK_MASK[8] = {0xFFull << 0,  0xFFull << 8,  0xFFull << 16, 0xFFull << 24,
                               0xFFull << 32, 0xFFull << 40, 0xFFull << 48, 0xFFull << 56};

// Attacker ranks for ordering captures: least valuable attacker first, king last.
const int32_t ATTACKER_ORDER_A[16] = {0, 0, 5, 5, 4, 4, 3, 3, 3, 3, 2, 2, 1, 1, 6, 6};
const int32_t ATTACKER_ORDER_B[16] = {0, 0, 9, 9, 7, 7, 5, 5, 5, 5, 3, 3, 1, 1, 11, 11};

#include "board/magics.inc"

Bitboard KNIGHT_ATTACKS[64];
Bitboard KING_ATTACKS[64];
Bitboard SQUARES_WITHIN_TWO[64];
Bitboard KNIGHT_REACH_TWO[64];
Bitboard PAWN_ATTACKS[2][64];
Bitboard PAWN_PUSH[2][64];
Bitboard FILE_NORTH[64];
Bitboard FILE_SOUTH[64];
Bitboard ADJACENT_FILES_AT_OR_ABOVE[64];
Bitboard ADJACENT_FILES_AT_OR_BELOW[64];
Bitboard ROOK_RAYS[64];
Bitboard BISHOP_RAYS[64];
Bitboard QUEEN_RAYS[64];
Bitboard BISHOP_MASK[64];
Bitboard ROOK_MASK[64];
Bitboard FORWARD_CONE[2][64];
Bitboard RANKS_ABOVE[8];
Bitboard RANKS_BELOW[8];
Bitboard FILES_EAST[8];
Bitboard FILES_WEST[8];
Bitboard ADJACENT_FILES[8];
Bitboard BETWEEN[64][64];
Bitboard LINE_THROUGH[64][64];
int32_t CAPTURE_ORDER_SCORE[16][16];
uint8_t LOG_WEIGHT[16];
uint8_t PIECE_OF_LETTER[256];

uint64_t ZOBRIST_SIDE;
uint64_t ZOBRIST_EN_PASSANT[8];
uint64_t ZOBRIST_CASTLING[16];
uint64_t ZOBRIST_PIECE[16][64];
uint64_t random_state = 1;

Bitboard* slider_attacks;
const Bitboard* bishop_attack_base[64];
const Bitboard* rook_attack_base[64];

// A 64-bit linear congruential step, wrapping modulo 2^64. The upper half is returned because the
// low bits of such a generator repeat with short periods.
uint32_t random_next32() {
    random_state = random_state * 0x5851F42D4C957F2Dull + 0x14057B7EF767814Full;
    return uint32_t(random_state >> 32);
}

// Joins 16 bits from each of four draws, the first draw ending in the top bits. One key thus
// advances random_state four steps, so an extra draw anywhere changes every later key.
uint64_t random_key64() {
    uint64_t key = 0;
    for (int i = 0; i < 4; ++i) key = (key << 16) | (random_next32() & 0xffff);
    return key;
}

static int sign(int x) { return (x > 0) - (x < 0); }
static int abs_int(int x) { return x < 0 ? -x : x; }

void init_board_tables() {
    memset(KNIGHT_ATTACKS, 0, sizeof KNIGHT_ATTACKS);
    memset(KING_ATTACKS, 0, sizeof KING_ATTACKS);
    memset(SQUARES_WITHIN_TWO, 0, sizeof SQUARES_WITHIN_TWO);
    memset(KNIGHT_REACH_TWO, 0, sizeof KNIGHT_REACH_TWO);
    memset(PAWN_ATTACKS, 0, sizeof PAWN_ATTACKS);
    memset(PAWN_PUSH, 0, sizeof PAWN_PUSH);
    memset(FILE_NORTH, 0, sizeof FILE_NORTH);
    memset(FILE_SOUTH, 0, sizeof FILE_SOUTH);
    memset(ADJACENT_FILES_AT_OR_ABOVE, 0, sizeof ADJACENT_FILES_AT_OR_ABOVE);
    memset(ADJACENT_FILES_AT_OR_BELOW, 0, sizeof ADJACENT_FILES_AT_OR_BELOW);
    memset(FORWARD_CONE, 0, sizeof FORWARD_CONE);
    memset(BETWEEN, 0, sizeof BETWEEN);
    memset(LINE_THROUGH, 0, sizeof LINE_THROUGH);

    Bitboard rank_line[64] = {}, file_line[64] = {}, diagonal[64] = {}, anti_diagonal[64] = {};
    for (Square s = 0; s < 64; ++s) {
        const int sf = file_of(s), sr = rank_of(s);
        for (Square t = 0; t < 64; ++t) {
            // Skipping the square itself keeps it out of all tables and lines filled in this pass,
            // which the mask and line code below relies on.
            if (t == s) continue;
            const int tf = file_of(t), tr = rank_of(t);
            const int df = abs_int(tf - sf), dr = abs_int(tr - sr);
            // The number of king steps between the two squares: a1 to c2 has df 2 and dr 1, so
            // distance 2.
            const int distance = df > dr ? df : dr;
            const Bitboard bit = square_bit(t);
            if ((df == 1 && dr == 2) || (df == 2 && dr == 1)) KNIGHT_ATTACKS[s] |= bit;
            if (distance == 1) KING_ATTACKS[s] |= bit;
            if (distance <= 2) SQUARES_WITHIN_TWO[s] |= bit;
            if (df == 1 && tr == sr + 1) PAWN_ATTACKS[WHITE][s] |= bit;
            if (df == 1 && tr == sr - 1) PAWN_ATTACKS[BLACK][s] |= bit;
            if (tf == sf && tr == sr + 1) PAWN_PUSH[WHITE][s] |= bit;
            if (tf == sf && tr == sr - 1) PAWN_PUSH[BLACK][s] |= bit;
            if (tf == sf && tr > sr) FILE_NORTH[s] |= bit;
            if (tf == sf && tr < sr) FILE_SOUTH[s] |= bit;
            if (df == 1 && tr >= sr) ADJACENT_FILES_AT_OR_ABOVE[s] |= bit;
            if (df == 1 && tr <= sr) ADJACENT_FILES_AT_OR_BELOW[s] |= bit;
            if (tr == sr) rank_line[s] |= bit;
            if (tf == sf) file_line[s] |= bit;
            if (tf - sf == tr - sr) diagonal[s] |= bit;
            if (tf - sf == sr - tr) anti_diagonal[s] |= bit;
            // The cone widens by one file on each side per rank: from e4 White's holds d5 to f5,
            // then c6 to g6, and so on up to the edge.
            if (tr > sr && df <= tr - sr) FORWARD_CONE[WHITE][s] |= bit;
            if (tr < sr && df <= sr - tr) FORWARD_CONE[BLACK][s] |= bit;
        }
    }

    for (Square s = 0; s < 64; ++s) {
        ROOK_RAYS[s] = rank_line[s] | file_line[s];
        BISHOP_RAYS[s] = diagonal[s] | anti_diagonal[s];
        QUEEN_RAYS[s] = ROOK_RAYS[s] | BISHOP_RAYS[s];
        // Squares on the board's edge are left out: a bishop's ray ends there whether or not they
        // are occupied, so they would only enlarge the index.
        BISHOP_MASK[s] = BISHOP_RAYS[s] & 0x007E7E7E7E7E7E00ull;
        // An edge is dropped from the rook mask only when the rook is not standing on it, since
        // along its own edge the men still block. From a1 this leaves a2 to a7 and b1 to g1, 12
        // squares, the largest mask there is.
        Bitboard mask = ROOK_RAYS[s];
        if (file_of(s) != 0) mask &= ~FILE_MASK[0];
        if (rank_of(s) != 0) mask &= ~RANK_MASK[0];
        if (file_of(s) != 7) mask &= ~FILE_MASK[7];
        if (rank_of(s) != 7) mask &= ~RANK_MASK[7];
        ROOK_MASK[s] = mask;
        // Collects the squares that share a knight target with s. That includes s itself, and it
        // needs KNIGHT_ATTACKS complete for every t, hence the second pass.
        Bitboard reach = 0;
        for (Square t = 0; t < 64; ++t)
            if (KNIGHT_ATTACKS[s] & KNIGHT_ATTACKS[t]) reach |= square_bit(t);
        KNIGHT_REACH_TWO[s] = reach;
    }

    for (int i = 0; i < 8; ++i) {
        RANKS_ABOVE[i] = RANKS_BELOW[i] = FILES_EAST[i] = FILES_WEST[i] = 0;
        for (int j = 0; j < 8; ++j) {
            if (j > i) RANKS_ABOVE[i] |= RANK_MASK[j], FILES_EAST[i] |= FILE_MASK[j];
            if (j < i) RANKS_BELOW[i] |= RANK_MASK[j], FILES_WEST[i] |= FILE_MASK[j];
        }
        // The a and h files have a single neighbour; the tests keep the index inside FILE_MASK.
        ADJACENT_FILES[i] = (i > 0 ? FILE_MASK[i - 1] : 0) | (i < 7 ? FILE_MASK[i + 1] : 0);
    }

    for (Square s = 0; s < 64; ++s) {
        for (Square t = 0; t < 64; ++t) {
            // Pairs not on a common line keep the zeros from memset. The test also guarantees that
            // the stepping loop below lands on t and ends.
            if (!(QUEEN_RAYS[s] & square_bit(t))) continue;
            // From a1 to c3 the step is 8 + 1 = 9, so the walk visits b2 and stops at c3; both
            // ends stay out of BETWEEN.
            const int step = 8 * sign(rank_of(t) - rank_of(s)) + sign(file_of(t) - file_of(s));
            Bitboard between = 0;
            for (Square u = s + step; u != t; u += step) between |= square_bit(u);
            BETWEEN[s][t] = between;
            // Intersecting the rays of both squares leaves their whole common line, edge to edge,
            // without s and t, as neither is on its own rays. For a1 and c1 that is b1 and d1 to
            // h1.
            if (BISHOP_RAYS[s] & square_bit(t))
                LINE_THROUGH[s][t] = BISHOP_RAYS[s] & BISHOP_RAYS[t];
            else
                LINE_THROUGH[s][t] = ROOK_RAYS[s] & ROOK_RAYS[t];
        }
    }

    // The victim sets the band: pawn 1 to 6, minor piece 7 to 18, rook 19 to 24, queen 25 to 30.
    // Knight and bishop victims share a band because ATTACKER_ORDER_B moves in steps of two: pawn
    // takes bishop gives 9 + 7 = 16, pawn takes knight 15, knight takes bishop 14.
    for (int a = 0; a < 16; ++a) {
        for (int v = 0; v < 16; ++v) {
            int value;
            if (v < 2) value = 0;
            else if (v < 4) value = ATTACKER_ORDER_A[a];
            else if (v < 6) value = ATTACKER_ORDER_B[a] + 6;
            else if (v < 10) value = ATTACKER_ORDER_B[a] + 7;
            else if (v < 12) value = ATTACKER_ORDER_A[a] + 18;
            else value = ATTACKER_ORDER_A[a] + 24;
            // The largest value, 6 + 24 = 30, still fits below the sign bit after the shift; 32
            // would not.
            CAPTURE_ORDER_SCORE[a][v] = int32_t(uint32_t(value) << 26);
        }
    }

    // Characters that name no piece map to NO_PIECE. A letter says nothing about square colour, so
    // both bishop letters give the light-square code and the dark codes never come from this
    // table.
    memset(PIECE_OF_LETTER, 0, sizeof PIECE_OF_LETTER);
    PIECE_OF_LETTER['P'] = WHITE_PAWN;
    PIECE_OF_LETTER['N'] = WHITE_KNIGHT;
    PIECE_OF_LETTER['B'] = WHITE_LIGHT_BISHOP;
    PIECE_OF_LETTER['R'] = WHITE_ROOK;
    PIECE_OF_LETTER['Q'] = WHITE_QUEEN;
    PIECE_OF_LETTER['K'] = WHITE_KING;
    PIECE_OF_LETTER['p'] = BLACK_PAWN;
    PIECE_OF_LETTER['n'] = BLACK_KNIGHT;
    PIECE_OF_LETTER['b'] = BLACK_LIGHT_BISHOP;
    PIECE_OF_LETTER['r'] = BLACK_ROOK;
    PIECE_OF_LETTER['q'] = BLACK_QUEEN;
    PIECE_OF_LETTER['k'] = BLACK_KING;

    // Every process draws the same keys in the same order from the same seed.
    random_state = 1;
    ZOBRIST_SIDE = random_key64();
    for (int f = 0; f < 8; ++f) ZOBRIST_EN_PASSANT[f] = random_key64();
    for (int c = 0; c < 16; ++c) ZOBRIST_CASTLING[c] = random_key64();
    // The zero keys of code 0 make XOR with an empty square's key a no-op, and they consume no
    // draws.
    for (int code = 0; code < 16; ++code)
        for (Square s = 0; s < 64; ++s) ZOBRIST_PIECE[code][s] = code == 0 ? 0 : random_key64();

    // Truncated, not rounded: index 0 gives 0, index 1 gives 6 (from 6.98) and index 15 gives 27.
    for (int i = 0; i < 16; ++i) LOG_WEIGHT[i] = uint8_t(int(10.0 * std::log(i + 1.01)));
}

// A ray square is reached when nothing stands strictly between it and s, so the first blocker of
// either colour is included and those behind it are not. With a man on d4, a bishop on a1 gets b2,
// c3 and d4.
Bitboard walk_bishop_attacks(Square s, Bitboard occupancy) {
    Bitboard result = 0;
    for (Bitboard rays = BISHOP_RAYS[s]; rays;) {
        const Square t = pop_lowest_square(rays);
        if (!(BETWEEN[s][t] & occupancy)) result |= square_bit(t) | BETWEEN[s][t];
    }
    return result;
}

Bitboard walk_rook_attacks(Square s, Bitboard occupancy) {
    Bitboard result = 0;
    for (Bitboard rays = ROOK_RAYS[s]; rays;) {
        const Square t = pop_lowest_square(rays);
        if (!(BETWEEN[s][t] & occupancy)) result |= square_bit(t) | BETWEEN[s][t];
    }
    return result;
}

// Bit j of i decides whether the j-th mask square is occupied, so the loop runs through every
// subset of the mask, 4096 for a rook in a corner. Entries are placed with the same index
// functions the lookups use, so a change to the indexing must reach both. The 12 slots of the list
// are just enough for the largest rook mask.
static void fill_block(Square s, Bitboard mask, bool bishop) {
    Square listed[12];
    int n = 0;
    for (Bitboard m = mask; m;) listed[n++] = pop_lowest_square(m);
    Bitboard* block = slider_attacks + (bishop ? BISHOP_OFFSET[s] : ROOK_OFFSET[s]);
    for (uint32_t i = 0; i < (1u << n); ++i) {
        Bitboard occupancy = 0;
        for (int j = 0; j < n; ++j)
            if (i & (1u << j)) occupancy |= square_bit(listed[j]);
        const uint32_t index = bishop ? bishop_attack_index(s, occupancy) : rook_attack_index(s, occupancy);
        block[index] = bishop ? walk_bishop_attacks(s, occupancy) : walk_rook_attacks(s, occupancy);
    }
}

// Writes through slider_attacks, so the pointer must already be set and the memory writable.
void fill_slider_attack_table() {
    for (Square s = 0; s < 64; ++s) {
        fill_block(s, BISHOP_MASK[s], true);
        fill_block(s, ROOK_MASK[s], false);
    }
}

// Computes pointers only and leaves the table's contents alone, so a process that merely reads a
// filled table can call it with its own mapping address. Lookups go through these bases and need
// this call first.
void set_slider_attack_bases(Bitboard* table) {
    slider_attacks = table;
    for (Square s = 0; s < 64; ++s) {
        bishop_attack_base[s] = table + BISHOP_OFFSET[s];
        rook_attack_base[s] = table + ROOK_OFFSET[s];
    }
}
