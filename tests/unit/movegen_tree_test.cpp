// Checks made at every node of small perft trees: the validity test against the generators over
// all 65,536 move codes, quiet checks against the checking moves found by playing every move,
// evasions against the moves that really answer the check, and the masked generators against
// the full lists.
#include <gtest/gtest.h>
#include <algorithm>
#include <set>
#include "board/legality.h"
#include "board/movegen.h"
#include "board/position.h"
#include "board/tables.h"
#include "board/validity.h"
#include "tests/unit/movegen_fixture.h"

namespace {

typedef std::set<Move> MoveSet;

template <typename Generator> std::vector<Move> collect(Generator generator) {
    ScoredMove list[MOVE_LIST_SIZE];
    generator(list);
    std::vector<Move> moves;
    for (const ScoredMove* p = list; *p; ++p) moves.push_back(scored_move_code(*p));
    return moves;
}

MoveSet as_set(const std::vector<Move>& moves) { return MoveSet(moves.begin(), moves.end()); }

Colour side() { return Colour(current_ply->side_to_move); }
int pseudo_legal(Move m) { return for_side(side(), [&](auto us) { return is_move_pseudo_legal<us>(m); }); }
bool filter(Move m) { return for_side(side(), [&](auto us) { return passes_legality_filter<us>(m); }); }
bool in_check() { return side_to_move_in_check(); }

// Plays the move and reports whether the mover's king is safe and whether the enemy king is in check.
void play_and_look(Move m, bool& own_king_safe, bool& gives_check) {
    const Colour us = side();
    play(m);
    own_king_safe = !king_attacked(us);
    gives_check = king_attacked(opposite(us));
    take_back();
}

// A move the validity test may accept although no generator writes it in this position.
bool in_unexamined_class(Move m, const MoveSet& reference) {
    const int piece = piece_on(move_from(m));
    const int kind = move_kind(m);
    if (is_pawn(piece) && (m & MOVE_PROMOTION_MASK)) {
        // The promotion piece and bishop colour, and whether the move ends on the last rank.
        const Move as_queen = Move((m & 0xfff) | (MOVE_KIND_PROMOTE_QUEEN << 12));
        return reference.count(as_queen) || reference.count(Move(m & 0xfff));
    }
    if (is_pawn(piece) && kind == MOVE_KIND_EN_PASSANT) return true; // the from-square is not looked at
    if (is_king(piece) && (m & MOVE_FLAG_CASTLING)) {
        // Any castling-flagged king move stands for the queen-side castling unless it goes to g.
        const Square g = side() == WHITE ? SQ_G1 : SQ_G8;
        const Move castling = make_move_code(move_from(m), move_to(m) == g ? g : g - 4, MOVE_KIND_CASTLING);
        return reference.count(castling) != 0;
    }
    return false;
}

void check_validity_test(bool all_codes) {
    const std::vector<Move> reference_list = pseudo_legal_reference();
    const MoveSet reference = as_set(reference_list);
    for (Move m : reference_list) EXPECT_EQ(pseudo_legal(m), 1) << move_text(m);
    if (in_check()) {
        for (Move m : collect([](ScoredMove* l) {
                 current_ply->capture_targets = ~Bitboard(0);
                 return for_side(side(), [&](auto us) { return generate_evasions<us>(l); });
             }))
            EXPECT_EQ(pseudo_legal(m), 1) << move_text(m);
    }
    if (!all_codes) return;
    for (int code = 0; code < 65536; ++code) {
        const Move m = Move(code);
        if (!pseudo_legal(m) || reference.count(m)) continue;
        EXPECT_TRUE(in_unexamined_class(m, reference)) << "accepted " << move_text(m) << " kind " << move_kind(m);
    }
}

void check_quiet_checks(Bitboard mask) {
    const Colour us = side();
    current_ply->capture_targets = mask;
    const std::vector<Move> generated = collect([](ScoredMove* l) {
        return for_side(side(), [&](auto us) { return generate_quiet_checks<us>(l); });
    });
    const MoveSet got = as_set(generated);
    EXPECT_EQ(got.size(), generated.size()) << "a quiet check listed twice";

    const Square enemy_king = lowest_square(pieces_of(WHITE_KING + opposite(us)));
    const Bitboard blockers = current_ply->king_line_blockers[us] & men_of(us);
    MoveSet expected;
    for (Move m : pseudo_legal_reference()) {
        const Square from = move_from(m), to = move_to(m);
        const int kind = move_kind(m);
        if (is_promotion(m) || kind == MOVE_KIND_CASTLING || kind == MOVE_KIND_EN_PASSANT) continue;
        if (is_pawn(piece_on(from)) && (from ^ to) == 16) continue;
        if (mask & square_bit(to)) continue;
        if ((blockers & square_bit(from)) && (LINE_THROUGH[enemy_king][from] & square_bit(to))) continue;
        bool safe, check;
        play_and_look(m, safe, check);
        if (check) expected.insert(m);
    }
    for (Move m : got) EXPECT_TRUE(expected.count(m)) << "not a quiet check: " << move_text(m);
    for (Move m : expected) EXPECT_TRUE(got.count(m)) << "missing quiet check: " << move_text(m);
}

void check_captures(Bitboard mask) {
    const Colour us = side();
    const Square enemy_king = lowest_square(pieces_of(WHITE_KING + opposite(us)));
    current_ply->capture_targets = mask;
    const MoveSet got = as_set(collect([](ScoredMove* l) {
        return for_side(side(), [&](auto us) { return generate_captures<us>(l); });
    }));
    MoveSet expected;
    for (Move m : pseudo_legal_reference()) {
        const Square to = move_to(m);
        const int kind = move_kind(m);
        const bool target = piece_on(to) != NO_PIECE;
        if (kind == MOVE_KIND_EN_PASSANT) expected.insert(m);
        else if (is_promotion(m)) {
            const bool knight_checks = (KNIGHT_ATTACKS[to] & square_bit(enemy_king)) != 0;
            if ((kind == MOVE_KIND_PROMOTE_QUEEN || (kind == MOVE_KIND_PROMOTE_KNIGHT && knight_checks)) &&
                (!target || (mask & square_bit(to))))
                expected.insert(m);
        } else if (target && (mask & square_bit(to)))
            expected.insert(m);
    }
    EXPECT_EQ(got, expected);
}

void check_evasions() {
    const Colour us = side();
    current_ply->capture_targets = ~Bitboard(0);
    const std::vector<Move> full_list = collect([](ScoredMove* l) {
        return for_side(side(), [&](auto us) { return generate_evasions<us>(l); });
    });
    const MoveSet full = as_set(full_list);
    EXPECT_EQ(full.size(), full_list.size()) << "an evasion listed twice";

    // Legal answers among all pseudo-legal moves, against the filtered evasions.
    MoveSet answers, filtered;
    for (Move m : pseudo_legal_reference()) {
        if (!filter(m)) continue;
        bool safe, check;
        play_and_look(m, safe, check);
        if (safe && (!is_promotion(m) || move_kind(m) == MOVE_KIND_PROMOTE_QUEEN)) answers.insert(m);
    }
    for (Move m : full) {
        if (!filter(m)) continue;
        bool safe, check;
        play_and_look(m, safe, check);
        EXPECT_TRUE(safe) << "evasion leaves the check: " << move_text(m);
        filtered.insert(m);
    }
    EXPECT_EQ(filtered, answers);

    // A mask of the enemy pieces (pawns left out): only their captures and the queen promotions.
    const Bitboard mask = men_of(opposite(us)) & ~pieces_of(WHITE_PAWN + opposite(us));
    current_ply->capture_targets = mask;
    const MoveSet masked = as_set(collect([](ScoredMove* l) {
        return for_side(side(), [&](auto us) { return generate_evasions<us>(l); });
    }));
    MoveSet expected;
    for (Move m : full)
        if (move_kind(m) == MOVE_KIND_PROMOTE_QUEEN || (mask & square_bit(move_to(m)))) expected.insert(m);
    EXPECT_EQ(masked, expected);
}

void walk(int depth, int all_codes_depth) {
    check_validity_test(all_codes_depth > 0);
    if (in_check()) {
        check_evasions();
    } else {
        const Colour them = opposite(side());
        const Bitboard heavy = pieces_of(WHITE_ROOK + them) | pieces_of(WHITE_QUEEN + them);
        check_quiet_checks(men_of(them));
        check_quiet_checks(heavy);
        check_captures(men_of(them));
        check_captures(heavy);
    }
    if (depth == 0 || ::testing::Test::HasFailure()) return;
    for (Move m : legal_moves()) {
        play(m);
        walk(depth - 1, all_codes_depth - 1);
        take_back();
    }
}

struct TreeCase {
    const char* fen;
    int depth;
};

TEST(MoveGeneratorTree, EveryNodeOfSmallTrees) {
    const TreeCase cases[] = {
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 2},
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 3},
        {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 2},
        {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 2},
        // Discovered checks, pins on both sides and a pending en-passant capture along the rank.
        {"4k3/8/8/2KPp2r/8/8/4R3/4N1B1 w - e6 0 1", 2},
        {"3r4/2P3k1/8/1B6/4Q3/8/1p3PPP/R3K2R b KQ - 0 1", 2},
        // Double check, with a queen that could capture either checker or interpose.
        {"4k3/8/8/8/1b1Q4/3n4/8/4K3 w - - 0 1", 2},
    };
    for (const TreeCase& c : cases) {
        SCOPED_TRACE(c.fen);
        map_mismatches = state_mismatches = 0;
        setup_fen(c.fen);
        walk(c.depth, 2);
        EXPECT_EQ(map_mismatches, 0);
        EXPECT_EQ(state_mismatches, 0);
    }
}

} // namespace
