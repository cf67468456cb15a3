// The full-window search of the nodes on, or about to join, the principal variation. Fail-hard
// low (alpha when nothing beats it), the cutting value on a fail high. Depths in half plies.
#pragma once
#include "board/types.h"
#include "search/search_flags.h"

template <Colour Us> int pv_search(int alpha, int beta, int depth, SearchFlags flags);
