// The board, the per-ply state stack, the key history and the node count of this process.
// Set-up and make/unmake write them; the evaluation and the searches fill their own fields.
#pragma once
#include "board/types.h"

struct Position {
    Bitboard piece_bitboards[16]; // 0/1: all White / all Black men; 2..15 by piece code
    uint8_t board_squares[64];
};

struct PlyState {
    uint64_t position_key;
    uint64_t pawn_king_key;
    uint64_t eval_cache_key;
    Bitboard attack_map[2];
    Bitboard pawn_attack_map[2];
    Bitboard passed_pawns;
    Bitboard king_line_blockers[2];
    Bitboard threatened_pieces;
    Bitboard capture_targets;
    uint8_t side_to_move;
    uint8_t castling_rights;
    uint8_t halfmove_clock;
    uint8_t en_passant_square;
    uint8_t captured_piece;
    uint8_t pick_flags;
    uint8_t moved_piece;
    uint8_t pick_stage;
    uint8_t piece_count;
    int16_t static_eval;
    uint16_t last_move;
    uint16_t hash_move;
    uint16_t killer_moves[2];
    uint16_t refutation_moves[2];
    int32_t best_move;
    int32_t material_index;
    int32_t psq_score;
    int32_t gain_threshold;
    ScoredMove* batch_start;
    ScoredMove* move_cursor;
    ScoredMove move_list[MOVE_LIST_SIZE];
};

extern Position current_position;
extern PlyState ply_stack[MAX_PLY];
extern PlyState* current_ply;
// The lowest record of the search path this process works on: the root record, or in a child
// process the split node's record. Records below it belong to another process's path.
extern PlyState* ply_floor;

extern uint64_t key_history[KEY_HISTORY_SIZE];
extern int32_t key_history_top;

extern uint64_t node_count;

inline int current_height() { return int(current_ply - ply_stack); }
inline uint8_t piece_on(Square s) { return current_position.board_squares[s]; }
inline Bitboard men_of(Colour c) { return current_position.piece_bitboards[c]; }
inline Bitboard occupied_squares() {
    return current_position.piece_bitboards[WHITE] | current_position.piece_bitboards[BLACK];
}
inline Bitboard pieces_of(int code) { return current_position.piece_bitboards[code]; }
// Recomputes every bitboard of `current_position` from its board squares, for code that writes
// the squares alone (set-up, a child taking over a split node's position).
void rebuild_piece_bitboards();

// A repetition is the current key found an even number (>= 4) of plies back, no further than
// the fifty-move counter reaches; castling and the null move reset the counter, so the test
// never looks across them.
inline bool is_repetition() {
    const int clock = current_ply->halfmove_clock;
    if (clock < 4) return false;
    const uint64_t key = current_ply->position_key;
    for (int d = 4; d <= clock; d += 2) {
        const int index = key_history_top - d;
        if (index < 0) break;
        if (key_history[index] == key) return true;
    }
    return false;
}
