// The zero-window search of the window (beta - 1, beta) that visits nearly every node off the
// principal variation, with its pruning, reductions and extensions, and its form for a side in
// check. Depths in half plies.
#pragma once
#include "board/types.h"
#include "search/search_flags.h"

template <Colour Us> int scout_search(int beta, int depth, SearchFlags flags);
template <Colour Us> int scout_search_in_check(int beta, int depth, SearchFlags flags);
