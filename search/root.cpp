/*
 * Runs one iteration of the search at the root, over a move list that lasts from one iteration to
 * the next. `build_root_move_list` fills the zero-terminated `root_list`; `root_search` sorts it
 * by marks left in the score halves, searches the first move with the full window and the others
 * by scout and re-search, and leaves new marks for the next sort. `root_search_multipv` works on
 * `multipv_list` instead, whose score halves hold real scores, and keeps its leading entries in
 * order as the lines to print. Both leave their outcome in the shared root variables as they go,
 * so the best move so far can be read before the iteration ends.
 */
#include "search/root.h"
#include <cstdio>
#include <cstring>
#include "board/legality.h"
#include "board/make.h"
#include "board/position.h"
#include "board/setup.h"
#include "board/tables.h"
#include "board/validity.h"
#include "eval/evaluate.h"
#include "search/exchange.h"
#include "search/limits.h"
#include "search/ordering.h"
#include "search/output.h"
#include "search/picker.h"
#include "search/pv_line.h"
#include "search/pv_search.h"
#include "search/scout.h"
#include "search/search_common.h"
#include "search/shared_area.h"
#include "search/singular.h"
#include "search/tt_store.h"

// An entry keeps a move in its low 16 bits and a signed score or ordering mark in its high 16; a
// zero entry ends the list.
ScoredMove root_list[ROOT_LIST_SIZE];
ScoredMove multipv_list[ROOT_LIST_SIZE];
Move best_root_move;
int32_t root_score;
// In full plies, unlike the depth parameters, which count half plies.
int32_t root_score_depth;
int32_t previous_iteration_score;
IterationFlags iteration_flags;
IterationFlags saved_iteration_flags;

// Record 0 is spared because it holds the root's cursor and refutation moves, which the loop over
// the root moves is still using.
void clear_upper_ply_records() { memset(ply_stack + 1, 0, sizeof(PlyState) * (MAX_PLY - 1)); }

// The cast to a signed 16-bit type brings negative scores back: a high half of 0xfffb reads as -5.
static int score_half(ScoredMove entry) { return int16_t(uint32_t(entry) >> 16); }
static ScoredMove with_score(ScoredMove entry, int score) {
    // The shift is done unsigned, and the mask leaves the move bits untouched. A score has to fit
    // in 16 signed bits, as the higher ones are shifted out.
    return ScoredMove((uint32_t(score) << 16) | (uint32_t(entry) & 0xffff));
}

void sort_root_moves(ScoredMove* end) {
    // The part before `p` is already in descending order, and entry `p` sinks into its place. The
    // comparison is strict, so moves with equal marks keep their order from the previous
    // iteration.
    for (ScoredMove* p = root_list + 1; p < end; ++p)
        for (ScoredMove* q = p; q > root_list; --q)
            if (score_half(q[-1]) < score_half(q[0])) {
                const ScoredMove t = q[-1];
                q[-1] = q[0];
                q[0] = t;
            }
}

// The cursor stays on the terminator at the end, so further calls keep returning 0. After a move
// is returned, its entry is at cursor - 1, which is how `root_search` finds the entry to mark.
Move next_root_move() {
    PlyState* root = ply_stack;
    const ScoredMove entry = *root->move_cursor;
    if (!entry) return 0;
    ++root->move_cursor;
    return scored_move_code(entry);
}

static bool in_searchmoves(Move move) {
    for (int i = 0; i < searchmoves_count; ++i)
        if (searchmoves_list[i] == move) return true;
    return false;
}

// Takes a count because the list has no terminator yet while it is being built.
static bool root_list_holds(int count, Move move) {
    for (int i = 0; i < count; ++i)
        if (scored_move_code(root_list[i]) == move) return true;
    return false;
}

template <Colour Us>
void build_root_move_list() {
    PlyState* root = current_ply;
    // The stored move is offered to the picker as the hash move so that it can head the list.
    const Move candidate = stored_move(root->position_key);
    root->hash_move = candidate;
    if (!side_in_check<Us>()) {
        root->pick_stage = PICK_START;
        const Move* pair = refutation_table[refutation_slot(current_position.board_squares, root->last_move)];
        root->refutation_moves[0] = pair[0];
        root->refutation_moves[1] = pair[1];
    } else {
        root->pick_stage = PICK_EVASION_START;
    }
    root->pick_flags = 0;
    // The picker starts from an empty list in the root's own record.
    root->move_list[0] = 0;
    root->move_cursor = root->move_list;
    int count = 0;
    while (Move move = pick_next_move<Us>()) {
        if (!passes_legality_filter<Us>(move)) continue;
        // The stored move may come up again from a generator; once the list has an entry, that
        // second copy is dropped.
        if (move == candidate && count > 0) continue;
        if (searchmoves_active && !in_searchmoves(move)) continue;
        // A bare move has a score half of 0, so the first sort leaves the picker's order as it is.
        root_list[count++] = move;
    }
    // The generators leave out most under-promotions, but a move the GUI names in `searchmoves`
    // is searched whatever they make: every entry there was found legal when "go" was read.
    if (searchmoves_active)
        for (int i = 0; i < searchmoves_count; ++i) {
            const Move move = searchmoves_list[i];
            if (!root_list_holds(count, move)) root_list[count++] = move;
        }
    root_list[count] = 0;
}

// A passed pawn moving from its sixth or seventh rank is searched a ply deeper below depth 16.
template <Colour Us>
static int passed_pawn_extension(Move move, int depth) {
    return depth < 16 && is_advanced_passer_move<Us>(move) ? 2 : 0;
}

template <Colour Us>
static int root_extension(Move move, int depth) {
    // A check takes precedence and the two grounds do not add up, so the extension never exceeds
    // one ply.
    return move_gives_check<Us>(move) ? 2 : passed_pawn_extension<Us>(move, depth);
}

static void queue_currmove(Move move, int number) {
    if (!info_output_enabled) return;
    char text[8];
    move_to_text(move, text);
    // The text is put in a single pending buffer rather than printed here, so a later root move
    // replaces a line that has not gone out yet.
    snprintf(pending_info_line, sizeof pending_info_line, "info currmove %s currmovenumber %d\n", text, number);
}

// A root move that beat alpha: it becomes the best move, its bound is stored and its line printed
// (from depth 7, or always on a console); true when it reaches beta and the search ends.
static bool take_new_best(Move move, int v, int& alpha, int beta, int depth) {
    // An earlier fail low in this iteration no longer counts once some move beats alpha.
    iteration_flags.failed_low = 0;
    root_score = v;
    root_score_depth = depth / 2;
    best_root_move = move;
    // Stored before the line is printed, since the output rebuilds the variation from the tables.
    tt_store_lower(move, v, depth);
    if (depth >= 14 || stdin_is_console) print_pv_info(depth / 2, alpha, beta, v);
    // Raised after printing, so the output is given the window the move was searched with.
    alpha = v;
    ply_stack[0].best_move = move;
    if (v < beta) return false;
    tt_store_lower(move, v, depth);
    return true;
}

// The `root_list` entry that holds the move, or null; the first entry, which may be a stale hash
// move, counts only when the move fits the position.
template <Colour Us>
static ScoredMove* find_root_entry(Move move) {
    if (!move) return nullptr;
    for (ScoredMove* p = root_list; *p; ++p)
        if (scored_move_code(*p) == move) return p == root_list && !is_move_pseudo_legal<Us>(move) ? nullptr : p;
    return nullptr;
}

template <Colour Us>
int root_search(int alpha, int beta, int depth) {
    constexpr Colour Them = opposite(Us);
    // One full ply is the least a root iteration searches.
    if (depth < 2) depth = 2;
    if (!root_list[0]) return 0;
    if (info_output_enabled) {
        printf("info depth %d\n", depth / 2);
        fflush(stdout);
    }
    ScoredMove* end = root_list;
    while (*end) ++end;
    // The marks left by the previous iteration decide the order, and are then wiped for this one.
    sort_root_moves(end);
    for (ScoredMove* p = root_list; p < end; ++p) *p = with_score(*p, 0);
    // Marks for the next sort: the first move has 2, a move that beat alpha in the scout alone
    // gets 1, and a new best gets its number plus 3. If moves 5 and 9 both became best, they carry
    // 8 and 12, so the latest best goes first, then the earlier one, then the old first move.
    root_list[0] = with_score(root_list[0], 2);

    PlyState* root = current_ply;
    const int alpha_at_entry = alpha;
    const uint64_t knodes_at_entry = node_count / 1024;
    root->best_move = 0;
    Move pv_move = 0;
    int pv_move_depth = -1, pv_move_value = 0;
    PvTableHit stored;
    if (read_pv_table_entry(depth, pv_move, pv_move_depth, pv_move_value, stored)) {
        const int v = stored.value, d = stored.depth, clock = stored.halfmove_clock;
        // The stored result stands for the root only when its move is one this search may play:
        // a move outside `searchmoves`, or a colliding entry's move, would be reported with a
        // score that belongs to nothing searched.
        ScoredMove* entry = depth <= d && pv_hash_enabled && halfmove_clocks_compatible(root->halfmove_clock, clock)
                                ? find_root_entry<Us>(pv_move)
                                : nullptr;
        // A stored draw stands as it is; another score counts only when its line does not run into
        // a draw.
        if (entry && (v == 0 || !pv_table_line_ends_in_draw<Us>())) {
            if (v <= alpha) {
                iteration_flags.failed_low = 1;
                iteration_flags.singular_level = 0;
                if (depth >= 14 || stdin_is_console) print_pv_info(depth / 2, alpha, beta, v);
                return v;
            }
            // The index plus 4 is above the first entry's 2, so this move leads the next
            // iteration.
            if (entry != root_list) {
                *entry = with_score(*entry, int(entry - root_list) + 4);
                iteration_flags.best_changed = 1;
            }
            // The stored result replaces the whole iteration, so the value is returned whether or
            // not it reached beta.
            take_new_best(pv_move, v, alpha, beta, depth);
            return v;
        }
    }
    if (TtEntry* e = tt_probe(root->position_key)) {
        e->age = tt_age;
        // Merely a starting value; `take_new_best` overwrites it when a move beats alpha.
        if (e->move && int(e->lower_depth) > pv_move_depth) root->best_move = e->move;
    }
    evaluate();

    int searched = 0;
    int exclusion_value = 0, exclusion_depth = 0;
    const Move first = scored_move_code(root_list[0]);
    // The first entry may be a stale stored move, so it is tested against the board before it is
    // made.
    if (is_move_pseudo_legal<Us>(first)) {
        searched = 1;
        clear_upper_ply_records();
        queue_currmove(first, 1);
        int e = root_extension<Us>(first, depth);
        // From six plies on, the first move is tested for being clearly better than the rest, at 8
        // and 16 below the last iteration's score. With a score of 40 the bounds are 32 and 24,
        // and the stored exclusion value is 31 or 23. The result replaces the extension only when
        // it is larger.
        if (depth >= 12 && previous_iteration_score > alpha) {
            const int x = singular_test_depth(depth);
            const int r = singular_extension_test<Us>(0, 0, previous_iteration_score - 8, previous_iteration_score - 16, x, first);
            if (r == 1 || r == 2) {
                iteration_flags.singular_level = r;
                if (r > e) e = r;
                exclusion_depth = x;
                exclusion_value = previous_iteration_score - (r == 2 ? 17 : 9);
            }
        }
        make_move<Us>(first);
        bool skipped = false;
        // With several processes the move is also checked by making it: if it leaves its own king
        // attacked it is taken back, does not count as searched, and its exclusion result is
        // dropped.
        if (process_count > 1) {
            evaluate();
            if (king_attacked(Us)) skipped = true;
        }
        if (skipped) {
            unmake_move<Us>(first);
            searched = 0;
            exclusion_depth = 0;
        } else {
            const int v = -pv_search<Them>(-beta, -alpha, depth - 2 + e, uint32_t(e) << 16);
            unmake_move<Us>(first);
            if (v > alpha) {
                if (take_new_best(first, v, alpha, beta, depth)) return v;
            } else {
                // Alpha stays where it was and the other moves are still tried against it; the
                // flag is cleared again if one of them succeeds.
                iteration_flags.failed_low = 1;
                iteration_flags.singular_level = 0;
                if (depth >= 14 || stdin_is_console) print_pv_info(depth / 2, alpha, beta, v);
            }
        }
    }

    root->pick_flags = 0;
    const bool in_check = side_in_check<Us>();
    const Move* pair = refutation_table[refutation_slot(current_position.board_squares, root->last_move)];
    root->pick_stage = in_check ? PICK_EVASION_START : PICK_START;
    root->refutation_moves[0] = pair[in_check ? 2 : 0];
    root->refutation_moves[1] = pair[in_check ? 3 : 1];
    root->hash_move = 0;
    // The first entry has been dealt with above, whether or not it could be played.
    root->move_cursor = root_list + 1;
    // A first entry that was not searched takes no number: the moves are counted as searched.
    int count = searched;
    while (Move move = next_root_move()) {
        ++count;
        ScoredMove* entry = root->move_cursor - 1;
        clear_upper_ply_records();
        queue_currmove(move, count);
        const int e = root_extension<Us>(move, depth);
        int s = depth - 2 + e;
        if (depth >= 6 && is_quiet_move(move) && count > 3) {
            // At depth 12, the eighth quiet move without an extension has highest bit 3, so r is 2
            // and it is searched at 12 - 2 - 2 = 8. With few pieces left r becomes 3 and the depth
            // 7. The result is not allowed below 3.
            int r = highest_square(Bitboard(count)) - 1;
            if (move == root->refutation_moves[0] || move == root->refutation_moves[1]) r = r > 0 ? r - 1 : 0;
            if (r >= 2 && few_pieces_left()) r += r / 2;
            s = depth - 2 + e - r;
            if (s < 3) s = 3;
        }
        make_move<Us>(move);
        int v;
        // Reached by unextended moves at the smallest depth, where the child goes directly into
        // quiescence.
        if (s <= 1) {
            v = -pv_search<Them>(-beta, -alpha, s, uint32_t(e) << 16);
        } else {
            v = -scout_search<Them>(-alpha, s, uint32_t(e | 0x70) << 16);
            if (v > alpha) {
                *entry = with_score(*entry, 1);
                // The first move has a rival. The rival is made best while the re-search runs, so
                // a result read in the meantime names it, and the former best returns if the
                // re-search does not confirm it.
                iteration_flags.first_move_held = 0;
                const Move kept = best_root_move;
                best_root_move = move;
                // The re-search drops the late-move reduction and opens the window up to beta.
                v = -pv_search<Them>(-beta, -alpha, depth - 2 + e, uint32_t(e) << 16);
                if (v <= alpha) best_root_move = kept;
            }
        }
        unmake_move<Us>(move);
        ++searched;
        if (v > alpha) {
            *entry = with_score(*entry, count + 3);
            iteration_flags.best_changed = 1;
            if (take_new_best(move, v, alpha, beta, depth)) return v;
        }
    }

    // As the list was not empty on entry, this is reached only when its first entry was the sole
    // one and could not be played.
    if (!searched && !in_check) {
        tt_store_upper(0, 127);
        tt_store_lower(0, 0, 127);
        pv_table_store(0, 0, 127, 0, 0, 0);
        return 0;
    }
    // With `searchmoves`, alpha covers just the named moves, and one left out could be better, so
    // it is no upper bound for the position. The lower bound below still holds, since a searched
    // move reached it.
    if (!searchmoves_active) tt_store_upper(alpha, depth);
    if (alpha > alpha_at_entry) {
        const Move best = Move(root->best_move);
        tt_store_lower(best, alpha, depth);
        if (!searchmoves_active) {
            // The exclusion result speaks for the first move, so it is stored only if that move is
            // still best.
            const bool singular_first = best == first && exclusion_depth;
            pv_table_store(best, alpha, depth, singular_first ? exclusion_value : 0, singular_first ? exclusion_depth : 0,
                           int(node_count / 1024 - knodes_at_entry));
        }
    }
    return alpha;
}

// Moves entry i up over earlier entries with lower scores.
static void bubble_up(int i) {
    // Stops at the first entry that is not lower, so a move with an equal score stays behind the
    // one already there.
    while (i > 0 && score_half(multipv_list[i - 1]) < score_half(multipv_list[i])) {
        const ScoredMove t = multipv_list[i - 1];
        multipv_list[i - 1] = multipv_list[i];
        multipv_list[i] = t;
        --i;
    }
}

// The first line is the search's result: what the final info line reports. Every entry up to
// the one just searched carries this iteration's depth.
static void take_multipv_result(int depth) {
    root_score = score_half(multipv_list[0]);
    root_score_depth = depth / 2;
}

// The first `multipv_count` moves get exact scores; the rest must beat the lowest of those to
// become a line. The return value is the top score, kept in the root's `static_eval`.
template <Colour Us>
int root_search_multipv(int depth) {
    constexpr Colour Them = opposite(Us);
    PlyState* root = current_ply;
    printf("info depth %d\n", depth / 2);
    fflush(stdout);
    // Starts at the top so that the first score replaces it. Scores of 30, 10 and 20 for three
    // lines leave the list as 30, 20, 10 and the floor at 10.
    int floor = MATE_SCORE;
    int i = 0;
    // Ends early when there are fewer moves than lines, and the second loop then has nothing to
    // do.
    for (; i < multipv_count && multipv_list[i]; ++i) {
        const Move move = scored_move_code(multipv_list[i]);
        multipv_list[i] = with_score(multipv_list[i], 0);
        queue_currmove(move, i + 1);
        const int e = passed_pawn_extension<Us>(move, depth);
        make_move<Us>(move);
        // The window is fully open, because a line needs a true score even when it is far worse
        // than the best.
        const int v = -pv_search<Them>(-MATE_SCORE, MATE_SCORE, depth - 2 + e, uint32_t(e) << 16);
        multipv_list[i] = with_score(multipv_list[i], v);
        if (v < floor) floor = v;
        unmake_move<Us>(move);
        bubble_up(i);
        best_root_move = scored_move_code(multipv_list[0]);
        root->static_eval = int16_t(score_half(multipv_list[0]));
        take_multipv_result(depth);
        print_multipv_info(depth / 2, i);
    }
    for (; multipv_list[i]; ++i) {
        const Move move = scored_move_code(multipv_list[i]);
        multipv_list[i] = with_score(multipv_list[i], 0);
        queue_currmove(move, i + 1);
        const int e = passed_pawn_extension<Us>(move, depth);
        make_move<Us>(move);
        // A zero-window question whether the move beats the last line; if it does, the re-search
        // opens the window upwards from the floor to get its score.
        int v = -scout_search<Them>(-floor, depth - 2 + e, uint32_t(e | 0x70) << 16);
        if (v > floor) v = -pv_search<Them>(-MATE_SCORE, -floor, depth - 2 + e, uint32_t(e) << 16);
        multipv_list[i] = with_score(multipv_list[i], v);
        unmake_move<Us>(move);
        if (v > floor) {
            const ScoredMove moved = multipv_list[i];
            // The last line and the entries behind it move down one place to make room, and the
            // new move then climbs to its rank. With two lines at 30 and 10, a fourth move scoring
            // 20 takes second place, the former second becomes third, and the floor rises to 20.
            for (int j = i - 1; j >= multipv_count - 1; --j) multipv_list[j + 1] = multipv_list[j];
            multipv_list[multipv_count - 1] = moved;
            bubble_up(multipv_count - 1);
            best_root_move = scored_move_code(multipv_list[0]);
            root->static_eval = int16_t(score_half(multipv_list[0]));
            take_multipv_result(depth);
            floor = score_half(multipv_list[multipv_count - 1]);
            print_multipv_info(depth / 2, i);
        }
    }
    return root->static_eval;
}

// Both colours are instantiated here because the template bodies are in this source file, where
// callers elsewhere cannot see them.
template void build_root_move_list<WHITE>();
template void build_root_move_list<BLACK>();
template int root_search<WHITE>(int, int, int);
template int root_search<BLACK>(int, int, int);
template int root_search_multipv<WHITE>(int);
template int root_search_multipv<BLACK>(int);
