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
