/*
 * Turns FEN text into a plain board array, writes that array into the engine's global position and
 * ply record with everything computed from scratch, and gives slow square-by-square answers to
 * compare with the engine's maps. Piece codes tie it together: the low bit is the colour, the rest
 * the kind, and bishops have two kinds by square colour. Loading writes through `current_ply`, so
 * that must point at a record first, and evaluation reads whatever was loaded last. The slow maps
 * and the random walk use only the board passed in, never the loaded position.
 */
#include "tests/unit/eval_fixture.h"
#include <cstring>
#include "board/position.h"
#include "board/tables.h"
#include "eval/evaluate.h"
#include "eval/material.h"
#include "eval/weights.h"

namespace {
// Place values of a mixed-radix number indexed by piece code: queens, rooks and knights count 0-2,
// each bishop kind 0-1, pawns 0-8. Rook and pawn against rook gives 11664 + 9 + 27 = 11700.
const int32_t WEIGHT[16] = {0, 0, 11664, 104976, 1296, 3888, 81, 162, 324, 648, 9, 27, 1, 3, 0, 0};
constexpr Bitboard LIGHT = 0x55AA55AA55AA55AAull;

int piece_of(char ch, Square s) {
    int code = 0;
    switch (ch) {
    case 'P': code = 2; break; case 'p': code = 3; break;
    case 'N': code = 4; break; case 'n': code = 5; break;
    case 'B': code = 6; break; case 'b': code = 7; break;
    case 'R': code = 10; break; case 'r': code = 11; break;
    case 'Q': code = 12; break; case 'q': code = 13; break;
    case 'K': code = 14; break; case 'k': code = 15; break;
    default: return -1;
    }
    // A bishop on a dark square moves from code 6 or 7 to 8 or 9, because the material index
    // counts the two square colours separately.
    if ((code == 6 || code == 7) && !(LIGHT & square_bit(s))) code += 2;
    return code;
}
} // namespace

// Reads ranks from the eighth down. The move counters are not read, so the halfmove clock stays 0.
// After a false return the board may be partly filled.
bool parse_test_fen(const std::string& fen, TestBoard& board) {
    memset(&board, 0, sizeof board);
    size_t i = 0;
    int rank = 7, file = 0;
    while (i < fen.size() && fen[i] != ' ') {
        const char ch = fen[i++];
        if (ch == '/') { --rank; file = 0; continue; }
        if (ch >= '1' && ch <= '8') { file += ch - '0'; continue; }
        if (rank < 0 || file > 7) return false;
        const int code = piece_of(ch, make_square(file, rank));
        if (code < 0) return false;
        board.squares[make_square(file, rank)] = uint8_t(code);
        ++file;
    }
    // Holds only after exactly seven slashes.
    if (rank != 0) return false;
    ++i;
    // A missing side field means White.
    board.side_to_move = i < fen.size() && fen[i] == 'b' ? BLACK : WHITE;
    i += 2;
    for (; i < fen.size() && fen[i] != ' '; ++i) {
        if (fen[i] == 'K') board.castling |= CASTLE_WHITE_KINGSIDE;
        if (fen[i] == 'Q') board.castling |= CASTLE_WHITE_QUEENSIDE;
        if (fen[i] == 'k') board.castling |= CASTLE_BLACK_KINGSIDE;
        if (fen[i] == 'q') board.castling |= CASTLE_BLACK_QUEENSIDE;
    }
    return true;
}

// Writes the listed ply fields and leaves the rest of that record as it was.
void load_test_board(const TestBoard& board) {
    memset(&current_position, 0, sizeof current_position);
    PlyState* ply = current_ply;
    uint64_t key = board.side_to_move == BLACK ? ZOBRIST_SIDE : 0;
    key ^= ZOBRIST_CASTLING[board.castling];
    uint64_t pawn_king_key = ZOBRIST_CASTLING[board.castling];
    int32_t material = 0;
    PackedScore psq = 0;
    int count[16] = {};
    int men = 0;
    for (Square s = 0; s < 64; ++s) {
        const int c = board.squares[s];
        if (!c) continue;
        current_position.board_squares[s] = uint8_t(c);
        current_position.piece_bitboards[c] |= square_bit(s);
        // Codes 0 and 1 belong to no piece, so those two slots hold all White and all Black men.
        current_position.piece_bitboards[c & 1] |= square_bit(s);
        key ^= ZOBRIST_PIECE[c][s];
        // Only pawns (2, 3) and kings (14, 15) enter this key, on top of the castling term.
        if (c < 4 || c >= 14) pawn_king_key ^= ZOBRIST_PIECE[c][s];
        material += WEIGHT[c];
        psq += PIECE_SQUARE_SCORE[c][s];
        ++count[c];
        ++men;
    }
    // A count beyond its digit would carry into the next one: three White queens sum to 3, the
    // same as one Black queen. The overflow bit marks such an index as unusable for the table.
    for (int c = 4; c < 14; ++c) {
        const int limit = (c >= 6 && c <= 9) ? 1 : 2;
        if (count[c] > limit) material |= MATERIAL_OVERFLOW_BIT;
    }
    ply->position_key = key;
    ply->pawn_king_key = pawn_king_key;
    ply->eval_cache_key = 0;
    ply->side_to_move = uint8_t(board.side_to_move);
    ply->castling_rights = board.castling;
    ply->halfmove_clock = uint8_t(board.halfmove_clock);
    ply->en_passant_square = 0;
    ply->material_index = material;
    ply->psq_score = psq;
    ply->piece_count = uint8_t(men);
}

// A malformed FEN leaves the engine's records untouched.
bool load_test_fen(const std::string& fen) {
    TestBoard board;
    if (!parse_test_fen(fen, board)) return false;
    load_test_board(board);
    return true;
}

TestBoard mirrored(const TestBoard& board) {
    // Turning the board changes a square's colour, so a White light bishop (6) becomes a Black
    // dark one (9). Applying the table twice restores the code.
    static const uint8_t SWAP[16] = {0, 1, 3, 2, 5, 4, 9, 8, 7, 6, 11, 10, 13, 12, 15, 14};
    TestBoard m = board;
    for (Square s = 0; s < 64; ++s) m.squares[s ^ 56] = SWAP[board.squares[s]];
    m.side_to_move = board.side_to_move ^ 1;
    // Bits 0 and 2 trade places with bits 1 and 3, so 5 becomes 10.
    m.castling = uint8_t(((board.castling & 5) << 1) | ((board.castling & 10) >> 1));
    return m;
}

// Includes squares held by the man's own side, which is what lets the maps show defended men. An
// empty square gives an empty set.
Bitboard slow_attacks_of_man(const TestBoard& board, Square s) {
    Bitboard occ = 0;
    for (Square t = 0; t < 64; ++t)
        if (board.squares[t]) occ |= square_bit(t);
    const int c = board.squares[s];
    switch (c >> 1) {
    case 1: return PAWN_ATTACKS[c & 1][s];
    case 2: return KNIGHT_ATTACKS[s];
    case 3: case 4: return walk_bishop_attacks(s, occ);
    case 5: return walk_rook_attacks(s, occ);
    case 6: return walk_bishop_attacks(s, occ) | walk_rook_attacks(s, occ);
    case 7: return KING_ATTACKS[s];
    }
    return 0;
}

Bitboard slow_attack_map(const TestBoard& board, Colour c) {
    Bitboard map = 0;
    for (Square s = 0; s < 64; ++s)
        if (board.squares[s] && (board.squares[s] & 1) == c) map |= slow_attacks_of_man(board, s);
    return map;
}

// Walks from each slider of `c` toward the enemy king one square at a time.
Bitboard slow_king_line_blockers(const TestBoard& board, Colour c) {
    // The enemy king must be on the board, since the walks below end on its square.
    Square king = -1;
    for (Square s = 0; s < 64; ++s)
        if (board.squares[s] == (WHITE_KING | (c ^ 1))) king = s;
    Bitboard result = 0;
    for (Square s = 0; s < 64; ++s) {
        const int code = board.squares[s];
        if (!code || (code & 1) != c) continue;
        const int kind = code >> 1;
        if (kind < 3 || kind > 6) continue;
        const int df = file_of(king) - file_of(s), dr = rank_of(king) - rank_of(s);
        const bool diagonal = df != 0 && (df == dr || df == -dr);
        // Exactly one difference is zero; both zero would be the king's own square.
        const bool straight = (df == 0) != (dr == 0);
        if (!((diagonal && (kind == 3 || kind == 4 || kind == 6)) || (straight && (kind == 5 || kind == 6)))) continue;
        // One square toward the king: up and to the left is 8 - 1 = 7. The alignment test above
        // guarantees that the walk lands on the king.
        const int step = (dr > 0 ? 8 : dr < 0 ? -8 : 0) + (df > 0 ? 1 : df < 0 ? -1 : 0);
        int men = 0;
        Square lone = -1;
        for (Square t = s + step; t != king; t += step)
            if (board.squares[t]) { ++men; lone = t; }
        // The lone man may be of either colour. With none between, the slider already gives check
        // and nothing is marked.
        if (men == 1) result |= square_bit(lone);
    }
    return result;
}

Bitboard slow_threatened_pieces(const TestBoard& board) {
    Bitboard result = 0;
    const Bitboard maps[2] = {slow_attack_map(board, WHITE), slow_attack_map(board, BLACK)};
    for (Square s = 0; s < 64; ++s) {
        const int victim = board.squares[s];
        if (!victim) continue;
        const int colour = victim & 1;
        const int vkind = victim >> 1;
        // Attacked and not defended is enough, whatever the attacker. Defended men need a cheaper
        // attacker, found below: a defended knight is threatened by a pawn but not by a bishop.
        bool threatened = (maps[colour ^ 1] & square_bit(s)) && !(maps[colour] & square_bit(s));
        for (Square a = 0; a < 64 && !threatened; ++a) {
            const int attacker = board.squares[a];
            if (!attacker || (attacker & 1) == colour || !(slow_attacks_of_man(board, a) & square_bit(s))) continue;
            const int akind = attacker >> 1;
            if (akind == 1 && vkind != 1) threatened = true;
            if (akind == 5 && vkind == 6) threatened = true;
            if ((akind >= 2 && akind <= 4) && (vkind == 5 || vkind == 6)) threatened = true;
        }
        if (threatened) result |= square_bit(s);
    }
    return result;
}

// A board without that king counts as not in check.
bool slow_in_check(const TestBoard& board, Colour c) {
    for (Square s = 0; s < 64; ++s)
        if (board.squares[s] == (WHITE_KING | c)) return (slow_attack_map(board, Colour(c ^ 1)) & square_bit(s)) != 0;
    return false;
}

namespace {
uint64_t next_random(uint64_t& seed) {
    // Unsigned arithmetic wraps modulo 2^64. The low bits of such a generator repeat quickly, so
    // only the top 31 are returned.
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return seed >> 33;
}
} // namespace

// Calls `visit` after each move made, not for `start`. The same seed and start repeat the same
// walk, and `seed` is left advanced for the next call. No pawn may start on the first or last
// rank, as its push square could fall off the board.
void random_walk(const TestBoard& start, int plies, uint64_t& seed, void (*visit)(const TestBoard&, void*), void* data) {
    TestBoard board = start;
    for (int ply = 0; ply < plies; ++ply) {
        const int us = board.side_to_move;
        int moves[256][3];
        int n = 0;
        for (Square from = 0; from < 64; ++from) {
            const int code = board.squares[from];
            if (!code || (code & 1) != us) continue;
            Bitboard targets;
            if (code >> 1 == 1) {
                targets = 0;
                // Pawn attacks count as moves only when an enemy man stands there.
                for (Bitboard a = PAWN_ATTACKS[us][from]; a; a &= a - 1) {
                    const Square t = lowest_square(a);
                    if (board.squares[t] && (board.squares[t] & 1) != us) targets |= square_bit(t);
                }
                const Square push = from + (us == WHITE ? 8 : -8);
                // The double step sits inside this test because a man directly ahead blocks both
                // squares.
                if (!board.squares[push]) {
                    targets |= square_bit(push);
                    const Square two = push + (us == WHITE ? 8 : -8);
                    if (rank_of(from) == (us == WHITE ? 1 : 6) && !board.squares[two]) targets |= square_bit(two);
                }
            } else {
                targets = slow_attacks_of_man(board, from);
            }
            for (; targets; targets &= targets - 1) {
                const Square to = lowest_square(targets);
                const int victim = board.squares[to];
                // Attack sets include own men, and kings (14 and up) are never captured.
                if (victim && ((victim & 1) == us || victim >= 14)) continue;
                if (n < 256) { moves[n][0] = from; moves[n][1] = to; moves[n][2] = code; ++n; }
            }
        }
        bool moved = false;
        // Picks are pseudo-legal and may repeat, so eight failures end the walk even if a legal
        // move exists.
        for (int tries = 0; tries < 8 && n > 0 && !moved; ++tries) {
            const int pick = int(next_random(seed) % uint64_t(n));
            TestBoard next = board;
            const Square from = moves[pick][0], to = moves[pick][1];
            int code = moves[pick][2];
            const bool capture = next.squares[to] != 0;
            // Three promotions in four give a queen. Leaving out bishops avoids choosing a code by
            // square colour.
            if (code >> 1 == 1 && (rank_of(to) == 0 || rank_of(to) == 7))
                code = (next_random(seed) & 3) ? WHITE_QUEEN + us : WHITE_KNIGHT + us;
            next.squares[to] = uint8_t(code);
            next.squares[from] = 0;
            next.side_to_move = us ^ 1;
            next.halfmove_clock = (capture || code >> 1 == 1) ? 0 : board.halfmove_clock + 1;
            if (next.halfmove_clock > 99) next.halfmove_clock = 99;
            // The move was made on a copy, so rejecting one that leaves the mover's king attacked
            // needs no undo.
            if (slow_in_check(next, Colour(us))) continue;
            board = next;
            moved = true;
        }
        if (!moved) return;
        visit(board, data);
    }
}

int evaluate_fresh(bool hardware) {
    // Cleared before every run, so evaluating the same loaded position with the other flag starts
    // from the same key.
    current_ply->eval_cache_key = 0;
    if (hardware) evaluate_position<true>();
    else evaluate_position<false>();
    return current_ply->static_eval;
}
