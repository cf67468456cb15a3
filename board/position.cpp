/*
 * Holds the global board, ply stack and counters, and rebuilds the bitboards by one pass over the
 * squares.
 */
#include "board/position.h"
#include <cstring>
#include "board/bitops.h"

Position current_position;
PlyState ply_stack[MAX_PLY];
PlyState* current_ply = ply_stack;
PlyState* ply_floor = ply_stack;

uint64_t key_history[KEY_HISTORY_SIZE];
int32_t key_history_top;

uint64_t node_count;

void rebuild_piece_bitboards() {
    Position& position = current_position;
    // The loop only sets bits, so stale men would survive without this.
    memset(position.piece_bitboards, 0, sizeof position.piece_bitboards);
    for (Square s = 0; s < 64; ++s) {
        const int code = position.board_squares[s];
        if (!code) continue;
        position.piece_bitboards[code] |= square_bit(s);
        // Bit 0 is the colour: code 3, a black pawn, also enters entry 1.
        position.piece_bitboards[code & 1] |= square_bit(s);
    }
}
