// Two cheap questions the searches and the picker ask about a move of the side to move before
// playing it: does the exchange it starts hold a margin, and does it check the enemy king.
// Both read the current ply's attack_map and king_line_blockers, so evaluate first.
#pragma once
#include "board/bitops.h"
#include "board/position.h"
#include "board/tables.h"
#include "board/types.h"

constexpr int PAWN_VALUE = 90;
constexpr int MINOR_VALUE = 325;
constexpr int ROOK_VALUE = 510;
constexpr int QUEEN_VALUE = 975;
constexpr int KING_EXCHANGE_VALUE = 30000;
extern const int32_t EXCHANGE_VALUE[16];

// The swap-off on the target once no shortcut has answered; `a` and `v` are the values of the
// moving man and of the man on the target square.
template <Colour Us> int exchange_after_shortcuts(Move move, int margin, int a, int v);

// Most moves are answered by a shortcut, so these stay inline and only the swap-off is a call.
template <Colour Us> inline int exchange_meets_margin(Move move, int margin) {
    const Square from = move_from(move), to = move_to(move);
    const int a = EXCHANGE_VALUE[piece_on(from)];
    const int v = EXCHANGE_VALUE[piece_on(to)];
    if (v - a >= margin) return 1;
    if (a == KING_EXCHANGE_VALUE) return 1;
    if (current_ply->king_line_blockers[Us] & square_bit(from)) return 1;
    if (move_kind(move) == MOVE_KIND_EN_PASSANT) return 1;
    if (!(current_ply->attack_map[opposite(Us)] & square_bit(to))) return 1;
    return exchange_after_shortcuts<Us>(move, margin, a, v);
}

// By the moving man's code: the squares from which that man on a square would check a king,
// along an empty-board line (the squares between are tested apart) or by a step. A king never
// checks; a pawn's promotion-rank checks are added by `move_gives_check`.
extern const Bitboard* const CHECK_REACH[16];

// Table lookups in place of a branch on the man's kind, which the order of moves makes hard to
// predict; a pawn or knight reach has nothing between, so the one line test serves all.
template <Colour Us>
inline int move_gives_check(Move move) {
    constexpr Colour Them = opposite(Us);
    constexpr Bitboard PROMOTION_TARGETS = Us == WHITE ? 0xFFull << 56 : 0xFFull;
    const Square from = move_from(move), to = move_to(move);
    const Square king = lowest_square(current_position.piece_bitboards[WHITE_KING + Them]);
    const Bitboard occ = current_position.piece_bitboards[WHITE] | current_position.piece_bitboards[BLACK];
    if ((current_ply->king_line_blockers[Us] & square_bit(from)) && !(LINE_THROUGH[king][from] & square_bit(to)))
        return 1;
    const int code = current_position.board_squares[from];
    Bitboard reach = CHECK_REACH[code][to];
    // Any promotion on the king's rank counts, whatever the new piece.
    const bool promotes = is_pawn(code) & ((PROMOTION_TARGETS >> to) & 1);
    reach |= PROMOTION_TARGETS & (Bitboard(0) - Bitboard(promotes));
    // Seldom taken, so well predicted; and it spares most moves the load of the line table.
    if (!((reach >> king) & 1)) return 0;
    return (BETWEEN[to][king] & occ) ? 0 : 1;
}

