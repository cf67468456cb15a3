/*
 * Searches a position with an open window in negamax form, two depth units to a ply. A node first
 * tries to end on the mate bounds, a draw, a tablebase score or a PV-table result, then settles on
 * a first move, if need be by searching the same position at less depth. That move gets the full
 * window; later ones mostly get a zero-window scout and the full window only when they beat alpha,
 * or are gathered at a split point. The ply record carries the best move and the picker's state,
 * so searches of this same position must finish before the picker is set up.
 */
#include "search/pv_search.h"
#include "board/make.h"
#include "board/movegen.h"
#include "board/validity.h"
#include "eval/evaluate.h"
#include "search/exchange.h"
#include "search/ordering.h"
#include "search/picker.h"
#include "search/pv_line.h"
#include "search/quiescence.h"
#include "search/scout.h"
#include "search/search_common.h"
#include "search/singular.h"
#include "search/split_point.h"
#include "search/tt_store.h"

namespace {

// Depths here are in half plies, so 6 stands for three plies.
constexpr int IID_MIN_DEPTH = 6;
constexpr int IID_LADDER_STEPS = 5;
constexpr int PV_SINGULAR_MIN_DEPTH = 12;
constexpr int PASSER_EXTENSION_MAX_DEPTH = 16;
constexpr int PV_LMR_MIN_DEPTH = 6;
constexpr int PV_SPLIT_MIN_DEPTH = 4;

// Checks and pushes of advanced passed pawns get a full ply; a single reply at least as much.
template <Colour Us> inline int pv_extension(Move m, int depth, int single_reply) {
    // The grounds do not add up: the result is the larger of this value and `single_reply`. A
    // child gets depth - 2 + extension, so a result of 2 leaves the child as deep as its parent.
    int extension = 0;
    if (move_gives_check<Us>(m))
        extension = 2;
    else if (depth < PASSER_EXTENSION_MAX_DEPTH && is_advanced_passer_move<Us>(m))
        extension = 2;
    return extension > single_reply ? extension : single_reply;
}

} // namespace

// `flags` is read by the singular test alone; internal deepening passes a bare move in it, as its
// low half has room for one. The move found is left in `ply->best_move`, where a caller searching
// the same ply picks it up.
template <Colour Us> int pv_search(int alpha, int beta, int depth, SearchFlags flags) {
    constexpr Colour Them = opposite(Us);
    // No publish of its own: the moves after the first go to scout searches, and a line of first
    // moves ends in a PV quiescence search, both of which publish at entry; so even a tree that
    // stays in PV nodes is never more than a line of first moves away from its next publish and poll.
    const int knodes_at_entry = int(node_count >> 10);
    if (depth <= 1) return pv_quiescence<Us>(alpha, beta, 1);

    PlyState* const ply = current_ply;
    const int height = current_height();
    // Being mated on the spot, height - MATE_SCORE, is the worst score possible here, and
    // MATE_SCORE - height bounds the best. At height 6 an alpha of MATE_SCORE - 5 already stands
    // for a quicker mate, so no line from here can improve on it.
    if (height - MATE_SCORE >= beta) return beta;
    if (MATE_SCORE - height <= alpha) return alpha;
    if (height >= MAX_SEARCH_HEIGHT) {
        evaluate();
        return ply->static_eval;
    }
    // Draws come before the table reads, so a stored score cannot hide one.
    if (drawn_by_rule()) return 0;
    int value;
    if (dtz_hook(value)) return value;

    // Kept because alpha may rise through a tablebase win, the mated score or a move; the
    // comparison at the end decides whether a lower bound is stored too.
    const int entry_alpha = alpha;
    ply->best_move = 0;
    Move hash_move = 0;
    // Starting values that lose every comparison: a stored depth of 0 already beats -1, and
    // -MATE_SCORE cannot pass for a value above alpha.
    int hash_depth = -1, hash_value = -MATE_SCORE;

    PvTableHit stored;
    if (read_pv_table_entry(depth, hash_move, hash_depth, hash_value, stored) && stored.depth >= depth &&
        pv_hash_enabled && halfmove_clocks_compatible(ply->halfmove_clock, stored.halfmove_clock)) {
        // A stored draw needs no walk along its line. Another score is refused when the line runs
        // into a draw, and the search then goes on with the stored move as a hint.
        if (stored.value == 0) return 0;
        if (!pv_table_line_ends_in_draw<Us>()) return stored.value;
    }
    // This table gives no cut-off in a PV node, just a move to try first, and that only when its
    // lower bound is deeper than what the PV table offered. A lower depth of 0 gives the move but
    // no value.
    if (TtEntry* e = tt_probe(ply->position_key)) {
        e->age = tt_age;
        const Move move = e->move;
        const int lower = value_from_table(e->lower), lower_depth = e->lower_depth;
        if (move && lower_depth > hash_depth) {
            hash_move = move;
            ply->best_move = move;
            hash_depth = lower_depth;
            if (lower_depth != 0) hash_value = lower;
        }
    }
    if (wdl_hook(value)) {
        if (value == 0) return 0;
        // A tablebase win counts as a lower bound, since a quicker mate may score more; a loss
        // ends the node only when it cannot beat alpha.
        if (value > DECIDED_SCORE) {
            if (value >= beta) return value;
            if (value > alpha) alpha = value;
        } else if (value < -DECIDED_SCORE && value <= alpha) {
            return value;
        }
    }
    evaluate();

    // Internal iterative deepening: find a move worth searching first.
    if (depth >= IID_MIN_DEPTH) {
        // None when a good enough hash move is known already.
        int iid_depth = -1;
        // With no move the try is one ply shallower, with a weak one two plies. At depth 10 a hash
        // move is good enough from stored depth 2 with a value above alpha; otherwise the try runs
        // at depth 6.
        if (!hash_move)
            iid_depth = depth - 2;
        else if (!(hash_value > alpha && hash_depth >= depth - 8))
            iid_depth = depth - 4;
        if (iid_depth > 0) {
            // No move is made, so this call works on the same ply record and overwrites its best
            // move and move list.
            const int v = pv_search<Us>(alpha, beta, iid_depth, hash_move);
            if (v > alpha) {
                hash_depth = iid_depth;
                hash_value = v;
                if (ply->best_move) hash_move = Move(ply->best_move);
            } else {
                // The try failed low, so ever lower bounds are asked at depth - 8 until one holds:
                // alpha less 8, 16, 32, 64 and 128. With alpha at 20 these are 12, 4, -12, -44 and
                // -108.
                for (int i = 0; i < IID_LADDER_STEPS; ++i) {
                    const int bound = alpha - (8 << i);
                    if (hash_move && hash_depth >= depth - 8 && hash_value >= bound) break;
                    const int u = scout_search<Us>(bound, depth - 8,
                                                   hash_move | SEARCH_FLAG_SELF_SEARCH | SEARCH_FLAG_NO_KILLER_UPDATE |
                                                       SEARCH_FLAG_NO_FAIL_HIGH_TESTS | SEARCH_FLAG_PROBE_TT);
                    if (u >= bound) {
                        hash_depth = depth - 8;
                        hash_value = u;
                        if (ply->best_move) hash_move = Move(ply->best_move);
                        break;
                    }
                }
            }
        }
    }

    const bool in_check = side_in_check<Us>();
    int single_reply = 0;
    if (in_check) {
        ply->capture_targets = ~Bitboard(0);
        const int mated = height - MATE_SCORE;
        // No line from here can score below being mated now, so alpha starts at least there.
        if (mated > alpha) alpha = mated;
        generate_evasions<Us>(ply->move_list);
        if (!ply->move_list[0]) return mated;
        if (!ply->move_list[1]) single_reply = 2;
    }

    // `counted` takes in moves that pass the legality filter, even if they are then skipped, and
    // tells stalemate from a fail low; `searched` takes in moves this node has finished itself.
    int counted = 0, searched = 0;
    int exclusion_value = 0, exclusion_depth = 0;
    int singular_level = 0;
    // The hash move passes the same tests as every generated move; in check it must also
    // answer the check, which only making it shows (a stored move may belong to another
    // position, and another process may have written the entry).
    if (hash_move && is_move_pseudo_legal<Us>(hash_move) && passes_legality_filter<Us>(hash_move)) {
        counted = 1;
        int extension = pv_extension<Us>(hash_move, depth, single_reply);
        const int test_depth = singular_test_depth(depth);
        if (depth >= PV_SINGULAR_MIN_DEPTH && hash_value > alpha && hash_depth >= test_depth) {
            const int r = extend_if_singular<Us>(extension, flags, hash_value, test_depth, hash_move);
            singular_level = r;
            if (r > 0) {
                // The stored value is one below the bound the other moves were tested against. A
                // hash value of 50 gives 41 at level 1 and 33 at level 2.
                exclusion_value = (r >= 2 ? hash_value - 16 : hash_value - 8) - 1;
                exclusion_depth = test_depth;
            }
        }
        make_move<Us>(hash_move);
        bool legal = true;
        if (process_count > 1 || in_check) {
            evaluate();
            legal = !side_in_check<Us>();
        }
        if (!legal) {
            unmake_move<Us>(hash_move);
            // Taken back so that an illegal stored move neither hides a stalemate nor shifts the
            // later moves' reductions.
            counted = 0;
        } else {
            const int v = -pv_search<Them>(-beta, -alpha, depth - 2 + extension, extension_flags(extension));
            unmake_move<Us>(hash_move);
            searched = 1;
            if (v > alpha) {
                alpha = v;
                ply->best_move = hash_move;
                if (v >= beta) {
                    tt_store_lower(hash_move, v, depth);
                    return v;
                }
            }
        }
    }

    ply->pick_flags = 0;
    // Each row holds two replies for ordinary positions, then two for positions in check.
    const Move* row = refutation_table[refutation_slot(current_position.board_squares, ply->last_move)];
    if (!in_check) {
        ply->pick_stage = PICK_START;
        ply->refutation_moves[0] = row[0];
        ply->refutation_moves[1] = row[1];
    } else {
        ply->pick_stage = PICK_EVASION_START;
        ply->refutation_moves[0] = row[2];
        ply->refutation_moves[1] = row[3];
    }
    ply->move_list[0] = 0;
    // The hash move has had its turn above, so the picker gets none; the loop drops it when a
    // generator produces it again.
    ply->hash_move = 0;
    ply->move_cursor = ply->move_list;
    bool may_split = process_count > 1 && is_main_process && depth >= PV_SPLIT_MIN_DEPTH;
    int split_index = -1;
    // A move searched by this node itself: a zero-window try, re-searched with the full window
    // when it beats alpha. True on a fail high.
    auto search_move = [&](Move m, int reduced_depth, int new_depth, int extension) {
        make_move<Us>(m);
        int v;
        // At this depth the child drops straight into quiescence, so a scout first would gain
        // nothing.
        if (reduced_depth <= 1) {
            v = -pv_search<Them>(-beta, -alpha, reduced_depth, extension_flags(extension));
        } else {
            v = -scout_search<Them>(-alpha, reduced_depth, extension_flags(extension) | SEARCH_FLAGS_CHILD);
            // The second search uses the unreduced depth, so a reduced result alone never raises
            // alpha.
            if (v > alpha) v = -pv_search<Them>(-beta, -alpha, new_depth, extension_flags(extension));
        }
        unmake_move<Us>(m);
        ++searched;
        if (v > alpha) {
            alpha = v;
            ply->best_move = m;
            if (v >= beta) {
                tt_store_lower(m, v, depth);
                return true;
            }
        }
        return false;
    };

    while (const Move m = pick_next_move<Us>()) {
        if (m == hash_move) continue;
        if (!passes_legality_filter<Us>(m)) continue;
        ++counted;
        // With alpha at 0 or more, going back towards a repetition has nothing to offer. The move
        // was counted first, so a node left with such moves alone is not taken for stalemate.
        if (alpha >= 0 && ply->halfmove_clock >= 2 && is_reversal_move(m)) continue;
        const int extension = pv_extension<Us>(m, depth, single_reply);
        const int new_depth = depth - 2 + extension;
        int reduced_depth = new_depth;
        if (depth >= PV_LMR_MIN_DEPTH && !(m & MOVE_SPECIAL_MASK) && piece_on(move_to(m)) == NO_PIECE &&
            (in_check || (m != ply->killer_moves[0] && m != ply->killer_moves[1])) && counted > 3) {
            // The cut grows with the logarithm of the move number: moves 4 to 7 lose 1, 8 to 15
            // lose 2, 16 to 31 lose 3. A refutation move loses one less, and with few pieces left
            // 2 becomes 3 and 3 becomes 4.
            int r = msb(uint32_t(counted)) - 1;
            if ((m == ply->refutation_moves[0] || m == ply->refutation_moves[1]) && r > 0) --r;
            if (r >= 2 && few_pieces_left()) r += r / 2;
            reduced_depth = new_depth - r > LMR_MIN_REDUCED_DEPTH ? new_depth - r : LMR_MIN_REDUCED_DEPTH;
        }
        // Splitting waits until one move has been searched here, so the split point starts with an
        // alpha that a move has tested. From then on the remaining moves are queued and none is
        // searched in this loop.
        if (may_split && searched >= 1) {
            if (split_index < 0) {
                split_index = find_free_split_point();
                if (split_index < 0) {
                    may_split = false;
                } else {
                    init_split_point(split_index, alpha, beta, depth, 1, singular_level, height);
                }
            }
            if (split_index >= 0) {
                append_split_move(split_index, m, reduced_depth, new_depth, ply->pick_stage, extension);
                continue;
            }
        }
        if (search_move(m, reduced_depth, new_depth, extension)) return alpha;
    }

    if (split_index >= 0) {
        const SplitPoint* const split = &shared_area->split_points[split_index];
        const int v = run_split_point<Us>(split_index);
        if (v > alpha && split->best_move) {
            alpha = v;
            ply->best_move = split->best_move;
        }
        if (v >= beta) {
            tt_store_lower(Move(split->best_move), alpha, depth);
            return alpha;
        }
        // Moves the split point had no room for, now that no nested node can take its record.
        for (int i = 0; i < split_overflow_count[height]; ++i) {
            const SplitMove job = split_overflow[height][i];
            if (search_move(job.move, job.reduced_depth, job.full_depth, job.extension)) return alpha;
        }
    }

    // In check the node falls through instead and returns alpha, which is at least the mated
    // score.
    if (counted == 0 && !in_check) {
        // Stalemate holds at every depth.
        tt_store_upper(0, 127);
        tt_store_lower(0, 0, 127);
        pv_table_store(0, 0, 127, 0, 0, 0);
        return 0;
    }
    tt_store_upper(alpha, depth);
    // Both bounds at the same value and depth make the score exact. The exclusion result was
    // proved for the hash move, so its depth is stored as 0 when another move came out best.
    if (alpha > entry_alpha) {
        const Move best = Move(ply->best_move);
        tt_store_lower(best, alpha, depth);
        pv_table_store(best, alpha, depth, exclusion_value, best == hash_move ? exclusion_depth : 0,
                       int(node_count >> 10) - knodes_at_entry);
    }
    return alpha;
}

// The template body lives in this source file, so both colours are instantiated here for callers
// elsewhere to link against.
template int pv_search<WHITE>(int, int, int, SearchFlags);
template int pv_search<BLACK>(int, int, int, SearchFlags);
