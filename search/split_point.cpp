/*
 * Divides the moves of one search node among processes through records in shared memory. The owner
 * gets an index from find_free_split_point(), fills the record with init_split_point() and
 * append_split_move(), then calls run_split_point(), which saves a position snapshot, opens the
 * record and searches the moves in order. A child enters through serve_split_points(), takes a
 * later move, rebuilds the position from the snapshot, searches it and records the score. Control
 * also moves by longjmp: a child's cut-off throws the owner back to its split node, and a stop
 * request throws a child out of its job.
 */
#include "search/split_point.h"
#include <cstdio>
#include <cstring>
#include "board/make.h"
#include "eval/evaluate.h"
#include "platform/clock.h"
#include "search/pv_search.h"
#include "search/scout.h"
#include "search/search_flags.h"
#include "search/shared_area.h"
#include "search/tt.h"
#include "tablebase/registry.h"

// The main process opens split points; idle children join them. Every field of a split point is
// read and written under its spin lock, except the children's first look at the records when they
// choose, which they test again under the lock. All shared words are read with atomic loads, so a
// spin-wait always sees the other processes' writes.

jmp_buf owner_jump[MAX_SPLIT_POINTS];
#ifdef VELK_SPLIT_STATS
SplitStats* split_stats_of_this_process() { return &shared_area->stats[process_slot]; }
void reset_split_stats() { memset(shared_area->stats, 0, sizeof shared_area->stats); }
// Prints one row per process, then sums over the children (slots 1 and up) and figures of the main
// process (slot 0). Ratios with an empty divisor print as 0.
void print_split_stats() {
    const SplitStats* const all = shared_area->stats;
    fprintf(stderr, "slot        nodes  publish cyc/pub  idle%%  jobs  rec  drop  dropN%%  none  rechk  actspin  chainspin  lock cont  spins/cont\n");
    uint64_t total_nodes = 0;
    for (int i = 0; i < process_count; ++i) total_nodes += all[i].nodes;
    for (int i = 0; i < process_count; ++i) {
        const SplitStats& t = all[i];
        const double busy = double(t.job_cycles) + double(t.idle_cycles);
        fprintf(stderr, "%2d %12llu %8llu %7.0f %5.1f %6llu %6llu %5llu %6.1f %6llu %6llu %9llu %9llu %8llu %6llu %6.1f\n", i,
                (unsigned long long)t.nodes, (unsigned long long)t.publish_calls,
                t.publish_calls ? double(t.publish_cycles) / t.publish_calls : 0.0,
                busy > 0 ? 100.0 * t.idle_cycles / busy : 0.0, (unsigned long long)t.jobs_taken,
                (unsigned long long)t.jobs_recorded, (unsigned long long)t.jobs_dropped,
                t.nodes ? 100.0 * t.dropped_nodes / t.nodes : 0.0, (unsigned long long)t.choose_none,
                (unsigned long long)t.choose_recheck, (unsigned long long)t.wait_active_spins,
                (unsigned long long)t.wait_chain_spins, (unsigned long long)t.lock_takes,
                (unsigned long long)t.lock_contended, t.lock_contended ? double(t.lock_spins) / t.lock_contended : 0.0);
    }
    uint64_t cause[3] = {0, 0, 0}, by_depth[4][2] = {};
    for (int i = 1; i < process_count; ++i) {
        for (int c = 0; c < 3; ++c) cause[c] += all[i].dropped_by_cause[c];
        for (int b = 0; b < 4; ++b)
            for (int k = 0; k < 2; ++k) by_depth[b][k] += all[i].job_nodes_by_depth[b][k];
    }
    fprintf(stderr, "child dropped nodes: by take-over %llu, by close %llu, unknown %llu\n", (unsigned long long)cause[1],
            (unsigned long long)cause[2], (unsigned long long)cause[0]);
    fprintf(stderr, "child job nodes kept/dropped by split depth: <10 %llu/%llu  10-13 %llu/%llu  14-19 %llu/%llu  20+ %llu/%llu\n",
            (unsigned long long)by_depth[0][0], (unsigned long long)by_depth[0][1], (unsigned long long)by_depth[1][0],
            (unsigned long long)by_depth[1][1], (unsigned long long)by_depth[2][0], (unsigned long long)by_depth[2][1],
            (unsigned long long)by_depth[3][0], (unsigned long long)by_depth[3][1]);
    fprintf(stderr, "child lock skips in scans:");
    for (int i = 1; i < process_count; ++i) fprintf(stderr, " %llu", (unsigned long long)all[i].choose_lock_skips);
    fprintf(stderr, "\nchild kcycles per job node:");
    for (int i = 1; i < process_count; ++i)
        fprintf(stderr, " %.2f", all[i].nodes ? double(all[i].job_cycles) / 1000.0 / all[i].nodes : 0.0);
    fprintf(stderr, "\n");
    const SplitStats& m = all[0];
    fprintf(stderr, "total nodes %llu; main: splits %llu refused %llu jobs %llu pass0 %llu takeovers %llu cutoff jumps %llu\n",
            (unsigned long long)total_nodes, (unsigned long long)m.splits_opened, (unsigned long long)m.splits_refused,
            (unsigned long long)m.split_jobs, (unsigned long long)m.owner_pass0, (unsigned long long)m.owner_takeovers,
            (unsigned long long)m.owner_cutoff_jumps);
    fprintf(stderr, "main nodes: outermost first-pass jobs %llu, outermost take-overs %llu, rest %llu\n",
            (unsigned long long)m.owner_pass0_nodes, (unsigned long long)m.owner_takeover_nodes,
            (unsigned long long)(m.nodes - m.owner_pass0_nodes - m.owner_takeover_nodes));
    fprintf(stderr, "splits by depth:");
    for (int d = 0; d < 64; ++d)
        if (m.splits_by_depth[d]) fprintf(stderr, " %d:%llu", d, (unsigned long long)m.splits_by_depth[d]);
    fprintf(stderr, "\nchildren joined at close:");
    for (int j = 0; j < 16; ++j) fprintf(stderr, " %d:%llu", j, (unsigned long long)m.joined_at_close[j]);
    fprintf(stderr, "\n");
}
#endif
// Process-local lists, by height, for moves that do not fit in the shared record; children cannot
// reach them.
SplitMove split_overflow[MAX_PLY][MAX_SPLIT_OVERFLOW];
int32_t split_overflow_count[MAX_PLY];

namespace {

// A child's current job: where it leaves the job on a stop request, and whether one runs.
jmp_buf child_jump;
volatile int32_t child_job_running;

template <typename T> inline T load_acquire(const T* word) { return __atomic_load_n(word, __ATOMIC_ACQUIRE); }

inline void cpu_pause() { __builtin_ia32_pause(); }

// Not recursive: a process that takes a lock it already holds spins for ever. A waiter spins on
// plain loads and retries the exchange only after seeing 0, so it does not keep pulling the cache
// line from the holder.
inline void split_lock(SplitPoint* split) {
    SPLIT_STAT(lock_takes, 1);
    for (;;) {
        int32_t expected = 0;
        if (__atomic_compare_exchange_n(&split->lock, &expected, 1, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) return;
        SPLIT_STAT(lock_contended, 1);
        do {
            cpu_pause();
            SPLIT_STAT(lock_spins, 1);
        } while (load_acquire(&split->lock));
    }
}
inline void split_unlock(SplitPoint* split) { __atomic_store_n(&split->lock, 0, __ATOMIC_RELEASE); }

inline ProcessMask slot_bit(int slot) { return ProcessMask(ProcessMask(1) << slot); }
inline int split_index_of(const SplitPoint* split) { return int(split - shared_area->split_points); }
inline int lowest_bit(uint64_t bits) { return __builtin_ctzll(bits); }

// For example, extension 2 gives 0x20000 | 0x700000 = 0x720000.
inline SearchFlags job_flags(const SplitMove& job) {
    return extension_flags(job.extension) | SEARCH_FLAGS_CHILD;
}

} // namespace

// Rates a split point for a child; the highest wins. A half ply of depth counts 1024, having no
// child yet counts as 128 half plies, and depth 20 or more as another 512. The distance from the
// owner's cursor costs at most 16384, or 16 half plies: cursor 3 with first free move 4 costs
// 16384 / 4 = 4096, with 8 it costs 5 * 16384 / 8 = 10240. first_free is a divisor and must be
// above 0, which holds as it lies past a cursor of at least 0.
int split_priority(int owner_cursor, int first_free, int depth, int singular_level, bool no_child_joined) {
    const int deep = depth >= 20 ? 12 : 8;
    const int fresh = no_child_joined ? 1 : 0;
    return ((owner_cursor - first_free) * 16384) / first_free + 1024 * (depth + 2 * singular_level + 128 * (deep + fresh));
}

// Nothing is reserved here: the bit is set in run_split_point(), so two calls before that return
// the same index. With slots 0, 1 and 3 active the result is 2; with all 64 active it is -1.
int find_free_split_point() {
    const uint64_t active = load_acquire(&shared_area->active_split_points);
    SPLIT_STATS_ONLY(if (active == ~uint64_t(0)) SPLIT_STAT(splits_refused, 1);)
    return active == ~uint64_t(0) ? -1 : lowest_bit(~active);
}

// Resets a record that is not open. It must come before the first append_split_move(), which
// counts on move_count and the overflow count of this height being 0.
void init_split_point(int index, int alpha, int beta, int depth, int pv_node, int singular_level, int height) {
    SplitPoint* const split = &shared_area->split_points[index];
    // Not open yet, but a child may still be looking at the record it had before: the lock keeps
    // its checks consistent.
    split_lock(split);
    split->alpha = alpha;
    split->beta = beta;
    split->depth = depth;
    split->pv_node = pv_node;
    split->singular_level = singular_level;
    split->height = height;
    split->cutoff = 0;
    split->active = 0;
    split->best_move = 0;
    split->joined_children = 0;
    split->move_count = 0;
    split->owner_cursor = 0;
    split_unlock(split);
    split_overflow_count[height] = 0;
    SPLIT_STAT(splits_opened, 1);
    SPLIT_STAT(splits_by_depth[depth < 63 ? depth : 63], 1);
}

// Appends in the order in which run_split_point() will search. No lock is taken: the record is
// inactive, so still_free() turns children away. Depths and extension are stored in 8 bits and
// must lie within 0 to 255.
void append_split_move(int index, Move move, int reduced_depth, int full_depth, int pick_stage, int extension) {
    SplitPoint* const split = &shared_area->split_points[index];
    SplitMove* job;
    SPLIT_STAT(split_jobs, 1);
    if (split->move_count < MAX_SPLIT_MOVES) {
        job = &split->moves[split->move_count++];
    } else if (split_overflow_count[split->height] < MAX_SPLIT_OVERFLOW) {
        job = &split_overflow[split->height][split_overflow_count[split->height]++];
    } else {
        return; // more legal moves than a position can have
    }
    job->move = move;
    job->reduced_depth = uint8_t(reduced_depth);
    job->full_depth = uint8_t(full_depth);
    job->pick_stage = uint8_t(pick_stage);
    job->extension = uint8_t(extension);
    job->taker = 0;
    job->status = 0;
}

// The caller must hold the split point's lock. A second call returns at once, so a path that finds
// the record already closed may still call this.
void close_split_point(SplitPoint* split) {
    if (!split->active) return;
    SPLIT_STAT(joined_at_close[__builtin_popcountll(uint64_t(split->joined_children)) < 15 ? __builtin_popcountll(uint64_t(split->joined_children)) : 15], 1);
    for (int i = 0; i < split->move_count; ++i) {
        const SplitMove& job = split->moves[i];
        if ((job.status & SPLIT_MOVE_TAKEN) && !(job.status & SPLIT_MOVE_DONE) && job.taker != process_slot)
            SPLIT_STATS_ONLY(shared_area->stats[job.taker].stop_cause = 2;)
            shared_or(&shared_area->stop_requests, slot_bit(job.taker));
    }
    split->active = 0;
    const uint64_t bit = uint64_t(1) << split_index_of(split);
    shared_and(&shared_area->active_split_points, ~bit);
    // No child records into a closed split point, so a cut-off bit still standing for it is void.
    shared_and(&shared_area->cutoff_split_points, ~bit);
}

// Takes each lock itself, so the caller must hold none of them. The loop walks a copy of the mask,
// which closing does not alter.
void close_split_points_from(int height) {
    uint64_t active = load_acquire(&shared_area->active_split_points);
    while (active) {
        SplitPoint* const split = &shared_area->split_points[lowest_bit(active)];
        active &= active - 1;
        split_lock(split);
        if (split->height >= height) close_split_point(split);
        split_unlock(split);
    }
}

void rebuild_board_from_squares(const PositionSnapshot* snapshot) {
    memcpy(current_position.board_squares, snapshot->board_squares, 64);
    rebuild_piece_bitboards();
}

// The current node must be the split node at `height`. recent_keys[0] is the present position and
// higher indexes go back in time, as far as the halfmove clock says but at most 99 plies.
void save_position_snapshot(PositionSnapshot* snapshot, int height) {
    const PlyState* const ply = current_ply;
    snapshot->position_key = ply->position_key;
    snapshot->pawn_king_key = ply->pawn_king_key;
    snapshot->last_move = ply->last_move;
    snapshot->side_to_move = ply->side_to_move;
    snapshot->castling_rights = ply->castling_rights;
    snapshot->halfmove_clock = ply->halfmove_clock;
    snapshot->en_passant_square = ply->en_passant_square;
    snapshot->moved_piece = ply->moved_piece;
    snapshot->captured_piece = ply->captured_piece;
    memcpy(snapshot->board_squares, current_position.board_squares, 64);
    snapshot->psq_score = ply->psq_score;
    snapshot->material_index = ply->material_index;
    snapshot->tt_age = tt_age;
    snapshot->key_history_top = key_history_top;
    // The history may be shorter than the counter says (a position set up with a high counter):
    // missing keys read as 0, which no position has.
    const int clock = ply->halfmove_clock < 100 ? ply->halfmove_clock : 99;
    for (int j = 0; j <= clock; ++j)
        snapshot->recent_keys[j] = key_history_top - j >= 0 ? key_history[key_history_top - j] : 0;
    // Killers for up to 16 plies below the node go along. A node 10 plies short of the limit fills
    // entries 0 to 9, and the rest become 0.
    int n = MAX_SEARCH_HEIGHT - height;
    if (n > 16) n = 16;
    if (n < 0) n = 0;
    for (int j = 0; j < 16; ++j) {
        snapshot->next_killers[j][0] = j < n ? ply_stack[height + 1 + j].killer_moves[0] : 0;
        snapshot->next_killers[j][1] = j < n ? ply_stack[height + 1 + j].killer_moves[1] : 0;
    }
}

// Run in a child, this undoes save_position_snapshot(). It writes through current_ply, so the
// caller must first point that at ply_stack + height.
void load_position_snapshot(const PositionSnapshot* snapshot, int height) {
    PlyState* const ply = current_ply;
    ply->position_key = snapshot->position_key;
    ply->pawn_king_key = snapshot->pawn_king_key;
    ply->eval_cache_key = 0;
    ply->last_move = snapshot->last_move;
    ply->side_to_move = snapshot->side_to_move;
    ply->castling_rights = snapshot->castling_rights;
    ply->halfmove_clock = snapshot->halfmove_clock < 100 ? snapshot->halfmove_clock : 99;
    ply->en_passant_square = snapshot->en_passant_square;
    ply->moved_piece = snapshot->moved_piece;
    ply->captured_piece = snapshot->captured_piece;
    ply->psq_score = snapshot->psq_score;
    ply->material_index = snapshot->material_index;
    rebuild_board_from_squares(snapshot);
    const int clock = ply->halfmove_clock;
    // The history is rebased to start at 0: with a clock of 3, recent_keys[0] lands at index 3 and
    // recent_keys[3] at index 0. The owner's own top, also in the snapshot, serves only its resume
    // after a jump.
    key_history_top = clock;
    for (int j = 0; j <= clock; ++j) key_history[clock - j] = snapshot->recent_keys[j];
    // Counted from the bitboards, so it has to follow the rebuild above.
    ply->piece_count = uint8_t(__builtin_popcountll(occupied_squares()));
    tt_age = uint16_t(snapshot->tt_age);
    int n = MAX_SEARCH_HEIGHT - height;
    if (n > 16) n = 16;
    for (int j = 0; j < n; ++j) {
        ply_stack[height + 1 + j].killer_moves[0] = snapshot->next_killers[j][0];
        ply_stack[height + 1 + j].killer_moves[1] = snapshot->next_killers[j][1];
    }
}

// Searches a filled split point and returns the old alpha when no move beat it, the raised alpha,
// or beta on a cut-off; the best move stays in split->best_move. Pass 0 searches the moves nobody
// has taken. Pass 1 searches those a child has not finished, rather than waiting for the child.
// The lock is held between moves and released during each search.
template <Colour Us> int run_split_point(int index) {
    constexpr Colour Them = opposite(Us);
    SplitPoint* const split = &shared_area->split_points[index];
    if (split->move_count == 0) return split->alpha;
    save_position_snapshot(&split->snapshot, split->height);

    // Armed before the split point opens, since check_split_cut_offs() may jump here once it is
    // active. The target is this stack frame, so each return after the opening closes the split
    // point first.
    if (setjmp(owner_jump[index])) {
        // A child's cut-off, seen by the main process somewhere below this node: whatever it was
        // searching is abandoned, with the split points it opened on the way.
        SplitPoint* const resumed = &shared_area->split_points[index];
        SPLIT_STAT(owner_cutoff_jumps, 1);
        split_lock(resumed);
        close_split_point(resumed);
        split_unlock(resumed);
        // Split points opened by the abandoned search sit at greater heights. This one's lock is
        // already released, as each closing takes its own.
        close_split_points_from(resumed->height + 1);
        // The jump skipped the unmake_move() calls, so ply, key history and board are put back to
        // the split node.
        current_ply = ply_stack + resumed->height;
        key_history_top = resumed->snapshot.key_history_top;
        rebuild_board_from_squares(&resumed->snapshot);
        return resumed->beta;
    }

    split_lock(split);
    // Published with the lock held, so a child that sees the bit passes over the record until it
    // is ready.
    shared_or(&shared_area->active_split_points, uint64_t(1) << index);
    split->active = 1;
    split->cutoff = 0;
    const int beta = split->beta;
    const bool pv_node = split->pv_node != 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < split->move_count; ++i) {
            SplitMove* const job = &split->moves[i];
            if (pass == 0) {
                // Children may take only moves beyond the cursor. After pass 0 it rests on the
                // last move, so no child can take one during pass 1.
                split->owner_cursor = i;
                if (job->status & (SPLIT_MOVE_TAKEN | SPLIT_MOVE_DONE)) continue;
                SPLIT_STAT(owner_pass0, 1);
            } else {
                // A move not done by now is held by a child. The request to stop is made under the
                // lock, so the child has either recorded already, seen here as DONE, or finds the
                // request before it writes.
                if (job->status & SPLIT_MOVE_DONE) continue;
                SPLIT_STAT(owner_takeovers, 1);
                // A child still holds it: it drops the move, which is searched here instead.
                SPLIT_STATS_ONLY(if (job->taker != process_slot) shared_area->stats[job->taker].stop_cause = 1;)
                if (job->taker != process_slot) shared_or(&shared_area->stop_requests, slot_bit(job->taker));
            }
            job->status |= SPLIT_MOVE_TAKEN;
            job->taker = uint8_t(process_slot);
            const int a = split->alpha;
            const Move m = job->move;
            const int reduced_depth = job->reduced_depth, full_depth = job->full_depth;
            const SearchFlags flags = job_flags(*job);
            const int extension = job->extension;
            // The search must run without the lock: its node service calls check_split_cut_offs(),
            // which may take this same lock and would then spin for ever.
            split_unlock(split);
            SPLIT_STATS_ONLY(const uint64_t job_nodes = node_count;
                             bool outermost = true;
                             for (uint64_t open = load_acquire(&shared_area->active_split_points); open; open &= open - 1)
                                 if (shared_area->split_points[lowest_bit(open)].height < split->height) outermost = false;)

            make_move<Us>(m);
            // The zero window asks only whether the move beats a: scout_search at -a covers (-a -
            // 1, -a), which is (a, a + 1) for this side.
            int v = -scout_search<Them>(-a, reduced_depth, flags);
            // A reduced search that fails high is repeated at full depth. At a PV node the repeat
            // comes even without a reduction, because a zero-window result is a bound and not an
            // exact score.
            if (v > a && (pv_node || reduced_depth < full_depth)) {
                if (pv_node) {
                    // Children may have raised alpha during the scout: with a = 20, beta = 60 and
                    // alpha now 30, the window is (30, 60). If alpha has reached beta there is no
                    // window left, and the cutoff test under the lock ends the node.
                    const int alpha_now = load_acquire(&split->alpha);
                    if (alpha_now < beta) v = -pv_search<Them>(-beta, -alpha_now, full_depth, extension_flags(extension));
                } else {
                    v = -scout_search<Them>(-a, full_depth, flags | SEARCH_FLAG_NO_FAIL_HIGH_TESTS);
                }
            }
            unmake_move<Us>(m);
            SPLIT_STATS_ONLY(if (outermost) {
                if (pass == 0) SPLIT_STAT(owner_pass0_nodes, node_count - job_nodes);
                else SPLIT_STAT(owner_takeover_nodes, node_count - job_nodes);
            })

            split_lock(split);
            // A child's cut-off can arrive after the last poll inside the search, so it is tested
            // here too.
            if (split->cutoff) {
                close_split_point(split);
                split_unlock(split);
                return beta;
            }
            job->status |= SPLIT_MOVE_DONE;
            // Compared with the shared alpha and not with a, as a child may have found a better
            // move meanwhile.
            if (v > split->alpha) {
                split->best_move = m;
                split->alpha = v < beta ? v : beta;
                if (v >= beta) {
                    close_split_point(split);
                    split_unlock(split);
                    return beta;
                }
            }
        }
    }
    close_split_point(split);
    const int alpha = split->alpha;
    split_unlock(split);
    return alpha;
}

template int run_split_point<WHITE>(int);
template int run_split_point<BLACK>(int);

namespace {

// The main process's cut-off check: a child found a score at or above beta at one of the split
// points on the main process's path, so the owner node resumes at once.
void check_split_cut_offs() {
    if (!load_acquire(&shared_area->cutoff_split_points)) return;
    // All pending bits are taken at once, and a jump drops the rest. A split point deeper on the
    // path is closed by the resume, and one higher up still has its cutoff field set, which
    // run_split_point() tests when the search returns to it.
    uint64_t bits = shared_exchange(&shared_area->cutoff_split_points, uint64_t(0));
    while (bits) {
        const int index = lowest_bit(bits);
        bits &= bits - 1;
        SplitPoint* const split = &shared_area->split_points[index];
        split_lock(split);
        // The jump target exists only while the split point is active. The lock is released before
        // the jump because the landing code takes it again.
        const bool jump = split->active && split->cutoff;
        split_unlock(split);
        if (jump) longjmp(owner_jump[index], 1);
    }
}

// A private copy of the job, so that it can be searched without the lock. At file scope it
// survives a longjmp and can be read by the captureless lambda that starts the search.
struct ChildJob {
    int index, move_index;
    int pv_node, alpha, beta;
    Move move;
    int reduced_depth, full_depth, extension;
};
ChildJob child_job;

// Works with the bounds as they stood when the job was taken; a later rise of alpha counts only
// when the result is recorded. The score is from the view of the side to move at the split node.
template <Colour Us> int search_child_job(const ChildJob& job) {
    constexpr Colour Them = opposite(Us);
    const SearchFlags f = extension_flags(job.extension) | SEARCH_FLAGS_CHILD;
    int v;
    make_move<Us>(job.move);
    if (job.pv_node) {
        v = -scout_search<Them>(-job.alpha, job.reduced_depth, f);
        if (v > job.alpha) v = -pv_search<Them>(-job.beta, -job.alpha, job.full_depth, extension_flags(job.extension));
    } else {
        // With beta 50 the call passes -49, which is the window (49, 50) for this side, so 50 or
        // more is a fail high.
        v = -scout_search<Them>(1 - job.beta, job.reduced_depth, f);
        if (v >= job.beta && job.reduced_depth < job.full_depth)
            v = -scout_search<Them>(1 - job.beta, job.full_depth, f | SEARCH_FLAG_NO_FAIL_HIGH_TESTS);
    }
    unmake_move<Us>(job.move);
    return v;
}

// The first move after the owner's cursor that nobody has taken, or move_count when none is left.
int first_free_move(const SplitPoint* split, int cursor, int count) {
    int i = cursor + 1;
    while (i < count && (load_acquire(&split->moves[i].status) & SPLIT_MOVE_TAKEN)) ++i;
    return i;
}

// The child's step once it is idle and the main process searches: pick a move, search it,
// report. Returns at once when nothing can be had.
// Child i looks for work only while child i - 1 is busy. Without that queue every idle child
// scans the split points at once: the children are idle less, but the owner then waits on the
// split points' locks about twice as long (at 14 processes 10-13% of its time instead of 5-6%),
// and the owner's time is what the search waits for.
void join_split_point() {
    // Children have slots 1 and up, so the shift is not negative. Child 1 has the main process as
    // its predecessor and does not wait in the second loop.
    const uint64_t own = uint64_t(1) << process_slot;
    const uint64_t previous = uint64_t(1) << (process_slot - 1);
    uint64_t busy;
    // Both waits also end when the main process clears bit 0, so a child does not spin on after
    // the search is over.
    while (((busy = load_acquire(&shared_area->busy_processes)) & 1) && !load_acquire(&shared_area->active_split_points)) {
        cpu_pause();
        SPLIT_STAT(wait_active_spins, 1);
    }
    while (((busy = load_acquire(&shared_area->busy_processes)) & 1) && !(busy & previous)) {
        cpu_pause();
        SPLIT_STAT(wait_chain_spins, 1);
    }
    if (!(busy & 1)) return;

    int chosen = -1, chosen_move = 0;
    int best_priority = -2147483647;
    uint64_t active = load_acquire(&shared_area->active_split_points);
    while (active) {
        const int index = lowest_bit(active);
        active &= active - 1;
        const SplitPoint* const split = &shared_area->split_points[index];
        if (load_acquire(&split->cutoff)) continue;
        // A locked record is passed over rather than waited for, so the scan does not add to the
        // contention.
        if (load_acquire(&split->lock)) {
            SPLIT_STAT(choose_lock_skips, 1);
            continue;
        }
        const int cursor = load_acquire(&split->owner_cursor);
        const int count = load_acquire(&split->move_count);
        const int i = first_free_move(split, cursor, count);
        if (i >= count || i <= cursor) continue;
        const int priority = split_priority(cursor, i, load_acquire(&split->depth), load_acquire(&split->singular_level),
                                            load_acquire(&split->joined_children) == 0);
        if (priority > best_priority) {
            best_priority = priority;
            chosen = index;
            chosen_move = i;
        }
    }
    if (chosen < 0) {
        SPLIT_STAT(choose_none, 1);
        return;
    }

    SplitPoint* const split = &shared_area->split_points[chosen];
    // Tests what can change between the scan and the lock. The record may even have been closed
    // and opened for another node; the move is then still a valid job, as its bounds, depths and
    // position are read under the lock.
    auto still_free = [&]() {
        return load_acquire(&split->active) && !load_acquire(&split->cutoff) &&
               !(load_acquire(&split->moves[chosen_move].status) & SPLIT_MOVE_TAKEN) &&
               chosen_move > load_acquire(&split->owner_cursor) && chosen_move < load_acquire(&split->move_count);
    };
    if (!still_free() || load_acquire(&split->lock)) {
        SPLIT_STAT(choose_recheck, 1);
        return;
    }
    // The snapshot is written before the split point opens and stays as it is while it is
    // open, so it can be fetched before the lock: the copy under the lock then finds it in the
    // own cache instead of pulling some sixteen lines from the owner's.
    for (size_t offset = 0; offset < sizeof split->snapshot; offset += 64)
        __builtin_prefetch(reinterpret_cast<const char*>(&split->snapshot) + offset);
    split_lock(split);
    if (!still_free()) {
        split_unlock(split);
        SPLIT_STAT(choose_recheck, 1);
        return;
    }
    SPLIT_STAT(jobs_taken, 1);
    SplitMove* const job = &split->moves[chosen_move];
    job->status |= SPLIT_MOVE_TAKEN;
    job->taker = uint8_t(process_slot);
    // Ends the bonus that split_priority() gives an unjoined split point. The bit stays after the
    // job and is cleared by init_split_point().
    split->joined_children |= slot_bit(process_slot);
    child_job.index = chosen;
    child_job.move_index = chosen_move;
    child_job.pv_node = split->pv_node;
    child_job.alpha = split->alpha;
    child_job.beta = split->beta;
    child_job.move = job->move;
    child_job.reduced_depth = job->reduced_depth;
    child_job.full_depth = job->full_depth;
    child_job.extension = job->extension;
    // The child sees the split node at the height it has in the owner's search, so that mate
    // scores, table entries and tablebase scores mean the same in every process.
    const int height = split->height;
    // Set first, since load_position_snapshot() writes through current_ply. The lock is still
    // held, so the owner cannot close and reuse the record during the copy.
    current_ply = ply_stack + height;
    ply_floor = current_ply;
    load_position_snapshot(&split->snapshot, height);
    const Colour side = Colour(split->snapshot.side_to_move);
    // Makes serve_split_points() return early when the job's own search calls it, and lets the
    // next child in the queue start looking.
    shared_or(&shared_area->busy_processes, own);
    split_unlock(split);
    evaluate();

    SPLIT_STATS_ONLY(static uint64_t job_start; static uint64_t job_nodes; static int job_depth_bucket;
                     job_start = stats_clock(); job_nodes = node_count;
                     job_depth_bucket = split->depth < 10 ? 0 : split->depth < 14 ? 1 : split->depth < 20 ? 2 : 3;)
    if (setjmp(child_jump)) {
        // Reached by the longjmp in serve_split_points(), which has already cleared the stop bit.
        // Nothing is recorded, and the half-searched board needs no unmaking because the next
        // job's snapshot overwrites it.
        child_job_running = 0;
        shared_and(&shared_area->busy_processes, ~own);
        SPLIT_STAT(jobs_dropped, 1);
        SPLIT_STAT(dropped_nodes, node_count - job_nodes);
        SPLIT_STAT(dropped_by_cause[split_stats_of_this_process()->stop_cause], node_count - job_nodes);
        SPLIT_STAT(job_nodes_by_depth[job_depth_bucket][1], node_count - job_nodes);
        SPLIT_STAT(job_cycles, stats_clock() - job_start);
        return;
    }
    // Set only once setjmp() has filled child_jump, and cleared before recording, so no stop
    // request jumps while the lock is held.
    child_job_running = 1;
    const int v = for_side(side, [](auto us) { return search_child_job<us>(child_job); });
    child_job_running = 0;

    SplitPoint* const done = &shared_area->split_points[child_job.index];
    SplitMove* const done_job = &done->moves[child_job.move_index];
    split_lock(done);
    shared_and(&shared_area->busy_processes, ~own);
    SPLIT_STAT(job_cycles, stats_clock() - job_start);
    // Finds a request that came after the last poll. Requests are made with the lock held, so this
    // test is final; without it the score could go into a record already closed and refilled for
    // another node.
    if (shared_test_and_reset(&shared_area->stop_requests, process_slot)) {
        split_unlock(done);
        SPLIT_STAT(jobs_dropped, 1);
        SPLIT_STAT(dropped_nodes, node_count - job_nodes);
        SPLIT_STAT(dropped_by_cause[split_stats_of_this_process()->stop_cause], node_count - job_nodes);
        SPLIT_STAT(job_nodes_by_depth[job_depth_bucket][1], node_count - job_nodes);
        return;
    }
    SPLIT_STAT(job_nodes_by_depth[job_depth_bucket][0], node_count - job_nodes);
    SPLIT_STAT(jobs_recorded, 1);
    done_job->status |= SPLIT_MOVE_DONE;
    if (v > done->alpha) {
        done->alpha = v < done->beta ? v : done->beta;
        done->best_move = child_job.move;
        if (v >= done->beta) {
            // The field keeps further children from joining; the shared bit set below is what the
            // main process polls before it jumps back to the split node.
            done->cutoff = 1;
            SPLIT_STAT(cutoffs, 1);
            shared_or(&shared_area->cutoff_split_points, uint64_t(1) << child_job.index);
        }
    }
    split_unlock(done);
}

} // namespace

// May not return: the main process can jump to a split node and a child out of its job, so a
// caller must hold no split lock.
void serve_split_points() {
    if (is_main_process) {
        check_split_cut_offs();
        return;
    }
    // A child comes here every 16 nodes of its own search: plain reads first, so that the locked
    // resets, which would take the masks' cache lines away from every other process, run only
    // when a bit is set. Only this child clears its bits, so a bit seen set is still set.
    if ((load_acquire(&shared_area->tb_reload_mask) & slot_bit(process_slot)) &&
        shared_test_and_reset(&shared_area->tb_reload_mask, process_slot))
        tb_set_path(shared_area->tb_path_text);
    // The bit is cleared even when no job runs, so a late request cannot stop the next job.
    if ((load_acquire(&shared_area->stop_requests) & slot_bit(process_slot)) &&
        shared_test_and_reset(&shared_area->stop_requests, process_slot) && child_job_running)
        longjmp(child_jump, 1);
    const uint64_t busy = load_acquire(&shared_area->busy_processes);
    if (busy & (uint64_t(1) << process_slot)) return; // a call from the child's own search
    if (!(busy & 1)) {
        sleep_ms(1);
        return;
    }
    SPLIT_STATS_ONLY(const uint64_t start = stats_clock(); const uint64_t job_before = split_stats_of_this_process()->job_cycles;)
    join_split_point();
    // join_split_point() both waits and searches, so the job's cycles are subtracted to leave the
    // idle part.
    SPLIT_STAT(idle_cycles, stats_clock() - start - (split_stats_of_this_process()->job_cycles - job_before));
}
