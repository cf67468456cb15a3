#include "eval/kpk.h"
#include <cstring>
#include "board/bitops.h"
#include "board/tables.h"

uint64_t KPK_BITBASE[2][64][64];

namespace {

// Squares next to at least one square of `b` (a square of `b` itself only when another square
// of `b` touches it).
Bitboard squares_next_to(Bitboard b) {
    const Bitboard toward_h = (b & ~FILE_H_MASK) << 1, toward_a = (b & ~FILE_A_MASK) >> 1;
    const Bitboard row = b | toward_h | toward_a;
    return toward_h | toward_a | row << 8 | row >> 8;
}

// Lone king to move, pawn on `p`, strong king on `k`: the weak-king squares from which every
// move leads to a position won with the pawn's side to move, and there is at least one move.
Bitboard won_with_weak_king_to_move(Square p, Square k) {
    const Bitboard pawn_attacks = PAWN_ATTACKS[WHITE][p];
    const Bitboard near_strong_king = KING_ATTACKS[k];
    // The weak king may step onto the pawn when the strong king does not guard it: it takes the
    // pawn. That successor has two men on one square, so its bit is clear and the step counts as
    // a move that saves the weak side.
    const Bitboard destinations = ~near_strong_king & ~pawn_attacks;
    const Bitboard losing_moves = destinations & ~KPK_BITBASE[0][p][k];
    Bitboard won = squares_next_to(destinations) & ~squares_next_to(losing_moves);
    return won & ~(square_bit(p) | square_bit(k));
}

// Pawn's side to move: the weak-king squares from which one move wins, by the strong king or
// by the pawn.
Bitboard won_with_pawn_side_to_move(Square p, Square k) {
    const Bitboard near_strong_king = KING_ATTACKS[k];
    Bitboard won = 0;
    // A king step to k2 is legal only when k2 is not next to the weak king.
    for (Bitboard moves = near_strong_king & ~square_bit(p); moves;) {
        const Square k2 = pop_lowest_square(moves);
        won |= KPK_BITBASE[1][p][k2] & ~KING_ATTACKS[k2];
    }
    const Square ahead = p + 8;
    if (ahead != k) {
        const Bitboard free_ahead = ~square_bit(ahead);
        if (ahead >= 56) {
            // The new queen survives unless the weak king can take it unguarded.
            won |= near_strong_king & square_bit(ahead) ? free_ahead : free_ahead & ~KING_ATTACKS[ahead];
        } else {
            won |= KPK_BITBASE[1][ahead][k] & free_ahead;
            const Square two_ahead = p + 16;
            if (p < 16 && two_ahead != k) won |= KPK_BITBASE[1][two_ahead][k] & free_ahead & ~square_bit(two_ahead);
        }
    }
    // The weak king in check from the pawn with the pawn's side to move cannot arise.
    return won & ~(square_bit(p) | square_bit(k) | PAWN_ATTACKS[WHITE][p]);
}

} // namespace

// The won positions are the smallest set closed under the two rules above, so they are grown
// from nothing, 64 weak-king squares at once, until a pass adds none. Whatever never becomes won
// is a draw or cannot arise. Pawns are visited from the seventh rank down, so that a win by a
// push reaches the squares behind it within the same pass.
void build_kpk_bitbase() {
    memset(KPK_BITBASE, 0, sizeof KPK_BITBASE);
    for (bool grew = true; grew;) {
        grew = false;
        for (Square p = 55; p >= 8; --p)
            for (int t = 1; t >= 0; --t)
                for (Square k = 0; k < 64; ++k) {
                    if (k == p) continue;
                    const Bitboard won = t ? won_with_weak_king_to_move(p, k) : won_with_pawn_side_to_move(p, k);
                    if (won != KPK_BITBASE[t][p][k]) {
                        KPK_BITBASE[t][p][k] = won;
                        grew = true;
                    }
                }
    }
}
