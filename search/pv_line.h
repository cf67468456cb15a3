// The principal variation rebuilt from the transposition and PV tables for the output lines,
// and the draw test along a PV-table line that the PV and root searches ask before a cut-off.
#pragma once
#include "board/types.h"

constexpr int MAX_PV_MOVES = 64;

extern Move pv_line[128];
extern int32_t pv_line_len;
extern int32_t pv_line_limit;

// Appends the stored continuation of the current position to `pv_line` from `pv_line_len`.
void collect_pv_line();
template <Colour Us> int pv_table_line_ends_in_draw();
// True when `move` is legal in the current position (evaluated here first). The output lines
// make no move that is not, whatever stale or colliding value they were handed.
bool move_fits_current_position(Move move);
