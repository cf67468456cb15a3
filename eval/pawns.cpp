#include "eval/pawns.h"
#include "board/bitops.h"
#include "board/position.h"
#include "board/tables.h"
#include "eval/weights.h"
#include "platform/page_advice.h"

PawnHashEntry pawn_hash[PAWN_HASH_ENTRIES];

void init_pawn_hash() { advise_huge_pages(pawn_hash, sizeof(pawn_hash)); }

void populate_pawn_hash() { populate_pages(pawn_hash, sizeof(pawn_hash)); }

namespace {

// Files c-f from a colour's fourth rank on (rank index 3 and up).
constexpr Bitboard CENTRE_FROM_FOURTH_RANK[2] = {0x3C3C3C3C3C000000ull, 0x0000003C3C3C3C3Cull};

inline int chebyshev_distance(Square a, Square b) {
    const int df = file_of(a) - file_of(b), dr = rank_of(a) - rank_of(b);
    const int x = df < 0 ? -df : df, y = dr < 0 ? -dr : dr;
    return x > y ? x : y;
}

// Squares two pawns of colour `Us` attack at once.
template <Colour Us>
inline Bitboard doubly_attacked_by_pawns(Bitboard pawns) {
    return shift_ahead_toward_a<Us>(pawns) & shift_ahead_toward_h<Us>(pawns);
}

// Danger around the king of `Us` from missing shelter pawns and advancing enemy pawns.
template <Colour Us>
inline __attribute__((always_inline)) int king_shelter_danger(Bitboard own_pawns, Bitboard enemy_pawns, Square own_king, Square enemy_king) {
    constexpr Colour Them = opposite(Us);
    const Bitboard all_pawns = own_pawns | enemy_pawns;
    const Bitboard enemy_pawn_attacks = current_ply->pawn_attack_map[Them];
    const Bitboard own_double = doubly_attacked_by_pawns<Us>(own_pawns);
    const int king_file = file_of(own_king);
    const int king_rank = rank_of(own_king);
    // Pawns at or beyond the king's rank, seen from its own side.
    const Bitboard shelter_ranks = ~ranks_behind<Us>(king_rank);
    int first, step;
    if (king_file <= 3) { first = king_file > 0 ? king_file - 1 : 0; step = 1; }
    else { first = king_file < 7 ? king_file + 1 : 7; step = -1; }

    int danger = 0;
    for (int slot = 0; slot < 3; ++slot) {
        const int file = first + slot * step;
        const Bitboard file_mask = FILE_MASK[file];

        const Bitboard shelter = own_pawns & file_mask & shelter_ranks;
        if (shelter) {
            const Square p = least_advanced<Us>(shelter);
            danger += SHELTER_SCORE[slot][relative_rank<Us>(p)];
        } else {
            danger += SHELTER_SCORE[slot][0];
        }

        const Bitboard stormers = enemy_pawns & file_mask;
        if (!stormers) {
            if (!(own_pawns & file_mask)) danger += 22;
            continue;
        }
        // The enemy pawn nearest to our side, and how far it has come from its own side.
        const Square e = least_advanced<Us>(stormers);
        const int q = relative_rank<Them>(e);
        if (q >= 6) continue;
        if (q >= 3) danger += STORM_SCORE_A[q - 3];

        // Our pawn on a neighbouring file nearest to the stormer, behind it; on equal ranks the
        // one toward the h-file, for both colours alike.
        const Bitboard behind = ranks_behind<Us>(rank_of(e));
        const Bitboard candidates = own_pawns & ADJACENT_FILES[file] & behind;
        if (!candidates) continue;
        Square w;
        if (Us == WHITE) {
            w = highest_square(candidates);
        } else {
            w = highest_square(candidates & RANK_MASK[rank_of(lowest_square(candidates))]);
        }
        const Bitboard behind_e = file_behind<Us>(e);
        const Bitboard m = PAWN_ATTACKS[Us][w] & behind_e;

        const int wf = file_of(w) - king_file;
        if (wf < -1 || wf > 1) continue;
        if ((m & own_double) && !(m & enemy_pawn_attacks)) continue;
        if (own_pawns & file_behind<Us>(w)) continue;
        const Bitboard beyond_w = ranks_ahead<Us>(rank_of(w));
        if (all_pawns & behind_e & beyond_w) continue;

        if (q >= 3) {
            danger += STORM_SCORE_B[q - 3];
            const Square ahead_of_e = square_ahead<Them>(e);
            if (enemy_pawn_attacks & square_bit(ahead_of_e)) danger += STORM_SCORE_C[q - 3];
            if (!(all_pawns & behind_e)) danger += STORM_SCORE_D[q - 3];
        }
        const int ef = file_of(enemy_king) - file;
        if (q <= 4 && (ef < -1 || ef > 1)) danger += STORM_SCORE_E[q - 1];
    }
    return danger;
}

// Every square on the file of a man of `b` and ahead of it (from the side `Us`), the man's own
// square included; and the same behind it.
template <Colour Us> inline Bitboard fill_ahead(Bitboard b) {
    if (Us == WHITE) { b |= b << 8; b |= b << 16; return b | b << 32; }
    b |= b >> 8; b |= b >> 16; return b | b >> 32;
}
template <Colour Us> inline Bitboard fill_behind(Bitboard b) { return fill_ahead<opposite(Us)>(b); }
// The squares beside the men of `b`, on the same rank.
inline Bitboard beside_squares(Bitboard b) { return ((b & ~FILE_H_MASK) << 1) | ((b & ~FILE_A_MASK) >> 1); }

// Structure terms of the pawns of `Us`, from the point of view of `Us`. Each condition is found
// for all pawns at once as a set; the terms that are the same on every rank are counted, and
// only the few pawns whose terms need more (backward tests, candidates, passed pawns, pawns
// beside a neighbour) are visited one by one.
template <Colour Us, bool HardwarePopcount>
inline __attribute__((always_inline)) PackedScore pawn_structure(Bitboard own_pawns, Bitboard enemy_pawns, Square own_king, Square enemy_king,
                           uint8_t& passer_files) {
    constexpr Colour Them = opposite(Us);
    constexpr int up = Us == WHITE ? 8 : -8;
    // Ranks 2 and 3 from the own side, where a blocked backward pawn is judged apart.
    constexpr Bitboard SECOND_RANK = Us == WHITE ? 0x000000000000FF00ull : 0x00FF000000000000ull;
    constexpr Bitboard THIRD_RANK = Us == WHITE ? 0x0000000000FF0000ull : 0x0000FF0000000000ull;
    const Bitboard all_pawns = own_pawns | enemy_pawns;
    const Bitboard own_attacks = current_ply->pawn_attack_map[Us];
    const Bitboard enemy_attacks = current_ply->pawn_attack_map[Them];
    const Bitboard* ahead_on_file = Us == WHITE ? FILE_NORTH : FILE_SOUTH;
    const Bitboard* adjacent_behind = Us == WHITE ? ADJACENT_FILES_AT_OR_BELOW : ADJACENT_FILES_AT_OR_ABOVE;

    // Folding the ranks onto one byte leaves bit f set for every file f that holds an own pawn.
    uint32_t folded = uint32_t(own_pawns) | uint32_t(own_pawns >> 32);
    folded |= folded >> 16;
    const unsigned files = (folded | (folded >> 8)) & 0xff;
    const unsigned lonely_files = files & ~((files << 1) | (files >> 1));
    const Bitboard isolated = own_pawns & (Bitboard(lonely_files) * FILE_A_MASK);
    const Bitboard with_neighbours = own_pawns & ~isolated;
    const Bitboard doubled = own_pawns & (fill_ahead<Us>(shift_ahead<Us>(own_pawns))
                                          | fill_behind<Us>(shift_behind<Us>(own_pawns)));
    const Bitboard open = own_pawns & ~fill_behind<Us>(shift_behind<Us>(all_pawns));
    const Bitboard closed = own_pawns & ~open;
    const Bitboard enemy_pawn_in_front = own_pawns & shift_behind<Us>(enemy_pawns);
    const Bitboard blocked = enemy_pawn_in_front & ~own_attacks; // blocked and not defended
    // No own pawn on a neighbouring file level with it or behind it.
    const Bitboard unsupported = own_pawns & ~fill_ahead<Us>(beside_squares(own_pawns));

    PackedScore sum = make_packed_score(-3, 0) * bit_count<HardwarePopcount>(with_neighbours & doubled & open)
                    + make_packed_score(-1, 0) * bit_count<HardwarePopcount>(with_neighbours & doubled & closed)
                    + make_packed_score(-4, -5) * bit_count<HardwarePopcount>(blocked);
    if (isolated) {
        sum += make_packed_score(-6, -6) * bit_count<HardwarePopcount>(isolated & open)
             + make_packed_score(0, -2) * bit_count<HardwarePopcount>(isolated & enemy_pawn_in_front)
             + make_packed_score(-8, -2) * bit_count<HardwarePopcount>(isolated & closed & ~enemy_pawn_in_front)
             + make_packed_score(1, -10) * bit_count<HardwarePopcount>(isolated & doubled & open)
             + make_packed_score(-7, -9) * bit_count<HardwarePopcount>(isolated & doubled & closed);
    }

    // A pawn beside a neighbour in the centre, from its fourth rank on, unless blocked.
    for (Bitboard b = own_pawns & CENTRE_FROM_FOURTH_RANK[Us] & ~enemy_pawn_in_front & beside_squares(own_pawns); b;) {
        const int r = relative_rank<Us>(pop_lowest_square(b));
        sum += make_packed_score(11 * r - 24, 9 * r - 23);
    }

    // An isolated pawn is always backward; one with neighbours only ahead of it is backward when
    // the first square ahead that a pawn holds or an enemy pawn attacks comes before the first that
    // an own pawn defends.
    Bitboard backward = isolated;
    for (Bitboard b = unsupported & ~isolated; b;) {
        const Square s = pop_lowest_square(b);
        const Bitboard stops = ahead_on_file[s] & (all_pawns | enemy_attacks);
        if (!stops) continue;
        const Bitboard support = ahead_on_file[s] & own_attacks;
        const bool behind_stop = !support
                              || (Us == WHITE ? lowest_square(stops) < lowest_square(support)
                                              : highest_square(stops) > highest_square(support));
        if (!behind_stop) continue;
        backward |= square_bit(s);
        if (blocked & square_bit(s)) {
            // The first own pawn it defends that has no other own pawn beside or behind it.
            Bitboard attacked = PAWN_ATTACKS[Us][s] & own_pawns;
            while (attacked) {
                const Square p = pop_lowest_square(attacked);
                if ((own_pawns & adjacent_behind[p]) == square_bit(s)) {
                    sum += make_packed_score(-9, 1);
                    break;
                }
            }
        }
    }
    if (backward) {
        // On the second and third ranks a blocked backward pawn costs (6, -3) and (1, -4) instead
        // of (-4, -5).
        const Bitboard blocked_backward = backward & blocked;
        sum += make_packed_score(-17, -10) * bit_count<HardwarePopcount>(backward & open)
             + make_packed_score(-4, -1) * bit_count<HardwarePopcount>(backward & closed)
             + make_packed_score(10, 2) * bit_count<HardwarePopcount>(blocked_backward & SECOND_RANK)
             + make_packed_score(5, 1) * bit_count<HardwarePopcount>(blocked_backward & THIRD_RANK);
    }

    for (Bitboard b = open & ~backward; b;) {
        const Square s = pop_lowest_square(b);
        const int f = file_of(s);
        if (bit_count<HardwarePopcount>(own_pawns & ADJACENT_FILES[f])
            >= bit_count<HardwarePopcount>(enemy_pawns & ADJACENT_FILES[f]))
            sum += CANDIDATE_PAWN_SCORE[relative_rank<Us>(s)];
    }

    // Passed: open, and no enemy pawn on a neighbouring file ahead of it.
    for (Bitboard b = open & ~fill_behind<Us>(shift_behind<Us>(beside_squares(enemy_pawns))); b;) {
        const Square s = pop_lowest_square(b);
        const int f = file_of(s);
        const int r = relative_rank<Us>(s);
        passer_files |= uint8_t(1 << f);
        if (r < 3) continue;
        const Square front = s + up;
        sum += PASSED_PAWN_SCORE[r];
        const int enemy_distance = chebyshev_distance(enemy_king, front);
        const int own_distance = chebyshev_distance(own_king, front);
        const int t = PASSER_KING_DISTANCE_D[r] * enemy_distance
                    + PASSER_KING_DISTANCE_A[r] * LOG_WEIGHT[enemy_distance]
                    - PASSER_KING_DISTANCE_C[r] * LOG_WEIGHT[own_distance]
                    - PASSER_KING_DISTANCE_B[r] * own_distance;
        sum += make_packed_score(0, t / 256);
        if (own_attacks & square_bit(s)) sum += PROTECTED_PASSER_SCORE[r];
        if (!(enemy_pawns & FILES_WEST[f]) || !(enemy_pawns & FILES_EAST[f]))
            sum += PASSER_NO_ENEMY_WING_SCORE[r];
    }
    return sum;
}

// Files holding pawns: drawishness of the colour, and the span between its outer pawns.
template <bool HardwarePopcount>
inline __attribute__((always_inline)) void file_terms(Bitboard pawns, int& span, uint8_t& drawishness) {
    // Folding the ranks onto one byte leaves bit f set for every file f that holds a pawn.
    uint32_t folded = uint32_t(pawns) | uint32_t(pawns >> 32);
    folded |= folded >> 16;
    const unsigned file_set = (folded | (folded >> 8)) & 0xff;
    const int files = bit_count<HardwarePopcount>(file_set);
    span = files ? (31 - __builtin_clz(file_set)) - __builtin_ctz(file_set) : 0;
    const int few = files < 5 ? 5 - files : 0;
    drawishness = uint8_t(few * (7 - span));
}

template <bool HardwarePopcount>
inline __attribute__((always_inline)) void compute_pawn_entry_body(PawnHashEntry* entry) {
    const Bitboard white_pawns = current_position.piece_bitboards[WHITE_PAWN];
    const Bitboard black_pawns = current_position.piece_bitboards[BLACK_PAWN];
    const Square white_king = lowest_square(current_position.piece_bitboards[WHITE_KING]);
    const Square black_king = lowest_square(current_position.piece_bitboards[BLACK_KING]);

    entry->pawn_king_key = current_ply->pawn_king_key;
    entry->passer_files[WHITE] = entry->passer_files[BLACK] = 0;

    entry->king_danger[WHITE] = int16_t(king_shelter_danger<WHITE>(white_pawns, black_pawns, white_king, black_king));
    const PackedScore white_sum = pawn_structure<WHITE, HardwarePopcount>(white_pawns, black_pawns, white_king,
                                                                          black_king, entry->passer_files[WHITE]);
    int white_span, black_span;
    file_terms<HardwarePopcount>(white_pawns, white_span, entry->drawishness[WHITE]);

    entry->king_danger[BLACK] = int16_t(king_shelter_danger<BLACK>(black_pawns, white_pawns, black_king, white_king));
    const PackedScore black_sum = pawn_structure<BLACK, HardwarePopcount>(black_pawns, white_pawns, black_king,
                                                                          white_king, entry->passer_files[BLACK]);
    file_terms<HardwarePopcount>(black_pawns, black_span, entry->drawishness[BLACK]);

    const int span_term = white_span - black_span;
    entry->score = white_sum - black_sum + make_packed_score(span_term, span_term);
}

} // namespace

template <> VELK_TARGET_POPCNT void compute_pawn_entry<true>(PawnHashEntry* entry) {
    compute_pawn_entry_body<true>(entry);
}
template <> void compute_pawn_entry<false>(PawnHashEntry* entry) { compute_pawn_entry_body<false>(entry); }
