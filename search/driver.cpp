/*
 * Runs one search from the root position to its printed or held-back answer. iterative_deepening
 * prepares the root, then takes one of four ways: no move to play, a single move, an answer
 * straight from a stored result, or iterations of growing depth. The searches run inside
 * run_abortable, which saves the board first and restores it when a stop jumps out. The globals
 * outlive a search: the score, depth and speed left by one help decide whether the next may answer
 * without searching.
 */
#include "search/driver.h"
#include <cstring>
#include "board/make.h"
#include "board/validity.h"
#include "eval/evaluate.h"
#include "platform/clock.h"
#include "search/limits.h"
#include "search/output.h"
#include "search/root.h"
#include "search/shared_area.h"
#include "search/singular.h"
#include "search/tt_store.h"

int32_t last_iteration_score;
// Unlike last_iteration_score, this also takes results that fell outside an aspiration window, so
// it can lie below that score when a search ended while failing low.
int32_t last_root_result;
// Starting at 128, it makes the stored-result test ask for a depth of at least 120 until an
// iteration has set a real one.
int32_t last_iteration_depth = 128;
int32_t elapsed_at_iteration;
uint64_t nodes_per_ms;
int32_t instant_move_count;
jmp_buf search_jump;
// Nonzero only while run_abortable is on the call stack; a longjmp to search_jump at another time
// would return into a dead frame.
volatile int32_t search_jump_armed;

// Static, not local to run_abortable, so their contents are still defined after the longjmp. There
// is one set, so abortable runs cannot be nested.
static Position position_backup;
static PlyState root_state_backup;
static int32_t key_history_top_backup;

void reset_driver_state() {
    root_score = 0;
    root_score_depth = 0;
    best_root_move = 0;
    last_root_result = 0;
    last_iteration_score = 0;
    instant_move_count = 0;
    elapsed_at_iteration = 0;
    nodes_per_ms = 0;
    memset(&iteration_flags, 0, sizeof iteration_flags);
    memset(&saved_iteration_flags, 0, sizeof saved_iteration_flags);
    last_iteration_depth = 128;
}

void print_held_result() {
    if (!result_pending) return;
    result_pending = 0;
    // A "position" since the search has forgotten its move: nothing of another board is printed.
    if (best_root_move || no_legal_root_move) print_best_move();
}

static void end_search() {
    searching = 0;
    clear_busy_bit(0);
}

static int elapsed_ms() { return int(int32_t(time_now_ms() - search_start_time)); }

void reset_node_counters() {
    node_count = 0;
    nodes_published = 0;
    nodes_at_last_poll = 0;
    shared_area->node_total = 0;
    shared_area->tb_hits = 0;
}

// Returns true when body came to its end and false when a jump cut it short, with position, root
// ply and key history put back.
bool run_abortable(void (*body)(void*), void* context) {
    memcpy(&position_backup, &current_position, sizeof position_backup);
    memcpy(&root_state_backup, ply_stack, sizeof root_state_backup);
    key_history_top_backup = key_history_top;
    if (setjmp(search_jump)) {
        search_jump_armed = 0;
        current_ply = ply_stack;
        searching = 0;
        close_split_points_from(0);
        memcpy(&current_position, &position_backup, sizeof position_backup);
        memcpy(ply_stack, &root_state_backup, sizeof root_state_backup);
        key_history_top = key_history_top_backup;
        return false;
    }
    search_jump_armed = 1;
    body(context);
    search_jump_armed = 0;
    return true;
}

// What the iterations take over from the root preparation.
struct IterationRun {
    int start_depth;
    int stored_effort;
};

template <Colour Us> static void run_iterations(void* context);

struct ForcedMoveRun {
    int value;
};

template <Colour Us>
static void forced_move_search(void* context) {
    static_cast<ForcedMoveRun*>(context)->value = root_search<Us>(-MATE_SCORE, MATE_SCORE, 4);
}

// Plays the move and tells whether the game would reach a repetition or the fifty-move count.
template <Colour Us>
static bool move_reaches_draw(Move move) {
    make_move<Us>(move);
    const bool draw = current_ply->halfmove_clock >= 100 || is_repetition();
    unmake_move<Us>(move);
    return draw;
}

template <Colour Us>
void iterative_deepening() {
    ++tt_age;
    reset_node_counters();
    // Until this search has a result of its own, none is reported (a stop at once prints no score).
    root_score_depth = 0;
    // The root must sit at the bottom of the stack, because run_abortable saves and restores only
    // that entry.
    if (current_ply != ply_stack) memcpy(ply_stack, current_ply, sizeof(PlyState));
    current_ply = ply_stack;
    evaluate();
    build_root_move_list<Us>();
    if (multipv_count > 1) memcpy(multipv_list, root_list, sizeof root_list);
    best_root_move = scored_move_code(root_list[0]);
    if (!root_list[0]) {
        // Nothing to play: the answer is "bestmove 0000", at once for a limited search and on
        // "stop" or "ponderhit" for an infinite or ponder one, so that a GUI never waits in vain.
        no_legal_root_move = 1;
        end_search();
        if (search_holds_its_answer()) result_pending = 1;
        else print_best_move();
        return;
    }
    if (!root_list[1] && !infinite_search) {
        // One move to play: a short search only looks for the ponder move. It runs under the
        // abort point and the clock, since in a crowded position even four half plies can take
        // far longer than the move has; cut short, it still answers the one move.
        ForcedMoveRun run = {0};
        const bool completed = run_abortable(forced_move_search<Us>, &run);
        last_iteration_depth = 128;
        if (completed) {
            root_score_depth = 6;
            print_pv_info(6, -MATE_SCORE, MATE_SCORE, run.value);
        }
        end_search();
        print_best_move();
        return;
    }

    memset(&iteration_flags, 0, sizeof iteration_flags);
    memset(&saved_iteration_flags, 0, sizeof saved_iteration_flags);
    // Too low for score_dropped to be set in a first iteration without a stored score.
    previous_iteration_score = -MATE_SCORE;
    int start_depth = 2;
    int stored_effort = 0;
    bool entry_qualifies = false;
    PvEntry* stored = pv_probe(current_ply->position_key);
    if (stored) stored->age = tt_age;
    // The entry counts only when it agrees with the first move of the fresh root list and that
    // move fits the board, which also guards against a key collision.
    if (stored && stored->depth && stored->move == best_root_move && is_move_pseudo_legal<Us>(stored->move) &&
        multipv_count == 1) {
        const int V = stored->value, D = stored->depth, X = stored->exclusion_value, XD = stored->exclusion_depth;
        const int K = stored->knodes;
        root_score = V;
        root_score_depth = D / 2;
        previous_iteration_score = V;
        if (pv_hash_enabled) {
            print_pv_info(D / 2, -MATE_SCORE, MATE_SCORE, V);
            // The next even depth above the stored one: 14 and 15 both give 16.
            start_depth = (D + 2) & ~1;
        }
        // An instant answer needs a stored depth no more than 8 below the last one, a last search
        // that did not end below its score, a value no worse than that score, and figures for time
        // and speed.
        if (D >= last_iteration_depth - 8 && last_root_result >= last_iteration_score && V >= last_iteration_score &&
            elapsed_at_iteration != 0 && nodes_per_ms != 0) {
            entry_qualifies = true;
            int budget = soft_time_limit;
            // An exclusion value at least 8 below the stored one lowers the time asked for, 16
            // below lowers it further: of a soft limit of 10000 ms, 3000 or 2000 remain.
            if (XD >= singular_test_depth(D) && X <= V - 8) {
                saved_iteration_flags.singular_level = 1;
                saved_iteration_flags.first_move_held = 1;
                budget = int(int64_t(soft_time_limit) * 30 / 100);
                if (X <= V - 16) {
                    saved_iteration_flags.singular_level = 2;
                    budget = int(int64_t(soft_time_limit) * 20 / 100);
                }
            }
            // Converts the stored effort, in units of 1024 nodes, to milliseconds at the last
            // known speed: 5000 units at 2000 nodes per ms give 2560. It is then capped at the
            // time recorded by the last search.
            int64_t effort = int64_t(uint64_t(uint32_t(K)) * 1024 / nodes_per_ms);
            if (effort > elapsed_at_iteration) effort = elapsed_at_iteration;
            if (effort < 0) effort = 0;
            stored_effort = int(effort);
            elapsed_at_iteration = stored_effort;
            bool answer = !(stored_effort < budget || infinite_search);
            if (answer) {
                ++instant_move_count;
                // After two instant answers in a row the third is refused. Clearing nodes_per_ms
                // keeps the shortcut closed until an iteration has measured the speed again.
                if (stored_effort > 0 && instant_move_count > 2) {
                    nodes_per_ms = 0;
                    stored_effort = 0;
                    elapsed_at_iteration = 0;
                    answer = false;
                } else if (stored_effort == 0) {
                    instant_move_count = 0;
                }
            }
            const Move move = stored->move;
            // With a positive score, a move that only takes back our previous one, without a
            // capture, is searched instead of played at once.
            if (answer && V > 0 && current_ply->halfmove_clock >= 2 && !current_position.board_squares[move_to(move)] &&
                move_kind(move) == 0 && move_from(move) == move_to(previous_own_move) &&
                move_to(move) == move_from(previous_own_move))
                answer = false;
            if (answer && move_reaches_draw<Us>(move)) answer = false;
            if (answer) {
                last_iteration_depth = D;
                elapsed_at_iteration = stored_effort;
                last_iteration_score = V;
                last_root_result = V;
                print_best_move();
                end_search();
                return;
            }
        }
    }
    if (!entry_qualifies) elapsed_at_iteration = 0;

    IterationRun run = {start_depth, stored_effort};
    const bool completed = run_abortable(run_iterations<Us>, &run);
    end_search();
    // Only a run that reached its end may hold back its answer; one cut short prints at once.
    if (completed && search_holds_its_answer()) {
        result_pending = 1;
        return;
    }
    print_best_move();
}

// Searches two units deeper each time round. The flags, score and timing are written before the
// closing poll_at_root, so the poll sees a finished iteration.
template <Colour Us>
static void run_iterations(void* context) {
    const IterationRun& run = *static_cast<IterationRun*>(context);
    const int stored_effort = run.stored_effort;
    for (int d = run.start_depth; d < max_search_depth; d += 2) {
        clear_upper_ply_records();
        iteration_flags.first_move_held = 1;
        iteration_flags.best_changed = 0;
        iteration_flags.singular_level = 0;
        iteration_flags.failed_low = 0;
        int v;
        if (multipv_count > 1) {
            v = root_search_multipv<Us>(d);
        } else if (d < 14 || !aspiration_enabled) {
            v = root_search<Us>(-MATE_SCORE, MATE_SCORE, d);
            last_root_result = last_iteration_score = v;
        } else {
            int delta = 8;
            int alpha = previous_iteration_score - 8, beta = previous_iteration_score + 8;
            for (;;) {
                v = root_search<Us>(alpha, beta, d);
                if (alpha < v && v < beta) {
                    last_iteration_score = last_root_result = v;
                    break;
                }
                // Only the failing side moves, by delta, which then doubles: after a score of 30
                // the window is 22 to 38, and alpha falls to 14, then to -2.
                if (v <= alpha) {
                    alpha -= delta;
                    iteration_flags.failed_low = 1;
                    last_root_result = v;
                    delta *= 2;
                } else {
                    // A fail high counts as progress: depth and timing are recorded as for a
                    // finished iteration, and the search goes on two units deeper if that stays
                    // below the maximum.
                    iteration_flags.first_move_held = 1;
                    iteration_flags.failed_low = 0;
                    iteration_flags.best_changed = 0;
                    if (iteration_flags.singular_level < 1) iteration_flags.singular_level = 1;
                    last_iteration_depth = d;
                    beta += delta;
                    delta *= 2;
                    const int elapsed = elapsed_ms();
                    elapsed_at_iteration = stored_effort > elapsed ? stored_effort : elapsed;
                    nodes_per_ms = node_count / uint64_t(elapsed_at_iteration > 1 ? elapsed_at_iteration : 1);
                    instant_move_count = 0;
                    if (d + 2 < max_search_depth) d += 2;
                    poll_at_root();
                    clear_upper_ply_records();
                    last_root_result = v;
                }
                saved_iteration_flags = iteration_flags;
                // Delta grows from 8 to 512 in six failures; then the full window settles the
                // score.
                if (delta >= 512) {
                    v = root_search<Us>(-MATE_SCORE, MATE_SCORE, d);
                    last_root_result = last_iteration_score = v;
                    break;
                }
            }
        }
        last_iteration_depth = d;
        // From 40, a fall to -11 sets the flag and a fall to -10 does not.
        iteration_flags.score_dropped = v < previous_iteration_score - 50;
        saved_iteration_flags = iteration_flags;
        const int elapsed = elapsed_ms();
        previous_iteration_score = v;
        instant_move_count = 0;
        elapsed_at_iteration = stored_effort > elapsed ? stored_effort : elapsed;
        nodes_per_ms = node_count / uint64_t(elapsed_at_iteration > 1 ? elapsed_at_iteration : 1);
        poll_at_root();
    }
}

void run_search_for_side_to_move() {
    for_side(current_ply->side_to_move, [](auto us) { iterative_deepening<us>(); });
}

// The template body is visible only in here, so both colours are instantiated for callers
// elsewhere.
template void iterative_deepening<WHITE>();
template void iterative_deepening<BLACK>();
