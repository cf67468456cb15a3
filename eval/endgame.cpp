/*
 * Judges endings in which the side ahead may fail to win, and turns the verdict into a scale: 0
 * for a draw, SCALE_NORMAL for no objection. The rules are written for White ahead and, apart from
 * scale_kpk, read the board through Turned. special_endgame_body starts from the scale it is
 * given, applies the pawn and bishop rules when the material flags ask for them, then picks a
 * routine by exact material and normally keeps the lower value. The routines take lowest_square of
 * piece sets without testing them, so the caller must first make sure that those sets are not
 * empty.
 */
#include "eval/endgame.h"
#include "board/bitops.h"
#include "board/position.h"
#include "board/tables.h"
#include "eval/evaluate.h"
#include "eval/kpk.h"
#include "eval/material.h"
#include "platform/build_config.h"

namespace {

// The rules below are written once, for White ahead. The Black-ahead instance reads the board
// through this view: turned top to bottom with the colours exchanged, so the strong side is
// always "White" moving up. Turning the board also turns light squares into dark ones, which is
// why a Black light-square bishop reads as a White dark-square one.
template <Colour Us>
struct Turned {
    static Bitboard board(Bitboard b) {
        if constexpr (Us == WHITE)
            return b;
        else
            return flip_vertical(b);
    }
    static constexpr int real_code(int code) {
        // The two colours of one kind differ in the lowest bit, so ^ 1 exchanges them. For bishops
        // 15 - code exchanges colour and square shade together; ^ 1 would keep the shade, which is
        // wrong once the board is flipped.
        return Us == WHITE ? code : (code >= WHITE_LIGHT_BISHOP && code <= BLACK_DARK_BISHOP) ? 15 - code : code ^ 1;
    }
    static Bitboard pieces(int code) { return board(pieces_of(real_code(code))); }
    static Bitboard men(Colour c) { return board(men_of(Colour(c ^ Us))); }
    static Bitboard occupancy() { return board(occupied_squares()); }
    static Square king(Colour c) { return lowest_square(pieces(WHITE_KING + c)); }
    static Bitboard bishops(Colour c) { return pieces(WHITE_LIGHT_BISHOP + c) | pieces(WHITE_DARK_BISHOP + c); }
    static bool white_to_move() { return current_ply->side_to_move == Us; }
    // The maps are read from current_ply as they stand, so they must be filled for this position
    // before a rule uses them.
    static Bitboard attacks(Colour c) { return board(current_ply->attack_map[c ^ Us]); }
    static Bitboard pawn_attacks(Colour c) { return board(current_ply->pawn_attack_map[c ^ Us]); }
    static Bitboard passed_pawns() { return board(current_ply->passed_pawns); }
};

constexpr Bitboard EDGE_FILES = 0x8181818181818181ull;

inline int abs_int(int x) { return x < 0 ? -x : x; }
inline int file_distance(Square a, Square b) { return abs_int(file_of(a) - file_of(b)); }
inline int rank_distance(Square a, Square b) { return abs_int(rank_of(a) - rank_of(b)); }
inline int chebyshev_distance(Square a, Square b) {
    const int f = file_distance(a, b), r = rank_distance(a, b);
    return f > r ? f : r;
}
inline bool on_light_square(Square s) { return (LIGHT_SQUARES & square_bit(s)) != 0; }
inline Bitboard squares_of_colour(Square s) { return on_light_square(s) ? LIGHT_SQUARES : ~LIGHT_SQUARES; }
inline bool contains(Bitboard b, Square s) { return (b & square_bit(s)) != 0; }
inline bool is_edge_file(Square s) { return file_of(s) == 0 || file_of(s) == 7; }
inline int lower_to(int scale, int x) { return x < scale ? x : scale; }

// Squares attacked by Black pawns standing on the squares of `pawns`.
inline Bitboard black_pawn_attacks(Bitboard pawns) {
    // A shift by 9 goes down and towards the a file, by 7 down and towards the h file. The masks
    // drop wraparound: a pawn on a4 (24) shifted by 9 lands on h2 (15), one on h4 (31) shifted by
    // 7 on a4 (24).
    return ((pawns >> 9) & ~FILE_MASK[7]) | ((pawns >> 7) & ~FILE_MASK[0]);
}

} // namespace

template <Colour Us>
int scale_kpk() {
    // The bitbase is stated with the pawn moving up; for Black the board is turned half a turn.
    constexpr Colour Them = opposite(Us);
    // Taken from the real board, not through Turned, because the half turn is done on the square
    // numbers: a Black pawn on e5 (36) becomes 63 - 36 = 27, d4, and so moves up.
    const Square pawn = lowest_square(pieces_of(WHITE_PAWN + Us));
    const Square strong_king = lowest_square(pieces_of(WHITE_KING + Us));
    const Square weak_king = lowest_square(pieces_of(WHITE_KING + Them));
    const int side_index = current_ply->side_to_move == Us ? 0 : 1;
    const bool won = Us == WHITE ? kpk_is_win(side_index, pawn, strong_king, weak_king)
                                 : kpk_is_win(side_index, 63 - pawn, 63 - strong_king, 63 - weak_king);
    if (won) return SCALE_NORMAL;
    // The bitbase knows two kings and one pawn. If the weaker side has further men the verdict is
    // not exact, so the result is 1 instead of a full draw.
    return (men_of(Them) & ~pieces_of(WHITE_KING + Them)) ? 1 : 0;
}

template <Colour Us>
int scale_kbp_kb() {
    using V = Turned<Us>;
    const Square pawn = lowest_square(V::pieces(WHITE_PAWN));
    const Square bishop = lowest_square(V::bishops(WHITE));
    const Square black_king = V::king(BLACK);
    const Bitboard front = FILE_NORTH[pawn];
    const Bitboard black_bishops = V::bishops(BLACK);
    // With two defending bishops the one on the lowest square decides the colour question.
    const bool opposite_colours = on_light_square(bishop) != on_light_square(lowest_square(black_bishops));
    if (opposite_colours) {
        if (rank_of(pawn) <= 4) return 0;
        if (contains(front, black_king) && rank_of(pawn) <= 5) return 0;
        const Bitboard occupancy = V::occupancy();
        for (Bitboard b = black_bishops; b;) {
            const Square s = pop_lowest_square(b);
            const Bitboard attacks = bishop_attacks(s, occupancy);
            // A bishop no higher than the fifth rank holds by bearing on a square of the pawn's
            // path. With Black to move, a bishop that attacks the pawn can simply take it.
            if (rank_of(s) <= 4 && (attacks & front)) return 0;
            if (!V::white_to_move() && contains(attacks, pawn)) return 0;
        }
        return SCALE_NORMAL;
    }
    // With bishops of the same shade, a king in the pawn's path on the other shade cannot be
    // driven off by White's bishop. Against a light-square bishop and a pawn on e5, a king on e7,
    // a dark square, gives 0.
    if (contains(front, black_king) && on_light_square(black_king) != on_light_square(bishop)) return 0;
    return SCALE_NORMAL;
}

template <Colour Us>
int scale_kbp_kn() {
    using V = Turned<Us>;
    const Square pawn = lowest_square(V::pieces(WHITE_PAWN));
    const Square bishop = lowest_square(V::bishops(WHITE));
    const Square black_king = V::king(BLACK);
    if (contains(FILE_NORTH[pawn], black_king) && on_light_square(black_king) != on_light_square(bishop)) return 0;
    if (!V::white_to_move() && (KNIGHT_ATTACKS[pawn] & V::pieces(BLACK_KNIGHT))) return 0;
    return SCALE_NORMAL;
}

template <Colour Us>
int scale_kbpp_kb() {
    using V = Turned<Us>;
    const Bitboard pawns = V::pieces(WHITE_PAWN);
    const Square low = lowest_square(pawns), high = highest_square(pawns);
    const Square black_king = V::king(BLACK);
    if (file_of(low) == file_of(high)) {
        if (rank_of(high) <= 3) return 0;
        if (contains(FILE_NORTH[high], black_king) && rank_of(high) <= 5) return 0;
        return SCALE_NORMAL;
    }
    const Square bishop = lowest_square(V::bishops(WHITE));
    if (file_distance(low, high) != 1 || on_light_square(black_king) == on_light_square(bishop))
        return SCALE_NORMAL;
    const Bitboard king_area = KING_ATTACKS[black_king] | square_bit(black_king);
    const Bitboard bishop_area = bishop_attacks(lowest_square(V::bishops(BLACK)), V::occupancy());
    // Both squares must be covered twice, by king and by bishop. With pawns on e4 and d5, high is
    // d5 and the targets are d6 and e5, the squares the pair needs for its advance.
    const Bitboard targets = square_bit(high + 8) | square_bit(make_square(file_of(low), rank_of(high)));
    if ((targets & king_area) == targets && (targets & bishop_area) == targets) return 0;
    return SCALE_NORMAL;
}

template <Colour Us>
int scale_knp() {
    using V = Turned<Us>;
    const Square pawn = lowest_square(V::pieces(WHITE_PAWN));
    const Square black_king = V::king(BLACK);
    const Bitboard near_black_king = KING_ATTACKS[black_king];
    if (pawn == SQ_A7 || pawn == SQ_H7) {
        if (contains(KING_ATTACKS[pawn] & (RANK_MASK[6] | RANK_MASK[7]), black_king)) return 0;
        if (V::king(WHITE) == pawn + 8 && (near_black_king & RANK_MASK[7])) return 0;
        return SCALE_NORMAL;
    }
    if ((pawn == SQ_A6 || pawn == SQ_H6) && contains(V::pieces(BLACK_PAWN), pawn + 8)) {
        // The case of a pawn on a6 facing a Black pawn on a7. A king on a8 or b8 already holds;
        // otherwise it must be one move from those squares, and White then avoids the draw by
        // having both the move and a knight that attacks a7.
        const Square stop = pawn + 8;
        if (contains(KING_ATTACKS[stop] & RANK_MASK[7], black_king)) return 0;
        if (!(KING_ATTACKS[stop] & near_black_king & RANK_MASK[7])) return SCALE_NORMAL;
        if (!(KNIGHT_ATTACKS[stop] & V::pieces(WHITE_KNIGHT))) return 0;
        if (!V::white_to_move()) return 0;
        return SCALE_NORMAL;
    }
    return SCALE_NORMAL;
}

template <Colour Us>
int scale_kq_kp() {
    using V = Turned<Us>;
    const Square pawn = lowest_square(V::pieces(BLACK_PAWN));
    // Rook's and bishop's pawns one step from promotion are the well-known cases where stalemate
    // tricks can save the weaker side. The a and h files give 1, c and f give 4; the result is not
    // 0 because White's king may still be near enough to win.
    if (pawn != SQ_A2 && pawn != SQ_C2 && pawn != SQ_F2 && pawn != SQ_H2) return SCALE_NORMAL;
    if (!contains(KING_ATTACKS[V::king(BLACK)], pawn)) return SCALE_NORMAL;
    if (contains(V::pieces(WHITE_KING) | V::pieces(WHITE_QUEEN), pawn - 8)) return SCALE_NORMAL;
    return is_edge_file(pawn) ? 1 : 4;
}

template <Colour Us>
int scale_kq_krp() {
    using V = Turned<Us>;
    constexpr Bitboard B7_TO_G7 = 0x007E000000000000ull;
    const Square rook = lowest_square(V::pieces(BLACK_ROOK));
    // PAWN_ATTACKS[WHITE][rook] gives the squares from which a Black pawn guards the rook. With
    // such a pawn on d7 beside its king, the rook stands on c6 or e6 and bars White's king, which
    // must still be on the fifth rank or lower.
    const Bitboard defenders = V::pieces(BLACK_PAWN) & B7_TO_G7 & KING_ATTACKS[V::king(BLACK)] & PAWN_ATTACKS[WHITE][rook];
    if (defenders && rank_of(V::king(WHITE)) <= 4) return 0;
    return SCALE_NORMAL;
}

template <Colour Us>
int scale_kr_kp() {
    using V = Turned<Us>;
    const Bitboard black_pawns = V::pieces(BLACK_PAWN);
    // Black's pawns move down in this view, so the lowest one is the nearest to promotion.
    const Square pawn = lowest_square(black_pawns);
    if (!contains(FILE_SOUTH[pawn], V::king(WHITE)) && (black_pawns & RANK_MASK[1] & KING_ATTACKS[V::king(BLACK)]))
        return 0;
    return SCALE_NORMAL;
}

template <Colour Us>
int scale_krp_kr() {
    using V = Turned<Us>;
    const Square pawn = lowest_square(V::pieces(WHITE_PAWN));
    const int pawn_rank = rank_of(pawn), pawn_file = file_of(pawn);
    const Square white_king = V::king(WHITE), black_king = V::king(BLACK);
    const Bitboard white_rooks = V::pieces(WHITE_ROOK), black_rooks = V::pieces(BLACK_ROOK);
    const Square white_rook = lowest_square(white_rooks), black_rook = lowest_square(black_rooks);
    const Bitboard helpers = V::men(BLACK) & ~square_bit(black_king) & ~black_rooks;
    // Black men besides king and rook leave some doubt, so a drawn pattern then scores 8 instead
    // of 0.
    const int draw = helpers ? 8 : 0;
    int result = SCALE_NORMAL;

    if (helpers & (FILE_SOUTH[pawn] | ADJACENT_FILES_AT_OR_BELOW[pawn])) return SCALE_NORMAL;

    // The defending king cut off from the pawn: ranks here count 1..8 against the pawn's 0..7.
    if (!helpers && !is_edge_file(pawn)) {
        // The two ways of counting widen the gap. A pawn on the sixth rank has pawn_rank 5, so the
        // rook passes with at most 4, the fourth rank, two below the pawn. White's king may also
        // be two ranks behind the pawn but must stand above the rook, with Black's king below it.
        const int black_king_rank = rank_of(black_king) + 1, white_rook_rank = rank_of(white_rook) + 1;
        const int white_king_rank = rank_of(white_king) + 1;
        if (black_king_rank < white_rook_rank && white_rook_rank < pawn_rank && white_king_rank >= pawn_rank - 1
            && white_king_rank > white_rook_rank) {
            // 128 is meant for the branch in special_endgame_body that takes a result above
            // SCALE_NORMAL as it stands instead of using it as a cap.
            if (contains(KING_ATTACKS[pawn], white_king)) return 128;
            if (V::white_to_move() && file_distance(white_king, pawn) <= 1 && rank_distance(white_king, pawn) <= 2)
                return 128;
        }
        // The king cut off by a file. On the third or fourth rank the rook must also stand far
        // enough aside: with a pawn on d4, a rook on the f file gives 2 + 3 = 5 and passes, one on
        // the e file gives 1 + 3 = 4 and does not.
        if (contains(KING_ATTACKS[pawn], white_king)
            && (pawn_rank >= 4
                || ((pawn_rank == 2 || pawn_rank == 3) && pawn_file != 1 && pawn_file != 6
                    && abs_int(pawn_file - file_of(white_rook)) + pawn_rank > 4))) {
            const int rook_file = file_of(white_rook), king_file = file_of(black_king);
            if ((pawn_file < rook_file && rook_file < king_file) || (king_file < rook_file && rook_file < pawn_file))
                return 128;
        }
    }

    if (contains(FILE_NORTH[pawn], black_king)) {
        if (is_edge_file(pawn)) result = lower_to(result, draw);
        if (pawn_rank <= 3) result = lower_to(result, draw);
        if (pawn_rank == 4 && rank_of(white_king) <= 4 && rank_of(black_rook) == 5 && rank_of(black_king) >= 6) {
            // The defence with the rook on the sixth rank is not counted if White can at once
            // bring the rook to a square guarded by the pawn: for a pawn on e5 these are d6 and
            // f6, less those next to Black's king.
            const bool rook_reaches = rook_attacks(white_rook, V::occupancy()) & PAWN_ATTACKS[WHITE][pawn]
                                      & ~KING_ATTACKS[black_king];
            if (!(V::white_to_move() && rook_reaches)) result = lower_to(result, draw);
        }
        if ((pawn_rank == 5 || pawn_rank == 6) && rank_of(black_rook) <= 1) {
            const bool king_helps = V::white_to_move() && !contains(V::attacks(BLACK), white_king)
                                    && chebyshev_distance(white_king, pawn) <= 1;
            if (!king_helps) result = lower_to(result, draw);
        }
        // A passive rook on the eighth rank holds if a central file lies between it and the king
        // and no White rook is on that rank. The a file needs no entry: the king is on the pawn's
        // file, and edge pawns were lowered above.
        const int king_file = file_of(black_king);
        if ((king_file == 1 || king_file == 2 || king_file == 6 || king_file == 7) && rank_of(black_rook) == 7
            && (BETWEEN[black_rook][black_king] & (FILE_MASK[3] | FILE_MASK[4])) && !(white_rooks & RANK_MASK[7]))
            result = lower_to(result, draw);
        return result;
    }

    if ((pawn == SQ_A7 || pawn == SQ_H7) && (black_rooks & (FILE_SOUTH[pawn] | ADJACENT_FILES_AT_OR_BELOW[pawn]))
        && rank_of(black_king) >= 6) {
        // For a pawn on a7 a king on the d file is 3 files away and holds. On the e file, 4 away,
        // it also needs the move, or a White rook on a file next to it and no higher than the
        // king.
        const int df = file_distance(pawn, black_king);
        if (df <= 3)
            result = lower_to(result, draw);
        else if (df == 4 && ((white_rooks & ADJACENT_FILES_AT_OR_BELOW[black_king]) || !V::white_to_move()))
            result = lower_to(result, draw);
    }
    if (contains(KING_ATTACKS[black_king], make_square(pawn_file, 7))) {
        if (pawn_rank <= 4 && rank_of(white_king) <= 4 && rank_of(black_rook) == 5) result = lower_to(result, draw);
        if (pawn_rank == 5 && rank_of(black_rook) <= 1 && !V::white_to_move()) {
            result = lower_to(result, draw);
        } else if (!(KING_ATTACKS[white_king] & PAWN_ATTACKS[WHITE][pawn] & ~KING_ATTACKS[black_king])) {
            // White's king has no free square diagonally ahead of the pawn; if it is also in check
            // or two steps away, it cannot support the pawn in time.
            if (contains(V::attacks(BLACK), white_king) || chebyshev_distance(white_king, pawn) >= 2)
                result = lower_to(result, draw);
        }
    }
    if ((white_rooks & FILE_NORTH[pawn]) && (black_rooks & FILE_SOUTH[pawn])) {
        // White's rook stands in front of its own pawn and must leave before the pawn can queen.
        // Black's king then holds from one of these seventh-rank squares, or from close by when
        // the pawn is on an edge file.
        if (black_king == SQ_A7 || black_king == SQ_B7 || black_king == SQ_G7 || black_king == SQ_H7)
            result = lower_to(result, draw);
        else if (is_edge_file(pawn) && (rank_of(black_king) == 5 || rank_of(black_king) == 6)
                 && file_of(black_king) != pawn_file && file_distance(black_king, pawn) <= 2)
            result = lower_to(result, draw);
    }
    // Not a drawn pattern but a restrained pawn, with king and rook both ahead of it and within
    // one file. A pawn on the d or e file gets the lower cap, 12 against 16.
    if (file_distance(black_king, pawn) <= 1 && file_distance(black_rook, pawn) <= 1 && rank_of(black_king) > pawn_rank
        && rank_of(black_rook) > pawn_rank)
        result = lower_to(result, (pawn_file == 3 || pawn_file == 4) ? 12 : 16);
    return result;
}

template <Colour Us>
int scale_krpp_kr() {
    using V = Turned<Us>;
    const Bitboard pawns = V::pieces(WHITE_PAWN);
    const Square low = lowest_square(pawns), high = highest_square(pawns);
    const Square black_king = V::king(BLACK);
    const Bitboard helpers = V::men(BLACK) & ~square_bit(black_king) & ~V::pieces(BLACK_ROOK);
    if (helpers & (RANK_MASK[rank_of(low)] | RANKS_ABOVE[rank_of(low)])) return SCALE_NORMAL;
    if (file_of(low) == file_of(high)) return contains(FILE_NORTH[high], black_king) ? 16 : SCALE_NORMAL;
    if (file_distance(low, high) != 1 || !(pawns & EDGE_FILES)) return SCALE_NORMAL;
    // Black's king must block one of two neighbouring pawns at the edge. Pawns on g4 and h5 then
    // give 16; pawns on g5 and h6 give 10 if Black's rook is on the sixth or seventh rank.
    if (black_king != low + 8 && black_king != high + 8) return SCALE_NORMAL;
    if (rank_of(high) <= 4) return 16;
    if (rank_of(high) == 5 && rank_of(low) == 4 && (V::pieces(BLACK_ROOK) & (RANK_MASK[5] | RANK_MASK[6]))) return 10;
    return SCALE_NORMAL;
}

template <Colour Us>
int scale_krpp_krp() {
    using V = Turned<Us>;
    const Bitboard pawns = V::pieces(WHITE_PAWN);
    const Bitboard passed = V::passed_pawns() & pawns;
    const Square black_king = V::king(BLACK);
    // Without a passed pawn, a draw needs White's pawns to be in front of the king: below it on
    // its own file, or level with it or lower on the files beside it.
    if (!passed)
        return (pawns & ~(FILE_SOUTH[black_king] | ADJACENT_FILES_AT_OR_BELOW[black_king])) ? SCALE_NORMAL : 0;
    if (more_than_one(passed)) return SCALE_NORMAL;
    const Square q = lowest_square(passed);
    const int file = file_of(q), king_file = file_of(black_king);
    if ((file <= 1 || file >= 6) && contains(FILE_NORTH[q], black_king)
        && (V::pieces(BLACK_PAWN) & KING_ATTACKS[black_king])
        && !(pawns & ~(FILE_MASK[king_file] | ADJACENT_FILES[king_file])))
        return 1;
    return SCALE_NORMAL;
}

template <Colour Us>
int scale_krppp_krpp() {
    using V = Turned<Us>;
    if (V::passed_pawns() & V::pieces(WHITE_PAWN)) return SCALE_NORMAL;
    const Bitboard black_pawns = V::pieces(BLACK_PAWN);
    // The highest or the lowest Black pawn must have a companion on a touching square: of two
    // pawns, f7 and g6 qualify, f7 and h7 do not.
    if (!(KING_ATTACKS[highest_square(black_pawns)] & black_pawns) && !(KING_ATTACKS[lowest_square(black_pawns)] & black_pawns))
        return SCALE_NORMAL;
    const Square black_king = V::king(BLACK);
    return (V::pieces(WHITE_PAWN) & ~(FILE_SOUTH[black_king] | ADJACENT_FILES_AT_OR_BELOW[black_king])) ? SCALE_NORMAL
                                                                                                         : 0;
}

template <Colour Us>
int scale_krp_kb() {
    using V = Turned<Us>;
    const Square pawn = lowest_square(V::pieces(WHITE_PAWN));
    const Square black_king = V::king(BLACK);
    if (rank_of(pawn) != 5 || !contains(FILE_NORTH[pawn], black_king)) return SCALE_NORMAL;
    // The long diagonal through the square in front decides whether the bishop can hold.
    const Square stop = pawn + 8;
    // This finds the lower end of the diagonals through the stop square. With a pawn on c6, c7
    // runs down to h2, rank index 1, and passes; from d7 the lowest end is h3, index 2, so centre
    // pawns drop out here.
    const Square stop_low = lowest_square(BISHOP_RAYS[stop]);
    if (rank_of(stop_low) > 1) return SCALE_NORMAL;
    const Bitboard front_line = LINE_THROUGH[stop][stop_low] | square_bit(stop) | square_bit(stop_low);
    const Square behind = pawn - 8;
    const Square behind_low = lowest_square(BISHOP_RAYS[behind]);
    const Bitboard back_line = LINE_THROUGH[behind][behind_low] | square_bit(behind) | square_bit(behind_low);
    const Bitboard black_bishops = V::bishops(BLACK);
    const Bitboard others = V::men(BLACK) & ~black_bishops & ~square_bit(black_king);
    if (others & (front_line | back_line)) return SCALE_NORMAL;
    // A bishop on the line behind the pawn draws at once. On the line through the stop square the
    // move matters: with White to move, a White king directly beside the pawn undoes the draw.
    if (black_bishops & back_line) return 0;
    if (!(black_bishops & front_line)) return SCALE_NORMAL;
    if (!V::white_to_move()) return 0;
    const Bitboard beside = RANK_MASK[rank_of(pawn)] & ADJACENT_FILES[file_of(pawn)];
    return contains(beside, V::king(WHITE)) ? SCALE_NORMAL : 0;
}

template <Colour Us>
int scale_krb_kr() {
    using V = Turned<Us>;
    // The mask holds the 28 border squares. A weaker king on the edge is in most danger in this
    // ending, so it gives 16, against 1 elsewhere.
    constexpr Bitboard EDGE = 0xFF818181818181FFull;
    return contains(EDGE, V::king(BLACK)) ? 16 : 1;
}

namespace {

// One White pawn of the bishop blockade: held by the Black king standing diagonally next to
// its path, or by a Black pawn on its path that the Black bishop guards from a safe line.
template <bool HW>
inline __attribute__((always_inline)) bool pawn_is_held(Square pawn, Square black_king, Square bishop,
                                                        Bitboard bishop_area, Bitboard black_pawns) {
    const Bitboard path = FILE_NORTH[pawn];
    // A path square diagonally next to the king has the king's own shade, which White's bishop
    // cannot contest: the caller has checked that the king stands on the shade of Black's bishop.
    if (path & KING_ATTACKS[black_king] & BISHOP_RAYS[black_king]) return true;
    const Bitboard guarded = path & black_pawns & bishop_area;
    if (!guarded) return false;
    if (guarded & FORWARD_CONE[WHITE][bishop]) return true;
    // Otherwise the bishop needs at least three attacked squares on the line to the pawn, the
    // pawn's own included, so that it can move along the line and keep its guard.
    return bit_count<HW>(LINE_THROUGH[bishop][lowest_square(guarded)] & bishop_area) >= 3;
}

// Forced inlining places the body inside the specialisations below, so the HW copies are built
// within functions that carry VELK_TARGET_POPCNT.
template <Colour Us, bool HW>
inline __attribute__((always_inline)) int special_endgame_body(int scale, int material_flags) {
    using V = Turned<Us>;
    constexpr int PAWN_DRAW_FLAG = Us == WHITE ? MATERIAL_FLAG_WHITE_PAWN_DRAW : MATERIAL_FLAG_BLACK_PAWN_DRAW;
    const Bitboard white_pawns = V::pieces(WHITE_PAWN), black_pawns = V::pieces(BLACK_PAWN);
    const Bitboard white_men = V::men(WHITE), black_men = V::men(BLACK);
    const Square black_king = V::king(BLACK);
    const Bitboard white_light = V::pieces(WHITE_LIGHT_BISHOP), white_dark = V::pieces(WHITE_DARK_BISHOP);
    const Bitboard white_bishops = white_light | white_dark, black_bishops = V::bishops(BLACK);

    if ((material_flags & PAWN_DRAW_FLAG) && white_pawns) {
        // Rook-pawn corners the bishop cannot cover, and blocked pawns next to them.
        const Square corner = white_light ? SQ_H8 : white_dark ? SQ_A8 : file_of(black_king) <= 3 ? SQ_A8 : SQ_H8;
        // For corner a8: with White's pawns on the a file, a king on or next to a8 draws, as does
        // one able to step to b8 when pawns are locked on a6 and a7. With the pawns on the b file,
        // a lock on b6 and b7 and a king within 3 files of the corner are enough.
        if (!(white_pawns & ~FILE_MASK[file_of(corner)])) {
            if (black_king == corner || contains(KING_ATTACKS[corner], black_king))
                scale = 0;
            else if ((KING_ATTACKS[corner] & KING_ATTACKS[black_king] & RANK_MASK[7])
                     && contains(black_pawns, corner - 8) && contains(white_pawns, corner - 16))
                scale = 0;
        } else if (file_distance(corner, black_king) <= 3
                   && !(white_pawns & ~FILE_MASK[corner == SQ_A8 ? 1 : 6])
                   && ((white_pawns & RANK_MASK[5]) << 8 & black_pawns)) {
            scale = 0;
        }

        if (!more_than_one(white_pawns)) {
            if (!white_bishops) {
                scale = lower_to(scale, scale_kpk<Us>());
            } else {
                const Square pawn = lowest_square(white_pawns);
                if ((pawn == SQ_B6 || pawn == SQ_G6) && contains(black_pawns, pawn + 8)
                    && contains(square_bit(pawn + 16) | PAWN_ATTACKS[WHITE][pawn + 8], black_king))
                    scale = 0;
            }
        }

        if (black_bishops && !more_than_one(black_bishops) && (white_light != 0) != (V::pieces(BLACK_LIGHT_BISHOP) != 0)) {
            const Square bishop = lowest_square(black_bishops);
            const Bitboard bishop_colour = squares_of_colour(bishop);
            const Bitboard occupancy = V::occupancy();
            const Bitboard bishop_area = bishop_attacks(bishop, occupancy);
            const bool king_on_bishop_colour = contains(bishop_colour, black_king);

            if (king_on_bishop_colour) {
                Bitboard pawns = white_pawns;
                bool all_held = true;
                // At most two pawns are examined. With three or more, some remain in pawns and the
                // early return below is not taken.
                for (int examined = 0; pawns && examined < 2; ++examined) {
                    if (!pawn_is_held<HW>(pop_lowest_square(pawns), black_king, bishop, bishop_area, black_pawns)) {
                        all_held = false;
                        break;
                    }
                }
                if (all_held && !pawns) return 0;
            }

            if (more_than_one(white_pawns) && !black_pawns && !(white_pawns & EDGE_FILES) && scale != 0) {
                // These values are assigned, not used as caps, so they can raise a scale set
                // earlier; the scale != 0 test keeps an established draw. Pawns on b4 and g4 are 6
                // - 1 = 5 files apart and give 32.
                const int spread = file_distance(lowest_square(white_pawns), highest_square(white_pawns));
                if (spread >= 5)
                    scale = 32;
                else if (spread == 4)
                    scale = 26;
                else if (spread == 3)
                    scale = 20;
            }

            const Bitboard king_area = KING_ATTACKS[black_king];
            const Bitboard stops = white_pawns << 8;
            // This looser test accepts a stop square that is attacked once or blocked by a Black
            // man, so it caps at 8; the stricter one below returns 0.
            if (contains(V::pawn_attacks(BLACK) | king_area, bishop) && !(stops & ~(V::attacks(BLACK) | black_men))
                && king_on_bishop_colour)
                scale = lower_to(scale, 8);
            const Bitboard covered = king_area | bishop_area;
            const Bitboard guards = black_pawns & bishop_colour & covered;
            const Bitboard guarded = black_pawn_attacks(guards);
            // A stop square counts as held when two kinds of defender cover it, or when a guarded
            // pawn, the bishop or the king stands on it. Single cover is not enough here.
            const Bitboard held = (covered & guarded) | (king_area & bishop_area) | guards | square_bit(bishop)
                                  | square_bit(black_king);
            if (contains(king_area | guarded, bishop) && !(stops & ~held)) return 0;
        }
    }

    // Material-specific routines.
    const Bitboard knights = V::pieces(WHITE_KNIGHT), rooks = V::pieces(WHITE_ROOK), queens = V::pieces(WHITE_QUEEN);
    // Comparing this set with a single kind proves that White has no other pieces. Together with
    // the counts it also ensures that the squares the chosen routine looks up exist.
    const Bitboard pieces = knights | white_bishops | rooks | queens;
    const int pawn_count = bit_count<HW>(white_pawns);
    const bool black_has_rook = V::pieces(BLACK_ROOK) != 0;
    if (pieces == white_bishops && white_bishops && !more_than_one(white_bishops)) {
        if (pawn_count == 1 && black_bishops)
            scale = lower_to(scale, scale_kbp_kb<Us>());
        else if (pawn_count == 1 && V::pieces(BLACK_KNIGHT))
            scale = lower_to(scale, scale_kbp_kn<Us>());
        else if (pawn_count == 2 && black_bishops)
            scale = lower_to(scale, scale_kbpp_kb<Us>());
    } else if (pieces == knights && knights && !more_than_one(knights)) {
        if (pawn_count == 1) scale = lower_to(scale, scale_knp<Us>());
    } else if (pieces == queens && queens) {
        if (pawn_count == 0) {
            if (black_men == (square_bit(black_king) | black_pawns) && black_pawns && !more_than_one(black_pawns))
                scale = lower_to(scale, scale_kq_kp<Us>());
            else if (black_pawns && black_has_rook)
                scale = lower_to(scale, scale_kq_krp<Us>());
        }
    } else if (pieces == rooks && rooks && !more_than_one(rooks)) {
        if (pawn_count == 0) {
            if (black_pawns) scale = lower_to(scale, scale_kr_kp<Us>());
        } else if (pawn_count == 1 && black_has_rook) {
            const int r = scale_krp_kr<Us>();
            // A result above SCALE_NORMAL replaces the scale, even one lowered earlier; otherwise
            // it acts as a cap.
            scale = r > SCALE_NORMAL ? r : lower_to(scale, r);
        } else if (pawn_count == 2 && black_has_rook) {
            scale = lower_to(scale, scale_krpp_kr<Us>());
            if (black_pawns) scale = lower_to(scale, scale_krpp_krp<Us>());
        } else if (pawn_count == 3 && black_has_rook) {
            if (black_pawns && more_than_one(black_pawns)) scale = lower_to(scale, scale_krppp_krpp<Us>());
        } else if (pawn_count == 1 && black_bishops) {
            scale = lower_to(scale, scale_krp_kb<Us>());
        }
    } else if (pieces == (rooks | white_bishops) && rooks && white_bishops && !more_than_one(rooks)
               && !more_than_one(white_bishops) && pawn_count == 0) {
        if (black_has_rook) scale = lower_to(scale, scale_krb_kr<Us>());
    }

    // Black to move with nothing but blocked pawns and a king that cannot step anywhere.
    if (black_men == (square_bit(black_king) | black_pawns) && !V::white_to_move()) {
        const Bitboard white_attacks = V::attacks(WHITE);
        // Stalemate: the king is not attacked, the squares around it hold its own pawns or are
        // attacked, no pawn can capture a White man and no pawn can step forward. The double step
        // needs no test of its own, since it passes over the same square.
        if (!contains(white_attacks, black_king) && !(KING_ATTACKS[black_king] & ~(black_men | white_attacks))
            && !(white_men & V::pawn_attacks(BLACK)) && !((black_pawns >> 8) & ~V::occupancy()))
            scale = 0;
    }
    return scale;
}

} // namespace

template <> int special_endgame_scale<WHITE, false>(int scale, int flags) {
    return special_endgame_body<WHITE, false>(scale, flags);
}
template <> int special_endgame_scale<BLACK, false>(int scale, int flags) {
    return special_endgame_body<BLACK, false>(scale, flags);
}
template <> VELK_TARGET_POPCNT int special_endgame_scale<WHITE, true>(int scale, int flags) {
    return special_endgame_body<WHITE, true>(scale, flags);
}
template <> VELK_TARGET_POPCNT int special_endgame_scale<BLACK, true>(int scale, int flags) {
    return special_endgame_body<BLACK, true>(scale, flags);
}

// The king squares and the occupancy the context holds are the board's own, so the rules read
// them from the board.
template <> void scale_special_endgame<WHITE, false>(EvalContext* context) {
    // The scale already in the context is the starting point, so earlier reductions carry through;
    // material_entry must be set before this runs.
    context->scale = special_endgame_body<WHITE, false>(context->scale, context->material_entry->flags);
}
template <> void scale_special_endgame<BLACK, false>(EvalContext* context) {
    context->scale = special_endgame_body<BLACK, false>(context->scale, context->material_entry->flags);
}
template <> VELK_TARGET_POPCNT void scale_special_endgame<WHITE, true>(EvalContext* context) {
    context->scale = special_endgame_body<WHITE, true>(context->scale, context->material_entry->flags);
}
template <> VELK_TARGET_POPCNT void scale_special_endgame<BLACK, true>(EvalContext* context) {
    context->scale = special_endgame_body<BLACK, true>(context->scale, context->material_entry->flags);
}

// The routines are templates defined in this source file, so both colours are instantiated here
// for callers in other source files to link to.
#define VELK_SCALE_ROUTINE(name) \
    template int name<WHITE>();  \
    template int name<BLACK>();
VELK_SCALE_ROUTINE(scale_kpk)
VELK_SCALE_ROUTINE(scale_kbp_kb)
VELK_SCALE_ROUTINE(scale_kbp_kn)
VELK_SCALE_ROUTINE(scale_kbpp_kb)
VELK_SCALE_ROUTINE(scale_knp)
VELK_SCALE_ROUTINE(scale_kq_kp)
VELK_SCALE_ROUTINE(scale_kq_krp)
VELK_SCALE_ROUTINE(scale_kr_kp)
VELK_SCALE_ROUTINE(scale_krp_kr)
VELK_SCALE_ROUTINE(scale_krpp_kr)
VELK_SCALE_ROUTINE(scale_krpp_krp)
VELK_SCALE_ROUTINE(scale_krppp_krpp)
VELK_SCALE_ROUTINE(scale_krp_kb)
VELK_SCALE_ROUTINE(scale_krb_kr)
#undef VELK_SCALE_ROUTINE
