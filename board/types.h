// Basic vocabulary shared by every subsystem: squares, colours, piece codes, moves, scores.
// Plain integers with named constants; nothing here has state.
#pragma once
#include <cstdint>
#include <type_traits>

typedef uint64_t Bitboard;
typedef int Square;          // 0..63, a1 = 0, h8 = 63, square = rank * 8 + file
typedef uint8_t PieceCode;   // 0..15, low bit is the colour
typedef uint16_t Move;       // to in bits 0-5, from in bits 6-11, kind in bits 12-15
typedef int32_t ScoredMove;  // Move in bits 0-15, ordering score in bits 16-31
typedef int32_t PackedScore; // endgame * 65536 + middlegame

enum Colour : int { WHITE = 0, BLACK = 1 };
constexpr Colour opposite(Colour c) { return Colour(c ^ 1); }

template <Colour C> using ColourConstant = std::integral_constant<Colour, C>;
// Calls `body` with `side` as a compile-time constant, so that one line picks the instance of a
// colour twin: `for_side(side, [&](auto us) { return generate_quiets<us>(list); })`.
template <class Body> inline decltype(auto) for_side(int side, Body&& body) {
    if (side == WHITE) return body(ColourConstant<WHITE>());
    return body(ColourConstant<BLACK>());
}

enum : PieceCode {
    NO_PIECE = 0,
    WHITE_PAWN = 2, BLACK_PAWN = 3,
    WHITE_KNIGHT = 4, BLACK_KNIGHT = 5,
    WHITE_LIGHT_BISHOP = 6, BLACK_LIGHT_BISHOP = 7,
    WHITE_DARK_BISHOP = 8, BLACK_DARK_BISHOP = 9,
    WHITE_ROOK = 10, BLACK_ROOK = 11,
    WHITE_QUEEN = 12, BLACK_QUEEN = 13,
    WHITE_KING = 14, BLACK_KING = 15,
};

constexpr bool is_pawn(int code) { return code < 4; }
constexpr bool is_king(int code) { return code >= 14; }
constexpr Colour colour_of(int code) { return Colour(code & 1); }

enum : Square {
    SQ_A1, SQ_B1, SQ_C1, SQ_D1, SQ_E1, SQ_F1, SQ_G1, SQ_H1,
    SQ_A2, SQ_B2, SQ_C2, SQ_D2, SQ_E2, SQ_F2, SQ_G2, SQ_H2,
    SQ_A3, SQ_B3, SQ_C3, SQ_D3, SQ_E3, SQ_F3, SQ_G3, SQ_H3,
    SQ_A4, SQ_B4, SQ_C4, SQ_D4, SQ_E4, SQ_F4, SQ_G4, SQ_H4,
    SQ_A5, SQ_B5, SQ_C5, SQ_D5, SQ_E5, SQ_F5, SQ_G5, SQ_H5,
    SQ_A6, SQ_B6, SQ_C6, SQ_D6, SQ_E6, SQ_F6, SQ_G6, SQ_H6,
    SQ_A7, SQ_B7, SQ_C7, SQ_D7, SQ_E7, SQ_F7, SQ_G7, SQ_H7,
    SQ_A8, SQ_B8, SQ_C8, SQ_D8, SQ_E8, SQ_F8, SQ_G8, SQ_H8,
};

constexpr int rank_of(Square s) { return s >> 3; }
constexpr int file_of(Square s) { return s & 7; }
constexpr Square make_square(int file, int rank) { return rank * 8 + file; }

constexpr Bitboard LIGHT_SQUARES = 0x55AA55AA55AA55AAull;
constexpr Bitboard FILE_A_MASK = 0x0101010101010101ull;
constexpr Bitboard FILE_H_MASK = 0x8080808080808080ull;

// Geometry seen from the side `Us`: its ranks count from its own back rank and its pawns move
// "ahead". Written once here so that every file turns the board the same way.
template <Colour Us> constexpr int relative_rank(Square s) { return Us == WHITE ? s >> 3 : 7 - (s >> 3); }
template <Colour Us> constexpr Square square_ahead(Square s) { return Us == WHITE ? s + 8 : s - 8; }
template <Colour Us> constexpr Bitboard shift_ahead(Bitboard b) { return Us == WHITE ? b << 8 : b >> 8; }
template <Colour Us> constexpr Bitboard shift_behind(Bitboard b) { return Us == WHITE ? b >> 8 : b << 8; }
// One rank ahead and one file toward h (or a); the file mask keeps a pawn from wrapping round.
template <Colour Us> constexpr Bitboard shift_ahead_toward_h(Bitboard b) {
    return Us == WHITE ? (b & ~FILE_H_MASK) << 9 : (b & ~FILE_H_MASK) >> 7;
}
template <Colour Us> constexpr Bitboard shift_ahead_toward_a(Bitboard b) {
    return Us == WHITE ? (b & ~FILE_A_MASK) << 7 : (b & ~FILE_A_MASK) >> 9;
}
// The squares pawns of `Us` attack.
template <Colour Us> constexpr Bitboard pawn_attacks_of(Bitboard pawns) {
    return shift_ahead_toward_a<Us>(pawns) | shift_ahead_toward_h<Us>(pawns);
}

// Castling rights (also the index of the castling keys).
enum : uint8_t {
    CASTLE_WHITE_KINGSIDE = 1,
    CASTLE_BLACK_KINGSIDE = 2,
    CASTLE_WHITE_QUEENSIDE = 4,
    CASTLE_BLACK_QUEENSIDE = 8,
};

// Move layout and kinds.
constexpr Move MOVE_TO_MASK = 0x3f;
constexpr int MOVE_FROM_SHIFT = 6;
constexpr int MOVE_KIND_SHIFT = 12;
constexpr Move MOVE_KIND_MASK = 0xf000;
constexpr Move MOVE_SPECIAL_MASK = 0xe000;
constexpr Move MOVE_PROMOTION_MASK = 0xc000;
enum : int {
    MOVE_KIND_NORMAL = 0,
    MOVE_KIND_CASTLING = 1,
    MOVE_KIND_EN_PASSANT = 2,
    MOVE_KIND_PROMOTE_KNIGHT = 4,
    MOVE_KIND_PROMOTE_LIGHT_BISHOP = 6,
    MOVE_KIND_PROMOTE_DARK_BISHOP = 8,
    MOVE_KIND_PROMOTE_ROOK = 10,
    MOVE_KIND_PROMOTE_QUEEN = 12,
};
constexpr Move MOVE_FLAG_CASTLING = 0x1000;
constexpr Move MOVE_FLAG_EN_PASSANT = 0x2000;
constexpr int MOVE_SCORE_SHIFT = 16;

constexpr Square move_to(Move m) { return m & MOVE_TO_MASK; }
constexpr Square move_from(Move m) { return (m >> MOVE_FROM_SHIFT) & 63; }
constexpr int move_kind(Move m) { return m >> MOVE_KIND_SHIFT; }
constexpr bool is_promotion(Move m) { return (m & MOVE_PROMOTION_MASK) != 0; }
constexpr Move make_move_code(Square from, Square to, int kind = MOVE_KIND_NORMAL) {
    return Move((kind << MOVE_KIND_SHIFT) | (from << MOVE_FROM_SHIFT) | to);
}
constexpr Move scored_move_code(ScoredMove sm) { return Move(sm & 0xffff); }

// Packed middlegame/endgame scores.
constexpr PackedScore make_packed_score(int middlegame, int endgame) {
    return PackedScore(uint32_t(endgame) * 65536u + uint32_t(middlegame));
}
constexpr int packed_middlegame(PackedScore s) { return int16_t(uint16_t(uint32_t(s) & 0xffff)); }
constexpr int packed_endgame(PackedScore s) { return (s >> 16) + ((s >> 15) & 1); }

// Search-wide constants.
constexpr int MAX_PLY = 128;
constexpr int MAX_SEARCH_HEIGHT = 126;
constexpr int TB_HEIGHT_LIMIT = 125;
constexpr int MOVE_LIST_SIZE = 230;
constexpr int KEY_HISTORY_SIZE = 2048;
constexpr int ONE_PLY = 2;
constexpr int MATE_SCORE = 32760;
constexpr int DECIDED_SCORE = 26000;
