// The limits, signals and options of a search run: the command loop parses "go" and the options
// and writes them, then calls in; the search reads them, and stops through the checks below.
// The time allocation and the time and input checks made while a search runs live here too.
#pragma once
#include <cstdint>
#include "board/types.h"
#include "platform/clock.h"
#include "search/root.h"

extern volatile int32_t searching;
extern volatile int32_t stop_requested;
extern volatile int32_t infinite_search;
// A "go ponder" that has had no "ponderhit" yet: it answers only when asked, also once its depth
// limit is reached.
extern volatile int32_t ponder_search;
// The last search ended without printing its result, which "stop" or "ponderhit" then print once.
extern int32_t result_pending;
extern int32_t movetime_mode;
extern int32_t max_search_depth;
extern int32_t hard_time_limit;
extern int32_t soft_time_limit;
extern uint32_t search_start_time;
extern uint32_t last_info_print_time;
extern Move searchmoves_list[256];
extern int32_t searchmoves_count;
extern int32_t searchmoves_active;
extern Move previous_own_move;
extern char pending_info_line[1024];
// Off during the EPD test: the search then reads no input.
extern int32_t input_polling_enabled;
// Standard input is a terminal: no input is polled, and every iteration's line is printed.
extern int32_t stdin_is_console;

// Search options, set by "setoption".
extern int32_t ponder_enabled;
extern int32_t multipv_count;
extern int32_t pv_hash_enabled;
extern int32_t aspiration_enabled;

// Node counts at the last publication to the shared total and at the last poll.
extern uint64_t nodes_published;
extern uint64_t nodes_at_last_poll;

constexpr uint64_t POLL_INTERVAL_NODES = 16384;
// The least time the hard limit of a clock search leaves on the clock.
constexpr int64_t CLOCK_SAFETY_MS = 100;

inline int clamp_positive(int64_t v) { return v < 0 ? 0 : v > 0x7fffffff ? 0x7fffffff : int(v); }

void compute_time_limits(int64_t time_left, int64_t increment, int64_t movestogo, int halfmove_clock, bool ponder,
                         int32_t& hard, int32_t& soft);
// A search that ends by itself keeps its answer for "stop" or "ponderhit" when it is one without a
// time limit and without a depth limit, or a ponder search, whatever its depth limit.
inline bool search_holds_its_answer() { return infinite_search && (max_search_depth >= 128 || ponder_search); }
int is_time_up(const IterationFlags& flags, int elapsed, int in_search);
// Main process: executes waiting commands and tests the time; may not return, a stop or a
// time-out jumps to the driver's abort point.
void poll_during_search();
void poll_at_root();
// Resets the search limits and flags to their idle values (new game).
void reset_search_control();
