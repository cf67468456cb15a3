// Quiescence searches below the horizon: stand pat or try the hash move, captures, quiet checks
// and a few gainful quiet moves; with the side in check, the evasions instead. The zero-window
// forms may end on a table bound; the PV forms take only the table's move. Depth counts single
// plies here and goes negative; it only selects stages.
#pragma once
#include "board/types.h"
#include "search/search_flags.h"

template <Colour Us> int scout_quiescence(int alpha, int beta, int depth, SearchFlags flags);
template <Colour Us> int pv_quiescence(int alpha, int beta, int depth);
template <Colour Us> int scout_quiescence_in_check(int alpha, int beta, int depth, SearchFlags flags);
template <Colour Us> int pv_quiescence_in_check(int alpha, int beta, int depth, SearchFlags flags);
