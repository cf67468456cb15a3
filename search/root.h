// The root of every search: the legal root moves, the single-PV and MultiPV root searches, and
// the results engine control reads (best move and score so far, iteration flags).
#pragma once
#include "board/types.h"

constexpr int ROOT_LIST_SIZE = 256;

// Five small integers the driver and the root search set for the running iteration; the time
// check reads them.
struct IterationFlags {
    int32_t score_dropped;
    int32_t best_changed;
    int32_t singular_level;
    int32_t first_move_held;
    int32_t failed_low;
};

extern ScoredMove root_list[ROOT_LIST_SIZE];
extern ScoredMove multipv_list[ROOT_LIST_SIZE];
extern Move best_root_move;
extern int32_t root_score;
// The depth, in plies, of the search that gave `best_root_move` and `root_score` (as its info
// line printed it); 0 while no search result stands.
extern int32_t root_score_depth;
extern int32_t previous_iteration_score;
extern IterationFlags iteration_flags;
extern IterationFlags saved_iteration_flags;

template <Colour Us> void build_root_move_list();
template <Colour Us> int root_search(int alpha, int beta, int depth);
template <Colour Us> int root_search_multipv(int depth);
Move next_root_move();
void sort_root_moves(ScoredMove* end);
// Zeroes ply records 1..127, so killers and seldepth start afresh.
void clear_upper_ply_records();
