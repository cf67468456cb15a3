#include "search/exchange.h"
#include "board/position.h"
#include "board/tables.h"

const int32_t EXCHANGE_VALUE[16] = {
    0, 0, PAWN_VALUE, PAWN_VALUE, MINOR_VALUE, MINOR_VALUE, MINOR_VALUE, MINOR_VALUE, MINOR_VALUE, MINOR_VALUE,
    ROOK_VALUE, ROOK_VALUE, QUEEN_VALUE, QUEEN_VALUE, KING_EXCHANGE_VALUE, KING_EXCHANGE_VALUE,
};

namespace {

// One side of the swap-off: who can take on the target now, and the sliders in reserve behind.
struct SwapSide {
    Bitboard attackers;   // men of this side that can take on the target now
    Bitboard diagonal;    // reserve bishops and queens on the target's empty-board diagonals
    Bitboard orthogonal;  // reserve rooks and queens on the target's empty-board rank and file
};

// `diagonal_reach` and `straight_reach` are the bishop and rook attacks of the target through
// `occ`, computed once for both sides.
template <Colour Side>
Bitboard attackers_of(Square target, Bitboard occ, Bitboard diagonal_reach, Bitboard straight_reach) {
    const Bitboard* pb = current_position.piece_bitboards;
    const Bitboard bishops = pb[WHITE_LIGHT_BISHOP + Side] | pb[WHITE_DARK_BISHOP + Side] | pb[WHITE_QUEEN + Side];
    const Bitboard rooks = pb[WHITE_ROOK + Side] | pb[WHITE_QUEEN + Side];
    return ((PAWN_ATTACKS[opposite(Side)][target] & pb[WHITE_PAWN + Side]) |
            (KNIGHT_ATTACKS[target] & pb[WHITE_KNIGHT + Side]) | (KING_ATTACKS[target] & pb[WHITE_KING + Side]) |
            (diagonal_reach & bishops) | (straight_reach & rooks)) &
           occ;
}

// The man on `from` has taken on the target: it leaves the set and the occupancy, and the first
// of `reserves` that now sees the target along the vacated line joins the set.
inline void vacate_line(SwapSide& side, Square target, Bitboard& occ, Square from, Bitboard reserves) {
    side.attackers &= ~square_bit(from);
    occ &= ~square_bit(from);
    reserves &= LINE_THROUGH[target][from] & occ & ~side.attackers;
    while (reserves) {
        const Square s = pop_lowest_square(reserves);
        if (!(BETWEEN[target][s] & occ)) {
            side.attackers |= square_bit(s);
            return;
        }
    }
}

// Takes with the least valuable attacker (pawn, knight, bishop, rook, queen, king; the lowest
// square within a kind); returns its value, or 0 when the side has none.
template <Colour Side>
inline int take_with_least_valuable(SwapSide& side, Square target, Bitboard& occ) {
    const Bitboard* pb = current_position.piece_bitboards;
    const Bitboard attackers = side.attackers;
    if (!attackers) return 0;
    Bitboard candidates;
    if ((candidates = attackers & pb[WHITE_PAWN + Side])) {
        vacate_line(side, target, occ, lowest_square(candidates), side.diagonal);
        return PAWN_VALUE;
    }
    if ((candidates = attackers & pb[WHITE_KNIGHT + Side])) {
        side.attackers &= ~square_bit(lowest_square(candidates)); // no line runs through a knight's square
        return MINOR_VALUE;
    }
    if ((candidates = attackers & (pb[WHITE_LIGHT_BISHOP + Side] | pb[WHITE_DARK_BISHOP + Side]))) {
        vacate_line(side, target, occ, lowest_square(candidates), side.diagonal);
        return MINOR_VALUE;
    }
    if ((candidates = attackers & pb[WHITE_ROOK + Side])) {
        vacate_line(side, target, occ, lowest_square(candidates), side.orthogonal);
        return ROOK_VALUE;
    }
    if ((candidates = attackers & pb[WHITE_QUEEN + Side])) {
        vacate_line(side, target, occ, lowest_square(candidates), side.diagonal | side.orthogonal);
        return QUEEN_VALUE;
    }
    return KING_EXCHANGE_VALUE; // only the king is left, and it stays in the set
}

} // namespace

template <Colour Us>
int exchange_after_shortcuts(Move move, int margin, int a, int v) {
    constexpr Colour Them = opposite(Us);
    const Square from = move_from(move), to = move_to(move);
    const Bitboard* pb = current_position.piece_bitboards;
    const bool pawn_guard = (PAWN_ATTACKS[Us][to] & pb[WHITE_PAWN + Them]) != 0;
    if (pawn_guard && a - v + margin > PAWN_VALUE) return 0;
    if ((pawn_guard || (KNIGHT_ATTACKS[to] & pb[WHITE_KNIGHT + Them])) && a - v > MINOR_VALUE - margin) return 0;
    Bitboard occ = (pb[WHITE] | pb[BLACK]) & ~square_bit(from);
    SwapSide them, us;
    them.diagonal = BISHOP_RAYS[to] & (pb[WHITE_LIGHT_BISHOP + Them] | pb[WHITE_DARK_BISHOP + Them] | pb[WHITE_QUEEN + Them]);
    us.diagonal = BISHOP_RAYS[to] & occ & (pb[WHITE_LIGHT_BISHOP + Us] | pb[WHITE_DARK_BISHOP + Us] | pb[WHITE_QUEEN + Us]);
    // A slider lookup is a likely cache miss: skip it when no slider of that kind stands on the
    // target's lines at all.
    const Bitboard diagonal_reach = (them.diagonal | us.diagonal) ? bishop_attacks(to, occ) : 0;
    if ((diagonal_reach & (pb[WHITE_LIGHT_BISHOP + Them] | pb[WHITE_DARK_BISHOP + Them])) && a - v > MINOR_VALUE - margin)
        return 0;

    them.orthogonal = ROOK_RAYS[to] & (pb[WHITE_ROOK + Them] | pb[WHITE_QUEEN + Them]);
    us.orthogonal = ROOK_RAYS[to] & occ & (pb[WHITE_ROOK + Us] | pb[WHITE_QUEEN + Us]);
    const Bitboard straight_reach = (them.orthogonal | us.orthogonal) ? rook_attacks(to, occ) : 0;
    them.attackers = attackers_of<Them>(to, occ, diagonal_reach, straight_reach);
    us.attackers = attackers_of<Us>(to, occ, diagonal_reach, straight_reach);

    int balance = v;
    int on_target = a;
    for (;;) {
        const int taken_by_them = take_with_least_valuable<Them>(them, to, occ);
        if (!taken_by_them) return 1;
        balance -= on_target;
        on_target = taken_by_them;
        if (balance < -15000) return 0; // our king was taken: its capture was illegal
        balance += on_target;            // we are assumed to take back
        if (balance < margin) return 0;
        const int taken_by_us = take_with_least_valuable<Us>(us, to, occ);
        if (!taken_by_us) return 0;
        on_target = taken_by_us;
        if (balance > 15000) return 1;
        if (balance - on_target >= margin) return 1;
    }
}

static const Bitboard NO_SQUARES[64] = {};

const Bitboard* const CHECK_REACH[16] = {
    NO_SQUARES,     NO_SQUARES,     PAWN_ATTACKS[WHITE], PAWN_ATTACKS[BLACK], KNIGHT_ATTACKS, KNIGHT_ATTACKS,
    BISHOP_RAYS,    BISHOP_RAYS,    BISHOP_RAYS,         BISHOP_RAYS,         ROOK_RAYS,      ROOK_RAYS,
    QUEEN_RAYS,     QUEEN_RAYS,     NO_SQUARES,          NO_SQUARES,
};

template int exchange_after_shortcuts<WHITE>(Move, int, int, int);
template int exchange_after_shortcuts<BLACK>(Move, int, int, int);
