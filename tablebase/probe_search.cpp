// The probes that resolve captures and en passant by small searches over the engine's own
// moves; the table lookups they end in are in probe.cpp.
#include <algorithm>
#include "board/legality.h"
#include "board/make.h"
#include "board/movegen.h"
#include "board/position.h"
#include "board/tables.h"
#include "eval/evaluate.h"
#include "tablebase/probe.h"

namespace {

// Room for every move the generators can produce in one position, all promotions included.
constexpr int TB_MOVE_LIST = 256;

inline bool is_en_passant(Move m) { return (m & MOVE_KIND_MASK) == MOVE_FLAG_EN_PASSANT; }
inline bool is_castling(Move m) { return (m & MOVE_KIND_MASK) == MOVE_FLAG_CASTLING; }

// Plays a move that passed the pin and en-passant filter; false (and taken back) when it leaves
// the mover's king attacked. Probes add no nodes.
template <Colour Us>
bool play_if_legal(Move m) {
    make_move<Us>(m);
    --node_count;
    tb_ensure_evaluated();
    if (king_attacked(Us)) {
        unmake_move<Us>(m);
        return false;
    }
    return true;
}

template <Colour Us>
int32_t capture_search(int32_t alpha, int32_t beta, int32_t* ok) {
    constexpr Colour Them = opposite(Us);
    ScoredMove list[TB_MOVE_LIST];
    current_ply->capture_targets = men_of(Them);
    generate_captures_all_promotions<Us>(list);
    for (const ScoredMove* p = list; *p; ++p) {
        const Move m = scored_move_code(*p);
        if (!piece_on(move_to(m)) || is_en_passant(m)) continue;
        if (!passes_legality_filter<Us>(m) || !play_if_legal<Us>(m)) continue;
        const int32_t v = -capture_search<Them>(-beta, -alpha, ok);
        unmake_move<Us>(m);
        if (*ok == TB_PROBE_FAILED) return 0;
        if (v > alpha) {
            if (v >= beta) {
                *ok = TB_PROBE_BY_CAPTURE;
                return v;
            }
            alpha = v;
        }
    }
    const int32_t v = tb_wdl_table_value(ok);
    if (*ok == TB_PROBE_FAILED) return 0;
    if (alpha < v) {
        *ok = TB_PROBE_OK;
        return v;
    }
    *ok = alpha > 0 ? TB_PROBE_BY_CAPTURE : TB_PROBE_OK;
    return alpha;
}

// The best result of the legal en-passant captures, -3 when there is none.
template <Colour Us>
int32_t best_en_passant(int32_t* ok) {
    constexpr Colour Them = opposite(Us);
    const Square ep = current_ply->en_passant_square;
    int32_t best = -3;
    Bitboard pawns = PAWN_ATTACKS[Them][ep] & pieces_of(WHITE_PAWN + Us);
    while (pawns) {
        const Move m = make_move_code(pop_lowest_square(pawns), ep, MOVE_KIND_EN_PASSANT);
        if (!passes_legality_filter<Us>(m) || !play_if_legal<Us>(m)) continue;
        const int32_t v = -capture_search<Them>(-2, 2, ok);
        unmake_move<Us>(m);
        if (*ok == TB_PROBE_FAILED) return 0;
        best = std::max(best, v);
    }
    return best;
}

// Whether a legal move other than en passant exists (the draw then stands).
template <Colour Us>
bool has_other_legal_move() {
    ScoredMove list[TB_MOVE_LIST];
    current_ply->capture_targets = men_of(opposite(Us));
    if (side_to_move_in_check()) {
        generate_evasions<Us>(list);
    } else {
        generate_quiets<Us>(generate_captures<Us>(list));
    }
    for (const ScoredMove* p = list; *p; ++p) {
        const Move m = scored_move_code(*p);
        if (!is_en_passant(m) && !is_castling(m) && passes_legality_filter<Us>(m)) return true;
    }
    return false;
}

// Every move of the tables' world: castling rights are no part of it, so a position that still
// has them is probed like the same position without them (castling would otherwise count as a
// zeroing move or shorten a win that the tables measure without it).
template <Colour Us>
void generate_table_moves(ScoredMove* list) {
    current_ply->capture_targets = men_of(opposite(Us));
    ScoredMove* end = generate_quiets<Us>(generate_captures_all_promotions<Us>(list));
    ScoredMove* kept = list;
    for (ScoredMove* p = list; p != end; ++p)
        if (!is_castling(scored_move_code(*p))) *kept++ = *p;
    *kept = 0;
}

template <Colour Us>
int32_t position_wdl(int32_t* ok) {
    *ok = TB_PROBE_OK;
    tb_ensure_evaluated();
    const int32_t v = capture_search<Us>(-2, 2, ok);
    if (!current_ply->en_passant_square) return v;
    if (*ok == TB_PROBE_FAILED) return 0;
    const int32_t x = best_en_passant<Us>(ok);
    if (*ok == TB_PROBE_FAILED) return 0;
    if (x == -3 || (x < v && v != 0)) return v;
    if (x >= v) return x;
    return has_other_legal_move<Us>() ? 0 : x;
}

template <Colour Us> int32_t position_dtz(int32_t* ok);

template <Colour Us>
int32_t position_dtz_without_ep(int32_t* ok) {
    constexpr Colour Them = opposite(Us);
    tb_ensure_evaluated();
    const int32_t wdl = capture_search<Us>(-2, 2, ok);
    if (*ok == TB_PROBE_FAILED || wdl == 0) return 0;
    if (*ok == TB_PROBE_BY_CAPTURE) return wdl == 2 ? 1 : 101;

    ScoredMove list[TB_MOVE_LIST];
    generate_table_moves<Us>(list);

    if (wdl > 0) {
        // A pawn move that keeps the win zeroes the counter at once.
        for (const ScoredMove* p = list; *p; ++p) {
            const Move m = scored_move_code(*p);
            if (!is_pawn(piece_on(move_from(m))) || piece_on(move_to(m)) || is_en_passant(m)) continue;
            if (!passes_legality_filter<Us>(m) || !play_if_legal<Us>(m)) continue;
            const int32_t v = -capture_search<Them>(-2, 1 - wdl, ok);
            unmake_move<Us>(m);
            if (*ok == TB_PROBE_FAILED) return 0;
            if (v == wdl) return wdl == 2 ? 1 : 101;
        }
    }
    int32_t d = tb_dtz_table_value(wdl, ok) + 1;
    if (*ok >= 0) {
        if (wdl & 1) d += 100;
        return wdl < 0 ? -d : d;
    }

    // The file stores the other side to move: one ply more through the replies. A file that
    // stored neither side could recurse without end, so the ply stack bounds the search.
    if (current_height() + current_ply->piece_count + 2 >= MAX_PLY) {
        *ok = TB_PROBE_FAILED;
        return 0;
    }
    *ok = TB_PROBE_OK;
    if (wdl > 0) {
        int32_t best = 65535;
        for (const ScoredMove* p = list; *p; ++p) {
            const Move m = scored_move_code(*p);
            if (is_pawn(piece_on(move_from(m))) || piece_on(move_to(m)) || is_en_passant(m)) continue;
            if (!passes_legality_filter<Us>(m) || !play_if_legal<Us>(m)) continue;
            const int32_t v = -position_dtz<Them>(ok);
            unmake_move<Us>(m);
            if (*ok == TB_PROBE_FAILED) return 0;
            if (v > 0 && v + 1 < best) best = v + 1;
        }
        return best;
    }
    int32_t best = -1;
    for (const ScoredMove* p = list; *p; ++p) {
        const Move m = scored_move_code(*p);
        if (!passes_legality_filter<Us>(m) || !play_if_legal<Us>(m)) continue;
        int32_t v;
        if (current_ply->halfmove_clock == 0)
            v = wdl == -2 ? -1 : (capture_search<Them>(1, 2, ok) == 2 ? 0 : -101);
        else
            v = -position_dtz<Them>(ok) - 1;
        unmake_move<Us>(m);
        if (*ok == TB_PROBE_FAILED) return 0;
        best = std::min(best, v);
    }
    return best;
}

template <Colour Us>
int32_t position_dtz(int32_t* ok) {
    *ok = TB_PROBE_OK;
    const int32_t v = position_dtz_without_ep<Us>(ok);
    if (!current_ply->en_passant_square) return v;
    if (*ok == TB_PROBE_FAILED) return 0;
    int32_t x = best_en_passant<Us>(ok);
    if (*ok == TB_PROBE_FAILED) return 0;
    if (x == -3) return v;
    x = TB_DTZ_OF_WDL[x + 2];
    if (v < -100) return x >= 0 ? x : v;
    if (v < 0) return x >= 0 || x < -100 ? x : v;
    if (v > 100) return x > 0 ? x : v;
    if (v > 0) return x == 1 ? 1 : v;
    if (x >= 0) return x;
    return has_other_legal_move<Us>() ? v : x;
}

}  // namespace

void tb_ensure_evaluated() { evaluate(); }

int32_t tb_capture_search(int32_t alpha, int32_t beta, int32_t* ok) {
    return for_side(current_ply->side_to_move, [&](auto us) { return capture_search<us>(alpha, beta, ok); });
}

int32_t tb_position_wdl(int32_t* ok) {
    return for_side(current_ply->side_to_move, [ok](auto us) { return position_wdl<us>(ok); });
}

int32_t tb_position_dtz_without_ep(int32_t* ok) {
    return for_side(current_ply->side_to_move, [ok](auto us) { return position_dtz_without_ep<us>(ok); });
}

int32_t tb_position_dtz(int32_t* ok) {
    return for_side(current_ply->side_to_move, [ok](auto us) { return position_dtz<us>(ok); });
}
