// The learned gain of quiet moves: a slowly decaying maximum of the change of the static
// evaluation that a quiet move of a piece between two squares has produced, from the mover's
// view. Written only by the evaluation; read by the gainful-quiet generator and by futility
// pruning. Private to each process; zeroed by every new-game reset.
#pragma once
#include <cstdint>

// Index: [code of the moving man][move & 0xfff], the from- and target squares.
extern int16_t gain_table[16][4096];
