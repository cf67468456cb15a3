// The history table that orders quiet moves: per moving piece code and target square, high byte
// the cut-offs and low byte the tries. Written by the zero-window search, read by the quiet-move
// generator and the picker; private to each process.
// The table is declared in board/search_tables.h, where the quiet-move generator reads it.
#pragma once
#include "board/search_tables.h"

// Every byte to 1: one cut-off out of one try, so every quiet move scores 256 again.
void reset_history_table();
