// What every search routine below the root shares: node publishing, and small tests on the
// current node (check, reversal moves, material, victim classes, the tablebase hooks).
#pragma once
#include "board/bitops.h"
#include "board/legality.h"
#include "board/position.h"
#include "board/search_tables.h"
#include "board/tables.h"
#include "eval/evaluate.h"
#include "search/limits.h"
#include "search/picker.h"
#include "search/search_flags.h"
#include "search/shared_area.h"
#include "search/split_point.h"
#include "search/tt_store.h"
#include "tablebase/hooks.h"

constexpr int NODE_PUBLISH_INTERVAL = 16;

constexpr int DELTA_MARGIN_PAWN = 200;
constexpr int DELTA_MARGIN_MINOR = 500;
constexpr int DELTA_MARGIN_ROOK = 700;
constexpr int DELTA_MARGIN_QUEEN = 1400;

// A late-move reduction never takes the depth below this many half plies.
constexpr int LMR_MIN_REDUCED_DEPTH = 3;

// True when the side to move stands checkmated. Evaluates the node first (the generators read
// its attack and pin maps). Kept out of line: only nodes at the fifty-move count ask it.
__attribute__((noinline, cold)) inline bool side_to_move_checkmated() {
    evaluate();
    if (!side_to_move_in_check()) return false;
    ScoredMove moves[MOVE_LIST_SIZE];
    return generate_legal_moves(moves) == moves;
}

// The draw rules of a node entered by a move: a repetition, or the fifty-move count, which a
// mate given on the hundredth half move still outranks (the node is then searched as usual and
// finds no move).
inline bool drawn_by_rule() {
    if (__builtin_expect(current_ply->halfmove_clock >= 100, 0)) return !side_to_move_checkmated();
    return is_repetition();
}

// The learned gain of a quiet move: what its piece's move to its square has tended to win.
inline int learned_gain(Move m) { return gain_table[piece_on(move_from(m))][m & 0xfff]; }

// Adds the node growth to the shared total after more than 16 new nodes, serves the split
// points and, in the main process, checks time and input now and then. May not return: a
// stopped search jumps to the driver's abort point, so no search frame may own anything that
// needs releasing.
inline void publish_nodes() {
    if (node_count <= nodes_published + NODE_PUBLISH_INTERVAL) return;
    SPLIT_STATS_ONLY(const uint64_t stats_start = stats_clock(); SPLIT_STAT(nodes, node_count - nodes_published);
                     SPLIT_STAT(publish_calls, 1);)
    shared_add<uint64_t>(&shared_area->node_total, node_count - nodes_published);
    nodes_published = node_count;
    serve_split_points();
    SPLIT_STAT(publish_cycles, stats_clock() - stats_start);
    if (is_main_process && node_count > nodes_at_last_poll + POLL_INTERVAL_NODES) {
        nodes_at_last_poll = node_count;
        poll_during_search();
        if (searching) set_busy_bit(process_slot);
    }
}

template <Colour Us> inline bool side_in_check() { return king_attacked(Us); }

// Quiet: onto an empty square and neither en passant nor a promotion (castling is quiet).
// Both tests in one, so that a caller branches once.
inline bool is_quiet_move(Move m) { return (piece_on(move_to(m)) | (m & MOVE_SPECIAL_MASK)) == 0; }

// The side's own previous move, two plies back; none at the root or at a child process's split
// node, which have no record of their own path below.
inline Move own_previous_move() {
    return current_ply == ply_floor ? Move(0) : Move(current_ply[-1].last_move);
}

// A plain quiet move that takes the side's own previous move straight back. Only worth asking
// when the caller's bound is at least 0 and the counter is at least 2.
inline bool is_reversal_move(Move m) {
    if (piece_on(move_to(m)) != NO_PIECE || (m & MOVE_KIND_MASK)) return false;
    const Move previous = own_previous_move();
    return previous && previous == make_move_code(move_to(m), move_from(m));
}

template <Colour Us> inline bool has_pieces() {
    return (men_of(Us) & ~pieces_of(WHITE_PAWN + Us) & ~pieces_of(WHITE_KING + Us)) != 0;
}

// No queen on the board and at most four knights, bishops and rooks of both sides together.
inline bool few_pieces_left() {
    if (pieces_of(WHITE_QUEEN) | pieces_of(BLACK_QUEEN)) return false;
    const Bitboard all = occupied_squares();
    const Bitboard pawns_kings = pieces_of(WHITE_PAWN) | pieces_of(BLACK_PAWN) | pieces_of(WHITE_KING) | pieces_of(BLACK_KING);
    return software_bit_count(all & ~pawns_kings) <= 4;
}

inline int msb(uint32_t n) { return 31 - __builtin_clz(n); }

// An enemy pawn one step from promotion with the square in front of it empty.
template <Colour Us> inline bool enemy_pawn_about_to_promote() {
    constexpr Colour Them = opposite(Us);
    const Bitboard pawns = pieces_of(WHITE_PAWN + Them) & relative_rank_mask<Them>(6);
    const Bitboard ahead = shift_ahead<Them>(pawns);
    return (ahead & ~occupied_squares()) != 0;
}

// A passed pawn leaving its sixth or seventh rank.
template <Colour Us> inline bool is_advanced_passer_move(Move m) {
    const Square from = move_from(m);
    if (!(current_ply->passed_pawns & square_bit(from))) return false;
    if (!is_pawn(piece_on(from))) return false;
    return relative_rank<Us>(from) >= 5;
}

// Drops whole victim classes that cannot lift the score to `limit`: from pawns up, while
// `static_eval` + margin < limit, a class with at least one attacked man leaves the targets and
// the bound becomes `static_eval` + margin.
template <Colour Us> inline void drop_victim_classes(Bitboard& targets, int& best, int static_eval, int limit) {
    constexpr Colour Them = opposite(Us);
    const Bitboard attacked = current_ply->attack_map[Us];
    const Bitboard classes[4] = {
        pieces_of(WHITE_PAWN + Them),
        pieces_of(WHITE_KNIGHT + Them) | pieces_of(WHITE_LIGHT_BISHOP + Them) | pieces_of(WHITE_DARK_BISHOP + Them),
        pieces_of(WHITE_ROOK + Them),
        pieces_of(WHITE_QUEEN + Them),
    };
    constexpr int margins[4] = {DELTA_MARGIN_PAWN, DELTA_MARGIN_MINOR, DELTA_MARGIN_ROOK, DELTA_MARGIN_QUEEN};
    for (int i = 0; i < 4; ++i) {
        if (!(static_eval + margins[i] < limit)) break;
        if (classes[i] & attacked) {
            targets &= ~classes[i];
            best = static_eval + margins[i];
        }
    }
}

// Takes the greatest remaining entry (signed, first of equals) and advances the cursor; 0 at the end.
inline Move select_best_move(PlyState* ply) {
    ScoredMove* cursor = ply->move_cursor;
    if (!*cursor) return 0;
    ScoredMove* const best = greatest_entry(cursor);
    const ScoredMove chosen = *best;
    *best = *cursor;
    *cursor = chosen;
    ply->move_cursor = cursor + 1;
    return scored_move_code(chosen);
}

// The distance-to-zero hook, one ply below the root in the main process.
inline bool dtz_hook(int& score) {
    if (current_height() != 1 || !is_main_process || current_ply->piece_count > shared_area->dtz_pieces) return false;
    int32_t ok = 0;
    score = tb_search_dtz_score(&ok);
    return ok != 0;
}

// The win-draw-loss hook: true with a score when the tablebases answer.
inline bool wdl_hook(int& score) {
    if (current_ply->piece_count > shared_area->wdl_pieces) return false;
    int32_t ok = 0;
    score = tb_search_wdl_score(&ok);
    return ok != 0;
}

// What the PV table holds for the current position, as `read_pv_table_entry` found it.
struct PvTableHit {
    int value;
    int depth;
    int halfmove_clock;
};

// Looks the current position up in the PV table; false when it has no entry. An entry found
// counts as used, its value goes into the transposition table as both bounds, and its move
// becomes the node's best move when it was searched `depth` deep or more, and the node's hint
// (move, depth, value) when it was searched deeper than the hint.
inline bool read_pv_table_entry(int depth, Move& hint, int& hint_depth, int& hint_value, PvTableHit& hit) {
    PvEntry* const p = pv_probe(current_ply->position_key);
    if (!p) return false;
    p->age = tt_age;
    const Move move = p->move;
    hit.value = value_from_table(p->value);
    hit.depth = p->depth;
    hit.halfmove_clock = p->halfmove_clock;
    tt_store_lower(move, hit.value, hit.depth);
    tt_store_upper(hit.value, hit.depth);
    if (!move) return true;
    if (hit.depth >= depth) current_ply->best_move = move;
    if (hit.depth > hint_depth) {
        hint = move;
        current_ply->best_move = move;
        hint_depth = hit.depth;
        hint_value = hit.value;
    }
    return true;
}
