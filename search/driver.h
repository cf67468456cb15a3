// The search driver: root preparation, the instant move, iterative deepening with aspiration
// windows, the abort point and the bestmove hand-off. Main process only.
#pragma once
#include <csetjmp>
#include "board/position.h"

extern int32_t last_iteration_score;
extern int32_t last_root_result;
extern int32_t last_iteration_depth;
extern int32_t elapsed_at_iteration;
extern uint64_t nodes_per_ms;
extern int32_t instant_move_count;
extern jmp_buf search_jump;
// True while the iterations run and `search_jump` may be jumped to.
extern volatile int32_t search_jump_armed;

template <Colour Us> void iterative_deepening();
void run_search_for_side_to_move();
// Resets what the driver keeps from one search to the next (new game).
void reset_driver_state();
