// Positions for the evaluation tests: a board array with its side to move, loaded into the
// engine's records with keys, material index and piece-square sum computed from scratch, and
// slow reference computations of the maps the evaluation fills.
#pragma once
#include <cstdint>
#include <string>
#include "board/types.h"

struct TestBoard {
    uint8_t squares[64];
    int side_to_move;
    uint8_t castling;
    int halfmove_clock;
};

// Parses the board, side and castling fields of a FEN. Returns false on a malformed board.
bool parse_test_fen(const std::string& fen, TestBoard& board);
// Loads the board into `current_position` and the current ply record (eval key cleared).
void load_test_board(const TestBoard& board);
bool load_test_fen(const std::string& fen);
// Board turned top to bottom with colours and side to move exchanged.
TestBoard mirrored(const TestBoard& board);

// Reference maps computed square by square with the slow walkers.
Bitboard slow_attacks_of_man(const TestBoard& board, Square s);
Bitboard slow_attack_map(const TestBoard& board, Colour c);
Bitboard slow_king_line_blockers(const TestBoard& board, Colour c);
Bitboard slow_threatened_pieces(const TestBoard& board);
bool slow_in_check(const TestBoard& board, Colour c);

// Pseudo-random play: appends positions reached by legal moves (no castling or en passant,
// promotions to queen or knight) from `start`, at most `plies` moves.
void random_walk(const TestBoard& start, int plies, uint64_t& seed, void (*visit)(const TestBoard&, void*), void* data);

// Runs the evaluation copy selected by the flag on the loaded position.
int evaluate_fresh(bool hardware);
