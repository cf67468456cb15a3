#include "eval/kpk.h"
#include <cstring>
#include "board/bitops.h"
#include "board/tables.h"

uint64_t KPK_BITBASE[2][64][64];

namespace {

enum : uint8_t { KPK_UNDECIDED = 0, KPK_NOT_WON = 1, KPK_WON = 2 };

// Work table of the retrograde sweeps; only the packed bitbase is kept afterwards.
uint8_t kpk_work[2][64][64][64];

// One position (t, p, k, w): the value it can be given from the values known so far, or
// KPK_UNDECIDED when its successors do not yet decide it.
uint8_t decide_kpk_position(int t, Square p, Square k, Square w) {
    if (p < 8 || p >= 56 || p == k || p == w || k == w) return KPK_NOT_WON;
    const Bitboard pawn_attacks = PAWN_ATTACKS[WHITE][p];
    const Bitboard near_strong_king = KING_ATTACKS[k];
    const Bitboard near_weak_king = KING_ATTACKS[w];

    if (pawn_attacks & square_bit(w)) {
        if (t == 0) return KPK_NOT_WON;
        if (!(near_strong_king & square_bit(p))) return KPK_NOT_WON; // the lone king takes it
    }

    if (t == 1) {
        Bitboard moves = near_weak_king & ~near_strong_king & ~pawn_attacks;
        if (!moves) return KPK_NOT_WON;
        bool undecided = false;
        while (moves) {
            const uint8_t value = kpk_work[0][p][k][pop_lowest_square(moves)];
            if (value == KPK_NOT_WON) return KPK_NOT_WON;
            if (value == KPK_UNDECIDED) undecided = true;
        }
        return undecided ? KPK_UNDECIDED : KPK_WON;
    }

    bool undecided = false;
    Bitboard moves = near_strong_king & ~near_weak_king & ~square_bit(p);
    while (moves) {
        const uint8_t value = kpk_work[1][p][pop_lowest_square(moves)][w];
        if (value == KPK_WON) return KPK_WON;
        if (value == KPK_UNDECIDED) undecided = true;
    }
    const Square ahead = p + 8;
    if (ahead != k && ahead != w) {
        if (ahead >= 56) {
            if (!(near_weak_king & square_bit(ahead)) || (near_strong_king & square_bit(ahead)))
                return KPK_WON;
        } else {
            const uint8_t value = kpk_work[1][ahead][k][w];
            if (value == KPK_WON) return KPK_WON;
            if (value == KPK_UNDECIDED) undecided = true;
            const Square two_ahead = p + 16;
            if (p < 16 && two_ahead != k && two_ahead != w) {
                const uint8_t value2 = kpk_work[1][two_ahead][k][w];
                if (value2 == KPK_WON) return KPK_WON;
                if (value2 == KPK_UNDECIDED) undecided = true;
            }
        }
    }
    return undecided ? KPK_UNDECIDED : KPK_NOT_WON;
}

} // namespace

void build_kpk_bitbase() {
    memset(kpk_work, KPK_UNDECIDED, sizeof kpk_work);
    long previous_count = -1;
    for (;;) {
        // Values decided early in a sweep are seen by the positions visited after them.
        long count = 0;
        for (int t = 0; t < 2; ++t)
            for (Square p = 0; p < 64; ++p)
                for (Square k = 0; k < 64; ++k)
                    for (Square w = 0; w < 64; ++w) {
                        uint8_t& value = kpk_work[t][p][k][w];
                        if (value != KPK_UNDECIDED) continue;
                        ++count;
                        value = decide_kpk_position(t, p, k, w);
                    }
        if (count == 0 || count == previous_count) break;
        previous_count = count;
    }
    // Whatever is still undecided can never be forced: it counts as not won.
    for (int t = 0; t < 2; ++t)
        for (Square p = 0; p < 64; ++p)
            for (Square k = 0; k < 64; ++k) {
                uint64_t word = 0;
                for (Square w = 0; w < 64; ++w)
                    if (kpk_work[t][p][k][w] == KPK_WON) word |= square_bit(w);
                KPK_BITBASE[t][p][k] = word;
            }
}
