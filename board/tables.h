// Geometry, attack tables and Zobrist keys. Every process builds the same tables at start-up
// (`init_board_tables`); the sliding-attack table is filled once by the main process and read by
// everyone through the per-square base pointers. Nothing here changes after start-up.
#pragma once
#include "board/types.h"
#include "board/bitops.h"
#include "platform/build_config.h"
#if defined(VELK_USE_PEXT)
#include <immintrin.h>
#endif

extern const Bitboard FILE_MASK[8];
extern const Bitboard RANK_MASK[8];
extern const int32_t ATTACKER_ORDER_A[16];
extern const int32_t ATTACKER_ORDER_B[16];
extern const int32_t BISHOP_SHIFT[64];
extern const int32_t ROOK_SHIFT[64];
extern const int32_t BISHOP_OFFSET[64];
extern const int32_t ROOK_OFFSET[64];
#if !defined(VELK_USE_PEXT)
extern const uint64_t BISHOP_MAGIC[64];
extern const uint64_t ROOK_MAGIC[64];
#endif

constexpr int SLIDER_ATTACK_ENTRIES = 107648;

extern Bitboard KNIGHT_ATTACKS[64];
extern Bitboard KING_ATTACKS[64];
extern Bitboard SQUARES_WITHIN_TWO[64];
extern Bitboard KNIGHT_REACH_TWO[64];
extern Bitboard PAWN_ATTACKS[2][64];
extern Bitboard PAWN_PUSH[2][64];
extern Bitboard FILE_NORTH[64];
extern Bitboard FILE_SOUTH[64];
extern Bitboard ADJACENT_FILES_AT_OR_ABOVE[64];
extern Bitboard ADJACENT_FILES_AT_OR_BELOW[64];
extern Bitboard ROOK_RAYS[64];
extern Bitboard BISHOP_RAYS[64];
extern Bitboard QUEEN_RAYS[64];
extern Bitboard BISHOP_MASK[64];
extern Bitboard ROOK_MASK[64];
extern Bitboard FORWARD_CONE[2][64];
extern Bitboard RANKS_ABOVE[8];
extern Bitboard RANKS_BELOW[8];
extern Bitboard FILES_EAST[8];
extern Bitboard FILES_WEST[8];
extern Bitboard ADJACENT_FILES[8];
extern Bitboard BETWEEN[64][64];
extern Bitboard LINE_THROUGH[64][64];
extern int32_t CAPTURE_ORDER_SCORE[16][16];

// The tables above seen from the side `Us`, like the geometry of board/types.h: "ahead" is
// toward the enemy's back rank, "behind" toward its own. Always inlined, so that each popcount
// instance of the evaluation keeps its own copy.
template <Colour Us> constexpr Bitboard relative_rank_mask(int r) { return RANK_MASK[Us == WHITE ? r : 7 - r]; }
template <Colour Us> inline __attribute__((always_inline)) Bitboard file_ahead(Square s) {
    return Us == WHITE ? FILE_NORTH[s] : FILE_SOUTH[s];
}
template <Colour Us> inline __attribute__((always_inline)) Bitboard file_behind(Square s) {
    return Us == WHITE ? FILE_SOUTH[s] : FILE_NORTH[s];
}
template <Colour Us> inline __attribute__((always_inline)) Bitboard ranks_ahead(int rank) {
    return Us == WHITE ? RANKS_ABOVE[rank] : RANKS_BELOW[rank];
}
template <Colour Us> inline __attribute__((always_inline)) Bitboard ranks_behind(int rank) {
    return Us == WHITE ? RANKS_BELOW[rank] : RANKS_ABOVE[rank];
}
template <Colour Us> inline __attribute__((always_inline)) Bitboard adjacent_files_ahead(Square s) {
    return Us == WHITE ? ADJACENT_FILES_AT_OR_ABOVE[s] : ADJACENT_FILES_AT_OR_BELOW[s];
}
// The man of `b` furthest ahead, and the one furthest behind.
template <Colour Us> inline __attribute__((always_inline)) Square most_advanced(Bitboard b) {
    return Us == WHITE ? highest_square(b) : lowest_square(b);
}
template <Colour Us> inline __attribute__((always_inline)) Square least_advanced(Bitboard b) {
    return Us == WHITE ? lowest_square(b) : highest_square(b);
}
extern uint8_t LOG_WEIGHT[16];
extern uint8_t PIECE_OF_LETTER[256];

extern uint64_t ZOBRIST_SIDE;
extern uint64_t ZOBRIST_EN_PASSANT[8];
extern uint64_t ZOBRIST_CASTLING[16];
extern uint64_t ZOBRIST_PIECE[16][64];
extern uint64_t random_state;

// The sliding-attack table lives in the shared mapping; map_shared_area sets the pointer.
extern Bitboard* slider_attacks;
extern const Bitboard* bishop_attack_base[64];
extern const Bitboard* rook_attack_base[64];

void init_board_tables();
void fill_slider_attack_table();
void set_slider_attack_bases(Bitboard* table);
Bitboard walk_bishop_attacks(Square s, Bitboard occupancy);
Bitboard walk_rook_attacks(Square s, Bitboard occupancy);
uint32_t random_next32();
uint64_t random_key64();

#if !defined(VELK_USE_PEXT)
// Every shift is at least 52, so the index lies in the product's high half. The 32-bit build
// shifts that half alone (shift - 32 is shift & 31 here) instead of a 64-bit double-word shift.
inline uint32_t magic_index(Bitboard masked, uint64_t magic, int shift) {
#if defined(__i386__)
    return uint32_t((masked * magic) >> 32) >> (shift & 31);
#else
    return uint32_t((masked * magic) >> shift);
#endif
}
#endif
inline uint32_t bishop_attack_index(Square s, Bitboard occupancy) {
#if defined(VELK_USE_PEXT)
    return uint32_t(_pext_u64(occupancy, BISHOP_MASK[s]));
#else
    return magic_index(occupancy & BISHOP_MASK[s], BISHOP_MAGIC[s], BISHOP_SHIFT[s]);
#endif
}
inline uint32_t rook_attack_index(Square s, Bitboard occupancy) {
#if defined(VELK_USE_PEXT)
    return uint32_t(_pext_u64(occupancy, ROOK_MASK[s]));
#else
    return magic_index(occupancy & ROOK_MASK[s], ROOK_MAGIC[s], ROOK_SHIFT[s]);
#endif
}
inline Bitboard bishop_attacks(Square s, Bitboard occupancy) {
    return bishop_attack_base[s][bishop_attack_index(s, occupancy)];
}
inline Bitboard rook_attacks(Square s, Bitboard occupancy) {
    return rook_attack_base[s][rook_attack_index(s, occupancy)];
}
inline Bitboard queen_attacks(Square s, Bitboard occupancy) {
    return bishop_attacks(s, occupancy) | rook_attacks(s, occupancy);
}
