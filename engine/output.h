// The info and bestmove lines.
#pragma once

// The text of the principal variation and of the bestmove line; its start is also the buffer
// from which `text_to_move` reads one move.
constexpr int PV_TEXT_SIZE = 1024;
extern char pv_text[PV_TEXT_SIZE];

void print_best_move();
