#include "search/limits.h"
#include <csetjmp>
#include <cstdio>
#include "platform/clock.h"
#include "search/driver.h"
#include "search/engine_calls.h"
#include "search/output.h"

volatile int32_t searching;
volatile int32_t stop_requested;
volatile int32_t infinite_search = 1;
volatile int32_t ponder_search;
int32_t result_pending;
int32_t movetime_mode;
int32_t max_search_depth = 128;
int32_t hard_time_limit;
int32_t soft_time_limit;
uint32_t search_start_time;
uint32_t last_info_print_time;
Move searchmoves_list[256];
int32_t searchmoves_count;
int32_t searchmoves_active;
Move previous_own_move;
char pending_info_line[1024];
int32_t input_polling_enabled = 1;
int32_t stdin_is_console;

int32_t ponder_enabled = 0;
int32_t multipv_count = 1;
int32_t pv_hash_enabled = 1;
int32_t aspiration_enabled = 1;

uint64_t nodes_published;
uint64_t nodes_at_last_poll;

constexpr int CURRMOVE_DELAY_MS = 5000;
constexpr int CURRMOVE_INTERVAL_MS = 1000;

void reset_search_control() {
    searchmoves_active = 0;
    hard_time_limit = soft_time_limit = 0;
    searching = 0;
    stop_requested = 0;
    infinite_search = 1;
    ponder_search = 0;
    result_pending = 0;
    max_search_depth = 128;
}

// Keeps a reserve of up to a second, plans for up to 29 more moves (fewer near the fifty-move
// count or with movestogo) and allows a third of the budget at most for one move. The hard limit
// also stays CLOCK_SAFETY_MS inside the clock: the search sees the time only at its polls, one
// every POLL_INTERVAL_NODES nodes (some 10 to 30 ms at full speed, longer on a loaded machine), and
// the answer still has to reach the GUI. At a low clock with a small increment, half the clock is a
// reserve of a few tens of milliseconds, which one late poll used to overrun.
void compute_time_limits(int64_t time_left, int64_t increment, int64_t movestogo, int halfmove_clock, bool ponder,
                         int32_t& hard, int32_t& soft) {
    int64_t left = time_left - (time_left / 2 < 1000 ? time_left / 2 : 1000);
    if (left < 0) left = 0;
    int64_t mtg;
    if (movestogo) {
        mtg = movestogo - 1 > 1 ? movestogo - 1 : 1;
        if (mtg > 29) mtg = 29;
    } else {
        const int c = halfmove_clock;
        mtg = c <= 40 ? 29 : 29 + ((c - 40) < (100 - c) / 2 ? (c - 40) : (100 - c) / 2);
        if (mtg < 1) mtg = 1;
    }
    const int64_t total = left + mtg * increment;
    int64_t hard_limit = total / (mtg < 3 ? mtg : 3);
    if (hard_limit > left) hard_limit = left;
    if (hard_limit > time_left - CLOCK_SAFETY_MS) hard_limit = time_left - CLOCK_SAFETY_MS;
    int64_t soft_limit = total / mtg;
    if (soft_limit > left) soft_limit = left;
    soft_limit = soft_limit * 120 / 100;
    if (soft_limit > left) soft_limit = left;
    if (ponder) soft_limit = soft_limit * 120 / 100;
    hard = clamp_positive(hard_limit);
    soft = clamp_positive(soft_limit);
}

int is_time_up(const IterationFlags& flags, int elapsed, int in_search) {
    if (infinite_search) return 0;
    const int64_t t = elapsed, soft = soft_time_limit;
    if (t > hard_time_limit) return 1;
    if (in_search) return 0;
    if (2 * t > hard_time_limit && !movetime_mode) return 1;
    if (flags.score_dropped) return 0;
    if (t > soft) return 1;
    if (flags.best_changed || flags.failed_low) return 0;
    if (100 * t > 70 * soft) return 1;
    if (!flags.first_move_held) return 0;
    if (100 * t > 60 * soft) return 1;
    if (flags.singular_level < 1) return 0;
    if (100 * t > 30 * soft) return 1;
    if (flags.singular_level < 2) return 0;
    return 100 * t > 20 * soft ? 1 : 0;
}

[[noreturn]] static void abort_search() {
    stop_requested = 1;
    longjmp(search_jump, 1);
}

static void poll(int elapsed_for_time_test, bool in_search) {
    if (!search_jump_armed) return;
    if (stop_requested) abort_search();
    while (input_available()) {
        process_one_command();
        if (stop_requested) abort_search();
    }
    const uint32_t now = time_now_ms();
    const int elapsed = int(int32_t(now - search_start_time));
    if (info_output_enabled && elapsed > CURRMOVE_DELAY_MS && int(int32_t(now - last_info_print_time)) > CURRMOVE_INTERVAL_MS) {
        last_info_print_time = now;
        if (pending_info_line[0]) {
            fputs(pending_info_line, stdout);
            pending_info_line[0] = 0;
            fflush(stdout);
        }
    }
    if (is_time_up(iteration_flags, in_search ? elapsed : elapsed_for_time_test, in_search ? 1 : 0)) abort_search();
}

void poll_during_search() { poll(0, true); }

void poll_at_root() { poll(elapsed_at_iteration, false); }
