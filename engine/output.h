// The info and bestmove lines of a search, in the UCI wire format.
#pragma once
#include <cstdint>

// The text of the principal variation and of the bestmove line; its start is also the buffer
// from which `text_to_move` reads one move.
constexpr int PV_TEXT_SIZE = 1024;
extern char pv_text[PV_TEXT_SIZE];
extern int32_t info_output_enabled;
// Set when the last search found no legal move: its result is "bestmove 0000".
extern int32_t no_legal_root_move;

void print_pv_info(int depth, int alpha, int beta, int score);
void print_multipv_info(int depth, int last_searched);
void print_best_move();
// "cp N" or "mate N" for a score from the root side's view; `text` needs 16 bytes.
void format_score(int score, char* text);
