#include "engine/go.h"
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include "board/legality.h"
#include "board/make.h"
#include "board/position.h"
#include "board/setup.h"
#include "engine/control.h"
#include "engine/shared_area.h"
#include "eval/evaluate.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "search/driver.h"
#include "search/output.h"

volatile int32_t searching;
volatile int32_t stop_requested;
volatile int32_t infinite_search = 1;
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

constexpr int CURRMOVE_DELAY_MS = 5000;
constexpr int CURRMOVE_INTERVAL_MS = 1000;

uint32_t time_now_ms() { return tick_count_ms(); }

void reset_search_control() {
    searchmoves_active = 0;
    hard_time_limit = soft_time_limit = 0;
    searching = 0;
    stop_requested = 0;
    infinite_search = 1;
    max_search_depth = 128;
}

// Copies one move text (four characters and an optional promotion letter) into the buffer
// that text_to_move reads; returns the characters consumed.
static int copy_move_text(const char* text) {
    int length = 0;
    while (length < 4 && text[length] && text[length] != ' ') {
        pv_text[length] = text[length];
        ++length;
    }
    if (length == 4 && text[4] && text[4] != ' ') pv_text[length++] = text[4];
    pv_text[length] = 0;
    while (text[length] && text[length] != ' ') ++length; // a longer token is no move
    return length;
}

void cmd_position() {
    const char* fen = strstr(input_line, "fen ");
    if (!load_fen(fen ? fen + 4 : START_POSITION_FEN)) return;
    previous_own_move = 0;
    const char* moves = strstr(input_line, "moves ");
    Move before = 0;
    if (moves) {
        const char* p = moves + 6;
        while (*p == ' ') ++p;
        while (*p) {
            const int consumed = copy_move_text(p);
            evaluate();
            // A text that is no legal move ends the list; the position reached so far stands.
            const Move move = find_legal_move(pv_text);
            if (!move) break;
            previous_own_move = before;
            before = move;
            make_move_for_side_to_move(move);
            memcpy(ply_stack, current_ply, sizeof(PlyState));
            current_ply = ply_stack;
            // Keep the key history inside its array however long the list is: only the keys the
            // fifty-move counter can still reach matter.
            if (key_history_top >= KEY_HISTORY_SIZE - MAX_PLY - 1) {
                const int keep = ply_stack[0].halfmove_clock + 1;
                memmove(key_history, key_history + key_history_top - keep + 1, sizeof(uint64_t) * size_t(keep));
                key_history_top = keep - 1;
            }
            p += consumed;
            while (*p == ' ') ++p;
        }
    }
    const int clock = ply_stack[0].halfmove_clock;
    const int keep = clock + 1 <= key_history_top + 1 ? clock + 1 : key_history_top + 1;
    memmove(key_history, key_history + key_history_top - keep + 1, sizeof(uint64_t) * size_t(keep));
    key_history_top = keep - 1;
}

static int clamp_positive(int64_t v) { return v < 0 ? 0 : v > 0x7fffffff ? 0x7fffffff : int(v); }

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

void cmd_go() {
    max_search_depth = 128;
    movetime_mode = 0;
    searchmoves_active = 0;
    searchmoves_count = 0;
    infinite_search = 1;
    hard_time_limit = soft_time_limit = 0;
    stop_requested = 0;
    int64_t wtime = 0, btime = 0, winc = 0, binc = 0, movestogo = 0, movetime = 0;
    bool ponder = false, movetime_given = false;

    static char tokens[INPUT_LINE_SIZE];
    strcpy(tokens, input_line);
    char* saved = nullptr;
    strtok_r(tokens, " ", &saved); // "go"
    char* token = strtok_r(nullptr, " ", &saved);
    while (token) {
        char* next = strtok_r(nullptr, " ", &saved);
        auto number = [&](int64_t& target) {
            target = next ? parse_decimal(next) : 0;
            next = next ? strtok_r(nullptr, " ", &saved) : nullptr;
        };
        if (!strcmp(token, "wtime")) number(wtime), infinite_search = 0;
        else if (!strcmp(token, "btime")) number(btime), infinite_search = 0;
        else if (!strcmp(token, "winc")) number(winc), infinite_search = 0;
        else if (!strcmp(token, "binc")) number(binc), infinite_search = 0;
        else if (!strcmp(token, "movestogo")) number(movestogo), infinite_search = 0;
        else if (!strcmp(token, "depth")) {
            int64_t depth = 0;
            number(depth);
            infinite_search = 1;
            // The driver's limit of 128 half plies means "no limit": a fixed depth stops at 126
            // half plies, so that every depth-limited search ends with its bestmove.
            if (depth < 0) depth = 0;
            if (depth > 62) depth = 62;
            max_search_depth = int(2 * depth + 2);
        } else if (!strcmp(token, "infinite")) infinite_search = 1;
        else if (!strcmp(token, "movetime")) {
            number(movetime);
            movetime_given = true;
            movetime_mode = 1;
            infinite_search = 0;
        } else if (!strcmp(token, "ponder")) ponder = true;
        else if (!strcmp(token, "searchmoves")) {
            if (!searchmoves_active) searchmoves_count = 0;
            searchmoves_active = 1;
            evaluate();
            while (next && next[0] >= 'a' && next[0] <= 'h' && next[1] >= '1' && next[1] <= '8') {
                copy_move_text(next);
                const Move move = find_legal_move(pv_text);
                if (move && searchmoves_count < 256) searchmoves_list[searchmoves_count++] = move;
                next = strtok_r(nullptr, " ", &saved);
            }
        }
        token = next;
    }
    if (ponder) infinite_search = 1;

    const bool white = ply_stack[0].side_to_move == WHITE;
    compute_time_limits(white ? wtime : btime, white ? winc : binc, movestogo, ply_stack[0].halfmove_clock,
                        ponder_enabled != 0, hard_time_limit, soft_time_limit);
    if (movetime_given) {
        hard_time_limit = clamp_positive(movetime);
        soft_time_limit = clamp_positive(100 * movetime);
    }

    searching = 1;
    search_start_time = last_info_print_time = time_now_ms();
    set_busy_bit(0);
    if (!infinite_search) multipv_count = 1;
    no_legal_root_move = 0;
    run_search_for_side_to_move();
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

int input_available() {
    if (!is_main_process || !input_polling_enabled || stdin_is_console) return 0;
    return input_is_waiting() ? 1 : 0;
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
