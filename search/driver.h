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

// Zeroes this search's node and tablebase-hit counts, here and in the shared area.
void reset_node_counters();
// Runs `body(context)` with the abort point armed. When the time runs out or "stop" arrives the
// search jumps back here: the split points close and the root position and key history are put
// back. Returns false when the run was cut off. The caller clears `searching` and the busy bit.
bool run_abortable(void (*body)(void*), void* context);
template <Colour Us> void iterative_deepening();
void run_search_for_side_to_move();
// Prints the result a search held back for "stop" or "ponderhit", once; nothing when none waits.
void print_held_result();
// Resets what the driver keeps from one search to the next (new game).
void reset_driver_state();
