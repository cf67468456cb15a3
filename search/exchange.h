// Two cheap questions the searches and the picker ask about a move of the side to move before
// playing it: does the exchange it starts hold a margin, and does it check the enemy king.
// Both read the current ply's attack_map and king_line_blockers, so evaluate first.
#pragma once
#include "board/types.h"

constexpr int PAWN_VALUE = 90;
constexpr int MINOR_VALUE = 325;
constexpr int ROOK_VALUE = 510;
constexpr int QUEEN_VALUE = 975;
constexpr int KING_EXCHANGE_VALUE = 30000;
extern const int32_t EXCHANGE_VALUE[16];

template <Colour Us> int exchange_meets_margin(Move move, int margin);
template <Colour Us> int move_gives_check(Move move);
