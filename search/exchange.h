// Two cheap questions the searches and the picker ask about a move of the side to move before
// playing it: does the exchange it starts hold a margin, and does it check the enemy king.
// Both read the current ply's attack_map and king_line_blockers, so evaluate first.
#pragma once
#include "board/bitops.h"
#include "board/position.h"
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
template <Colour Us> int move_gives_check(Move move);
