#include "search/pv_line.h"
#include "board/legality.h"
#include "board/make.h"
#include "board/position.h"
#include "board/tables.h"
#include "board/validity.h"
#include "eval/evaluate.h"
#include "search/search_common.h"
#include "search/tt_store.h"

Move pv_line[128];
int32_t pv_line_len;
int32_t pv_line_limit;

// After a move of `Us`: is its own king attacked? A stored move that passes the validity test
// and the pin filter can still ignore a check; the board itself answers, without an evaluation.
template <Colour Us>
static bool own_king_left_attacked() {
    constexpr Colour Them = opposite(Us);
    const Square king = lowest_square(pieces_of(WHITE_KING + Us));
    const Bitboard occupancy = occupied_squares();
    const Bitboard diagonal = pieces_of(WHITE_LIGHT_BISHOP + Them) | pieces_of(WHITE_DARK_BISHOP + Them) | pieces_of(WHITE_QUEEN + Them);
    const Bitboard straight = pieces_of(WHITE_ROOK + Them) | pieces_of(WHITE_QUEEN + Them);
    return ((PAWN_ATTACKS[Us][king] & pieces_of(WHITE_PAWN + Them)) | (KNIGHT_ATTACKS[king] & pieces_of(WHITE_KNIGHT + Them)) |
            (KING_ATTACKS[king] & pieces_of(WHITE_KING + Them)) | (bishop_attacks(king, occupancy) & diagonal) |
            (rook_attacks(king, occupancy) & straight)) != 0;
}

template <Colour Us>
static void collect_pv_line_for() {
    constexpr Colour Them = opposite(Us);
    const int limit = pv_line_limit < MAX_PV_MOVES ? pv_line_limit : MAX_PV_MOVES;
    if (pv_line_len >= limit) {
        pv_line[pv_line_len] = 0;
        return;
    }
    const Move candidate = stored_move(current_ply->position_key);
    evaluate();
    // A stored move is kept only when it is really playable here; the line ends before it otherwise.
    if (king_attacked(Them) || !candidate || !is_move_pseudo_legal<Us>(candidate) ||
        !passes_legality_filter<Us>(candidate)) {
        pv_line[pv_line_len] = 0;
        return;
    }
    make_move<Us>(candidate);
    if (own_king_left_attacked<Us>()) {
        unmake_move<Us>(candidate);
        pv_line[pv_line_len] = 0;
        return;
    }
    pv_line[pv_line_len++] = candidate;
    if (current_ply->halfmove_clock >= 100 || is_repetition()) {
        pv_line[pv_line_len] = 0;
    } else {
        collect_pv_line_for<Them>();
    }
    unmake_move<Us>(candidate);
}

template <Colour Us>
static bool move_fits_for(Move move) {
    evaluate();
    if (!move || !is_move_pseudo_legal<Us>(move) || !passes_legality_filter<Us>(move)) return false;
    // A test, not a node of any search: the count stays as it was.
    const auto nodes = node_count;
    make_move<Us>(move);
    const bool fits = !own_king_left_attacked<Us>();
    unmake_move<Us>(move);
    node_count = nodes;
    return fits;
}

bool move_fits_current_position(Move move) {
    bool fits = false;
    for_side(current_ply->side_to_move, [&](auto us) { fits = move_fits_for<us>(move); });
    return fits;
}

void collect_pv_line() {
    for_side(current_ply->side_to_move, [](auto us) { collect_pv_line_for<us>(); });
}

template <Colour Us>
int pv_table_line_ends_in_draw() {
    constexpr Colour Them = opposite(Us);
    if (current_height() >= MAX_SEARCH_HEIGHT || current_ply->halfmove_clock >= 100 || is_repetition()) return 1;
    PvEntry* e = pv_probe(current_ply->position_key);
    if (!e) return 0;
    e->age = tt_age;
    if (e->value == 0) return 1;
    const Move move = e->move;
    if (!move) return 0;
    // A colliding or torn entry may hold any move: play it only when it fits the position.
    evaluate();
    if (!is_move_pseudo_legal<Us>(move) || !passes_legality_filter<Us>(move)) return 0;
    make_move<Us>(move);
    if (own_king_left_attacked<Us>()) {
        unmake_move<Us>(move);
        return 0;
    }
    const int result = pv_table_line_ends_in_draw<Them>();
    unmake_move<Us>(move);
    return result;
}

template int pv_table_line_ends_in_draw<WHITE>();
template int pv_table_line_ends_in_draw<BLACK>();
