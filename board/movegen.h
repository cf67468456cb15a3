// Move generators of the side to move `Us`: captures and promotions, quiet moves, check
// evasions, quiet checks and gainful quiet moves. Each appends scored entries behind `list`,
// writes a terminating 0 and returns the position of that terminator, so lists can be chained.
// They write nothing but the list. The caller evaluates the position first (the attack maps
// and king-line blockers of the current ply record must be current) and sets `capture_targets`
// (capture, evasion and quiet-check generators) or `gain_threshold` (gainful quiets).
#pragma once
#include "board/types.h"

// En-passant captures, queen promotions, checking knight promotions and captures onto
// `capture_targets`. The side to move is not in check.
template <Colour Us> ScoredMove* generate_captures(ScoredMove* list);
// The same with all four promotion pieces for every promotion (tablebase probes, perft).
template <Colour Us> ScoredMove* generate_captures_all_promotions(ScoredMove* list);
// Castling, non-promoting pawn pushes, piece and safe king moves to empty squares, scored by
// the history ratio. The side to move is not in check.
template <Colour Us> ScoredMove* generate_quiets(ScoredMove* list);
// Replies to a check: king moves, captures of the checker and interpositions. With a full
// `capture_targets` every evasion; otherwise only captures of masked men plus queen promotions.
template <Colour Us> ScoredMove* generate_evasions(ScoredMove* list);
// Discovered and direct checks that do not capture a man of `capture_targets`.
template <Colour Us> ScoredMove* generate_quiet_checks(ScoredMove* list);
// The quiet moves of `generate_quiets` whose learned gain reaches `gain_threshold`.
template <Colour Us> ScoredMove* generate_gainful_quiets(ScoredMove* list);
