// The history table that orders quiet moves: per moving piece code and target square, high byte
// the cut-offs and low byte the tries. Written by the zero-window search, read by the quiet-move
// generator and the picker; private to each process.
#pragma once
#include <cstdint>

extern uint16_t history_table[16][64];

// Every byte to 1: one cut-off out of one try, so every quiet move scores 256 again.
void reset_history_table();
