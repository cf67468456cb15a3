#include "search/quiescence.h"
#include "board/make.h"
#include "board/movegen.h"
#include "board/validity.h"
#include "eval/evaluate.h"
#include "search/exchange.h"
#include "search/ordering.h"
#include "search/picker.h"
#include "search/search_common.h"
#include "search/tt_store.h"

namespace {

constexpr int STAND_PAT_BONUS = 3;
constexpr int QUIET_HASH_MOVE_MIN_DEPTH = -8;
constexpr int QUIESCENCE_EXCHANGE_MARGIN = -50;
constexpr int QUIET_CHECK_MIN_DEPTH = -2;
constexpr int QUIET_CHECK_MARGIN = 50;
constexpr int GAINFUL_QUIET_MARGIN = 30;
constexpr int GAIN_THRESHOLD_BONUS = 6;
constexpr int MAX_GAINFUL_QUIETS = 3;
constexpr int QUIESCENCE_TT_DEPTH = 1;
constexpr int IN_CHECK_EVAL_MARGIN = 10;
constexpr int LATE_EVASION_COUNT = 3;
constexpr int EVASION_GAIN_MARGIN = 10;

// The checks every quiescence node makes before anything else: height, draws, tablebases.
// True when the node is decided, with its value; the WDL hook may raise alpha instead.
inline bool quiescence_entry(int& alpha, int beta, int& value) {
    PlyState* const ply = current_ply;
    // Also without a move leading here (a null move's child): nothing may ever make a move out
    // of the last ply record.
    if (current_height() >= MAX_SEARCH_HEIGHT) {
        evaluate();
        value = ply->static_eval;
        return true;
    }
    if (drawn_by_rule()) {
        value = 0;
        return true;
    }
    int score;
    if (dtz_hook(score)) {
        value = score;
        return true;
    }
    if (wdl_hook(score)) {
        if (score == 0 || (score > DECIDED_SCORE && score >= beta) || (score < -DECIDED_SCORE && score <= alpha)) {
            value = score;
            return true;
        }
        if (score > DECIDED_SCORE && score > alpha) alpha = score;
    }
    return false;
}

// The table's word on a quiescence node: a stored bound that decides returns it (not in the PV
// forms), and the move of an entry with a lower bound becomes the hash move.
template <bool Pv>
inline bool quiescence_table_cut(int alpha, int beta, Move& hash_move, int& value) {
    const TtEntry* e = tt_probe(current_ply->position_key);
    if (!e) return false;
    const int lower = value_from_table(e->lower), upper = value_from_table(e->upper);
    const Move move = e->move;
    const int upper_depth = e->upper_depth;
    if (e->lower_depth) {
        if (!Pv && lower >= beta) {
            value = lower;
            return true;
        }
        hash_move = move;
    }
    if (!Pv && upper_depth && upper <= alpha) {
        value = upper;
        return true;
    }
    return false;
}

template <Colour Us, bool Pv>
inline int quiescence_child(int alpha, int beta, int depth) {
    constexpr Colour Them = opposite(Us);
    if constexpr (Pv)
        return -pv_quiescence<Them>(-beta, -alpha, depth - 1);
    else
        return -scout_quiescence<Them>(-beta, -alpha, depth - 1, SEARCH_FLAGS_CHILD);
}

template <Colour Us, bool Pv>
inline int quiescence_check_child(int alpha, int beta, int depth) {
    constexpr Colour Them = opposite(Us);
    if constexpr (Pv)
        return -pv_quiescence_in_check<Them>(-beta, -alpha, depth - 1, SEARCH_FLAGS_CHILD);
    else
        return -scout_quiescence_in_check<Them>(-beta, -alpha, depth - 1, SEARCH_FLAGS_CHILD);
}

// Makes the move, searches its child (an ordinary quiescence node, or the check node that must
// answer a checking move), unmakes it and raises the best value and alpha. True when the value
// reaches beta; the caller then ends the node on `best`.
template <Colour Us, bool Pv, bool Checking>
inline bool quiescence_move_cuts(Move m, int depth, int& best, int& alpha, int beta) {
    make_move<Us>(m);
    const int v = Checking ? quiescence_check_child<Us, Pv>(alpha, beta, depth) : quiescence_child<Us, Pv>(alpha, beta, depth);
    unmake_move<Us>(m);
    if (v <= best) return false;
    best = v;
    if (v <= alpha) return false;
    alpha = v;
    return v >= beta;
}

// A cut by move `m`: its value is stored as a lower bound.
inline int stored_cut(Move m, int v) {
    tt_store_lower(m, v, QUIESCENCE_TT_DEPTH);
    return v;
}

template <Colour Us, bool Pv>
int quiescence(int alpha, int beta, int depth, SearchFlags flags) {
    constexpr Colour Them = opposite(Us);
    // The PV forms take no bound from the table and search every capture and promotion with a
    // PV child, so their trees can grow large without a zero-window node: they publish and poll.
    if constexpr (Pv) publish_nodes();
    PlyState* const ply = current_ply;
    int value;
    if (quiescence_entry(alpha, beta, value)) return value;
    if (Pv || (flags & SEARCH_FLAG_EVALUATE)) evaluate();
    if (side_in_check<Us>()) {
        if constexpr (Pv)
            return pv_quiescence_in_check<Us>(alpha, beta, depth, SEARCH_FLAG_PROBE_TT);
        else
            return scout_quiescence_in_check<Us>(alpha, beta, depth, SEARCH_FLAG_PROBE_TT);
    }

    const int static_eval = ply->static_eval;
    int best = static_eval + STAND_PAT_BONUS;
    if (best > alpha) {
        alpha = best;
        if (best >= beta) return best;
    }
    int gains = 0;
    Move hash_move = 0;

    if (Pv || (flags & SEARCH_FLAG_PROBE_TT)) {
        if (quiescence_table_cut<Pv>(alpha, beta, hash_move, value)) return value;
    }

    Bitboard targets = men_of(Them);
    drop_victim_classes<Us>(targets, best, static_eval, alpha);
    ply->capture_targets = targets;

    auto quiet_checks_run = [&] {
        return depth >= 0 || (depth >= QUIET_CHECK_MIN_DEPTH && static_eval + QUIET_CHECK_MARGIN >= alpha);
    };

    if (hash_move && is_move_pseudo_legal<Us>(hash_move) && passes_legality_filter<Us>(hash_move)) {
        const Square from = move_from(hash_move), to = move_to(hash_move);
        const bool capture_or_special = (targets & square_bit(to)) || (hash_move & MOVE_SPECIAL_MASK);
        if (capture_or_special || (depth >= QUIET_HASH_MOVE_MIN_DEPTH &&
                                   (static_eval + learned_gain(hash_move) > alpha || move_gives_check<Us>(hash_move)))) {
            gains = EXCHANGE_VALUE[piece_on(to)] > EXCHANGE_VALUE[piece_on(from)] ? 1 : 0;
            // A quiet hash move here gives check or hopes for its gain; either way its child is
            // an ordinary quiescence node, which finds a check itself.
            if (quiescence_move_cuts<Us, Pv, false>(hash_move, depth, best, alpha, beta)) return stored_cut(hash_move, best);
            if (!Pv && !capture_or_special && !quiet_checks_run() && alpha >= beta - 1) return alpha;
        }
    }

    // Captures, best first.
    generate_captures<Us>(ply->move_list);
    ply->move_cursor = ply->move_list;
    while (const Move m = select_best_move(ply)) {
        if (m == hash_move || !passes_legality_filter<Us>(m) || !exchange_meets_margin<Us>(m, QUIESCENCE_EXCHANGE_MARGIN))
            continue;
        if (EXCHANGE_VALUE[piece_on(move_to(m))] > EXCHANGE_VALUE[piece_on(move_from(m))]) ++gains;
        if (quiescence_move_cuts<Us, Pv, false>(m, depth, best, alpha, beta)) return stored_cut(m, best);
    }
    if (!quiet_checks_run()) return best;

    // A reversal only matters to a side that is not behind.
    auto reversal = [&](Move m) { return alpha >= 0 && ply->halfmove_clock >= 2 && is_reversal_move(m); };
    // Quiet checks: the child must answer them.
    generate_quiet_checks<Us>(ply->move_list);
    ply->move_cursor = ply->move_list;
    while (const Move m = select_best_move(ply)) {
        if (m == hash_move || !passes_legality_filter<Us>(m) || reversal(m) ||
            !exchange_meets_margin<Us>(m, QUIESCENCE_EXCHANGE_MARGIN))
            continue;
        if (quiescence_move_cuts<Us, Pv, true>(m, depth, best, alpha, beta)) return stored_cut(m, best);
    }

    // Gainful quiet moves, only in a calm position: nothing of ours threatened, no discovered
    // check prepared against us, no enemy pawn about to queen.
    if (gains == 0 && static_eval + GAINFUL_QUIET_MARGIN >= alpha && !(ply->threatened_pieces & men_of(Us)) &&
        !(ply->king_line_blockers[Them] & men_of(Them) & ~pieces_of(WHITE_PAWN + Them)) &&
        !enemy_pawn_about_to_promote<Us>()) {
        ply->gain_threshold = alpha - static_eval + GAIN_THRESHOLD_BONUS;
        generate_gainful_quiets<Us>(ply->move_list);
        ply->move_cursor = ply->move_list;
        int searched = 0;
        while (searched < MAX_GAINFUL_QUIETS) {
            const Move m = select_best_move(ply);
            if (!m) break;
            if (m == hash_move || !passes_legality_filter<Us>(m) || reversal(m) ||
                !exchange_meets_margin<Us>(m, QUIESCENCE_EXCHANGE_MARGIN))
                continue;
            ++gains;
            ++searched;
            if (quiescence_move_cuts<Us, Pv, false>(m, depth, best, alpha, beta)) {
                update_killers(ply->killer_moves, m);
                return stored_cut(m, best);
            }
        }
    }

    if (depth >= 0 || static_eval + QUIET_CHECK_MARGIN >= alpha) tt_store_upper(best, QUIESCENCE_TT_DEPTH);
    return best;
}

template <Colour Us, bool Pv>
int quiescence_in_check(int alpha, int beta, int depth, SearchFlags flags) {
    constexpr Colour Them = opposite(Us);
    if constexpr (Pv) publish_nodes();
    PlyState* const ply = current_ply;
    int value;
    if (quiescence_entry(alpha, beta, value)) return value;
    Move hash_move = 0;
    if (flags & SEARCH_FLAG_PROBE_TT) {
        if (quiescence_table_cut<Pv>(alpha, beta, hash_move, value)) return value;
    }
    if (flags & SEARCH_FLAG_EVALUATE) evaluate();

    const int static_eval = ply->static_eval;
    Bitboard targets = ~Bitboard(0);
    int best = current_height() - MATE_SCORE;
    if (!Pv && static_eval - IN_CHECK_EVAL_MARGIN <= alpha) {
        targets = men_of(Them);
        best = static_eval - IN_CHECK_EVAL_MARGIN;
        drop_victim_classes<Us>(targets, best, static_eval, alpha);
    }
    ply->capture_targets = targets;
    if (best > alpha) alpha = best;

    ScoredMove* const list = ply->move_list;
    generate_evasions<Us>(list);
    if (!list[0]) return best;
    int single_reply = 0;
    if (!list[1]) {
        single_reply = 1;
    } else {
        const Move* pair = refutation_table[refutation_slot(current_position.board_squares, ply->last_move)];
        ply->refutation_moves[0] = pair[2];
        ply->refutation_moves[1] = pair[3];
        score_quiet_moves(list);
        if (hash_move && (Pv || (targets & square_bit(move_to(hash_move))) || (hash_move & MOVE_SPECIAL_MASK))) {
            for (ScoredMove* p = list; *p; ++p)
                if (scored_move_code(*p) == hash_move) {
                    *p = ScoredMove(0x7fff << 16) | hash_move;
                    break;
                }
        }
    }
    ply->move_cursor = list;

    int count = 0;
    bool passed_over = false;
    while (const Move m = select_best_move(ply)) {
        if (!passes_legality_filter<Us>(m)) continue;
        ++count;
        if (alpha >= 0 && ply->halfmove_clock >= 2 && is_reversal_move(m)) {
            if (best < 0) best = 0;
            continue;
        }
        if (!Pv && piece_on(move_to(m)) == NO_PIECE && !(m & MOVE_SPECIAL_MASK)) {
            if (count > LATE_EVASION_COUNT && !move_gives_check<Us>(m)) {
                passed_over = true;
                continue;
            }
            const int estimate = static_eval + learned_gain(m) + EVASION_GAIN_MARGIN;
            if (estimate <= alpha) {
                if (estimate > best) best = estimate;
                continue;
            }
        }
        if (quiescence_move_cuts<Us, Pv, false>(m, depth + single_reply, best, alpha, beta)) return best;
    }
    // A late evasion passed over might have escaped: the evasions searched prove no mate, so
    // the node fails low no lower than alpha and never below a decided loss.
    if (passed_over && best < -DECIDED_SCORE) best = alpha > -DECIDED_SCORE ? alpha : -DECIDED_SCORE;
    return best;
}

} // namespace

template <Colour Us> int scout_quiescence(int alpha, int beta, int depth, SearchFlags flags) {
    return quiescence<Us, false>(alpha, beta, depth, flags);
}
template <Colour Us> int pv_quiescence(int alpha, int beta, int depth) {
    return quiescence<Us, true>(alpha, beta, depth, SEARCH_FLAGS_CHILD);
}
template <Colour Us> int scout_quiescence_in_check(int alpha, int beta, int depth, SearchFlags flags) {
    return quiescence_in_check<Us, false>(alpha, beta, depth, flags);
}
template <Colour Us> int pv_quiescence_in_check(int alpha, int beta, int depth, SearchFlags flags) {
    return quiescence_in_check<Us, true>(alpha, beta, depth, flags);
}

template int scout_quiescence<WHITE>(int, int, int, SearchFlags);
template int scout_quiescence<BLACK>(int, int, int, SearchFlags);
template int pv_quiescence<WHITE>(int, int, int);
template int pv_quiescence<BLACK>(int, int, int);
template int scout_quiescence_in_check<WHITE>(int, int, int, SearchFlags);
template int scout_quiescence_in_check<BLACK>(int, int, int, SearchFlags);
template int pv_quiescence_in_check<WHITE>(int, int, int, SearchFlags);
template int pv_quiescence_in_check<BLACK>(int, int, int, SearchFlags);
