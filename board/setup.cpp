#include "board/setup.h"
#include <cstring>
#include "board/bitops.h"
#include "board/position.h"
#include "board/search_tables.h"
#include "board/tables.h"

char pv_text[PV_TEXT_SIZE];

const int32_t MATERIAL_WEIGHT[16] = {
    0,     0,                // empty, unused
    11664, 104976,           // pawns
    1296,  3888,             // knights
    81,    162,              // light-square bishops
    324,   648,              // dark-square bishops
    9,     27,               // rooks
    1,     3,                // queens
    0,     0,                // kings
};

static bool more_than_two(Bitboard b) { return more_than_one(b & (b - 1)); }

bool material_overflows() {
    for (int c = 0; c < 2; ++c) {
        if (more_than_two(pieces_of(WHITE_KNIGHT + c)) || more_than_two(pieces_of(WHITE_ROOK + c)) ||
            more_than_two(pieces_of(WHITE_QUEEN + c)) || more_than_one(pieces_of(WHITE_LIGHT_BISHOP + c)) ||
            more_than_one(pieces_of(WHITE_DARK_BISHOP + c)))
            return true;
    }
    return false;
}

static bool is_light_square(Square s) { return ((rank_of(s) + file_of(s)) & 1) != 0; }

// Squares of men of colour `by` that attack `target`, on a board given as 16 bitboards.
static Bitboard attackers_of(const Bitboard* bitboards, Square target, Colour by) {
    const Bitboard occupancy = bitboards[WHITE] | bitboards[BLACK];
    const Bitboard bishops = bitboards[WHITE_LIGHT_BISHOP + by] | bitboards[WHITE_DARK_BISHOP + by];
    const Bitboard rooks = bitboards[WHITE_ROOK + by];
    const Bitboard queens = bitboards[WHITE_QUEEN + by];
    return (PAWN_ATTACKS[opposite(by)][target] & bitboards[WHITE_PAWN + by]) |
           (KNIGHT_ATTACKS[target] & bitboards[WHITE_KNIGHT + by]) |
           (KING_ATTACKS[target] & bitboards[WHITE_KING + by]) |
           (bishop_attacks(target, occupancy) & (bishops | queens)) |
           (rook_attacks(target, occupancy) & (rooks | queens));
}

static void fill_bitboards(const uint8_t* squares, Bitboard* bitboards) {
    for (int code = 0; code < 16; ++code) bitboards[code] = 0;
    for (Square s = 0; s < 64; ++s) {
        const int code = squares[s];
        if (!code) continue;
        bitboards[code] |= square_bit(s);
        bitboards[code & 1] |= square_bit(s);
    }
}

// True when a man of `by` attacks the king of `side` on the board given by its squares.
static bool king_attacked(const uint8_t* squares, Colour side, Colour by) {
    Bitboard bitboards[16];
    fill_bitboards(squares, bitboards);
    return attackers_of(bitboards, lowest_square(bitboards[WHITE_KING + side]), by) != 0;
}

// The board rules every other routine relies on.
static bool board_is_usable(const uint8_t* squares, Colour side) {
    Bitboard bitboards[16];
    fill_bitboards(squares, bitboards);
    constexpr Bitboard EDGE_RANKS = 0xFF000000000000FFull;
    for (int c = 0; c < 2; ++c) {
        const Bitboard kings = bitboards[WHITE_KING + c];
        if (!kings || more_than_one(kings)) return false;
        if (software_bit_count(bitboards[WHITE_PAWN + c]) > 8) return false;
        if (software_bit_count(bitboards[c]) > 16) return false;
        if (bitboards[WHITE_PAWN + c] & EDGE_RANKS) return false;
    }
    // The side that just moved may not have left its king in check.
    const Colour them = opposite(side);
    if (attackers_of(bitboards, lowest_square(bitboards[WHITE_KING + them]), side)) return false;
    // No move gives check with more than two men at once; the evasion generator looks at two
    // checkers only and would let the king stay in reach of a third.
    const Bitboard checkers = attackers_of(bitboards, lowest_square(bitboards[WHITE_KING + side]), them);
    return software_bit_count(checkers) <= 2;
}

// True when the enemy pawn could just have moved two squares past `target` and a pawn of `side`
// can capture it there without leaving its own king in check. The generators and the legality
// filter rely on both: an en-passant capture out of check is only made against the checking
// pawn, and only the rank through the captured pawn is tested for a discovered attack.
static bool en_passant_is_real(const uint8_t* squares, Colour side, Square target) {
    const Colour them = opposite(side);
    const Square passed_pawn = target ^ 8;
    const Square start = side == WHITE ? target + 8 : target - 8;
    if (squares[target] != NO_PIECE || squares[start] != NO_PIECE || squares[passed_pawn] != WHITE_PAWN + them)
        return false;
    uint8_t board[64];
    // Before the double push the side to move could not have stood in check.
    memcpy(board, squares, sizeof board);
    board[start] = board[passed_pawn];
    board[passed_pawn] = NO_PIECE;
    if (king_attacked(board, side, them)) return false;
    const int file = file_of(target);
    for (int step = -1; step <= 1; step += 2) {
        if ((step < 0 && file == 0) || (step > 0 && file == 7)) continue;
        const Square from = passed_pawn + step;
        if (squares[from] != WHITE_PAWN + side) continue;
        memcpy(board, squares, sizeof board);
        board[target] = board[from];
        board[from] = NO_PIECE;
        board[passed_pawn] = NO_PIECE;
        if (!king_attacked(board, side, them)) return true;
    }
    return false;
}

bool load_fen(const char* text) {
    // Everything is read into locals first, so that a refused text changes nothing. The cursor
    // never moves past the terminating NUL.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    auto step = [&p]() {
        if (*p) ++p;
    };
    // Fields may stand any number of blanks and tabs apart: after the one separator character
    // that is stepped over unexamined, further blanks and tabs are stepped over as well.
    auto skip_blanks = [&p]() {
        while (*p == ' ' || *p == '\t') ++p;
    };
    uint8_t squares[64] = {};

    skip_blanks();
    for (int rank = 7; rank >= 0; --rank) {
        int file = 0;
        while (file < 8) {
            const unsigned char c = *p;
            if (c == 0) return false; // fewer than eight complete ranks
            ++p;
            if (c < '9') {
                // A separator inside a rank, or a digit running past the h-file, would put men
                // off the board.
                const int skip = c - '0';
                if (skip < 0 || file + skip > 8) return false;
                file += skip;
            } else {
                int code = PIECE_OF_LETTER[c];
                const Square s = make_square(file, rank);
                if ((code == WHITE_LIGHT_BISHOP || code == BLACK_LIGHT_BISHOP) && !is_light_square(s)) code += 2;
                squares[s] = uint8_t(code);
                ++file;
            }
        }
        step(); // the '/' or the space after the rank, not examined
    }
    skip_blanks();

    const Colour side = *p == 'b' ? BLACK : WHITE;
    step();
    step();
    skip_blanks();
    if (*p == '-') step();
    uint8_t rights = 0;
    if (*p == 'K') rights |= CASTLE_WHITE_KINGSIDE, step();
    if (*p == 'Q') rights |= CASTLE_WHITE_QUEENSIDE, step();
    if (*p == 'k') rights |= CASTLE_BLACK_KINGSIDE, step();
    if (*p == 'q') rights |= CASTLE_BLACK_QUEENSIDE, step();
    step();
    skip_blanks();

    if (!board_is_usable(squares, side)) return false;

    // A right without its king and rook at home could never be used; keeping it would only make
    // equal positions differ in their keys (and let castling move a man that is not there).
    if (squares[SQ_E1] != WHITE_KING) rights &= ~(CASTLE_WHITE_KINGSIDE | CASTLE_WHITE_QUEENSIDE);
    if (squares[SQ_H1] != WHITE_ROOK) rights &= ~CASTLE_WHITE_KINGSIDE;
    if (squares[SQ_A1] != WHITE_ROOK) rights &= ~CASTLE_WHITE_QUEENSIDE;
    if (squares[SQ_E8] != BLACK_KING) rights &= ~(CASTLE_BLACK_KINGSIDE | CASTLE_BLACK_QUEENSIDE);
    if (squares[SQ_H8] != BLACK_ROOK) rights &= ~CASTLE_BLACK_KINGSIDE;
    if (squares[SQ_A8] != BLACK_ROOK) rights &= ~CASTLE_BLACK_QUEENSIDE;

    // An en-passant square is kept only when it could really have arisen and a pawn can use it,
    // so equal positions get equal keys. It must lie on the rank the side to move captures onto.
    uint8_t en_passant = 0;
    const unsigned char ep_file = p[0];
    const unsigned char ep_rank = ep_file ? p[1] : 0;
    const unsigned char capture_rank = side == WHITE ? '6' : '3';
    if (ep_file >= 'a' && ep_file <= 'h' && ep_rank == capture_rank) {
        const Square s = (ep_rank - '1') * 8 + (ep_file - 'a');
        if (en_passant_is_real(squares, side, s)) en_passant = uint8_t(s);
    }
    while (*p && *p != ' ' && *p != '\t') ++p;
    skip_blanks();

    // The halfmove clock counts for the fifty-move rule: a GUI that sends only the current
    // position (analysis, a bridge without the move history) must get the draws right. Anything
    // but a plain number reads as 0 (a FEN without clocks, followed by "moves"); the rule needs
    // no value above 100. The full-move number plays no part in the search.
    int clock = 0;
    const unsigned char* digits = p;
    while (*p >= '0' && *p <= '9') {
        clock = clock * 10 + (*p - '0');
        if (clock > 100) clock = 100;
        ++p;
    }
    if (p == digits || (*p && *p != ' ' && *p != '\t')) clock = 0;

    current_ply = ply_stack;
    memset(&current_position, 0, sizeof current_position);
    memcpy(current_position.board_squares, squares, sizeof squares);
    memset(&ply_stack[0], 0, sizeof ply_stack[0]);
    ply_stack[0].side_to_move = uint8_t(side);
    ply_stack[0].castling_rights = rights;
    ply_stack[0].en_passant_square = en_passant;
    ply_stack[0].halfmove_clock = uint8_t(clock);
    derive_position_state();
    return true;
}

void derive_position_state() {
    PlyState& root = ply_stack[0];
    advance_table_age_for_setup();
    key_history_top = 0;

    uint64_t key = root.side_to_move == BLACK ? ZOBRIST_SIDE : 0;
    key ^= ZOBRIST_CASTLING[root.castling_rights];
    if (root.en_passant_square) key ^= ZOBRIST_EN_PASSANT[file_of(root.en_passant_square)];
    uint64_t pawn_king_key = ZOBRIST_CASTLING[root.castling_rights];
    int32_t material = 0;
    PackedScore psq = 0;

    rebuild_piece_bitboards();
    for (Square s = 0; s < 64; ++s) {
        const int code = current_position.board_squares[s];
        if (!code) continue;
        key ^= ZOBRIST_PIECE[code][s];
        if (is_pawn(code) || is_king(code)) pawn_king_key ^= ZOBRIST_PIECE[code][s];
        material += MATERIAL_WEIGHT[code];
        psq += PIECE_SQUARE_SCORE[code][s];
    }
    if (material_overflows()) material |= MATERIAL_OVERFLOW_BIT;

    root.position_key = key;
    root.pawn_king_key = pawn_king_key;
    root.material_index = material;
    root.psq_score = psq;
    root.captured_piece = 0;
    root.killer_moves[0] = root.killer_moves[1] = 0;
    root.piece_count = uint8_t(software_bit_count(occupied_squares()));
    key_history[0] = key;
}

void move_to_text(Move move, char* text) {
    const Square from = move_from(move), to = move_to(move);
    text[0] = char('a' + file_of(from));
    text[1] = char('1' + rank_of(from));
    text[2] = char('a' + file_of(to));
    text[3] = char('1' + rank_of(to));
    int length = 4;
    if (is_promotion(move)) {
        switch (move_kind(move)) {
        case MOVE_KIND_PROMOTE_QUEEN: text[4] = 'q'; break;
        case MOVE_KIND_PROMOTE_ROOK: text[4] = 'r'; break;
        case MOVE_KIND_PROMOTE_KNIGHT: text[4] = 'n'; break;
        default: text[4] = 'b'; break;
        }
        length = 5;
    }
    text[length] = 0;
}

Move text_to_move() {
    const char* text = pv_text;
    for (int i = 0; i < 4; ++i) {
        const char lowest = (i & 1) ? '1' : 'a';
        if (text[i] < lowest || text[i] > lowest + 7) return 0;
    }
    const Square from = (text[1] - '1') * 8 + (text[0] - 'a');
    const Square to = (text[3] - '1') * 8 + (text[2] - 'a');
    int move = from << MOVE_FROM_SHIFT | to;
    const int piece = piece_on(from);
    if (is_king(piece) && (from - to == 2 || to - from == 2)) move |= MOVE_FLAG_CASTLING;
    if (current_ply->en_passant_square && to == current_ply->en_passant_square && is_pawn(piece) && piece != 0)
        move |= MOVE_FLAG_EN_PASSANT;
    switch (text[4]) {
    case 'q': move |= MOVE_KIND_PROMOTE_QUEEN << MOVE_KIND_SHIFT; break;
    case 'r': move |= MOVE_KIND_PROMOTE_ROOK << MOVE_KIND_SHIFT; break;
    case 'b':
        move |= (is_light_square(to) ? MOVE_KIND_PROMOTE_LIGHT_BISHOP : MOVE_KIND_PROMOTE_DARK_BISHOP)
                << MOVE_KIND_SHIFT;
        break;
    case 'n': move |= MOVE_KIND_PROMOTE_KNIGHT << MOVE_KIND_SHIFT; break;
    default: break;
    }
    return Move(move);
}
