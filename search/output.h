// The search's report: its info and bestmove lines in the UCI wire format, written into
// `pv_text` (board/setup.h). Only the search prints them; the command loop sets the switches.
#pragma once
#include <cstdint>
extern int32_t info_output_enabled;
// Set when the last search found no legal move: its result is "bestmove 0000".
extern int32_t no_legal_root_move;

void print_pv_info(int depth, int alpha, int beta, int score);
void print_multipv_info(int depth, int last_searched);
void print_best_move();
// "cp N" or "mate N" for a score from the root side's view; `text` holds SCORE_TEXT_SIZE bytes,
// room for any int.
constexpr int SCORE_TEXT_SIZE = 24;
void format_score(int score, char* text);
