/*
 * Writes pseudo-legal moves for the side to move into the caller's array, each a move code
 * combined with an ordering score. The generators read the board and the current ply record, whose
 * attack maps, king-line blockers and capture_targets must be set beforehand. Captures and quiet
 * moves share the work when the king is not attacked, evasions replace both in check, and quiet
 * checks add checking moves to squares outside capture_targets. Every list ends with a 0 and the
 * return value points at it, so a following generator can continue there. Pins are left to the
 * legality filter.
 */
#include "board/movegen.h"
#include "board/position.h"
#include "board/search_tables.h"
#include "board/tables.h"

namespace {

// Everything colour-dependent, for the side to move `Us`.
template <Colour Us> struct Side {
    static constexpr Colour Them = opposite(Us);
    // Squares run from a1 = 0 to h8 = 63, so a rank is 8 apart. Black's e7 is 52: the capture
    // toward the h-file lands on 52 - 7 = 45, f6, and the one toward the a-file on 52 - 9 = 43,
    // d6.
    static constexpr int UP = Us == WHITE ? 8 : -8;
    static constexpr int TOWARD_H = Us == WHITE ? 9 : -7;
    static constexpr int TOWARD_A = Us == WHITE ? 7 : -9;
    // The rank pawns promote from, one step short of LAST_RANK: bits 48 to 55, the seventh rank,
    // for White.
    static constexpr Bitboard PROMOTION_RANK = Us == WHITE ? 0xFFull << 48 : 0xFFull << 8;
    static constexpr Bitboard DOUBLE_PUSH_RANK = Us == WHITE ? 0xFFull << 8 : 0xFFull << 48;
    static constexpr Bitboard LAST_RANK = Us == WHITE ? 0xFFull << 56 : 0xFFull;

    static constexpr int PAWN = WHITE_PAWN + Us;
    static constexpr int KNIGHT = WHITE_KNIGHT + Us;
    static constexpr int LIGHT_BISHOP = WHITE_LIGHT_BISHOP + Us;
    static constexpr int DARK_BISHOP = WHITE_DARK_BISHOP + Us;
    static constexpr int ROOK = WHITE_ROOK + Us;
    static constexpr int QUEEN = WHITE_QUEEN + Us;
    static constexpr int KING = WHITE_KING + Us;
    static constexpr int ENEMY_PAWN = WHITE_PAWN + Them;
    static constexpr int ENEMY_KNIGHT = WHITE_KNIGHT + Them;
    static constexpr int ENEMY_LIGHT_BISHOP = WHITE_LIGHT_BISHOP + Them;
    static constexpr int ENEMY_DARK_BISHOP = WHITE_DARK_BISHOP + Them;
    static constexpr int ENEMY_ROOK = WHITE_ROOK + Them;
    static constexpr int ENEMY_QUEEN = WHITE_QUEEN + Them;
    static constexpr int ENEMY_KING = WHITE_KING + Them;

    // Castling: the move, the squares that must be empty and the squares the enemy must not attack.
    static constexpr uint8_t KINGSIDE_RIGHT = Us == WHITE ? CASTLE_WHITE_KINGSIDE : CASTLE_BLACK_KINGSIDE;
    static constexpr uint8_t QUEENSIDE_RIGHT = Us == WHITE ? CASTLE_WHITE_QUEENSIDE : CASTLE_BLACK_QUEENSIDE;
    // 0x1106 holds kind 1 in the top four bits, then from 4 (e1) and to 6 (g1) in six bits each;
    // 0x1f3e is the same with 60 (e8) and 62 (g8).
    static constexpr Move KINGSIDE_CASTLING = Us == WHITE ? 0x1106 : 0x1f3e;
    static constexpr Move QUEENSIDE_CASTLING = Us == WHITE ? 0x1102 : 0x1f3a;
    static constexpr int BACK_RANK_SHIFT = Us == WHITE ? 0 : 56;
    static constexpr Bitboard KINGSIDE_EMPTY = 0x60ull << BACK_RANK_SHIFT;   // f, g
    // The king's own square is included, so castling out of check is refused as well as castling
    // through or into it.
    static constexpr Bitboard KINGSIDE_SAFE = 0x70ull << BACK_RANK_SHIFT;    // e, f, g
    static constexpr Bitboard QUEENSIDE_EMPTY = 0x0Eull << BACK_RANK_SHIFT;  // b, c, d
    // The b-file is missing here although it must be empty: the rook crosses it, the king does
    // not.
    static constexpr Bitboard QUEENSIDE_SAFE = 0x1Cull << BACK_RANK_SHIFT;   // c, d, e

};

inline ScoredMove capture_entry(int attacker, int victim, Move m) {
    return CAPTURE_ORDER_SCORE[attacker][victim] | m;
}
// The cast to unsigned comes before the shift, so a large score moves up without signed overflow.
// Score 16384 with e2e4, 12 * 64 + 28 = 0x31c, gives 0x4000031c.
inline ScoredMove quiet_entry(int score, Move m) { return ScoredMove((uint32_t(score) << 16) | m); }

inline int bishop_promotion_kind(Square to) {
    return (LIGHT_SQUARES & square_bit(to)) ? MOVE_KIND_PROMOTE_LIGHT_BISHOP : MOVE_KIND_PROMOTE_DARK_BISHOP;
}

// The score of a queen promotion that captures: by the class of the victim.
inline int32_t queen_capture_promotion_score(int victim) {
    if (victim < 10) return CAPTURE_ORDER_SCORE[WHITE_ROOK][BLACK_QUEEN];
    if (victim < 12) return CAPTURE_ORDER_SCORE[WHITE_KNIGHT][BLACK_QUEEN];
    return CAPTURE_ORDER_SCORE[WHITE_KING][BLACK_QUEEN];
}

// Promotions by a push onto `to`.
template <bool AllPromotions>
inline ScoredMove* add_push_promotions(ScoredMove* list, Square from, Square to, Square enemy_king) {
    *list++ = CAPTURE_ORDER_SCORE[WHITE_QUEEN][BLACK_QUEEN] | make_move_code(from, to, MOVE_KIND_PROMOTE_QUEEN);
    const int32_t knight_score = CAPTURE_ORDER_SCORE[WHITE_KNIGHT][BLACK_KNIGHT];
    // Without AllPromotions only a knight that gives check joins the queen. Knight attacks work
    // both ways, so the test starts from the enemy king: promoting on e8 qualifies against a king
    // on g7, not against one on g8.
    if (AllPromotions) {
        *list++ = knight_score | make_move_code(from, to, MOVE_KIND_PROMOTE_KNIGHT);
        *list++ = knight_score | make_move_code(from, to, MOVE_KIND_PROMOTE_ROOK);
        *list++ = knight_score | make_move_code(from, to, bishop_promotion_kind(to));
    } else if (KNIGHT_ATTACKS[enemy_king] & square_bit(to)) {
        *list++ = knight_score | make_move_code(from, to, MOVE_KIND_PROMOTE_KNIGHT);
    }
    return list;
}

// Promotions that capture the man on `to`.
template <bool AllPromotions>
inline ScoredMove* add_capture_promotions(ScoredMove* list, Square from, Square to, Square enemy_king) {
    const int victim = piece_on(to);
    *list++ = queen_capture_promotion_score(victim) | make_move_code(from, to, MOVE_KIND_PROMOTE_QUEEN);
    const int32_t under_score = CAPTURE_ORDER_SCORE[WHITE_KING][victim];
    if (AllPromotions) {
        *list++ = under_score | make_move_code(from, to, MOVE_KIND_PROMOTE_KNIGHT);
        *list++ = under_score | make_move_code(from, to, MOVE_KIND_PROMOTE_ROOK);
        *list++ = under_score | make_move_code(from, to, bishop_promotion_kind(to));
    } else if (KNIGHT_ATTACKS[enemy_king] & square_bit(to)) {
        *list++ = under_score | make_move_code(from, to, MOVE_KIND_PROMOTE_KNIGHT);
    }
    return list;
}

// Captures by every man of `pieces` onto `targets`; the attack set comes from `attacks`.
template <typename Attacks>
inline ScoredMove* add_piece_captures(ScoredMove* list, Bitboard pieces, Bitboard targets, Attacks attacks) {
    while (pieces) {
        const Square from = pop_lowest_square(pieces);
        // The code is read per man, so one set may mix kinds, as the light-square and dark-square
        // bishops do.
        const int code = piece_on(from);
        Bitboard to_set = attacks(from) & targets;
        while (to_set) {
            const Square to = pop_lowest_square(to_set);
            *list++ = capture_entry(code, piece_on(to), make_move_code(from, to));
        }
    }
    return list;
}

// The same for sliders: a slider whose empty-board rays `rays` miss every target is passed over
// without its attack lookup, which is a likely cache miss.
template <typename Attacks>
inline ScoredMove* add_slider_captures(ScoredMove* list, Bitboard pieces, Bitboard targets, const Bitboard* rays,
                                       Attacks attacks) {
    while (pieces) {
        const Square from = pop_lowest_square(pieces);
        // The empty-board rays contain every square a slider can reach with men in the way, so no
        // capture is lost. A rook on a1 with b3 as the sole target is passed over at once.
        if (!(rays[from] & targets)) continue;
        const int code = piece_on(from);
        Bitboard to_set = attacks(from) & targets;
        while (to_set) {
            const Square to = pop_lowest_square(to_set);
            *list++ = capture_entry(code, piece_on(to), make_move_code(from, to));
        }
    }
    return list;
}

// capture_targets may hold fewer squares than the enemy men stand on; ordinary captures and
// capturing promotions obey it, en passant and promotion pushes do not. The attack maps of the
// current ply must match the board, as they decide both the early exit and which men the king may
// take.
template <Colour Us, bool AllPromotions>
ScoredMove* captures_body(ScoredMove* list) {
    typedef Side<Us> S;
    const PlyState& ply = *current_ply;
    const Bitboard occupancy = occupied_squares();
    const Bitboard targets = ply.capture_targets;
    const Bitboard pawns = pieces_of(S::PAWN);
    const Square enemy_king = lowest_square(pieces_of(S::ENEMY_KING));

    // 1. En passant, whatever the mask holds.
    if (ply.en_passant_square) {
        const Square ep = ply.en_passant_square;
        // An enemy pawn on the en-passant square would attack exactly the squares our capturing
        // pawns can stand on. For White and e6 these are d5 and f5.
        Bitboard from_set = pawns & PAWN_ATTACKS[S::Them][ep];
        while (from_set) {
            const Square from = pop_lowest_square(from_set);
            *list++ = capture_entry(S::PAWN, S::ENEMY_PAWN, make_move_code(from, ep, MOVE_KIND_EN_PASSANT));
        }
    }

    // 2-4. Promotions: pushes, then captures toward the h-file, then toward the a-file.
    const Bitboard promoting = pawns & S::PROMOTION_RANK;
    if (promoting) {
        Bitboard to_set = shift_ahead<Us>(promoting) & ~occupancy;
        while (to_set) {
            const Square to = pop_lowest_square(to_set);
            list = add_push_promotions<AllPromotions>(list, to - S::UP, to, enemy_king);
        }
        to_set = shift_ahead_toward_h<Us>(promoting) & targets;
        while (to_set) {
            const Square to = pop_lowest_square(to_set);
            list = add_capture_promotions<AllPromotions>(list, to - S::TOWARD_H, to, enemy_king);
        }
        to_set = shift_ahead_toward_a<Us>(promoting) & targets;
        while (to_set) {
            const Square to = pop_lowest_square(to_set);
            list = add_capture_promotions<AllPromotions>(list, to - S::TOWARD_A, to, enemy_king);
        }
    }

    // 5. Nothing of ours reaches a target: no ordinary capture exists.
    if (!(targets & ply.attack_map[Us])) {
        *list = 0;
        // The 0 goes after any en-passant captures and promotions found above, so leaving here can
        // still return moves.
        return list;
    }

    // 6. Pawn captures that do not promote.
    const Bitboard plain = pawns & ~S::PROMOTION_RANK;
    Bitboard to_set = shift_ahead_toward_h<Us>(plain) & targets;
    while (to_set) {
        const Square to = pop_lowest_square(to_set);
        *list++ = capture_entry(S::PAWN, piece_on(to), make_move_code(to - S::TOWARD_H, to));
    }
    to_set = shift_ahead_toward_a<Us>(plain) & targets;
    while (to_set) {
        const Square to = pop_lowest_square(to_set);
        *list++ = capture_entry(S::PAWN, piece_on(to), make_move_code(to - S::TOWARD_A, to));
    }

    // 7. King captures of undefended men.
    const Square king = lowest_square(pieces_of(S::KING));
    // A defended man stands on a square of the enemy attack map, so masking with it drops those
    // captures. The legality filter does not test king moves for attacked squares again.
    to_set = KING_ATTACKS[king] & targets & ~ply.attack_map[S::Them];
    while (to_set) {
        const Square to = pop_lowest_square(to_set);
        *list++ = capture_entry(S::KING, piece_on(to), make_move_code(king, to));
    }

    // 8-11. Knights, bishops, rooks, queens.
    list = add_piece_captures(list, pieces_of(S::KNIGHT), targets, [](Square s) { return KNIGHT_ATTACKS[s]; });
    list = add_slider_captures(list, pieces_of(S::LIGHT_BISHOP) | pieces_of(S::DARK_BISHOP), targets, BISHOP_RAYS,
                               [occupancy](Square s) { return bishop_attacks(s, occupancy); });
    list = add_slider_captures(list, pieces_of(S::ROOK), targets, ROOK_RAYS,
                               [occupancy](Square s) { return rook_attacks(s, occupancy); });
    list = add_slider_captures(list, pieces_of(S::QUEEN), targets, QUEEN_RAYS,
                               [occupancy](Square s) { return queen_attacks(s, occupancy); });
    *list = 0;
    return list;
}

// The quiet moves in generation order; `Gainful` keeps only those whose learned gain reaches
// the ply's threshold and scores them by that gain, otherwise every move is scored by history.
template <Colour Us, bool Gainful>
ScoredMove* quiets_body(ScoredMove* list) {
    typedef Side<Us> S;
    const PlyState& ply = *current_ply;
    const Bitboard occupancy = occupied_squares();
    const Bitboard empty = ~occupancy;
    const Bitboard enemy_attacks = ply.attack_map[S::Them];
    const int32_t threshold = ply.gain_threshold;

    auto add = [&list, threshold](int code, Move m) {
        // The gain index m & 0xfff keeps from and to and drops the kind bits. Adding 16384 keeps
        // moderately negative gains positive in the score half: a gain of -100 is stored as 16284.
        if (Gainful) {
            // Written always and kept by advancing: the gains pass the threshold in no pattern a
            // branch could follow. The terminator overwrites a last entry that was not kept.
            const int gain = gain_table[code][m & 0xfff];
            *list = quiet_entry(gain + 16384, m);
            // The comparison adds 1 or 0. With threshold 20 and gains 35, 5 and 20, the entry for
            // 5 goes into the second slot and is then replaced by the one for 20, which stays
            // because equality passes.
            list += gain >= threshold;
        } else {
            // An entry packs a numerator from bit 8 up and a divisor in its low byte; the score is
            // their ratio in 256ths. 0x0304 gives 3 * 256 / 4 = 192. The low byte of an entry read
            // here must not be 0, or the division fails.
            const unsigned h = history_table[code][move_to(m)];
            *list++ = quiet_entry(int((h >> 8) * 256 / (h & 255)), m);
        }
    };

    // 1-2. Castling: the rights stand for king and rook on their squares.
    if ((ply.castling_rights & S::KINGSIDE_RIGHT) && !(occupancy & S::KINGSIDE_EMPTY) &&
        !(enemy_attacks & S::KINGSIDE_SAFE))
        add(S::KING, S::KINGSIDE_CASTLING);
    if ((ply.castling_rights & S::QUEENSIDE_RIGHT) && !(occupancy & S::QUEENSIDE_EMPTY) &&
        !(enemy_attacks & S::QUEENSIDE_SAFE))
        add(S::KING, S::QUEENSIDE_CASTLING);

    // 3. Pawn pushes that do not promote, the double push before the single one.
    Bitboard to_set = shift_ahead<Us>(pieces_of(S::PAWN) & ~S::PROMOTION_RANK) & empty;
    while (to_set) {
        const Square to = pop_lowest_square(to_set);
        const Square from = to - S::UP;
        // The square to is known to be empty, so the double push needs only the next one. For
        // White's e2 pawn from is 12, to is 20 and the square tested is 28, e4.
        if ((square_bit(from) & S::DOUBLE_PUSH_RANK) && (empty & square_bit(to + S::UP)))
            add(S::PAWN, make_move_code(from, to + S::UP));
        add(S::PAWN, make_move_code(from, to));
    }

    // 4-7. Pieces to empty squares.
    auto add_piece_moves = [&add, empty](Bitboard pieces, auto attacks) {
        while (pieces) {
            const Square from = pop_lowest_square(pieces);
            const int code = piece_on(from);
            Bitboard targets = attacks(from) & empty;
            while (targets) add(code, make_move_code(from, pop_lowest_square(targets)));
        }
    };
    add_piece_moves(pieces_of(S::KNIGHT), [](Square s) { return KNIGHT_ATTACKS[s]; });
    add_piece_moves(pieces_of(S::LIGHT_BISHOP) | pieces_of(S::DARK_BISHOP),
                    [occupancy](Square s) { return bishop_attacks(s, occupancy); });
    add_piece_moves(pieces_of(S::ROOK), [occupancy](Square s) { return rook_attacks(s, occupancy); });
    add_piece_moves(pieces_of(S::QUEEN), [occupancy](Square s) { return queen_attacks(s, occupancy); });

    // 8. Safe king moves.
    const Square king = lowest_square(pieces_of(S::KING));
    // The enemy map stops at the king, so this mask is enough only when the king is not in check;
    // retreats along a checking line are handled in generate_evasions.
    to_set = KING_ATTACKS[king] & empty & ~enemy_attacks;
    while (to_set) add(S::KING, make_move_code(king, pop_lowest_square(to_set)));

    *list = 0;
    return list;
}

} // namespace

// Rook and bishop promotions are left out, and a knight promotion is listed only when it gives
// check.
template <Colour Us> ScoredMove* generate_captures(ScoredMove* list) { return captures_body<Us, false>(list); }
template <Colour Us> ScoredMove* generate_captures_all_promotions(ScoredMove* list) {
    return captures_body<Us, true>(list);
}
template <Colour Us> ScoredMove* generate_quiets(ScoredMove* list) { return quiets_body<Us, false>(list); }
// The current ply's gain_threshold must be set before the call.
template <Colour Us> ScoredMove* generate_gainful_quiets(ScoredMove* list) { return quiets_body<Us, true>(list); }

// Finds the checkers on the board and lists only answers to them: king moves against two, and also
// captures and interpositions against one. The all-ones mask in capture_targets admits quiet
// answers too. A smaller one drops king and piece moves outside it and quiet pawn interpositions,
// while queen promotions are kept under any mask.
template <Colour Us> ScoredMove* generate_evasions(ScoredMove* list) {
    typedef Side<Us> S;
    const PlyState& ply = *current_ply;
    const Bitboard occupancy = occupied_squares();
    const Bitboard own = men_of(Us);
    const Bitboard targets = ply.capture_targets;
    const Square king = lowest_square(pieces_of(S::KING));

    const Bitboard diagonal_sliders =
        pieces_of(S::ENEMY_LIGHT_BISHOP) | pieces_of(S::ENEMY_DARK_BISHOP) | pieces_of(S::ENEMY_QUEEN);
    const Bitboard straight_sliders = pieces_of(S::ENEMY_ROOK) | pieces_of(S::ENEMY_QUEEN);
    // Looks outward from the king, since an enemy man gives check from the squares the same kind
    // of man would attack from the king's square. For pawns the colour is ours, because pawn
    // attacks point forward.
    Bitboard checkers = (KNIGHT_ATTACKS[king] & pieces_of(S::ENEMY_KNIGHT)) |
                        (PAWN_ATTACKS[Us][king] & pieces_of(S::ENEMY_PAWN)) |
                        (bishop_attacks(king, occupancy) & diagonal_sliders) |
                        (rook_attacks(king, occupancy) & straight_sliders);
    if (!checkers) { // not in check: a caller's error, answered with an empty list
        *list = 0;
        return list;
    }
    // Taking this checker out leaves the set non-empty exactly when there is a second one.
    const Square checker = pop_lowest_square(checkers);

    // The king may not step back along a slider's line: the enemy attack map stops at the king.
    Bitboard king_targets = KING_ATTACKS[king] & ~own & ~ply.attack_map[S::Them] & targets;
    // With the king on e2 and a rook on e8, e1 is missing from the enemy map because the king
    // shields it, yet the rook would still give check there. Removing the line through both
    // squares rules it out.
    if (piece_on(checker) >= 6) king_targets &= ~LINE_THROUGH[king][checker];

    if (checkers) { // double check: only the king can answer
        const Square second = lowest_square(checkers);
        if (piece_on(second) >= 6) king_targets &= ~LINE_THROUGH[king][second];
        while (king_targets) {
            const Square to = pop_lowest_square(king_targets);
            *list++ = capture_entry(S::KING, piece_on(to), make_move_code(king, to));
        }
        *list = 0;
        return list;
    }

    const Bitboard checker_bit = square_bit(checker);
    const Bitboard pawns = pieces_of(S::PAWN);
    const bool full_mask = targets == ~Bitboard(0);

    // 1. En passant, when the checker is the pawn that has just passed over the square.
    const Square ep = ply.en_passant_square;
    // The pawn taken en passant stands one step behind the square: a black pawn checking from e5,
    // 36, leaves e6, 44 = 36 + 8. The mask is tested on the checker's square, since the en-passant
    // square itself is empty.
    if ((targets & checker_bit) && ep && ep == checker + S::UP) {
        Bitboard from_set = pawns & PAWN_ATTACKS[S::Them][ep];
        while (from_set) {
            const Square from = pop_lowest_square(from_set);
            *list++ = capture_entry(S::PAWN, S::ENEMY_PAWN, make_move_code(from, ep, MOVE_KIND_EN_PASSANT));
        }
    }

    // 2. Pawn captures of the checker; on the last rank always the queen promotion.
    Bitboard from_set = pawns & PAWN_ATTACKS[S::Them][checker];
    const int victim = piece_on(checker);
    if (checker_bit & S::LAST_RANK) {
        while (from_set) {
            const Square from = pop_lowest_square(from_set);
            *list++ = queen_capture_promotion_score(victim) |
                      make_move_code(from, checker, MOVE_KIND_PROMOTE_QUEEN);
        }
    } else if (targets & checker_bit) {
        while (from_set) {
            const Square from = pop_lowest_square(from_set);
            *list++ = capture_entry(S::PAWN, victim, make_move_code(from, checker));
        }
    }

    // 3. King moves.
    while (king_targets) {
        const Square to = pop_lowest_square(king_targets);
        *list++ = capture_entry(S::KING, piece_on(to), make_move_code(king, to));
    }

    // 4-5. Interposing pawn pushes; a push onto the last rank is always the queen promotion.
    const Bitboard between = BETWEEN[king][checker];
    if (between) {
        // Squares between the king and a checking slider are empty, so a single push needs no
        // occupancy test. With the king on a4 and a rook on h4, shifting c4 back one rank finds a
        // pawn on c3.
        from_set = pawns & shift_behind<Us>(between);
        while (from_set) {
            const Square from = pop_lowest_square(from_set);
            if (square_bit(from) & S::PROMOTION_RANK)
                *list++ = CAPTURE_ORDER_SCORE[WHITE_QUEEN][BLACK_QUEEN] |
                          make_move_code(from, from + S::UP, MOVE_KIND_PROMOTE_QUEEN);
            else if (full_mask)
                *list++ = make_move_code(from, from + S::UP);
        }
        if (full_mask) {
            // Three conditions meet: the pawn is on its starting rank, the square before it is
            // empty and the square two ahead is on the line. In the same example a c2 pawn
            // qualifies if c3 is empty.
            from_set = pawns & S::DOUBLE_PUSH_RANK & shift_behind<Us>(~occupancy) & shift_behind<Us>(shift_behind<Us>(between));
            while (from_set) {
                const Square from = pop_lowest_square(from_set);
                *list++ = make_move_code(from, from + 2 * S::UP);
            }
        }
    }

    // 6. Pieces onto the line or the checker.
    const Bitboard piece_targets = (between | checker_bit) & targets;
    // A pinned man is still listed here and must be dropped by the legality filter.
    list = add_piece_captures(list, pieces_of(S::KNIGHT), piece_targets, [](Square s) { return KNIGHT_ATTACKS[s]; });
    list = add_piece_captures(list, pieces_of(S::LIGHT_BISHOP) | pieces_of(S::DARK_BISHOP), piece_targets,
                              [occupancy](Square s) { return bishop_attacks(s, occupancy); });
    list = add_piece_captures(list, pieces_of(S::ROOK), piece_targets,
                              [occupancy](Square s) { return rook_attacks(s, occupancy); });
    list = add_piece_captures(list, pieces_of(S::QUEEN), piece_targets,
                              [occupancy](Square s) { return queen_attacks(s, occupancy); });
    *list = 0;
    return list;
}

// Lists checks in two groups: men whose departure uncovers a slider, then men that attack the king
// from their new square. The king-line blockers and capture_targets of the current ply must be
// set.
template <Colour Us> ScoredMove* generate_quiet_checks(ScoredMove* list) {
    typedef Side<Us> S;
    const PlyState& ply = *current_ply;
    const Bitboard occupancy = occupied_squares();
    const Bitboard own = men_of(Us);
    const Bitboard enemy = men_of(S::Them);
    // Squares in capture_targets belong to the capture generators. An enemy man outside the mask
    // can still be taken here with check; with every enemy man in the mask, only empty squares
    // remain.
    const Bitboard allowed_all = ~own & ~ply.capture_targets;
    const Square enemy_king = lowest_square(pieces_of(S::ENEMY_KING));
    // The index names the side whose sliders aim along the line. The legality filter reads the
    // other entry for pins; this one, cut to our own men, gives those standing between our slider
    // and the enemy king.
    const Bitboard blockers = ply.king_line_blockers[Us] & own;

    // 1. Discovered checks: a blocker that leaves the line through the enemy king.
    Bitboard blocker_set = blockers;
    while (blocker_set) {
        const Square from = pop_lowest_square(blocker_set);
        // A man moving along the line keeps blocking it, so those squares are removed.
        const Bitboard allowed = allowed_all & ~LINE_THROUGH[enemy_king][from];
        const int code = piece_on(from);
        Bitboard to_set;
        if (is_pawn(code)) {
            const Square ahead = from + S::UP;
            if (square_bit(ahead) & S::LAST_RANK) continue; // promotions are left to the capture stage
            if (allowed & ~occupancy & square_bit(ahead))
                *list++ = CAPTURE_ORDER_SCORE[WHITE_QUEEN][WHITE_PAWN] | make_move_code(from, ahead);
            // Pawns attack empty diagonal squares too, so the enemy set limits them to real
            // captures.
            to_set = PAWN_ATTACKS[Us][from] & allowed & enemy;
        } else if (is_king(code)) {
            to_set = KING_ATTACKS[from] & allowed & ~ply.attack_map[S::Them];
        } else if (code == S::KNIGHT) {
            to_set = KNIGHT_ATTACKS[from] & allowed;
        } else if (code == S::ROOK) {
            to_set = rook_attacks(from, occupancy) & allowed;
        } else if (code == S::QUEEN) {
            to_set = queen_attacks(from, occupancy) & allowed;
        } else {
            to_set = bishop_attacks(from, occupancy) & allowed;
        }
        while (to_set) {
            const Square to = pop_lowest_square(to_set);
            *list++ = capture_entry(WHITE_KING, piece_on(to), make_move_code(from, to));
        }
    }

    // 2.1 Knights within two knight moves of the enemy king.
    Bitboard from_set = pieces_of(S::KNIGHT) & KNIGHT_REACH_TWO[enemy_king] & ~blockers;
    while (from_set) {
        const Square from = pop_lowest_square(from_set);
        // The squares shared by both knight patterns are those from which the knight gives check.
        // From e4 against a king on g8 only f6 is shared.
        Bitboard to_set = KNIGHT_ATTACKS[from] & KNIGHT_ATTACKS[enemy_king] & allowed_all;
        while (to_set) {
            const Square to = pop_lowest_square(to_set);
            *list++ = capture_entry(S::KNIGHT, piece_on(to), make_move_code(from, to));
        }
    }

    // 2.2 Pawns near the enemy king: checking captures first, then the checking push.
    const Bitboard pawn_checks = PAWN_ATTACKS[S::Them][enemy_king];
    // Blockers are excluded because their moves off the line are already listed, and including
    // them could repeat a move. A white f5 pawn against a king on g7 passes the distance test and
    // checks by moving to f6.
    from_set = pieces_of(S::PAWN) & SQUARES_WITHIN_TWO[enemy_king] & ~S::PROMOTION_RANK & ~blockers;
    while (from_set) {
        const Square from = pop_lowest_square(from_set);
        Bitboard to_set = PAWN_ATTACKS[Us][from] & enemy & allowed_all & pawn_checks;
        while (to_set) {
            const Square to = pop_lowest_square(to_set);
            *list++ = capture_entry(S::PAWN, piece_on(to), make_move_code(from, to));
        }
        const Bitboard ahead = square_bit(from + S::UP);
        if (ahead & ~occupancy & pawn_checks) *list++ = make_move_code(from, from + S::UP);
    }

    // 2.3-2.5 Sliders onto the lines through the enemy king. Lookups are likely cache misses, so
    // a line set no slider can use and a slider whose rays miss the checking squares are skipped.
    const int bishop_code = (LIGHT_SQUARES & square_bit(enemy_king)) ? S::LIGHT_BISHOP : S::DARK_BISHOP;
    // A bishop attacks only squares of its own colour, so just the kind matching the enemy king's
    // square can give check.
    const Bitboard bishops = pieces_of(bishop_code) & ~blockers;
    const Bitboard rooks = pieces_of(S::ROOK) & ~blockers;
    const Bitboard queens = pieces_of(S::QUEEN) & ~blockers;
    // One lookup from the king's square finds every square from which it can be seen diagonally,
    // so no destination needs a lookup of its own.
    const Bitboard diagonal_checks = (bishops | queens) ? bishop_attacks(enemy_king, occupancy) & allowed_all : 0;
    const Bitboard straight_checks = (rooks | queens) ? rook_attacks(enemy_king, occupancy) & allowed_all : 0;
    // A checking square is empty, so the capture form's entry for it is the plain quiet move.
    list = add_slider_captures(list, bishops, diagonal_checks, BISHOP_RAYS,
                               [occupancy](Square s) { return bishop_attacks(s, occupancy); });
    list = add_slider_captures(list, rooks, straight_checks, ROOK_RAYS,
                               [occupancy](Square s) { return rook_attacks(s, occupancy); });
    // A queen checks along both kinds of line, so the two sets are joined.
    list = add_slider_captures(list, queens, diagonal_checks | straight_checks, QUEEN_RAYS,
                               [occupancy](Square s) { return queen_attacks(s, occupancy); });
    *list = 0;
    return list;
}

// The template bodies are visible only here, so each generator needs its instances for both
// colours or callers elsewhere fail to link.
template ScoredMove* generate_captures<WHITE>(ScoredMove*);
template ScoredMove* generate_captures<BLACK>(ScoredMove*);
template ScoredMove* generate_captures_all_promotions<WHITE>(ScoredMove*);
template ScoredMove* generate_captures_all_promotions<BLACK>(ScoredMove*);
template ScoredMove* generate_quiets<WHITE>(ScoredMove*);
template ScoredMove* generate_quiets<BLACK>(ScoredMove*);
template ScoredMove* generate_gainful_quiets<WHITE>(ScoredMove*);
template ScoredMove* generate_gainful_quiets<BLACK>(ScoredMove*);
template ScoredMove* generate_evasions<WHITE>(ScoredMove*);
template ScoredMove* generate_evasions<BLACK>(ScoredMove*);
template ScoredMove* generate_quiet_checks<WHITE>(ScoredMove*);
template ScoredMove* generate_quiet_checks<BLACK>(ScoredMove*);
