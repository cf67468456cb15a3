// Test-side board helpers for the generator tests: set up a FEN, fill the maps the generators
// read with a slow independent routine, play and take back moves, and a perft on top.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "board/types.h"

// Sets up the board and record 0 from a FEN (board, side, castling, usable en-passant square).
void setup_fen(const char* fen);
// Derives keys, material and piece-square sum from scratch and runs the evaluation, which fills
// the maps the generators read; with `cross_check_maps` the attack maps and king-line blockers
// are compared with `fill_maps_slowly` (differences counted in `map_mismatches`).
void refresh_maps();
extern bool cross_check_maps;
extern int map_mismatches;
// Attack maps, pawn attack maps and king-line blockers of the current record, computed square by
// square with the slow slider walks, independently of the evaluation.
void fill_maps_slowly();
// Plays `move` for the side to move (copy-make on a private stack) and evaluates the new record.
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
