// King and pawn against king, solved exactly at start-up by `build_kpk_bitbase` in every process
// and read-only afterwards. Always stated with the pawn's side as White moving up the board.
#pragma once
#include "board/types.h"

// [side to move: 0 the pawn's side, 1 the lone king][pawn square][strong king square];
// bit w set when the position with the lone king on w is won for the pawn's side.
extern uint64_t KPK_BITBASE[2][64][64];

void build_kpk_bitbase();

inline bool kpk_is_win(int side_index, Square pawn, Square strong_king, Square weak_king) {
    return (KPK_BITBASE[side_index][pawn][strong_king] >> weak_king) & 1;
}
