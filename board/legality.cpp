/*
 * Turns the separate move generators into one complete legal list and matches move text against
 * it. In check the evasion generator does the work and its queen promotions are expanded;
 * otherwise captures and quiet moves are written one after the other. A final pass drops illegal
 * moves in place and ends the list with a 0, the mark find_legal_move stops on.
 */
#include "board/legality.h"
#include "board/movegen.h"

template <Colour Us> ScoredMove* generate_legal_moves(ScoredMove* list) {
    constexpr Colour Them = opposite(Us);
    PlyState& ply = *current_ply;
    ScoredMove* end;
    if (king_attacked(Us)) {
        // With less than a full mask generate_evasions would leave out interposing pawn pushes and
        // moves onto the squares missing from it.
        ply.capture_targets = ~Bitboard(0);
        end = generate_evasions<Us>(list);
        // The evasion generator promotes to a queen only; add the other three pieces.
        for (ScoredMove* p = list, *queens_end = end; p < queens_end; ++p) {
            const Move m = scored_move_code(*p);
            if (move_kind(m) != MOVE_KIND_PROMOTE_QUEEN) continue;
            const Square from = move_from(m), to = move_to(m);
            const int bishop = (LIGHT_SQUARES & square_bit(to)) ? MOVE_KIND_PROMOTE_LIGHT_BISHOP
                                                                : MOVE_KIND_PROMOTE_DARK_BISHOP;
            *end++ = make_move_code(from, to, MOVE_KIND_PROMOTE_KNIGHT);
            *end++ = make_move_code(from, to, MOVE_KIND_PROMOTE_ROOK);
            *end++ = make_move_code(from, to, bishop);
        }
    } else {
        ply.capture_targets = men_of(Them);
        end = generate_captures_all_promotions<Us>(list);
        end = generate_quiets<Us>(end);
    }
    // The kept moves slide down over the dropped ones; out never runs ahead of p, so no unread
    // entry is lost.
    ScoredMove* out = list;
    for (ScoredMove* p = list; p < end; ++p)
        if (passes_legality_filter<Us>(scored_move_code(*p))) *out++ = *p;
    *out = 0;
    return out;
}

template ScoredMove* generate_legal_moves<WHITE>(ScoredMove*);
template ScoredMove* generate_legal_moves<BLACK>(ScoredMove*);

ScoredMove* generate_legal_moves(ScoredMove* list) {
    return for_side(current_ply->side_to_move, [&](auto us) { return generate_legal_moves<us>(list); });
}

bool side_to_move_in_check() {
    return king_attacked(Colour(current_ply->side_to_move));
}

static int parse_square(const char* text) {
    if (text[0] < 'a' || text[0] > 'h' || text[1] < '1' || text[1] > '8') return -1;
    // Ranks count in eights from a1 = 0: e4 gives 3 * 8 + 4 = 28.
    return (text[1] - '1') * 8 + (text[0] - 'a');
}

static char promotion_letter(Move m) {
    switch (move_kind(m)) {
    case MOVE_KIND_PROMOTE_KNIGHT: return 'n';
    case MOVE_KIND_PROMOTE_LIGHT_BISHOP:
    case MOVE_KIND_PROMOTE_DARK_BISHOP: return 'b';
    case MOVE_KIND_PROMOTE_ROOK: return 'r';
    case MOVE_KIND_PROMOTE_QUEEN: return 'q';
    default: return 0;
    }
}

Move find_legal_move(const char* text) {
    const int from = parse_square(text);
    if (from < 0) return 0;
    const int to = parse_square(text + 2);
    if (to < 0) return 0;
    // Both squares have parsed, so text[4] is at worst the terminator.
    const char letter = text[4];
    const bool has_letter = letter == 'q' || letter == 'r' || letter == 'b' || letter == 'n';

    ScoredMove list[MOVE_LIST_SIZE];
    generate_legal_moves(list);
    for (const ScoredMove* p = list; *p; ++p) {
        const Move m = scored_move_code(*p);
        if (move_from(m) != from || move_to(m) != to) continue;
        const char wanted = promotion_letter(m);
        // e7e8 without a letter matches no promotion, and e2e4q matches nothing either.
        if (wanted ? (has_letter && letter == wanted) : !has_letter) return m;
    }
    return 0;
}
