// Making and unmaking moves and null moves on the board and the ply-state stack. Make writes
// the next ply record from the current one, all incrementally; unmake restores only the board,
// because the record below was never touched.
#pragma once
#include "board/position.h"

// Rights that survive a move touching the square (from or to).
extern const uint8_t CASTLING_MASK[64];

// `Us` is the side making (or, for unmake, having made) the move. The move must be pseudo-legal
// and a free record must exist above `current_ply`.
template <Colour Us> void make_move(Move move);
template <Colour Us> void unmake_move(Move move);
void make_null_move();
// Keeps only the keys the repetition rule can still reach from `current_ply`, moved to the start.
void trim_key_history();
void unmake_null_move();

// The instance for the side to move, for callers outside the colour-twin searches.
inline void make_move_for_side_to_move(Move move) {
    for_side(current_ply->side_to_move, [move](auto us) { make_move<us>(move); });
}
// Takes back the move that led to the current record.
inline void unmake_move_of_last_side(Move move) {
    for_side(current_ply->side_to_move, [move](auto us) { unmake_move<opposite(us)>(move); });
}
