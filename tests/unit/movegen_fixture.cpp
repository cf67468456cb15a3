/*
 * Puts a position on the engine's global board, walks through moves from it and compares what the
 * engine keeps incrementally with values worked out from scratch. setup_fen fills record 0 and
 * play adds a record per move; both finish by evaluating, since the generators read the maps left
 * in the current record. Differences do not stop the run but add to counters for a test to read.
 * All helpers share current_position and current_ply, so setup_fen comes first and take_back
 * undoes the latest play.
 */
#include "tests/unit/movegen_fixture.h"
#include <cstring>
#include "board/legality.h"
#include "board/make.h"
#include "board/setup.h"
#include "board/movegen.h"
#include "board/position.h"
#include "board/tables.h"
#include "eval/evaluate.h"
#include "eval/material.h"
#include "eval/weights.h"
#include "tests/unit/test_support.h"

namespace {

// Indexed by the height before the move, so play writes at the current height and take_back reads
// one below it.
Move played_moves[MAX_PLY];

// The en-passant square counts only when a pawn of the side to move can capture onto it.
uint8_t usable_en_passant(Square square, Colour side) {
    const int own_pawn = WHITE_PAWN + side;
    // Attacks of the opposite colour from the target square give the squares a capturer must stand
    // on: for White and e6 these are d5 and f5. Zero can mean "none" because a1 is never an
    // en-passant square.
    return (PAWN_ATTACKS[opposite(side)][square] & current_position.piece_bitboards[own_pawn]) ? square : 0;
}

Bitboard slow_attacks_of(Square s, int code) {
    const Bitboard occupancy = occupied_squares();
    // The low bit of a code is the colour and the rest the kind; bishops have two kinds, one for
    // each square colour.
    switch (code >> 1) {
    case 1: return PAWN_ATTACKS[code & 1][s];
    case 2: return KNIGHT_ATTACKS[s];
    case 3:
    case 4: return walk_bishop_attacks(s, occupancy);
    case 5: return walk_rook_attacks(s, occupancy);
    case 6: return walk_bishop_attacks(s, occupancy) | walk_rook_attacks(s, occupancy);
    case 7: return KING_ATTACKS[s];
    default: return 0;
    }
}

// Keys, material index, piece-square sum and piece count from scratch, compared with what make
// kept incrementally in the current record.
void check_incremental_state() {
    const PlyState& ply = *current_ply;
    uint64_t key = (ply.side_to_move == BLACK ? ZOBRIST_SIDE : 0) ^ ZOBRIST_CASTLING[ply.castling_rights];
    if (ply.en_passant_square) key ^= ZOBRIST_EN_PASSANT[ply.en_passant_square & 7];
    uint64_t pawn_king_key = ZOBRIST_CASTLING[ply.castling_rights];
    int32_t material = 0;
    PackedScore psq = 0;
    int men = 0;
    for (Square s = 0; s < 64; ++s) {
        const int c = piece_on(s);
        if (!c) continue;
        key ^= ZOBRIST_PIECE[c][s];
        // Codes below 4 are pawns and codes from 14 up are kings, the only men in this key.
        if (c < 4 || c >= 14) pawn_king_key ^= ZOBRIST_PIECE[c][s];
        material += MATERIAL_WEIGHT[c];
        psq += PIECE_SQUARE_SCORE[c][s];
        ++men;
    }
    if (material_overflows()) material |= MATERIAL_OVERFLOW_BIT;
    // The rebuild overwrites the global board, so make's version is kept aside for the comparison
    // and then put back for the moves that follow.
    Position board = current_position;
    rebuild_piece_bitboards();
    const bool bitboards_agree = memcmp(&board, &current_position, sizeof board) == 0;
    current_position = board;
    // One play adds at most one here, however many fields differ.
    if (key != ply.position_key || pawn_king_key != ply.pawn_king_key || material != ply.material_index ||
        psq != ply.psq_score || men != ply.piece_count || key_history[key_history_top] != key || !bitboards_agree)
        ++state_mismatches;
}

} // namespace

bool cross_check_maps = true;
bool check_made_state = true;
int state_mismatches = 0;

void refresh_maps() {
    current_ply->eval_cache_key = 0;
    evaluate();
    if (!cross_check_maps) return;
    PlyState& ply = *current_ply;
    // fill_maps_slowly writes into this same record, so the evaluation's maps are saved first.
    // They are restored below, so that the generators are tested on the engine's own maps.
    const Bitboard attacks[2] = {ply.attack_map[0], ply.attack_map[1]};
    const Bitboard blockers[2] = {ply.king_line_blockers[0], ply.king_line_blockers[1]};
    fill_maps_slowly();
    for (int c = 0; c < 2; ++c) {
        if (attacks[c] != ply.attack_map[c] || blockers[c] != ply.king_line_blockers[c]) ++map_mismatches;
        ply.attack_map[c] = attacks[c];
        ply.king_line_blockers[c] = blockers[c];
    }
}

int map_mismatches = 0;

void setup_fen(const char* fen) {
    init_engine_tables_once();
    memset(&current_position, 0, sizeof current_position);
    current_ply = ply_stack;
    PlyState& ply = ply_stack[0];
    memset(&ply, 0, sizeof ply);
    const char* p = fen;
    for (int rank = 7; rank >= 0; --rank) {
        int file = 0;
        while (file < 8) {
            const char c = *p++;
            if (c >= '1' && c <= '8') {
                file += c - '0';
                continue;
            }
            const int square = make_square(file, rank);
            // The cast keeps the index from going negative where char is signed.
            int code = PIECE_OF_LETTER[uint8_t(c)];
            if ((code == WHITE_LIGHT_BISHOP || code == BLACK_LIGHT_BISHOP) && !(LIGHT_SQUARES & square_bit(square)))
                code += 2;
            current_position.board_squares[square] = uint8_t(code);
            ++file;
        }
        ++p; // '/' or the space
    }
    ply.side_to_move = *p == 'b' ? BLACK : WHITE;
    // Skips the side letter and the space after it.
    p += 2;
    if (*p == '-') ++p;
    for (; *p && *p != ' '; ++p) {
        if (*p == 'K') ply.castling_rights |= CASTLE_WHITE_KINGSIDE;
        if (*p == 'Q') ply.castling_rights |= CASTLE_WHITE_QUEENSIDE;
        if (*p == 'k') ply.castling_rights |= CASTLE_BLACK_KINGSIDE;
        if (*p == 'q') ply.castling_rights |= CASTLE_BLACK_QUEENSIDE;
    }
    // Must come before the en-passant test, which looks for a capturing pawn in the bitboards.
    rebuild_piece_bitboards();
    if (*p == ' ' && p[1] >= 'a' && p[1] <= 'h')
        ply.en_passant_square = usable_en_passant((p[2] - '1') * 8 + (p[1] - 'a'), Colour(ply.side_to_move));
    // Runs once side, rights and en-passant square are set, because the position key depends on
    // all three.
    derive_position_state();
    refresh_maps();
}

void fill_maps_slowly() {
    PlyState& ply = *current_ply;
    const Bitboard occupancy = occupied_squares();
    for (int c = 0; c < 2; ++c) {
        ply.attack_map[c] = ply.pawn_attack_map[c] = ply.king_line_blockers[c] = 0;
    }
    for (Square s = 0; s < 64; ++s) {
        const int code = piece_on(s);
        if (!code) continue;
        const Colour c = colour_of(code);
        const Bitboard attacks = slow_attacks_of(s, code);
        ply.attack_map[c] |= attacks;
        if (is_pawn(code)) ply.pawn_attack_map[c] |= attacks;
        // A lone man between a slider and the enemy king, on the slider's own kind of line.
        if (code >= WHITE_LIGHT_BISHOP && code <= BLACK_QUEEN) {
            const Bitboard enemy_king = pieces_of(WHITE_KING + opposite(c));
            // Boards without an enemy king are accepted; they simply have no blockers.
            if (!enemy_king) continue;
            const Square k = lowest_square(enemy_king);
            const Bitboard rays = code >= WHITE_QUEEN ? QUEEN_RAYS[s] : code >= WHITE_ROOK ? ROOK_RAYS[s] : BISHOP_RAYS[s];
            if (!(rays & square_bit(k))) continue;
            // No man in between means a direct check and two or more shield the king, so only a
            // single one counts. With a rook on e8, the enemy king on e1 and one man on e4, e4 is
            // stored under the rook's colour, whichever side owns the man.
            const Bitboard men = BETWEEN[k][s] & occupancy;
            if (men && !more_than_one(men)) ply.king_line_blockers[c] |= men;
        }
    }
}

bool square_attacked_slowly(Square square, Colour by) {
    for (Square s = 0; s < 64; ++s) {
        const int code = piece_on(s);
        if (code && colour_of(code) == by && (slow_attacks_of(s, code) & square_bit(square))) return true;
    }
    return false;
}

void play(Move move) {
    played_moves[current_height()] = move;
    for_side(current_ply->side_to_move, [&](auto us) { make_move<us>(move); });
    // Comes before the evaluation, so that it sees the record just as make left it.
    if (check_made_state) check_incremental_state();
    refresh_maps();
}

void take_back() {
    // Nothing is evaluated again here: the record below still holds the maps filled when it was
    // reached.
    const Move move = played_moves[current_height() - 1];
    // The side that made the move is the other one.
    for_side(current_ply->side_to_move ^ 1, [&](auto mover) { unmake_move<mover>(move); });
}

std::vector<Move> legal_moves() {
    ScoredMove list[MOVE_LIST_SIZE];
    generate_legal_moves(list);
    std::vector<Move> moves;
    for (const ScoredMove* p = list; *p; ++p) moves.push_back(scored_move_code(*p));
    return moves;
}

std::vector<Move> pseudo_legal_reference() {
    ScoredMove list[MOVE_LIST_SIZE];
    const Colour us = Colour(current_ply->side_to_move);
    // The capture generator takes its targets from the record, so they must be set before it runs.
    current_ply->capture_targets = men_of(opposite(us));
    ScoredMove* end = for_side(us, [&](auto side) { return generate_captures_all_promotions<side>(list); });
    // Starting at the end of the captures joins both parts into one zero-terminated list.
    for_side(us, [&](auto side) { return generate_quiets<side>(end); });
    std::vector<Move> moves;
    for (const ScoredMove* p = list; *p; ++p) moves.push_back(scored_move_code(*p));
    return moves;
}

uint64_t perft(int depth) {
    ScoredMove list[MOVE_LIST_SIZE];
    ScoredMove* end = generate_legal_moves(list);
    // The last ply is counted from the list length without playing its moves. Depth 0 therefore
    // also gives the number of legal moves, not 1.
    if (depth <= 1) return uint64_t(end - list);
    uint64_t nodes = 0;
    for (const ScoredMove* p = list; p < end; ++p) {
        play(scored_move_code(*p));
        nodes += perft(depth - 1);
        take_back();
    }
    return nodes;
}

std::string move_text(Move m) {
    std::string text;
    text += char('a' + file_of(move_from(m)));
    text += char('1' + rank_of(move_from(m)));
    text += char('a' + file_of(move_to(m)));
    text += char('1' + rank_of(move_to(m)));
    const int kind = move_kind(m);
    if (kind == MOVE_KIND_PROMOTE_KNIGHT) text += 'n';
    if (kind == MOVE_KIND_PROMOTE_LIGHT_BISHOP) text += 'b';
    if (kind == MOVE_KIND_PROMOTE_DARK_BISHOP) text += "b(dark)";
    if (kind == MOVE_KIND_PROMOTE_ROOK) text += 'r';
    if (kind == MOVE_KIND_PROMOTE_QUEEN) text += 'q';
    if (kind == MOVE_KIND_CASTLING) text += "(castle)";
    if (kind == MOVE_KIND_EN_PASSANT) text += "(ep)";
    return text;
}

// The kind is not worked out from the text, so a promotion, castling or en-passant move needs it
// passed in. Squares count from a1 = 0, which makes e2 (2 - 1) * 8 + 4 = 12.
Move parse_move(const char* text, int kind) {
    const Square from = (text[1] - '1') * 8 + (text[0] - 'a');
    const Square to = (text[3] - '1') * 8 + (text[2] - 'a');
    return make_move_code(from, to, kind);
}
