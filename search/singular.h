// The singular-move test of a hash move, and the exclusion searches it runs: zero-window
// searches of the node's own position, in its own ply record, over every move but one.
#pragma once
#include "board/types.h"
#include "search/search_flags.h"

// 0 (not singular), 1 (every other move fails low against margin1) or 2 (also against margin2).
template <Colour Us>
int singular_extension_test(int extension, int previous_extension, int margin1, int margin2, int depth, Move move);
// The excluded move travels in the flags' move bits.
template <Colour Us> int scout_search_excluding(int beta, int depth, SearchFlags flags);
template <Colour Us> int scout_search_excluding_in_check(int beta, int depth, SearchFlags flags);
