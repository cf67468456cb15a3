#include "board/validity.h"
#include "board/position.h"
#include "board/tables.h"

namespace {

// The kind of a pawn move must fit its target: a promotion exactly on the last rank, to one of
// the five promotion kinds, a bishop kind matching the square's colour. Stored moves from a
// colliding or half-written entry can carry any kind, and make_move trusts the kind.
inline bool pawn_kind_fits(Move move, Bitboard to_bit, Bitboard last_rank) {
    if (!(to_bit & last_rank)) return !(move & MOVE_PROMOTION_MASK);
    switch (move_kind(move)) {
    case MOVE_KIND_PROMOTE_KNIGHT:
    case MOVE_KIND_PROMOTE_ROOK:
    case MOVE_KIND_PROMOTE_QUEEN: return true;
    case MOVE_KIND_PROMOTE_LIGHT_BISHOP: return (to_bit & LIGHT_SQUARES) != 0;
    case MOVE_KIND_PROMOTE_DARK_BISHOP: return (to_bit & LIGHT_SQUARES) == 0;
    default: return false;
    }
}

} // namespace

template <Colour Us> int is_move_pseudo_legal(Move move) {
    constexpr Colour Them = opposite(Us);
    const Square from = move_from(move);
    const Square to = move_to(move);
    const int piece = piece_on(from);
    const int victim = piece_on(to);
    const PlyState& ply = *current_ply;

    if (piece == NO_PIECE) return 0;
    if (colour_of(piece) != Us) return 0;
    if (victim != NO_PIECE && (colour_of(victim) == Us || is_king(victim))) return 0;
    if (piece >= WHITE_LIGHT_BISHOP && piece <= BLACK_QUEEN) {
        if (!(QUEEN_RAYS[from] & square_bit(to)) || (BETWEEN[from][to] & occupied_squares())) return 0;
    }
    // An en-passant square of 0 means there is none; a1 is never one.
    if ((move & MOVE_KIND_MASK) == MOVE_FLAG_EN_PASSANT)
        return is_pawn(piece) && ply.en_passant_square != 0 && to == ply.en_passant_square &&
               (PAWN_ATTACKS[Us][from] & square_bit(to)) != 0;
    if ((move & MOVE_FLAG_CASTLING) && !is_king(piece)) return 0;
    if ((move & MOVE_PROMOTION_MASK) && !is_pawn(piece)) return 0;

    if (is_pawn(piece)) {
        constexpr Bitboard LAST_RANK = Us == WHITE ? 0xFFull << 56 : 0xFFull;
        constexpr Bitboard DOUBLE_PUSH_TARGETS = Us == WHITE ? 0xFFull << 24 : 0xFFull << 32;
        constexpr int UP = Us == WHITE ? 8 : -8;
        const Bitboard to_bit = square_bit(to);
        if (PAWN_PUSH[Us][from] & to_bit) {
            if (victim != NO_PIECE) return 0;
            return pawn_kind_fits(move, to_bit, LAST_RANK);
        }
        if (to == from + 2 * UP)
            return victim == NO_PIECE && piece_on(from + UP) == NO_PIECE && (to_bit & DOUBLE_PUSH_TARGETS) &&
                   !(move & MOVE_PROMOTION_MASK);
        if (PAWN_ATTACKS[Us][from] & to_bit) {
            if (victim == NO_PIECE) return 0;
            return pawn_kind_fits(move, to_bit, LAST_RANK);
        }
        return 0;
    }

    if (is_king(piece)) {
        const Bitboard enemy_attacks = ply.attack_map[Them];
        if (move & MOVE_FLAG_CASTLING) {
            // The right stands for king and rook on their starting squares.
            constexpr int BACK = Us == WHITE ? 0 : 56;
            constexpr uint8_t KINGSIDE = Us == WHITE ? CASTLE_WHITE_KINGSIDE : CASTLE_BLACK_KINGSIDE;
            constexpr uint8_t QUEENSIDE = Us == WHITE ? CASTLE_WHITE_QUEENSIDE : CASTLE_BLACK_QUEENSIDE;
            const Bitboard occupancy = occupied_squares();
            // make_move places the rook by the target and acts only on the exact castling kind,
            // so only the two castling targets and that kind will do.
            if ((to != SQ_G1 + BACK && to != SQ_C1 + BACK) || move_kind(move) != MOVE_KIND_CASTLING) return 0;
            if (to == SQ_G1 + BACK)
                return (ply.castling_rights & KINGSIDE) && !(occupancy & (0x60ull << BACK)) &&
                       !(enemy_attacks & (0x70ull << BACK));
            return (ply.castling_rights & QUEENSIDE) && !(occupancy & (0x0Eull << BACK)) &&
                   !(enemy_attacks & (0x1Cull << BACK));
        }
        return (KING_ATTACKS[from] & square_bit(to)) && !(enemy_attacks & square_bit(to));
    }

    if (piece <= BLACK_KNIGHT) return (KNIGHT_ATTACKS[from] & square_bit(to)) != 0;
    if (piece <= BLACK_DARK_BISHOP) return (BISHOP_RAYS[from] & square_bit(to)) != 0;
    if (piece <= BLACK_ROOK) return (ROOK_RAYS[from] & square_bit(to)) != 0;
    return 1; // a queen: its ray and path were tested above
}

template int is_move_pseudo_legal<WHITE>(Move);
template int is_move_pseudo_legal<BLACK>(Move);
