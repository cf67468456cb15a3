#include "board/make.h"
#include <cstring>
#include "board/bitops.h"
#include "board/eval_tables.h"
#include "board/setup.h"
#include "board/tables.h"
#include "board/search_tables.h"

const uint8_t CASTLING_MASK[64] = {
    251, 255, 255, 255, 250, 255, 255, 254, // a1 .. h1
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
    247, 255, 255, 255, 245, 255, 255, 253, // a8 .. h8
};

// A position command may play more moves than the key history holds. Only the keys that the
// repetition rule can still reach (the current key and `halfmove_clock` before it) are kept, moved
// to the start. The searches never trim while they run: they start from a history trimmed to at
// most 256 keys and go at most 126 plies deep.
__attribute__((noinline, cold)) void trim_key_history() {
    int keep = current_ply->halfmove_clock + 1;
    if (keep > key_history_top + 1) keep = key_history_top + 1;
    memmove(key_history, key_history + key_history_top + 1 - keep, sizeof key_history[0] * keep);
    key_history_top = keep - 1;
}

static inline void push_key(uint64_t key) {
    if (__builtin_expect(key_history_top >= KEY_HISTORY_SIZE - 1, 0)) trim_key_history();
    key_history[++key_history_top] = key;
}

// The fifty-move counter is a byte; it stops at 255 rather than wrapping, as anything at 100 or
// more is a draw already.
static inline uint8_t advance_clock(uint8_t clock) { return uint8_t(clock + (clock != 255)); }

// Castling, en passant, promotions and double pushes: a few per cent of all moves. The next record
// already holds what an ordinary move of the same man would give; this adds what the kind of
// move changes.
// The rook's move of a castling whose king goes from `from` to `to`.
struct CastlingRook {
    Square from, to;
};
inline CastlingRook castling_rook(Square from, Square to) {
    return to > from ? CastlingRook{Square(to + 1), Square(to - 1)} : CastlingRook{Square(to - 2), Square(to + 1)};
}

// The castling rook of `Us` leaves one square for the other, on the board and in the bitboards;
// making the move passes the squares one way, taking it back the other.
template <Colour Us> inline void move_castling_rook(Square leave, Square enter) {
    constexpr int OUR_ROOK = WHITE_ROOK + Us;
    const Bitboard rook_squares = square_bit(leave) | square_bit(enter);
    current_position.board_squares[leave] = NO_PIECE;
    current_position.board_squares[enter] = uint8_t(OUR_ROOK);
    current_position.piece_bitboards[OUR_ROOK] ^= rook_squares;
    current_position.piece_bitboards[Us] ^= rook_squares;
}

template <Colour Us>
__attribute__((noinline)) static void make_special_move(Move move, PlyState* next) {
    constexpr Colour Them = opposite(Us);
    constexpr int OUR_PAWN = WHITE_PAWN + Us;
    constexpr int THEIR_PAWN = WHITE_PAWN + Them;
    constexpr int OUR_ROOK = WHITE_ROOK + Us;

    Bitboard* const bitboards = current_position.piece_bitboards;
    uint8_t* const squares = current_position.board_squares;
    const Square from = move_from(move);
    const Square to = move_to(move);
    const int kind = move_kind(move);
    uint64_t key = next->position_key;

    if (kind == MOVE_KIND_CASTLING) {
        next->halfmove_clock = 0;
        const auto [rook_from, rook_to] = castling_rook(from, to);
        move_castling_rook<Us>(rook_from, rook_to);
        next->psq_score += PIECE_SQUARE_SCORE[OUR_ROOK][rook_to] - PIECE_SQUARE_SCORE[OUR_ROOK][rook_from];
        key ^= ZOBRIST_PIECE[OUR_ROOK][rook_from] ^ ZOBRIST_PIECE[OUR_ROOK][rook_to];
    } else if (kind == MOVE_KIND_EN_PASSANT) {
        const Square victim = to ^ 8;
        squares[victim] = NO_PIECE;
        bitboards[THEIR_PAWN] ^= square_bit(victim);
        bitboards[Them] ^= square_bit(victim);
        key ^= ZOBRIST_PIECE[THEIR_PAWN][victim];
        next->pawn_king_key ^= ZOBRIST_PIECE[THEIR_PAWN][victim];
        next->psq_score -= PIECE_SQUARE_SCORE[THEIR_PAWN][victim];
        next->material_index -= MATERIAL_WEIGHT[THEIR_PAWN];
        --next->piece_count;
        __builtin_prefetch(&pawn_hash[next->pawn_king_key & PAWN_HASH_MASK]);
        if (!(next->material_index & MATERIAL_OVERFLOW_BIT)) __builtin_prefetch(&material_table[next->material_index]);
    } else if (is_promotion(move)) {
        const int promoted = kind + Us;
        const Bitboard same = bitboards[promoted];
        // A second bishop of one square colour, or a third knight, rook or queen, does not
        // fit the material index digits.
        if (promoted >= WHITE_LIGHT_BISHOP && promoted <= BLACK_DARK_BISHOP ? same != 0 : more_than_one(same))
            next->material_index |= MATERIAL_OVERFLOW_BIT;
        squares[to] = uint8_t(promoted);
        bitboards[OUR_PAWN] ^= square_bit(to);
        bitboards[promoted] ^= square_bit(to);
        next->material_index += MATERIAL_WEIGHT[promoted] - MATERIAL_WEIGHT[OUR_PAWN];
        next->psq_score += PIECE_SQUARE_SCORE[promoted][to] - PIECE_SQUARE_SCORE[OUR_PAWN][to];
        key ^= ZOBRIST_PIECE[promoted][to] ^ ZOBRIST_PIECE[OUR_PAWN][to];
        next->pawn_king_key ^= ZOBRIST_PIECE[OUR_PAWN][to];
        __builtin_prefetch(&pawn_hash[next->pawn_king_key & PAWN_HASH_MASK]);
        if (!(next->material_index & MATERIAL_OVERFLOW_BIT)) __builtin_prefetch(&material_table[next->material_index]);
    } else {
        const Square passed = (from + to) >> 1;
        if (!(PAWN_ATTACKS[Us][passed] & bitboards[THEIR_PAWN])) return;
        next->en_passant_square = uint8_t(passed);
        key ^= ZOBRIST_EN_PASSANT[passed & 7];
    }
    __builtin_prefetch(tt_bucket(key));
    next->position_key = key;
}

// A capture that leaves the index with its overflow bit: the counts on the board may fit the
// digits again.
__attribute__((noinline, cold)) static void recount_material_overflow(PlyState* next) {
    if (material_overflows()) return;
    next->material_index &= ~MATERIAL_OVERFLOW_BIT;
    __builtin_prefetch(&material_table[next->material_index]);
}

template <Colour Us>
void make_move(Move move) {
    constexpr Colour Them = opposite(Us);
    constexpr int OUR_PAWN = WHITE_PAWN + Us;
    constexpr int THEIR_PAWN = WHITE_PAWN + Them;
    // Piece codes whose moves change the pawn-and-king key.
    constexpr uint32_t PAWN_OR_KING = (1u << OUR_PAWN) | (1u << (WHITE_KING + Us));

    PlyState* const cur = current_ply;
    PlyState* const next = cur + 1;
    Bitboard* const bitboards = current_position.piece_bitboards;
    uint8_t* const squares = current_position.board_squares;

    // Indices are kept at full register width, so that no value is held twice.
    const size_t from = move_from(move);
    const size_t to = move_to(move);
    const size_t piece = squares[from];
    const size_t captured = squares[to];

    // The key of an ordinary move comes first, so the next node's bucket is on its way before
    // anything here branches on the kind of move. The tables' row for the empty square is zero:
    // a move to an empty square adds nothing for its target.
    const uint8_t old_rights = cur->castling_rights;
    const uint8_t rights = old_rights & CASTLING_MASK[from] & CASTLING_MASK[to];
    // Rights seldom change: a predicted branch keeps their two table loads off the way to the
    // bucket address.
    uint64_t castling_change = 0;
    if (__builtin_expect(rights != old_rights, 0))
        castling_change = ZOBRIST_CASTLING[old_rights] ^ ZOBRIST_CASTLING[rights];
    const uint64_t piece_change = ZOBRIST_PIECE[piece][from] ^ ZOBRIST_PIECE[piece][to];
    const uint64_t captured_key = ZOBRIST_PIECE[captured][to];
    uint64_t key = cur->position_key ^ piece_change ^ captured_key ^ castling_change ^ ZOBRIST_SIDE;
    if (cur->en_passant_square) key ^= ZOBRIST_EN_PASSANT[cur->en_passant_square & 7];
    __builtin_prefetch(tt_bucket(key));
    next->position_key = key;
    next->castling_rights = rights;
    const uint64_t ours_in_pawn_key = 0 - uint64_t((PAWN_OR_KING >> piece) & 1);
    const uint64_t theirs_in_pawn_key = 0 - uint64_t(captured == THEIR_PAWN);
    const uint64_t pawn_king_key = cur->pawn_king_key ^ castling_change ^ (piece_change & ours_in_pawn_key) ^
                                   (captured_key & theirs_in_pawn_key);
    next->pawn_king_key = pawn_king_key;
    const int32_t material = cur->material_index - MATERIAL_WEIGHT[captured];
    next->material_index = material;
    // The entries the next node's evaluation reads, right behind the bucket; when nothing changed
    // they are this node's own and already at hand. An index with the overflow bit has no entry.
    __builtin_prefetch(&pawn_hash[pawn_king_key & PAWN_HASH_MASK]);
    if (__builtin_expect(!(material & MATERIAL_OVERFLOW_BIT), 1)) __builtin_prefetch(&material_table[material]);

    const Bitboard from_to = square_bit(from) | square_bit(to);
    // With nothing taken this changes White's occupancy by nothing.
    const Bitboard taken = Bitboard(captured != 0) << to;
    bitboards[captured] ^= taken;
    bitboards[Them] ^= taken;
    squares[from] = NO_PIECE;
    squares[to] = uint8_t(piece);
    bitboards[piece] ^= from_to;
    bitboards[Us] ^= from_to;

    next->en_passant_square = 0;
    next->moved_piece = uint8_t(piece);
    next->captured_piece = uint8_t(captured);
    next->piece_count = uint8_t(cur->piece_count - (captured != 0));
    const uint8_t clock_kept = uint8_t(0 - uint8_t(captured == 0 && piece != OUR_PAWN));
    next->halfmove_clock = advance_clock(cur->halfmove_clock) & clock_kept;
    next->psq_score = cur->psq_score + PIECE_SQUARE_SCORE[piece][to] - PIECE_SQUARE_SCORE[piece][from] -
                      PIECE_SQUARE_SCORE[captured][to];

    if (__builtin_expect((move & MOVE_KIND_MASK) || (piece == OUR_PAWN && (from ^ to) == 16), 0))
        make_special_move<Us>(move, next);
    next->side_to_move = uint8_t(Them);
    next->last_move = move;
    next->pick_flags = 0;
    push_key(next->position_key);
    current_ply = next;
    ++node_count;

    // The index keeps its overflow bit until the board is counted again.
    if (__builtin_expect(next->material_index & MATERIAL_OVERFLOW_BIT, 0) && captured > THEIR_PAWN)
        recount_material_overflow(next);
}

// Castling and en passant put back the man that moved beside the one that made the move.
template <Colour Us>
__attribute__((noinline)) static void unmake_special_move(Move move) {
    constexpr Colour Them = opposite(Us);
    constexpr int THEIR_PAWN = WHITE_PAWN + Them;

    Bitboard* const bitboards = current_position.piece_bitboards;
    uint8_t* const squares = current_position.board_squares;
    const Square from = move_from(move);
    const Square to = move_to(move);
    if (move_kind(move) == MOVE_KIND_CASTLING) {
        const auto [rook_from, rook_to] = castling_rook(from, to);
        move_castling_rook<Us>(rook_to, rook_from);
    } else {
        const Square victim = to ^ 8;
        squares[victim] = uint8_t(THEIR_PAWN);
        bitboards[THEIR_PAWN] ^= square_bit(victim);
        bitboards[Them] ^= square_bit(victim);
    }
}

template <Colour Us>
void unmake_move(Move move) {
    constexpr Colour Them = opposite(Us);
    constexpr int OUR_PAWN = WHITE_PAWN + Us;

    Bitboard* const bitboards = current_position.piece_bitboards;
    uint8_t* const squares = current_position.board_squares;
    const size_t from = move_from(move);
    const size_t to = move_to(move);
    const Bitboard from_to = square_bit(from) | square_bit(to);

    size_t piece = squares[to];
    if (__builtin_expect(is_promotion(move), 0)) {
        bitboards[piece] ^= square_bit(to);
        piece = OUR_PAWN;
        bitboards[OUR_PAWN] ^= square_bit(from);
    } else {
        bitboards[piece] ^= from_to;
    }
    bitboards[Us] ^= from_to;
    squares[from] = uint8_t(piece);

    const size_t captured = current_ply->captured_piece;
    squares[to] = uint8_t(captured);
    // With nothing taken this changes White's occupancy by nothing.
    const Bitboard taken = Bitboard(captured != 0) << to;
    bitboards[captured] ^= taken;
    bitboards[Them] ^= taken;
    --current_ply;
    --key_history_top;
    // Kinds 1 and 2: castling and en passant.
    if (__builtin_expect(unsigned(move_kind(move) - MOVE_KIND_CASTLING) <= 1, 0)) unmake_special_move<Us>(move);
}

template void make_move<WHITE>(Move);
template void make_move<BLACK>(Move);
template void unmake_move<WHITE>(Move);
template void unmake_move<BLACK>(Move);

void make_null_move() {
    PlyState* const cur = current_ply;
    PlyState* const next = cur + 1;
    uint64_t key = cur->position_key ^ ZOBRIST_SIDE;
    if (cur->en_passant_square) key ^= ZOBRIST_EN_PASSANT[cur->en_passant_square & 7];
    __builtin_prefetch(tt_bucket(key));
    next->position_key = key;
    next->pawn_king_key = cur->pawn_king_key;
    next->material_index = cur->material_index;
    next->psq_score = cur->psq_score;
    next->castling_rights = cur->castling_rights;
    next->piece_count = cur->piece_count;
    next->side_to_move = uint8_t(cur->side_to_move ^ 1);
    next->halfmove_clock = 0;
    next->en_passant_square = 0;
    next->captured_piece = 0;
    next->eval_cache_key = 0;
    // The maps stay at hand for the generators; the cleared cache key makes the next evaluation
    // recompute them.
    next->attack_map[0] = cur->attack_map[0];
    next->attack_map[1] = cur->attack_map[1];
    next->pawn_attack_map[0] = cur->pawn_attack_map[0];
    next->pawn_attack_map[1] = cur->pawn_attack_map[1];
    next->passed_pawns = cur->passed_pawns;
    next->king_line_blockers[0] = cur->king_line_blockers[0];
    next->king_line_blockers[1] = cur->king_line_blockers[1];
    next->threatened_pieces = cur->threatened_pieces;
    next->static_eval = int16_t(-cur->static_eval);
    ++node_count;
    push_key(key);
    current_ply = next;
    next->last_move = 0;
    next->pick_flags = 0;
}

void unmake_null_move() {
    --current_ply;
    --key_history_top;
}
