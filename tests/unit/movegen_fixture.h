// Test-side helpers for the generator tests: set up a FEN, evaluate and cross-check the maps the
// generators read with a slow independent routine, play and take back moves, and a perft on top.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "board/types.h"

// Sets up the board and record 0 from a FEN (board, side, castling, usable en-passant square),
// derives the rest of record 0 and evaluates. Unlike the engine's set-up it takes boards that no
// game reaches (a king in reach of the side to move), for the validity cases.
void setup_fen(const char* fen);
// Runs the evaluation, which fills the maps the generators read; with `cross_check_maps` the attack maps and king-line blockers
// are compared with `fill_maps_slowly` (differences counted in `map_mismatches`).
void refresh_maps();
extern bool cross_check_maps;
extern int map_mismatches;
// With `check_made_state`, every `play` compares the record that make wrote (keys, material index,
// piece-square sum, piece count, key history top, bitboards) with values computed from scratch;
// differences are counted in `state_mismatches`.
extern bool check_made_state;
extern int state_mismatches;
// Attack maps, pawn attack maps and king-line blockers of the current record, computed square by
// square with the slow slider walks, independently of the evaluation.
void fill_maps_slowly();
// Plays `move` with the engine's make for the side to move and evaluates the new record.
void play(Move move);
void take_back();
// True when a man of `by` attacks `square` on the current board (slow, from first principles).
bool square_attacked_slowly(Square square, Colour by);

// The full legal move list of the current position (the maps must be filled).
std::vector<Move> legal_moves();
// Pseudo-legal reference list: all-promotion captures of every enemy man plus the quiet moves.
std::vector<Move> pseudo_legal_reference();
uint64_t perft(int depth);

// Square names and move texts for readable failures.
std::string move_text(Move m);
Move parse_move(const char* text, int kind = MOVE_KIND_NORMAL);
