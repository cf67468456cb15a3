/*
 * Computes the static score of the position in `current_ply` and leaves it in that record,
 * together with the attack, pin, threat and passed-pawn maps. `evaluate_body` sets up an
 * `EvalContext`, runs the piece pass for both colours, and then adds the pawn entry, the king
 * attacks, and the passers and hanging men. Terms gather in one packed middlegame/endgame sum from
 * White's view, which is blended by phase, scaled and turned to the side to move. The order
 * matters, because each phase reads maps that earlier ones filled for both colours. Finally the
 * score teaches `gain_table` about the quiet move that led here.
 */
#include "eval/evaluate.h"
#include "board/bitops.h"
#include "board/tables.h"
#include "eval/endgame.h"
#include "eval/weights.h"

// Indexed by the moved piece's code and the low 12 bits of the move (4096 values). Only
// `update_gain` writes it here, and entries outlive a single evaluation.
int16_t gain_table[16][4096];

// Every phase below is inlined into the two entry points, so that the hardware copy counts bits
// with the processor's instruction and the software copy never meets it.
#define EVAL_INLINE inline __attribute__((always_inline))

namespace {

constexpr Bitboard DARK_SQUARES = ~LIGHT_SQUARES;
// Squares where a knight of each colour can be an outpost.
constexpr Bitboard OUTPOST_SQUARES[2] = {0x00007E7E3C000000ull, 0x0000003C7E7E0000ull};
// Files c-f without the colour's own back rank, for the bishop's pawn term.
constexpr Bitboard CENTRE_FILES[2] = {0x3C3C3C3C3C3C3C00ull, 0x003C3C3C3C3C3C3Cull};
// King-attack weights by piece kind: knight, bishop, rook, queen.
constexpr int KING_ATTACK_WEIGHT[4] = {17, 14, 22, 45};
// These values index `KING_ATTACK_WEIGHT` and `MOBILITY_SCORE`, so their order must match the
// order of both tables.
enum { KIND_KNIGHT = 0, KIND_BISHOP = 1, KIND_ROOK = 2, KIND_QUEEN = 3 };

// The middlegame part sits in the low half and the endgame part in the high half, so one integer
// addition sums both. A plain int added to a packed score therefore changes the middlegame part
// only.
constexpr PackedScore S(int mg, int eg) { return make_packed_score(mg, eg); }

// The seventh and eighth ranks seen from `Us`, as constants rather than table reads.
template <Colour Us> constexpr Bitboard SEVENTH_RANK = Us == WHITE ? 0x00FF000000000000ull : 0x000000000000FF00ull;
template <Colour Us> constexpr Bitboard EIGHTH_RANK = Us == WHITE ? 0xFF00000000000000ull : 0x00000000000000FFull;

// Among squares that all lie behind a pawn, the most advanced one is the closest to it, so the
// same lookup serves. The caller must pass a non-empty set already limited to squares behind.
template <Colour Us> EVAL_INLINE Square nearest_behind(Bitboard b) { return most_advanced<Us>(b); }

// White's view turned into the side to move's, without a branch on the side.
EVAL_INLINE int for_side_to_move(int s, int side) { return (s ^ -side) + side; }

// Codes 0 and 1 hold all men of a colour, and each kind has its White code followed by its Black
// one. That is why `bb(Us)` gives a whole side and `WHITE_ROOK + Us` gives the rooks of either
// side.
EVAL_INLINE Bitboard bb(int code) { return current_position.piece_bitboards[code]; }
EVAL_INLINE Bitboard bishops_of(Colour c) { return bb(WHITE_LIGHT_BISHOP + c) | bb(WHITE_DARK_BISHOP + c); }

// One queen, rook, bishop or knight of `Us`: attack map, line to the enemy king, king-zone
// attack, mobility, threats and the terms of its kind. Returns its packed terms, `Us`'s view;
// `attacks` gathers the attacks of this kind, from which the caller takes the threatened men.
template <Colour Us, bool HardwarePopcount, int Kind>
EVAL_INLINE PackedScore piece_terms(const EvalContext& ctx, Square q, Bitboard area, Bitboard& attacks,
                                    Bitboard& blockers, int32_t& king_attack, PackedScore& mobility) {
    constexpr Colour Them = opposite(Us);
    const Bitboard occ = ctx.occupancy;
    Bitboard a;
    // `Kind` is a template constant, so each instance keeps a single branch. The attacks run up to
    // and including the first man hit, own men too, which the backer and doubled-rook tests below
    // rely on.
    if (Kind == KIND_QUEEN) a = queen_attacks(q, occ);
    else if (Kind == KIND_ROOK) a = rook_attacks(q, occ);
    else if (Kind == KIND_BISHOP) a = bishop_attacks(q, occ);
    else a = KNIGHT_ATTACKS[q];
    attacks |= a;

    const Bitboard their_pawns = bb(WHITE_PAWN + Them);
    const Bitboard their_knights = bb(WHITE_KNIGHT + Them);
    const Bitboard their_bishops = bishops_of(Them);
    const Bitboard their_rooks = bb(WHITE_ROOK + Them);
    const Bitboard their_queens = bb(WHITE_QUEEN + Them);
    const Bitboard their_zone = ctx.king_zone[Them];
    const Bitboard their_pawn_attacks = current_ply->pawn_attack_map[Them];
    PackedScore sum = 0;

    // Looks at the line to the enemy king as if the board were empty, then at the men standing on
    // it. With no man between, the king is already attacked directly and this block adds nothing.
    if (Kind != KIND_KNIGHT) {
        const Square k = ctx.king_square[Them];
        const Bitboard rays = Kind == KIND_QUEEN ? QUEEN_RAYS[q] : Kind == KIND_ROOK ? ROOK_RAYS[q] : BISHOP_RAYS[q];
        bool counts = false;
        if (rays & square_bit(k)) {
            // Exactly one man between is either an own man that can uncover an attack or an enemy
            // man that is pinned. Both sorts go into `blockers`, so a reader must mask with a
            // colour to tell them apart.
            const Bitboard between = BETWEEN[k][q] & occ;
            if (between && !more_than_one(between)) {
                const Square b = lowest_square(between);
                blockers |= between;
                const int code = current_position.board_squares[b];
                if (colour_of(code) == Us) {
                    if (is_pawn(code)) {
                        // An own pawn in the way earns something only when the square ahead of it
                        // is empty, so that it can step forward.
                        if (!(occ & square_bit(square_ahead<Us>(b)))) sum += S(8, 9);
                    } else {
                        sum += S(48, 27); // a discovered check waits
                        counts = true;
                    }
                } else if (!is_pawn(code)) {
                    // A pinned man guarded by an enemy pawn still gives the pin bonus but does not
                    // add to the king-attack count.
                    const bool defended_by_pawn = (their_pawn_attacks & between) != 0;
                    const int kind = code >> 1; // 2 knight, 3/4 bishop, 5 rook, 6 queen
                    if (Kind == KIND_QUEEN) {
                        // Harmless when the pinned man can move along the pin line.
                        const bool moves_along = kind == 6 || ((kind == 3 || kind == 4) && (BISHOP_RAYS[q] & between))
                                              || (kind == 5 && (ROOK_RAYS[q] & between));
                        if (!moves_along) {
                            sum += S(21, 39);
                            counts = !defended_by_pawn;
                        }
                    } else if (Kind == KIND_ROOK) {
                        // A pinned knight or bishop cannot leave the line by capturing the rook,
                        // so it counts fully. A queen is worth more than the rook and earns the
                        // larger middlegame bonus. An enemy rook can move along the line and earns
                        // nothing.
                        if (kind <= 4) { sum += S(21, 39); counts = !defended_by_pawn; }
                        else if (kind == 6) sum += S(45, 29);
                    } else {
                        // The same idea on a diagonal: a pinned knight can never move, hence the
                        // large endgame part, while rooks and queens are worth more than the
                        // bishop. An enemy bishop can move along the diagonal and earns nothing.
                        if (kind == 2) { sum += S(6, 80); counts = !defended_by_pawn; }
                        else if (kind >= 5) sum += S(45, 29);
                    }
                }
            } else if (between) {
                // With two or more men between, a bonus is given only if every one of them is an
                // enemy piece of the listed kinds. A single pawn, or any man of `Us`, cancels it.
                if (Kind == KIND_QUEEN) {
                    if (!(between & ~(their_knights | their_bishops))) sum += S(4, 8);
                } else if (Kind == KIND_ROOK) {
                    if (!(between & ~(their_knights | their_bishops | their_queens))) sum += S(-4, 11);
                } else {
                    if (!(between & ~(their_knights | their_rooks | their_queens))) sum += S(11, -3);
                }
            }
        }
        // A line to the king raises the attacker count by one without adding weight. A piece that
        // also hits the zone is counted in the next block, so the test keeps it from being counted
        // twice.
        if (counts && !(a & their_zone)) king_attack += 1;
    }

    if (a & their_zone) {
        // One attacker in the low half, its weight in the high half. A queen and a knight that
        // both hit the zone leave count 2 and weight 45 + 17 = 62.
        king_attack += S(1, KING_ATTACK_WEIGHT[Kind]);
        if (Kind == KIND_QUEEN || Kind == KIND_ROOK) {
            // Zone squares hit along a line that an own slider backs up count once more each.
            const Bitboard backers = Kind == KIND_QUEEN
                ? (bishops_of(Us) & BISHOP_RAYS[q]) | (bb(WHITE_ROOK + Us) & ROOK_RAYS[q])
                : bb(WHITE_ROOK + Us) | bb(WHITE_QUEEN + Us);
            Bitboard hits = a & their_zone;
            while (hits) {
                const Square t = pop_lowest_square(hits);
                // The backer must itself be in `a`, so nothing stands between it and this piece.
                // The piece's own square is not in `a`, so a rook never backs itself. Only the
                // count grows, not the weight.
                if (LINE_THROUGH[q][t] & a & backers) king_attack += 1;
            }
        }
    }

    // Mobility goes into `sum` and also into `mobility`, which feeds only the breakdown. Adding
    // both to a total would count it twice.
    const PackedScore mobility_score = MOBILITY_SCORE[Kind][bit_count<HardwarePopcount>(a & area)];
    sum += mobility_score;
    mobility += mobility_score;

    // The area leaves out squares guarded by enemy pawns, except those of enemy men it adds back,
    // so a pawn protected by another pawn earns nothing here. Each bonus is given once, however
    // many targets are hit.
    const Bitboard reach = a & area;
    if (Kind == KIND_QUEEN || Kind == KIND_ROOK) {
        if (reach & their_pawns) sum += S(-1, 5);
        if (reach & (their_knights | their_bishops)) sum += S(11, 29);
    } else if (Kind == KIND_BISHOP) {
        if (reach & their_pawns) sum += S(0, 5);
        if (reach & their_knights) sum += S(23, 32);
    } else {
        if (reach & their_pawns) sum += S(0, 5);
        if (reach & their_bishops) sum += S(23, 32);
    }
    if (a & ctx.king_zone[Us]) {
        if (Kind == KIND_QUEEN) sum += S(4, 0);
        else if (Kind == KIND_BISHOP) sum += S(0, 1);
        else if (Kind == KIND_KNIGHT) sum += S(2, 0);
    }

    if (Kind == KIND_ROOK) {
        const Bitboard our_pawns = bb(WHITE_PAWN + Us);
        const Bitboard our_heavies = bb(WHITE_ROOK + Us) | bb(WHITE_QUEEN + Us);
        const Bitboard their_king = bb(WHITE_KING + Them);
        const Bitboard north = file_ahead<Us>(q);
        // Only own pawns ahead of the rook close the file; one behind it does not matter.
        if (!(our_pawns & north)) {
            sum += S(8, 0);
            PackedScore extra = 0;
            if (!(their_pawns & north)) {
                sum += S(11, 8);
                if (a & EIGHTH_RANK<Us>) {
                    extra = S(-1, 2);
                } else {
                    // The enemy minor must be the first man the rook meets going forward. It is
                    // worth most when the enemy king stands further up the same file, and slightly
                    // negative when a pawn guards it.
                    const Bitboard minors = (their_knights | their_bishops) & a & north;
                    if (!minors) extra = 0;
                    else if (minors & their_pawn_attacks) extra = S(-1, -1);
                    else if (their_king & north) extra = S(19, -6);
                    else extra = S(14, -1);
                }
            } else {
                // On a half-open file, the first enemy pawn met earns a bonus if no enemy pawn on
                // a neighbouring file stands further ahead. Enemy pawns move towards the rook, so
                // only such a pawn could still come to protect it.
                const Bitboard p = their_pawns & a & north;
                if (p && !(their_pawns & adjacent_files_ahead<Us>(lowest_square(p)))) extra = S(2, 0);
            }
            sum += extra;
            // `extra` counts a second time when an own rook or queen stands directly behind on the
            // file. An attacked minor then gives (28, -2) instead of (14, -1), and negative values
            // double as well.
            if (a & file_behind<Us>(q) & our_heavies) sum += extra;
        }
        // Relative ranks start at 0, so 6 is the seventh rank. The term needs a target there: an
        // enemy pawn on the seventh, or the enemy king on the seventh or eighth.
        if (relative_rank<Us>(q) == 6
            && ((their_pawns | their_king) & (SEVENTH_RANK<Us> | EIGHTH_RANK<Us>))) {
            sum += (their_king & EIGHTH_RANK<Us>) ? S(-11, 8) : S(-5, 0);
            // A second rook or queen that this rook reaches along the seventh shifts the value to
            // the endgame. With the enemy king on the eighth the total is (-18, 39).
            if (a & SEVENTH_RANK<Us> & our_heavies) sum += S(-7, 31);
        }
    } else if (Kind == KIND_BISHOP) {
        const Bitboard colour = (square_bit(q) & LIGHT_SQUARES) ? LIGHT_SQUARES : DARK_SQUARES;
        const Bitboard p = bb(WHITE_PAWN + Us) & FORWARD_CONE[Us][q] & colour;
        if (p) {
            // Own pawns ahead on the bishop's square colour count once, and once more if they lie
            // on its diagonals or on the centre files. Two such pawns, one of them on a centre
            // file, give n = 3 and cost 9 in the endgame.
            const int n = bit_count<HardwarePopcount>(p) + bit_count<HardwarePopcount>(p & (BISHOP_RAYS[q] | CENTRE_FILES[Us]));
            sum += S(0, -3 * n);
        }
    } else if (Kind == KIND_KNIGHT) {
        // Beyond the listed squares, no enemy pawn may stand ahead on a neighbouring file, since
        // it could later advance and chase the knight away. The larger terms below also need an
        // own pawn guarding the knight.
        if ((OUTPOST_SQUARES[Us] & square_bit(q))
            && !(their_pawns & ADJACENT_FILES[file_of(q)] & ranks_ahead<Us>(rank_of(q)))) {
            sum += S(11, 7);
            if (current_ply->pawn_attack_map[Us] & square_bit(q)) {
                sum += S(23, 0);
                if (a & area & their_pawns) sum += S(13, 6);
                if (a & area & their_bishops) sum += S(1, 5);
            }
        }
    }
    return sum;
}

// The piece pass of one colour.
template <Colour Us, bool HardwarePopcount>
EVAL_INLINE void piece_pass(EvalContext& ctx, PlyState* ply, EvalBreakdown* breakdown) {
    // Needs both colours' pawn-attack maps, the king squares, zones and occupancy in place. It
    // adds to `attack_map[Us]`, which already holds the pawn attacks, and does not include the
    // king's.
    constexpr Colour Them = opposite(Us);
    const Bitboard our_pawns = bb(WHITE_PAWN + Us);
    // Squares guarded by enemy pawns do not count as mobility, unless an enemy man worth at least
    // as much as the moving piece stands there. Each cheaper kind adds more such targets. Squares
    // of own pieces other than pawns and king stay in, so protecting them counts.
    const Bitboard queen_area = (~(our_pawns | bb(WHITE_KING + Us)) & ~ply->pawn_attack_map[Them])
                              | bb(WHITE_QUEEN + Them) | bb(WHITE_KING + Them);
    const Bitboard rook_area = queen_area | bb(WHITE_ROOK + Them);
    const Bitboard minor_area = rook_area | bb(WHITE_KNIGHT + Them) | bishops_of(Them);
    ctx.minor_area[Us] = minor_area;

    // Every own pawn whose next square is occupied, by a man of either colour, costs 9 in the
    // endgame; three blocked pawns cost 27.
    PackedScore sum = S(0, -9) * bit_count<HardwarePopcount>(shift_ahead<Us>(our_pawns) & ctx.occupancy);
    // Pawns touching the enemy king zone count as one attacker together, however many there are,
    // and bring no weight.
    int32_t king_attack = (ply->pawn_attack_map[Us] & ctx.king_zone[Them]) ? 1 : 0;
    Bitboard queen_attacks_all = 0, rook_attacks_all = 0, minor_attacks_all = 0;
    Bitboard blockers = 0;
    PackedScore mobility = 0;

    for (Bitboard b = bb(WHITE_QUEEN + Us); b;) {
        const Square q = pop_lowest_square(b);
        sum += piece_terms<Us, HardwarePopcount, KIND_QUEEN>(ctx, q, queen_area, queen_attacks_all, blockers,
                                                            king_attack, mobility);
    }
    for (Bitboard b = bb(WHITE_ROOK + Us); b;) {
        const Square q = pop_lowest_square(b);
        sum += piece_terms<Us, HardwarePopcount, KIND_ROOK>(ctx, q, rook_area, rook_attacks_all, blockers,
                                                           king_attack, mobility);
    }
    for (Bitboard b = bishops_of(Us); b;) {
        const Square q = pop_lowest_square(b);
        sum += piece_terms<Us, HardwarePopcount, KIND_BISHOP>(ctx, q, minor_area, minor_attacks_all, blockers,
                                                             king_attack, mobility);
    }
    for (Bitboard b = bb(WHITE_KNIGHT + Us); b;) {
        const Square q = pop_lowest_square(b);
        sum += piece_terms<Us, HardwarePopcount, KIND_KNIGHT>(ctx, q, minor_area, minor_attacks_all, blockers,
                                                             king_attack, mobility);
    }

    ply->attack_map[Us] |= queen_attacks_all | rook_attacks_all | minor_attacks_all;
    ply->king_line_blockers[Us] = blockers;
    // Queens hit by rooks, rooks and queens hit by minor pieces.
    ply->threatened_pieces |= (rook_attacks_all & bb(WHITE_QUEEN + Them))
                            | (minor_attacks_all & (bb(WHITE_ROOK + Them) | bb(WHITE_QUEEN + Them)));
    ctx.king_attack[Us] = king_attack;
    if (breakdown) {
        breakdown->piece_terms[Us] = sum;
        breakdown->mobility[Us] = mobility;
        breakdown->king_attack[Us] = king_attack;
    }
    // The terms were formed from the view of `Us`, while the running sum is White's, so Black's
    // are subtracted.
    if (Us == WHITE) ctx.packed_sum += sum;
    else ctx.packed_sum -= sum;
}

// Attack of `Us` on the enemy king, a plain (middlegame) value. The maps hold no king attacks yet.
template <Colour Us, bool HardwarePopcount>
EVAL_INLINE int king_attack_value(const EvalContext& ctx, const PlyState* ply) {
    // Run this only after both piece passes, since it compares the two sides' attack maps. The
    // pawn entry must be ready too, because it supplies `king_danger`.
    constexpr Colour Them = opposite(Us);
    const int32_t accumulator = ctx.king_attack[Us];
    const int count = int16_t(uint16_t(uint32_t(accumulator) & 0xffff));
    int weight = packed_endgame(accumulator);
    const int danger = ctx.pawn_entry->king_danger[Them];
    const bool has_queen = bb(WHITE_QUEEN + Us) != 0;
    if (count >= 2 && has_queen) {
        weight += danger;
        // Neither map holds king attacks, so these are zone squares that `Us` attacks and that at
        // most the king itself defends. Queen and knight (weight 62) with two such squares make 62
        // + 96 = 158 before the danger term.
        weight += 48 * bit_count<HardwarePopcount>(ctx.king_zone[Them] & ply->attack_map[Us] & ~ply->attack_map[Them]);
        // True when every square next to the king is taken by its own men or attacked, so that it
        // has no flight square.
        if (!(KING_ATTACKS[ctx.king_square[Them]] & ~(bb(Them) | ply->attack_map[Us]))) weight += 64;
    }
    // Beyond 15 attackers the multiplier stays at its last value.
    int value = ((KING_ATTACK_MULTIPLIER[count > 15 ? 15 : count] * weight) >> 3) + danger;
    if (!has_queen) value /= 2;
    return value;
}

// Passed pawns of `Us` against the pieces on the board, then the men of `Us` left hanging.
// Returns the packed terms from the view of `Us`; the maps are complete here.
template <Colour Us, bool HardwarePopcount>
EVAL_INLINE PackedScore passers_and_hanging(const EvalContext& ctx, PlyState* ply, EvalBreakdown* breakdown) {
    // Both attack maps must already include the kings, which may guard a pawn's path or a man
    // under attack.
    constexpr Colour Them = opposite(Us);
    const Bitboard occ = ctx.occupancy;
    const Bitboard our_pawns = bb(WHITE_PAWN + Us);
    const Bitboard their_pawns = bb(WHITE_PAWN + Them);
    const Bitboard our_rooks = bb(WHITE_ROOK + Us);
    const Bitboard our_heavies = our_rooks | bb(WHITE_QUEEN + Us);
    const Bitboard their_heavies = bb(WHITE_ROOK + Them) | bb(WHITE_QUEEN + Them);
    const Bitboard our_attacks = ply->attack_map[Us];
    const Bitboard their_attacks = ply->attack_map[Them];
    PackedScore sum = 0;

    unsigned files = ctx.pawn_entry->passer_files[Us];
    while (files) {
        // Each set bit is one file with a passer; the next line clears the lowest bit, so the loop
        // ends when none is left.
        const int f = __builtin_ctz(files);
        files &= files - 1;
        const Bitboard on_file = our_pawns & FILE_MASK[f];
        if (!on_file) continue; // only after a pawn-key collision
        // Only the front pawn of a file is treated as passed; doubled pawns behind it are ignored.
        const Square s = most_advanced<Us>(on_file);
        ply->passed_pawns |= square_bit(s);
        const int r = relative_rank<Us>(s);
        // Pawns not yet on their fourth rank are recorded in `passed_pawns` but earn no terms, so
        // this test has to come after the map is updated.
        if (r <= 2) continue;
        if (!(occ & square_bit(square_ahead<Us>(s)))) sum += PASSER_FREE_SQUARE_SCORE[r];
        const Bitboard path = file_ahead<Us>(s);
        // The test asks only about enemy men; own men may stand on the path and still leave the
        // bonus.
        if (!(bb(Them) & path)) {
            sum += PASSER_UNBLOCKED_SCORE[r];
            bool own_rook_behind = false, enemy_rook_behind = false;
            // Only the nearest man behind matters, since it shields the pawn from anything further
            // back. The two flags therefore cannot both be set. Queens count as rooks here.
            const Bitboard behind = occ & file_behind<Us>(s);
            if (behind) {
                const Bitboard nearest = square_bit(nearest_behind<Us>(behind));
                own_rook_behind = (nearest & our_heavies) != 0;
                enemy_rook_behind = (nearest & their_heavies) != 0;
            }
            bool connected = false;
            // A neighbour on the same rank connects only if it is passed itself, with no enemy
            // pawn ahead on its own or adjacent files.
            for (Bitboard n = our_pawns & ADJACENT_FILES[f] & RANK_MASK[rank_of(s)]; n;) {
                const Square p = pop_lowest_square(n);
                const int pf = file_of(p);
                if (!(their_pawns & (FILE_MASK[pf] | ADJACENT_FILES[pf]) & ranks_ahead<Us>(rank_of(p)))) connected = true;
            }
            if (connected) sum += CONNECTED_PASSER_SCORE[r];
            if (!enemy_rook_behind && !(their_attacks & path)) {
                sum += PASSER_CLEAR_PATH_SCORE[r];
            } else {
                // An enemy rook or queen behind the pawn will bear on each square as the pawn
                // advances, so the whole path counts as contested. Otherwise only the squares
                // attacked now do.
                const Bitboard contested = enemy_rook_behind ? path : path & their_attacks;
                // Support is an own rook or queen behind, a connected passer with no enemy one
                // behind, or every contested square covered while no own rook or queen blocks the
                // path. The clear-path and supported scores exclude each other.
                if (own_rook_behind || (!enemy_rook_behind && connected)
                    || (!(our_heavies & path) && !(contested & ~our_attacks)))
                    sum += SUPPORTED_PASSER_SCORE[r];
            }
        }
        // With the pawn one step from promotion, the path is just the last square. The sole rook
        // standing on it, with no other piece to help, has to move away before the pawn can queen.
        if (r == 6 && (our_rooks & path) && !more_than_one(our_rooks)
            && !(bb(WHITE_KNIGHT + Us) | bishops_of(Us) | bb(WHITE_QUEEN + Us)))
            sum += S(0, -13);
    }

    const Bitboard ours = bb(Us);
    // Adds own men that are attacked and undefended to those already marked as hit by a cheaper
    // man. Masking with `ours` keeps the other side's marks out of this count. One such man costs
    // (19, 11), two cost (79, 34) and three (98, 45).
    ply->threatened_pieces |= ours & their_attacks & ~our_attacks;
    const int hanging = bit_count<HardwarePopcount>(ours & ply->threatened_pieces);
    // The first hanging man costs (19, 11), the second (60, 23), every further one (19, 11); the
    // count changes from node to node, so the sum is formed without branches.
    const PackedScore hanging_cost = -(S(19, 11) * hanging + S(41, 12) * int(hanging >= 2));
    if (breakdown) {
        breakdown->passer_terms[Us] = sum;
        breakdown->hanging_terms[Us] = hanging_cost;
    }
    return sum + hanging_cost;
}

// Learned gain of the quiet move that led here: a slowly decaying maximum of the change of the
// evaluation for the side that moved.
EVAL_INLINE void update_gain(const PlyState* ply) {
    // One test for the four conditions: captures and quiet moves alternate unpredictably.
    if (ply == ply_floor) return;
    // Skips null moves, captures and special moves. The record at the floor was excluded first
    // because the code below reads `ply[-1]`.
    if ((ply->last_move == 0) | (ply->captured_piece != 0) | ((ply->last_move & MOVE_SPECIAL_MASK) != 0)) return;
    const int before = ply[-1].static_eval;
    // Both scores are from the view of the side to move, which changed between the two records. If
    // the mover stood at 20 before and the opponent now stands at -35, the change is -(-35 + 20) =
    // 15 for the mover.
    const int change = -(ply->static_eval + before);
    int16_t& gain = gain_table[ply->moved_piece][ply->last_move & 0xfff];
    const int old = gain;
    // A change at least as large as the stored gain replaces it; a smaller one lowers it by 1. A
    // stored 30 becomes 29 after a change of 10, and 45 after a change of 45.
    gain = int16_t(old > change ? old - 1 : change);
}

// Material the index cannot hold: counted from the bitboards, blended on a 24-step phase, with
// no material-table score, halving, drawishness or scale.
template <bool HardwarePopcount>
EVAL_INLINE void finish_eval_material_overflow(EvalContext* ctx) {
    PlyState* ply = current_ply;
    int queens[2], rooks[2], minors[2], pawns[2];
    for (int c = 0; c < 2; ++c) {
        queens[c] = bit_count<HardwarePopcount>(bb(WHITE_QUEEN + c));
        rooks[c] = bit_count<HardwarePopcount>(bb(WHITE_ROOK + c));
        minors[c] = bit_count<HardwarePopcount>(bb(WHITE_KNIGHT + c) | bb(WHITE_LIGHT_BISHOP + c) | bb(WHITE_DARK_BISHOP + c));
        pawns[c] = bit_count<HardwarePopcount>(bb(WHITE_PAWN + c));
    }
    // Two full armies give 8 for minors, 8 for rooks and 8 for queens, which is 24. Promoted
    // pieces can exceed that, and without the cap the endgame weight would turn negative.
    int phase = minors[0] + minors[1] + 2 * (rooks[0] + rooks[1]) + 4 * (queens[0] + queens[1]);
    if (phase > 24) phase = 24;
    // A queen counts as three minors, 975. A queen against two rooks therefore gives 975 - 1020 =
    // -45.
    const int material = 90 * (pawns[0] - pawns[1]) + 325 * (3 * (queens[0] - queens[1]) + minors[0] - minors[1])
                       + 510 * (rooks[0] - rooks[1]);
    const PackedScore total = ctx->packed_sum + S(material, material);
    const int v = (packed_endgame(total) * (24 - phase) + packed_middlegame(total) * phase) / 24;
    int s = int16_t(v);
    s = for_side_to_move(s, ply->side_to_move);
    ply->static_eval = int16_t(s);
    update_gain(ply);
}

// `breakdown`, when given, receives the parts of the packed sum; the engine's own calls pass none.
template <bool HardwarePopcount>
EVAL_INLINE void evaluate_body(EvalBreakdown* breakdown) {
    PlyState* ply = current_ply;
    // Marks the record as evaluated, so that later `evaluate()` calls on the same position return
    // at once.
    ply->eval_cache_key = ply->position_key;
    // Making the move already asked for the first line of the pawn entry and for the material
    // entry. A pawn entry may straddle two lines: ask for its last byte, so that the piece pass
    // hides that wait too.
    PawnHashEntry* entry = &pawn_hash[ply->pawn_king_key & PAWN_HASH_MASK];
    __builtin_prefetch(reinterpret_cast<const char*>(entry) + sizeof(PawnHashEntry) - 1);

    EvalContext ctx;
    ctx.king_square[WHITE] = lowest_square(bb(WHITE_KING));
    ctx.king_square[BLACK] = lowest_square(bb(BLACK_KING));
    ctx.occupancy = bb(WHITE) | bb(BLACK);
    const Bitboard white_pawn_attacks = pawn_attacks_of<WHITE>(bb(WHITE_PAWN));
    const Bitboard black_pawn_attacks = pawn_attacks_of<BLACK>(bb(BLACK_PAWN));
    // Plain assignment clears whatever an earlier position left in the record; the piece pass then
    // only adds to `attack_map`.
    ply->pawn_attack_map[WHITE] = ply->attack_map[WHITE] = white_pawn_attacks;
    ply->pawn_attack_map[BLACK] = ply->attack_map[BLACK] = black_pawn_attacks;
    // A zone square one's own pawns cover is no weakness unless enemy pawns hit it too.
    ctx.king_zone[WHITE] = (KING_ATTACKS[ctx.king_square[WHITE]] | bb(WHITE_KING))
                         & ~(white_pawn_attacks & ~black_pawn_attacks);
    ctx.king_zone[BLACK] = (KING_ATTACKS[ctx.king_square[BLACK]] | bb(BLACK_KING))
                         & ~(black_pawn_attacks & ~white_pawn_attacks);
    ply->passed_pawns = 0;
    // Starts the threat map with every piece, pawns excepted, that an enemy pawn attacks. The
    // later phases only add to it.
    ply->threatened_pieces = (bb(BLACK) & ~bb(BLACK_PAWN) & white_pawn_attacks)
                           | (bb(WHITE) & ~bb(WHITE_PAWN) & black_pawn_attacks);
    ctx.packed_sum = ply->psq_score;

    // Both passes must finish before the king attacks are valued, as each side's value reads the
    // other side's defences.
    piece_pass<WHITE, HardwarePopcount>(ctx, ply, breakdown);
    piece_pass<BLACK, HardwarePopcount>(ctx, ply, breakdown);

    // Different pawn structures can share a slot, so the full key is compared and the entry
    // rebuilt on a mismatch. The piece pass does not need the entry, which lets the check wait
    // until here.
    if (entry->pawn_king_key != ply->pawn_king_key) compute_pawn_entry<HardwarePopcount>(entry);
    ctx.pawn_entry = entry;

    const int white_attack = king_attack_value<WHITE, HardwarePopcount>(ctx, ply);
    const int black_attack = king_attack_value<BLACK, HardwarePopcount>(ctx, ply);
    ctx.packed_sum += entry->score + white_attack - black_attack;
    if (breakdown) {
        breakdown->king_attack_value[WHITE] = white_attack;
        breakdown->king_attack_value[BLACK] = black_attack;
    }
    // The kings join the maps only now: earlier they would hide zone squares that nothing else
    // defends, and later they would be missing as defenders for the passer and hanging terms.
    ply->attack_map[WHITE] |= KING_ATTACKS[ctx.king_square[WHITE]];
    ply->attack_map[BLACK] |= KING_ATTACKS[ctx.king_square[BLACK]];

    ctx.packed_sum += passers_and_hanging<WHITE, HardwarePopcount>(ctx, ply, breakdown);
    ctx.packed_sum -= passers_and_hanging<BLACK, HardwarePopcount>(ctx, ply, breakdown);
    if (breakdown) breakdown->packed_sum = ctx.packed_sum;

    // With this bit set, the index must not be used to read `material_table`, so the other finish
    // takes over and writes the score itself.
    if (ply->material_index & MATERIAL_OVERFLOW_BIT) {
        ctx.material_entry = nullptr;
        finish_eval_material_overflow<HardwarePopcount>(&ctx);
        return;
    }

    const MaterialTableEntry* material = &material_table[ply->material_index];
    ctx.material_entry = material;
    const int phase = material->phase;
    // Phase 128 is pure middlegame and 0 pure endgame. With phase 32, middlegame 80 and endgame 40
    // the blend is (40 * 96 + 80 * 32) / 128 = 50.
    const int v = (packed_endgame(ctx.packed_sum) * (128 - phase) + packed_middlegame(ctx.packed_sum) * phase) / 128;
    int s = int16_t(v + material->score);
    if (ply->halfmove_clock >= 50) s /= 2;
    if (s > 0) {
        // The sign of the score decides who is ahead and so whose scale applies. The table's scale
        // must be stored first, because the special routine starts from it and may change it in
        // the context.
        ctx.scale = material->scale[WHITE];
        if (material->flags & MATERIAL_FLAG_WHITE_SPECIAL) scale_special_endgame<WHITE, HardwarePopcount>(&ctx);
        // Drawishness takes a share of at most the first 100 points. With drawishness 16, a score
        // of 60 loses 15 and one of 300 loses 25, so the reduction cannot grow with a large lead.
        s -= (entry->drawishness[WHITE] * (s < 100 ? s : 100)) / 64;
    } else if (s < 0) {
        ctx.scale = material->scale[BLACK];
        if (material->flags & MATERIAL_FLAG_BLACK_SPECIAL) scale_special_endgame<BLACK, HardwarePopcount>(&ctx);
        s += (entry->drawishness[BLACK] * (-s < 100 ? -s : 100)) / 64;
    } else {
        // Zero times any scale stays zero, but the shared multiplication below still needs a set
        // value.
        ctx.scale = material->scale[WHITE] < material->scale[BLACK] ? material->scale[WHITE] : material->scale[BLACK];
    }
    // Applied after the drawishness cut and while the score is still White's. A score of 45 with
    // scale 16 becomes 45 * 16 / 32 = 22.
    s = (s * ctx.scale) / SCALE_NORMAL;
    s = for_side_to_move(s, ply->side_to_move);
    // Must be stored before `update_gain`, which reads it from the record.
    ply->static_eval = int16_t(s);
    update_gain(ply);
}

} // namespace

template <> VELK_TARGET_POPCNT void evaluate_position<true>() { evaluate_body<true>(nullptr); }
template <> void evaluate_position<false>() { evaluate_body<false>(nullptr); }
// A breakdown run is a full evaluation: it also rewrites the record's maps and score and updates
// the gain table, so calling it twice on one position teaches the gain twice.
template <> VELK_TARGET_POPCNT void evaluate_with_breakdown<true>(EvalBreakdown* breakdown) {
    evaluate_body<true>(breakdown);
}
template <> void evaluate_with_breakdown<false>(EvalBreakdown* breakdown) { evaluate_body<false>(breakdown); }
