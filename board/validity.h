// The validity test for stored moves (hash, PV-table, killer, refutation and hint moves): does
// a `Move` fit the current position the way a generated move would? Pins and checks to the own
// king are not tested; king moves and castling are tested against the enemy attack map, so the
// caller evaluates the position first.
#pragma once
#include "board/types.h"

// 1 when the move passes, 0 when not; `Us` is the side to move. Every 16-bit value is safe.
template <Colour Us> int is_move_pseudo_legal(Move move);
