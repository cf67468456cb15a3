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

// Takes with the least valuable attacker; returns its value, or 0 when the side has none.
// The taken man leaves the set and the occupancy and may uncover a slider of the same side.
template <Colour Side>
int take_with_least_valuable(SwapSide& side, Square target, Bitboard& occ) {
    static constexpr int ORDER[6][2] = {{WHITE_PAWN, WHITE_PAWN},
                                        {WHITE_KNIGHT, WHITE_KNIGHT},
                                        {WHITE_LIGHT_BISHOP, WHITE_DARK_BISHOP},
                                        {WHITE_ROOK, WHITE_ROOK},
                                        {WHITE_QUEEN, WHITE_QUEEN},
                                        {WHITE_KING, WHITE_KING}};
    const Bitboard* pb = current_position.piece_bitboards;
    for (int kind = 0; kind < 6; ++kind) {
        const Bitboard candidates = side.attackers & (pb[ORDER[kind][0] + Side] | pb[ORDER[kind][1] + Side]);
        if (!candidates) continue;
        const Square from = lowest_square(candidates);
        const int code = ORDER[kind][0];
        if (code == WHITE_KING) return KING_EXCHANGE_VALUE; // the king stays in the set
        side.attackers &= ~square_bit(from);
        if (code == WHITE_KNIGHT) return MINOR_VALUE;
        occ &= ~square_bit(from);
        Bitboard reserves;
        if (code == WHITE_PAWN || code == WHITE_LIGHT_BISHOP) reserves = side.diagonal;
        else if (code == WHITE_ROOK) reserves = side.orthogonal;
        else reserves = side.diagonal | side.orthogonal;
        reserves &= LINE_THROUGH[target][from] & occ & ~side.attackers;
        while (reserves) {
            const Square s = pop_lowest_square(reserves);
            if (!(BETWEEN[target][s] & occ)) {
                side.attackers |= square_bit(s);
                break;
            }
        }
        return EXCHANGE_VALUE[code];
    }
    return 0;
}

} // namespace

template <Colour Us>
int exchange_meets_margin(Move move, int margin) {
    constexpr Colour Them = opposite(Us);
    const Square from = move_from(move), to = move_to(move);
    const uint8_t* board = current_position.board_squares;
    const Bitboard* pb = current_position.piece_bitboards;
    const int a = EXCHANGE_VALUE[board[from]];
    const int v = EXCHANGE_VALUE[board[to]];
    if (v - a >= margin) return 1;
    if (is_king(board[from])) return 1;
    if (current_ply->king_line_blockers[Us] & square_bit(from)) return 1;
    if (move_kind(move) == MOVE_KIND_EN_PASSANT) return 1;
    if (!(current_ply->attack_map[Them] & square_bit(to))) return 1;
    const bool pawn_guard = (PAWN_ATTACKS[Us][to] & pb[WHITE_PAWN + Them]) != 0;
    if (pawn_guard && a - v + margin > PAWN_VALUE) return 0;
    if ((pawn_guard || (KNIGHT_ATTACKS[to] & pb[WHITE_KNIGHT + Them])) && a - v > MINOR_VALUE - margin) return 0;
    Bitboard occ = (pb[WHITE] | pb[BLACK]) & ~square_bit(from);
    const Bitboard diagonal_reach = bishop_attacks(to, occ);
    if ((diagonal_reach & (pb[WHITE_LIGHT_BISHOP + Them] | pb[WHITE_DARK_BISHOP + Them])) && a - v > MINOR_VALUE - margin)
        return 0;

    const Bitboard straight_reach = rook_attacks(to, occ);
    SwapSide them, us;
    them.attackers = attackers_of<Them>(to, occ, diagonal_reach, straight_reach);
    us.attackers = attackers_of<Us>(to, occ, diagonal_reach, straight_reach);
    them.diagonal = BISHOP_RAYS[to] & (pb[WHITE_LIGHT_BISHOP + Them] | pb[WHITE_DARK_BISHOP + Them] | pb[WHITE_QUEEN + Them]);
    them.orthogonal = ROOK_RAYS[to] & (pb[WHITE_ROOK + Them] | pb[WHITE_QUEEN + Them]);
    us.diagonal = BISHOP_RAYS[to] & occ & (pb[WHITE_LIGHT_BISHOP + Us] | pb[WHITE_DARK_BISHOP + Us] | pb[WHITE_QUEEN + Us]);
    us.orthogonal = ROOK_RAYS[to] & occ & (pb[WHITE_ROOK + Us] | pb[WHITE_QUEEN + Us]);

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

template <Colour Us>
int move_gives_check(Move move) {
    constexpr Colour Them = opposite(Us);
    const Square from = move_from(move), to = move_to(move);
    const Square king = lowest_square(current_position.piece_bitboards[WHITE_KING + Them]);
    const Bitboard occ = current_position.piece_bitboards[WHITE] | current_position.piece_bitboards[BLACK];
    if ((current_ply->king_line_blockers[Us] & square_bit(from)) && !(LINE_THROUGH[king][from] & square_bit(to)))
        return 1;
    const int code = current_position.board_squares[from];
    const Bitboard king_bit = square_bit(king);
    if (is_pawn(code)) {
        if (PAWN_ATTACKS[Us][to] & king_bit) return 1;
        constexpr int last_rank = Us == WHITE ? 7 : 0;
        // Any promotion on the king's rank counts, whatever the new piece.
        if (rank_of(to) == last_rank && rank_of(king) == last_rank) return (BETWEEN[to][king] & occ) ? 0 : 1;
        return 0;
    }
    if (code < WHITE_LIGHT_BISHOP) return (KNIGHT_ATTACKS[to] & king_bit) ? 1 : 0;
    if (is_king(code)) return 0;
    const Bitboard rays = code < WHITE_ROOK ? BISHOP_RAYS[to] : code < WHITE_QUEEN ? ROOK_RAYS[to] : QUEEN_RAYS[to];
    return (rays & king_bit) && !(BETWEEN[to][king] & occ) ? 1 : 0;
}

template int exchange_meets_margin<WHITE>(Move, int);
template int exchange_meets_margin<BLACK>(Move, int);
template int move_gives_check<WHITE>(Move);
template int move_gives_check<BLACK>(Move);
