// The legality filter every search applies to generated and stored moves, and the full legal
// move list built on it (perft, the position command, the root move list). The generators make
// king moves and castling legal already; this filter rejects the two remaining kinds of illegal
// move: a pinned man leaving the line through its king, and an en-passant capture that uncovers
// the king along the rank. The caller evaluates the position first (attack maps and king-line
// blockers of the current ply record must be current).
#pragma once
#include "board/types.h"
#include "board/position.h"
#include "board/tables.h"

// The side's king stands on a square the enemy attacks, by the current ply's attack maps.
inline bool king_attacked(Colour side) { return (current_ply->attack_map[opposite(side)] & pieces_of(WHITE_KING + side)) != 0; }

// True when a pseudo-legal move of the side to move `Us` survives the filter.
template <Colour Us> inline bool passes_legality_filter(Move move) {
    constexpr Colour Them = opposite(Us);
    const Square from = move_from(move);
    const Square to = move_to(move);
    const Square king = lowest_square(pieces_of(WHITE_KING + Us));
    if ((current_ply->king_line_blockers[Them] & square_bit(from)) && !(LINE_THROUGH[king][from] & square_bit(to)))
        return false;
    if ((move & MOVE_KIND_MASK) == MOVE_FLAG_EN_PASSANT && rank_of(king) == rank_of(from)) {
        const Bitboard straight = pieces_of(WHITE_ROOK + Them) | pieces_of(WHITE_QUEEN + Them);
        if (straight & RANK_MASK[rank_of(from)]) {
            const Square captured = to ^ 8; // the square behind the en-passant square, seen from the mover
            const Bitboard occupancy = occupied_squares() & ~square_bit(from) & ~square_bit(captured);
            if (rook_attacks(king, occupancy) & straight) return false;
        }
    }
    return true;
}

// Every legal move of the side to move `Us`: captures with all promotions and quiet moves, or,
// in check, the evasions with the under-promotions added. Writes `capture_targets`. Returns the
// position of the terminating 0.
template <Colour Us> ScoredMove* generate_legal_moves(ScoredMove* list);
// The same for the side to move of the current record.
ScoredMove* generate_legal_moves(ScoredMove* list);
// True when the side to move stands in check (by the enemy attack map).
bool side_to_move_in_check();

// The legal move of the current position written as `text` in coordinate form (e2e4, e7e8q,
// castling as the king's move), or 0 when no legal move matches. The text may go on after the
// move (a space, the next move); a promotion needs its letter.
Move find_legal_move(const char* text);
