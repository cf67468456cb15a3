#include "search/scout.h"
#include "board/make.h"
#include "board/movegen.h"
#include "board/validity.h"
#include "eval/evaluate.h"
#include "search/exchange.h"
#include "search/ordering.h"
#include "search/picker.h"
#include "search/quiescence.h"
#include "search/search_common.h"
#include "search/singular.h"
#include "search/split_point.h"
#include "search/tt_store.h"

// The scout search and the exclusion search share one body: the exclusion search keeps the
// move loop and drops everything about the node as a whole (entry checks, probes, evaluation,
// forward pruning, stores, learning). The in-check forms share a second body in the same way.

namespace {

constexpr int REVERSE_FUTILITY_MAX_DEPTH = 13;
constexpr int RAZOR_MAX_DEPTH = 3;
constexpr int RAZOR_MARGIN = 50;
constexpr int PV_TABLE_PROBE_MIN_DEPTH = 20;
constexpr int FAIL_HARD_MIN_DEPTH = 10;
constexpr int SELF_SEARCH_MIN_DEPTH = 12;
constexpr int SELF_SEARCH_REDUCTION = 8;
constexpr int NULL_MOVE_MIN_DEPTH = 4;
constexpr int NULL_MOVE_REDUCTION = 8;
constexpr int NULL_MOVE_GUARDED_DEPTH = 12;
constexpr int EXTENSION_SPLIT_DEPTH = 16;
constexpr int SINGULAR_MIN_DEPTH = 16;
constexpr int FUTILE_MODE_MAX_DEPTH = 19;
constexpr int NO_BAD_CAPTURE_SORT_MAX_DEPTH = 5;
constexpr int SPLIT_MIN_DEPTH = 10;
constexpr int LMR_MIN_DEPTH = 6;
constexpr int GAIN_FUTILITY_MAX_DEPTH = 3;
constexpr int EXCHANGE_PRUNING_MAX_DEPTH = 9;
constexpr int BAD_CAPTURE_PRUNING_MAX_DEPTH = 5;
constexpr int IN_CHECK_RESTRICT_MAX_DEPTH = 3;

inline int check_extension(int depth) { return depth < EXTENSION_SPLIT_DEPTH ? 2 : 1; }
template <Colour Us> inline int passer_extension(Move m, int depth) {
    return depth < EXTENSION_SPLIT_DEPTH && is_advanced_passer_move<Us>(m) ? 1 : 0;
}
// The hint stands as a lower bound at nearly the node's depth: the node then trusts its hint
// move instead of testing for a fail high of its own. Asked afresh at each use, since the
// reduced self-search can establish the hint between two uses.
inline bool hint_holds(int hint_value, int hint_depth, int beta, int depth) {
    return hint_value >= beta && hint_depth >= depth - 12;
}
// The hint is tested for being singular at a deep node when it is stored as failing high at
// the depth of the exclusion searches at least.
inline bool singular_test_due(int hint_value, int hint_depth, int beta, int depth) {
    return depth >= SINGULAR_MIN_DEPTH && hint_value >= beta && hint_depth >= singular_test_depth(depth);
}
// A legal move passed over without a value (pruned, not estimated) might have saved the side:
// a loss shown only by the moves that were searched is no loss of the node. Such a node fails
// low no lower than its own bound, and never below a decided loss: inside a mate-score window
// it rather fails high than claim a mate it never proved.
inline int floor_after_passing_over(bool passed_over, int best, int bound) {
    if (!passed_over || best >= -DECIDED_SCORE) return best;
    const int floor = bound > -DECIDED_SCORE ? bound : -DECIDED_SCORE;
    return best > floor ? best : floor;
}
inline Move* refutation_row() {
    return refutation_table[refutation_slot(current_position.board_squares, current_ply->last_move)];
}

// The checks of a node entered by a move: mate distance, height, fifty moves, repetition.
// True when the node is decided, with its value.
inline bool entry_checks(int beta, int& value) {
    const int height = current_height();
    if (height - MATE_SCORE >= beta) {
        value = beta;
        return true;
    }
    if (MATE_SCORE - height < beta) {
        value = beta - 1;
        return true;
    }
    if (height >= MAX_SEARCH_HEIGHT) {
        evaluate();
        value = current_ply->static_eval;
        return true;
    }
    if (drawn_by_rule()) {
        value = 0;
        return true;
    }
    return false;
}

// The win-draw-loss tables' word on a zero-window node: a draw, a win at beta or a loss below
// it decides the node (true, with its value); a lesser win raises the best value instead.
inline bool wdl_decides(int beta, int& best, int& value) {
    if (!wdl_hook(value)) return false;
    if (value == 0) return true;
    if (value > DECIDED_SCORE) {
        if (value >= beta) return true;
        if (value > best) best = value;
        return false;
    }
    return value < -DECIDED_SCORE && value < beta;
}

// The reduction of a quiet move late in the list, in half plies.
template <Colour Us> inline int scout_reduction(Move m, int count, int full_depth) {
    const PlyState* ply = current_ply;
    int r = msb(uint32_t(count));
    if (m == ply->refutation_moves[0] || m == ply->refutation_moves[1]) r = r > 0 ? r - 1 : 0;
    if (r >= 2 && few_pieces_left()) r += r / 2;
    if (full_depth - r > 3 && !exchange_meets_margin<Us>(m, -50)) r += 2;
    if (r == 1 && full_depth - 1 > 3) r = count > 3 ? 2 : 0;
    return r;
}

// Plays `m` and searches it at `reduced_depth`; a fail high under a reduction is searched again
// at `full_depth`, without the fail-high tests.
template <Colour Us> inline int scout_move(Move m, int beta, int reduced_depth, int full_depth, int extension) {
    constexpr Colour Them = opposite(Us);
    make_move<Us>(m);
    int v = -scout_search<Them>(1 - beta, reduced_depth, extension_flags(extension) | SEARCH_FLAGS_CHILD);
    if (v >= beta && reduced_depth < full_depth)
        v = -scout_search<Them>(1 - beta, full_depth,
                                extension_flags(extension) | SEARCH_FLAGS_CHILD | SEARCH_FLAG_NO_FAIL_HIGH_TESTS);
    unmake_move<Us>(m);
    return v;
}

// A fail high of the scout search by move m: store it, and teach the ordering tables when m is
// quiet. `batch_penalty`: the quiet moves the picker handed out before m failed to cut.
inline int scout_cut_off(Move m, int best, int beta, int depth, SearchFlags flags, bool batch_penalty) {
    PlyState* const ply = current_ply;
    ply->best_move = m;
    if (depth >= FAIL_HARD_MIN_DEPTH && best > beta) best = beta;
    tt_store_lower(m, best, depth);
    if (is_quiet_move(m)) {
        if (!(flags & SEARCH_FLAG_NO_KILLER_UPDATE)) update_killers(ply->killer_moves, m);
        const int half = depth / 2;
        const int w = half * half < 64 ? half * half : 64;
        history_add(piece_on(move_from(m)), move_to(m), w, true);
        if (batch_penalty)
            for (const ScoredMove* p = ply->batch_start; p < ply->move_cursor - 1; ++p) {
                const Move q = scored_move_code(*p);
                history_add(piece_on(move_from(q)), move_to(q), w, false);
            }
        if (ply->last_move) update_refutations(refutation_row(), m);
    }
    return best;
}

template <Colour Us, bool Excluding>
int zero_window_search(int beta, int depth, SearchFlags flags) {
    constexpr Colour Them = opposite(Us);
    publish_nodes();
    if (depth <= 1) return scout_quiescence<Us>(beta - 1, beta, 1, flags);

    PlyState* const ply = current_ply;
    const int height = current_height();
    int value;
    if constexpr (!Excluding) {
        if (flags & SEARCH_FLAG_AFTER_MOVE) {
            if (entry_checks(beta, value)) return value;
        } else if (height >= MAX_SEARCH_HEIGHT) {
            // A null move's child or a self-search near the last record: never move out of it.
            evaluate();
            return ply->static_eval;
        }
    }
    if (dtz_hook(value)) return value;

    Move hint = Move(flags & SEARCH_FLAG_MOVE_MASK);
    int hint_depth = -1, hint_value = -MATE_SCORE;
    int best;
    int move_count = 0;
    int searched_count = 0;
    int singular_level = 0;

    if constexpr (!Excluding) {
        if (flags & SEARCH_FLAG_EVALUATE) evaluate();
        if (side_in_check<Us>())
            return scout_search_in_check<Us>(beta, depth, flags & ~(SEARCH_FLAG_AFTER_MOVE | SEARCH_FLAG_EVALUATE));

        const int static_eval = ply->static_eval;
        // Reverse futility: far enough above beta that no move is needed to stay there.
        {
            const int v = static_eval - 90 - 8 * depth - 32 * (depth > 5 ? depth - 5 : 0);
            if (v >= beta && depth <= REVERSE_FUTILITY_MAX_DEPTH &&
                !(flags & (SEARCH_FLAG_NO_FAIL_HIGH_TESTS | SEARCH_FLAG_SELF_SEARCH)) && has_pieces<Us>() &&
                !enemy_pawn_about_to_promote<Us>())
                return v;
        }
        if (static_eval + RAZOR_MARGIN < beta && depth <= RAZOR_MAX_DEPTH) {
            const int v = scout_quiescence<Us>(beta - 1, beta, 1, (flags & SEARCH_FLAG_MOVE_MASK) | SEARCH_FLAG_PROBE_TT);
            return v > static_eval + RAZOR_MARGIN ? v : static_eval + RAZOR_MARGIN;
        }

        ply->best_move = hint;
        int remembered_upper = MATE_SCORE, remembered_upper_depth = 0;
        if (TtEntry* e = tt_probe(ply->position_key)) {
            e->age = tt_age;
            const Move move = e->move;
            const int lower = value_from_table(e->lower), upper = value_from_table(e->upper);
            const int lower_depth = e->lower_depth, upper_depth = e->upper_depth;
            if (upper_depth > 0) {
                remembered_upper = upper;
                remembered_upper_depth = upper_depth;
            }
            if (upper < beta && upper_depth >= depth) return upper;
            if (move) {
                ply->best_move = move;
                hint = move;
                hint_depth = lower_depth;
                if (lower_depth > 0) hint_value = lower;
            }
            if (lower >= beta && lower_depth >= depth) {
                if (move) {
                    ply->best_move = move;
                    if (is_quiet_move(move)) {
                        if (!(flags & SEARCH_FLAG_NO_KILLER_UPDATE)) update_killers(ply->killer_moves, move);
                        if (ply->last_move) update_refutations(refutation_row(), move);
                    }
                    return lower;
                }
                if (!(flags & SEARCH_FLAG_SELF_SEARCH)) return lower;
            }
        }
        PvTableHit stored;
        if (depth >= PV_TABLE_PROBE_MIN_DEPTH && read_pv_table_entry(depth, hint, hint_depth, hint_value, stored) &&
            stored.depth >= depth && !(flags & SEARCH_FLAG_SELF_SEARCH) &&
            halfmove_clocks_compatible(ply->halfmove_clock, stored.halfmove_clock))
            return stored.value;

        best = depth < FAIL_HARD_MIN_DEPTH ? height - MATE_SCORE : beta - 1;
        if (wdl_decides(beta, best, value)) return value;

        // A reduced search of the node itself, to find a move worth trying first.
        if (depth >= SELF_SEARCH_MIN_DEPTH && !(hint && hint_holds(hint_value, hint_depth, beta, depth)) &&
            !(remembered_upper < beta && remembered_upper_depth >= depth - 12) &&
            !(flags & SEARCH_FLAG_NO_FAIL_HIGH_TESTS)) {
            constexpr SearchFlags self_search_flags =
                SEARCH_FLAG_SELF_SEARCH | SEARCH_FLAG_NO_KILLER_UPDATE | SEARCH_FLAG_NO_FAIL_HIGH_TESTS | SEARCH_FLAG_PROBE_TT;
            const int v = scout_search<Us>(beta, depth - SELF_SEARCH_REDUCTION, hint | self_search_flags);
            if (v >= beta) {
                if (ply->best_move) hint = Move(ply->best_move);
                hint_value = beta;
                hint_depth = depth - SELF_SEARCH_REDUCTION;
            }
        }

        if (depth >= NULL_MOVE_MIN_DEPTH && static_eval + 3 >= beta &&
            !(flags & (SEARCH_FLAG_NO_FAIL_HIGH_TESTS | SEARCH_FLAG_SELF_SEARCH)) &&
            !(remembered_upper < beta && remembered_upper_depth >= depth - 10) &&
            (depth < NULL_MOVE_GUARDED_DEPTH || hint_holds(hint_value, hint_depth, beta, depth)) &&
            beta > -DECIDED_SCORE && has_pieces<Us>()) {
            make_null_move();
            const int v = -scout_search<Them>(1 - beta, depth - NULL_MOVE_REDUCTION, SEARCH_FLAG_PROBE_TT);
            unmake_null_move();
            if (v >= beta) {
                if (depth < NULL_MOVE_GUARDED_DEPTH) tt_store_lower(0, v, depth);
                return v;
            }
        }

        if (hint && is_move_pseudo_legal<Us>(hint) && passes_legality_filter<Us>(hint)) {
            move_count = 1;
            int extension;
            if (move_gives_check<Us>(hint))
                extension = check_extension(depth);
            else
                extension = passer_extension<Us>(hint, depth);
            // A recapture on the square the opponent just took on (not after a null move).
            if (depth < EXTENSION_SPLIT_DEPTH && ply->last_move && move_to(hint) == move_to(ply->last_move) &&
                piece_on(move_to(hint)) != NO_PIECE)
                extension = 2;
            if (singular_test_due(hint_value, hint_depth, beta, depth))
                singular_level = extend_if_singular<Us>(extension, flags, beta, singular_test_depth(depth), hint);
            SearchFlags child_flags = extension_flags(extension) | SEARCH_FLAGS_CHILD;
            if (hint_holds(hint_value, hint_depth, beta, depth)) child_flags |= SEARCH_FLAG_NO_FAIL_HIGH_TESTS;
            make_move<Us>(hint);
            const int v = -scout_search<Them>(1 - beta, depth - 2 + extension, child_flags);
            unmake_move<Us>(hint);
            searched_count = 1;
            if (v > best) best = v;
            if (v >= beta) return scout_cut_off(hint, best, beta, depth, flags, false);
        }
    } else {
        best = beta - 1;
    }

    {
        // Move loop set-up; whatever ran in this record before (self-search, singular test) is
        // overwritten here.
        const int static_eval = ply->static_eval;
        ply->hash_move = 0;
        ply->pick_stage = PICK_START;
        ply->pick_flags = 0;
        const Move* row = refutation_row();
        ply->refutation_moves[0] = row[0];
        ply->refutation_moves[1] = row[1];
        Move reversal = 0;
        if (beta > 0 && ply->halfmove_clock >= 2) {
            const Move previous = own_previous_move();
            if (previous && !(previous & MOVE_KIND_MASK) && piece_on(move_from(previous)) == NO_PIECE)
                reversal = make_move_code(move_to(previous), move_from(previous));
        }
        const int late_move_limit = depth * depth / 6 + 3;
        const int futility_value = static_eval + 70 + 8 * depth + 32 * (depth > 7 ? depth - 7 : 0);
        bool futile = false;
        if (futility_value < beta && depth <= FUTILE_MODE_MAX_DEPTH) {
            ply->pick_stage = PICK_FUTILE_START;
            if (futility_value > best) best = futility_value;
            futile = true;
            ply->capture_targets = men_of(Them);
            const int pawnless = static_eval + 200 + 32 * depth;
            if (pawnless < beta) {
                if (pawnless > best) best = pawnless;
                ply->capture_targets &= ~pieces_of(WHITE_PAWN + Them);
            }
        }
        ply->move_cursor = ply->move_list;
        ply->move_list[0] = 0;
        if (depth <= NO_BAD_CAPTURE_SORT_MAX_DEPTH) ply->pick_flags = PICK_FLAG_NO_BAD_CAPTURE_SORT;
        // The main process shares the rest of a deep node's moves with its children once one move
        // has been searched; the exclusion searches never do.
        bool may_split = !Excluding && depth >= SPLIT_MIN_DEPTH && process_count > 1 && is_main_process;
        bool passed_over = false;
        bool split_attempted = false;
        int split_index = -1;
        auto search_move = [&](Move m, int reduced_depth, int full_depth, int extension) {
            ++searched_count;
            return scout_move<Us>(m, beta, reduced_depth, full_depth, extension);
        };

        while (const Move m = pick_next_move<Us>()) {
            if (m == hint) continue;
            if (!passes_legality_filter<Us>(m)) continue;
            ++move_count;
            if (m == reversal) {
                if (best < 0) best = 0;
                continue;
            }
            const int stage = ply->pick_stage;
            const bool gives_check = stage == PICK_FUTILE_CHECKS || move_gives_check<Us>(m);
            const bool quiet = is_quiet_move(m);
            const bool killer = m == ply->killer_moves[0] || m == ply->killer_moves[1];
            // Late-move pruning first: it needs no extension.
            if (quiet && !killer && !gives_check && move_count > late_move_limit) {
                ply->pick_flags &= ~PICK_FLAG_BEST_FIRST;
                passed_over = true;
                continue;
            }
            int extension;
            if (gives_check && exchange_meets_margin<Us>(m, 0))
                extension = check_extension(depth);
            else
                extension = passer_extension<Us>(m, depth);
            const int full_depth = depth - 2 + extension;
            int reduced_depth = full_depth;
            if (quiet) {
                if (!killer) {
                    if (depth >= LMR_MIN_DEPTH) {
                        const int r = scout_reduction<Us>(m, move_count, full_depth);
                        reduced_depth = full_depth - r > LMR_MIN_REDUCED_DEPTH ? full_depth - r : LMR_MIN_REDUCED_DEPTH;
                    }
                }
                // The gain table is large: it is read only where a futility test will use it.
                const bool count_futility = move_count > 7 && depth <= FUTILE_MODE_MAX_DEPTH;
                if (!gives_check && (depth <= GAIN_FUTILITY_MAX_DEPTH || count_futility)) {
                    const int gain = learned_gain(m);
                    if (depth <= GAIN_FUTILITY_MAX_DEPTH && static_eval + gain + 10 < beta) {
                        if (static_eval + gain + 10 > best) best = static_eval + gain + 10;
                        continue;
                    }
                    if (count_futility) {
                        const int f = futility_value - 25 * msb(uint32_t(move_count)) + gain;
                        if (f < beta) {
                            if (f > best) best = f;
                            continue;
                        }
                    }
                }
                if (depth <= EXCHANGE_PRUNING_MAX_DEPTH && has_pieces<Us>() && !exchange_meets_margin<Us>(m, -50)) {
                    passed_over = true;
                    continue;
                }
            } else {
                if ((stage == PICK_FUTILE_CAPTURES && !gives_check && depth <= EXCHANGE_PRUNING_MAX_DEPTH &&
                     !exchange_meets_margin<Us>(m, -50)) ||
                    (stage == PICK_BAD_CAPTURES && !gives_check && depth <= BAD_CAPTURE_PRUNING_MAX_DEPTH)) {
                    passed_over = true;
                    continue;
                }
            }

            if (may_split && searched_count >= 1) {
                if (!split_attempted) {
                    split_attempted = true;
                    split_index = find_free_split_point();
                    if (split_index < 0)
                        may_split = false;
                    else
                        init_split_point(split_index, beta - 1, beta, depth, 0, singular_level, height);
                }
                if (split_index >= 0) {
                    append_split_move(split_index, m, reduced_depth, full_depth, stage, extension);
                    continue;
                }
            }

            const int v = search_move(m, reduced_depth, full_depth, extension);
            if (v > best) best = v;
            if (v >= beta) {
                if constexpr (Excluding) {
                    return v;
                } else {
                    return scout_cut_off(m, best, beta, depth, flags, ply->pick_stage == PICK_QUIETS && !split_attempted);
                }
            }
        }

        if (split_index >= 0) {
            const SplitPoint* const split = &shared_area->split_points[split_index];
            if (run_split_point<Us>(split_index) >= beta) {
                // The finished quiet jobs other than the cut move failed to cut.
                const Move cut = Move(split->best_move);
                const int half = depth / 2;
                const int w = half * half < 64 ? half * half : 64;
                for (int i = 0; i < split->move_count; ++i) {
                    const SplitMove& job = split->moves[i];
                    if ((job.status & SPLIT_MOVE_DONE) && job.pick_stage == PICK_QUIETS && job.move != cut)
                        history_add(piece_on(move_from(job.move)), move_to(job.move), w, false);
                }
                return scout_cut_off(cut, beta, beta, depth, flags, false);
            }
            // Moves the split point had no room for, now that no nested node can take its record.
            for (int i = 0; i < split_overflow_count[height]; ++i) {
                const SplitMove job = split_overflow[height][i];
                const int v = search_move(job.move, job.reduced_depth, job.full_depth, job.extension);
                if (v > best) best = v;
                if (v >= beta) return scout_cut_off(job.move, best, beta, depth, flags, false);
            }
        }

        if constexpr (!Excluding) {
            if (move_count == 0 && !futile) {
                // Not in check and no legal move: stalemate, at any depth.
                tt_store_upper(0, 127);
                tt_store_lower(0, 0, 127);
                return 0;
            }
            best = floor_after_passing_over(passed_over, best, beta - 1);
            if (best < beta) tt_store_upper(best, depth);
        }
        return best;
    }
}

// A fail high of the in-check scout search: fail-soft, no killers or history, only the
// in-check refutation pair learns.
inline int in_check_cut_off(Move m, int v, int depth) {
    PlyState* const ply = current_ply;
    ply->best_move = m;
    tt_store_lower(m, v, depth);
    if (is_quiet_move(m) && ply->last_move) update_refutations(refutation_row() + 2, m);
    return v;
}

template <Colour Us, bool Excluding>
int zero_window_search_in_check(int beta, int depth, SearchFlags flags) {
    constexpr Colour Them = opposite(Us);
    // The in-check forms publish no nodes; their children do.
    if (depth <= 1) return scout_quiescence_in_check<Us>(beta - 1, beta, 1, flags);

    PlyState* const ply = current_ply;
    const int height = current_height();
    int value;
    if constexpr (!Excluding) {
        if ((flags & SEARCH_FLAG_AFTER_MOVE) && entry_checks(beta, value)) return value;
    }
    if (dtz_hook(value)) return value;

    Move hint = Move(flags & SEARCH_FLAG_MOVE_MASK);
    int hint_depth = -1, hint_value = -MATE_SCORE;
    int best = height - MATE_SCORE;
    int move_count = 0;
    int single_evasion = 0;
    bool singular_ran = false;
    ScoredMove* const list = ply->move_list;

    if constexpr (!Excluding) {
        ply->best_move = hint;
        if (TtEntry* e = tt_probe(ply->position_key)) {
            e->age = tt_age;
            const Move move = e->move;
            const int lower = value_from_table(e->lower), upper = value_from_table(e->upper);
            const int lower_depth = e->lower_depth, upper_depth = e->upper_depth;
            if (upper < beta && upper_depth >= depth) return upper;
            if (move) {
                ply->best_move = move;
                hint = move;
                hint_depth = lower_depth;
            }
            if (lower >= beta && lower_depth >= depth) {
                if (move) {
                    ply->best_move = move;
                    if (is_quiet_move(move) && ply->last_move) update_refutations(refutation_row() + 2, move);
                }
                return lower;
            }
            // Only a stored lower bound counts: an entry with no lower bound keeps 0 there.
            if (lower_depth > 0 && lower_depth >= depth - 8 && lower > hint_value) hint_value = lower;
        }
        PvTableHit stored;
        if (depth >= PV_TABLE_PROBE_MIN_DEPTH && read_pv_table_entry(depth, hint, hint_depth, hint_value, stored) &&
            stored.depth >= depth)
            return stored.value;
        if (hint_depth >= depth && hint_value > -DECIDED_SCORE) {
            if (hint_value > best) best = hint_value;
            if (best > beta - 1) best = beta - 1;
        }
        if (wdl_decides(beta, best, value)) return value;
        if (flags & SEARCH_FLAG_EVALUATE) evaluate();
        Bitboard targets = ~Bitboard(0);
        const int static_eval = ply->static_eval;
        if (depth <= IN_CHECK_RESTRICT_MAX_DEPTH && static_eval - 10 < beta) {
            best = static_eval - 10;
            targets = men_of(Them);
            drop_victim_classes<Us>(targets, best, static_eval, beta);
        }
        ply->capture_targets = targets;
        generate_evasions<Us>(list);
        if (!list[0]) return best;
        if (!list[1]) single_evasion = 2;

        if (hint && is_move_pseudo_legal<Us>(hint) && passes_legality_filter<Us>(hint)) {
            move_count = 1;
            int extension = move_gives_check<Us>(hint) ? check_extension(depth) : passer_extension<Us>(hint, depth);
            if (single_evasion > extension) extension = single_evasion;
            if (singular_test_due(hint_value, hint_depth, beta, depth)) {
                extend_if_singular<Us>(extension, flags, beta, singular_test_depth(depth), hint);
                singular_ran = true;
            }
            make_move<Us>(hint);
            evaluate();
            if (side_in_check<Us>()) {
                // Pseudo-legal but no answer to the check.
                unmake_move<Us>(hint);
                move_count = 0;
            } else {
                SearchFlags child_flags = extension_flags(extension) | SEARCH_FLAG_PROBE_TT | SEARCH_FLAG_AFTER_MOVE;
                if (hint_holds(hint_value, hint_depth, beta, depth)) child_flags |= SEARCH_FLAG_NO_FAIL_HIGH_TESTS;
                const int v = -scout_search<Them>(1 - beta, depth - 2 + extension, child_flags);
                unmake_move<Us>(hint);
                if (v > best) best = v;
                if (v >= beta) return in_check_cut_off(hint, v, depth);
            }
        }
    } else {
        // The calling node's targets stand.
        generate_evasions<Us>(list);
        if (!list[0]) return beta - 1;
        best = beta - 1;
    }

    // After a singular test the exclusion search has scored this list already, and scores are
    // ORed in: start again from a fresh list rather than garble the order.
    if (singular_ran) generate_evasions<Us>(list);
    const int late_move_limit = depth * depth / 6 + 3;
    const Move* row = refutation_row();
    ply->refutation_moves[0] = row[2];
    ply->refutation_moves[1] = row[3];
    score_quiet_moves(list);
    ply->move_cursor = list;
    const int static_eval = ply->static_eval;
    bool passed_over = false;

    while (const Move m = select_best_move(ply)) {
        if (m == hint || !passes_legality_filter<Us>(m)) continue;
        ++move_count;
        if (beta > 0 && ply->halfmove_clock >= 2 && is_reversal_move(m)) {
            if (best < 0) best = 0;
            continue;
        }
        const bool gives_check = move_gives_check<Us>(m);
        int extension = gives_check ? check_extension(depth) : passer_extension<Us>(m, depth);
        if (single_evasion > extension) extension = single_evasion;
        const int full_depth = depth - 2 + extension;
        int reduced_depth = full_depth;
        if (is_quiet_move(m)) {
            if (!gives_check) {
                if (move_count > late_move_limit) {
                    passed_over = true;
                    continue;
                }
                if (depth <= GAIN_FUTILITY_MAX_DEPTH) {
                    const int estimate = static_eval + learned_gain(m) + 10;
                    if (estimate < beta) {
                        if (estimate > best) best = estimate;
                        continue;
                    }
                }
            }
            if (depth >= LMR_MIN_DEPTH && move_count > 3) {
                int r = msb(uint32_t(move_count));
                if (r >= 2 && few_pieces_left()) r += r / 2;
                reduced_depth = full_depth - r > LMR_MIN_REDUCED_DEPTH ? full_depth - r : LMR_MIN_REDUCED_DEPTH;
            }
        }
        const int v = scout_move<Us>(m, beta, reduced_depth, full_depth, extension);
        if (v > best) best = v;
        if (v >= beta) {
            if constexpr (Excluding)
                return v;
            else
                return in_check_cut_off(m, v, depth);
        }
    }
    if constexpr (!Excluding) {
        best = floor_after_passing_over(passed_over, best, beta - 1);
        if (best < beta) tt_store_upper(best, depth);
    }
    return best;
}

} // namespace

template <Colour Us> int scout_search(int beta, int depth, SearchFlags flags) {
    return zero_window_search<Us, false>(beta, depth, flags);
}
template <Colour Us> int scout_search_excluding(int beta, int depth, SearchFlags flags) {
    return zero_window_search<Us, true>(beta, depth, flags);
}
template <Colour Us> int scout_search_in_check(int beta, int depth, SearchFlags flags) {
    return zero_window_search_in_check<Us, false>(beta, depth, flags);
}
template <Colour Us> int scout_search_excluding_in_check(int beta, int depth, SearchFlags flags) {
    return zero_window_search_in_check<Us, true>(beta, depth, flags);
}

template int scout_search<WHITE>(int, int, SearchFlags);
template int scout_search<BLACK>(int, int, SearchFlags);
template int scout_search_excluding<WHITE>(int, int, SearchFlags);
template int scout_search_excluding<BLACK>(int, int, SearchFlags);
template int scout_search_in_check<WHITE>(int, int, SearchFlags);
template int scout_search_in_check<BLACK>(int, int, SearchFlags);
template int scout_search_excluding_in_check<WHITE>(int, int, SearchFlags);
template int scout_search_excluding_in_check<BLACK>(int, int, SearchFlags);
