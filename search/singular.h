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

// Depth of the exclusion searches of a singular test at a node of `depth` half plies.
constexpr int singular_test_depth(int depth) { return depth - (depth / 2 < 12 ? depth / 2 : 12); }
// The hash move's extension after a singular test found level 1 or 2: one more when the move
// that led here was not extended, one less at level 2 after an extension of 2 or more.
constexpr int singular_extension(int level, int previous_extension) {
    return level + (previous_extension == 0 ? 1 : 0) - (level == 2 && previous_extension >= 2 ? 1 : 0);
}

// Tests `move`, whose stored lower bound is `value`, against value - 8 and value - 16 with
// exclusion searches of `test_depth`, and raises `extension` to what the level found earns
// (`flags` carry the extension of the move that led here). Returns the level.
template <Colour Us>
inline int extend_if_singular(int& extension, SearchFlags flags, int value, int test_depth, Move move) {
    const int previous = flags_extension(flags);
    const int level = singular_extension_test<Us>(extension, previous, value - 8, value - 16, test_depth, move);
    if (level > 0) {
        const int raised = singular_extension(level, previous);
        if (raised > extension) extension = raised;
    }
    return level;
}
