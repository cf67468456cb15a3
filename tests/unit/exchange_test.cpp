// The exchange test and the gives-check test: hand-made positions with known answers, and
// properties checked over every legal move of small perft trees (monotone in the margin, equal
// answers for a position and its colour-mirrored twin, agreement with playing the move).
#include <gtest/gtest.h>
#include <cctype>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <unordered_map>
#include "board/legality.h"
#include "board/make.h"
#include "board/position.h"
#include "board/setup.h"
#include "eval/evaluate.h"
#include "search/exchange.h"
#include "tests/unit/movegen_fixture.h"
#include "tests/unit/test_support.h"

namespace {

int exchange_here(Move m, int margin) {
    return for_side(current_ply->side_to_move, [&](auto us) { return exchange_meets_margin<us>(m, margin); });
}
int gives_check_here(Move m) {
    return for_side(current_ply->side_to_move, [&](auto us) { return move_gives_check<us>(m); });
}

// Turning the board also turns the colour of every square, so a bishop promotion changes kind.
Move mirror_move(Move m) {
    int kind = move_kind(m);
    if (kind == MOVE_KIND_PROMOTE_LIGHT_BISHOP) kind = MOVE_KIND_PROMOTE_DARK_BISHOP;
    else if (kind == MOVE_KIND_PROMOTE_DARK_BISHOP) kind = MOVE_KIND_PROMOTE_LIGHT_BISHOP;
    return make_move_code(move_from(m) ^ 56, move_to(m) ^ 56, kind);
}

void engine_set_up(const std::string& fen) {
    ASSERT_TRUE(load_fen(fen.c_str())) << fen;
    evaluate();
}

// Visits every node of the legal-move tree below the current position, to `depth` plies.
void for_each_node(int depth, const std::function<void()>& visit) {
    visit();
    if (depth == 0) return;
    for (Move m : legal_moves()) {
        play(m);
        for_each_node(depth - 1, visit);
        take_back();
    }
}

class Exchange : public ::testing::Test {
protected:
    bool saved_cross_check = cross_check_maps, saved_check_state = check_made_state;
    void SetUp() override {
        init_engine_tables_once();
        cross_check_maps = false; // speed: the map cross-checks have their own tests
        check_made_state = false;
    }
    void TearDown() override {
        cross_check_maps = saved_cross_check;
        memset(gain_table, 0, sizeof gain_table); // the evaluations of the tree wrote to it
        check_made_state = saved_check_state;
    }
};

const char* const TREE_POSITIONS[] = {
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
};

struct ExchangeCase {
    const char* fen;
    const char* move;
    int margin;
    int expected;
    const char* why;
};

TEST_F(Exchange, HandMadeCases) {
    const ExchangeCase cases[] = {
        {"4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1", "e4d5", 0, 1, "pawn takes queen: gain at once"},
        {"4k3/8/8/8/2p5/3p4/4K3/8 w - - 0 1", "e2d3!", 0, 1, "every king capture passes, even onto a guarded man"},
        {"4k3/2p5/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 0, 1, "en passant always passes"},
        {"4k3/8/2p5/3p4/8/8/3Q4/4K3 w - - 0 1", "d2d5", 0, 0, "queen takes a pawn that a pawn guards"},
        {"4k3/8/2p5/3p4/8/8/3Q4/4K3 w - - 0 1", "d2d5", -50, 0, "still lost at -50"},
        {"4k3/8/2p5/8/8/4N3/8/4K3 w - - 0 1", "e3d5", -50, 0, "knight steps where a pawn takes it"},
        {"4k3/8/2p5/8/8/4N3/8/4K3 w - - 0 1", "e3f5", -50, 1, "knight steps to an unguarded square"},
        {"4k3/8/1p6/8/4N3/8/8/4RK2 w - - 0 1", "e4c5", 0, 1, "a man that shields its rook's check line"},
        {"4k3/8/1p6/8/4N3/8/8/5K2 w - - 0 1", "e4c5", 0, 0, "the same move without the rook behind"},
        {"3q3k/3r4/8/3n4/8/8/3R4/3Q3K w - - 0 1", "d2d5", 0, 0, "the queen behind the defending rook joins"},
        {"7k/3r4/8/3n4/8/8/3R4/3Q3K w - - 0 1", "d2d5", 0, 1, "our queen behind our rook wins the knight"},
        {"3r3k/4n3/4K3/3p4/2B5/8/8/8 w - - 0 1", "c4d5", 0, 0, "our king recaptures on an attacked square"},
        {"3r3k/4n3/4K3/3p4/2B5/8/8/8 w - - 0 1", "c4d5", -300, 1, "a loss of 235 meets margin -300 at once"},
        {"4k3/8/8/3r4/8/8/3R4/4K3 w - - 0 1", "d2d5", 0, 1, "rook takes an undefended rook"},
        {"4k3/3r4/8/3r4/8/8/3R4/4K3 w - - 0 1", "d2d5", 0, 1, "an equal trade of rooks meets margin 0"},
        {"4k3/3r4/8/3r4/8/8/3R4/4K3 w - - 0 1", "d2d5", 1, 0, "an equal trade misses margin 1"},
        {"4k3/2b5/8/8/4P3/8/8/4K3 w - - 0 1", "e4e5", 0, 0, "pawn push onto a square a bishop takes"},
        {"4k3/2b5/8/8/4P3/8/8/4K3 w - - 0 1", "e4e5", -90, 1, "the same push meets margin -90 at once"},
        {"k7/8/8/3p4/4p3/8/6B1/K7 w - - 0 1", "g2e4", 0, 0, "bishop takes a pawn that a pawn guards"},
        {"k7/8/8/3p4/4p3/8/3P4/K7 w - - 0 1", "d2d4", 0, 1, "a push onto an unattacked square"},
        {"k7/8/8/3b4/4p3/8/8/K3R3 w - - 0 1", "e1e4", 0, 0, "rook takes a pawn that a bishop guards"},
        {"k7/8/8/3b4/4p3/8/6B1/K7 w - - 0 1", "g2e4", 0, 0, "bishop takes a pawn that a bishop guards"},
        {"k7/8/8/3b4/4p3/8/6B1/K6Q w - - 0 1", "g2e4", 0, 1, "our queen behind our bishop wins the pawn"},
        {"k7/8/2q5/3b4/4p3/8/6B1/K6Q w - - 0 1", "g2e4", 0, 0, "their queen behind their bishop holds it"},
        {"k3r3/8/8/4n3/8/8/1B6/4R2K w - - 0 1", "e1e5", 0, 1, "only our bishop sees the target along a diagonal"},
        {"1k5q/8/8/Q3n3/8/8/8/4R1K1 w - - 0 1", "a5e5", 0, 1, "only our rook sees the target along a file"},
    };
    for (const ExchangeCase& c : cases) {
        engine_set_up(c.fen);
        // A trailing '!' marks a move the generators would not make (a king onto a guarded man).
        const Move m = c.move[4] == '!' ? parse_move(c.move) : find_legal_move(c.move);
        ASSERT_NE(m, 0) << c.fen << " " << c.move;
        EXPECT_EQ(exchange_here(m, c.margin), c.expected) << c.why << ": " << c.fen << " " << c.move;
        engine_set_up(mirror_fen(c.fen));
        EXPECT_EQ(exchange_here(mirror_move(m), c.margin), c.expected) << c.why << " (mirrored)";
    }
}

// Visits every node as for_each_node does, packing the moves that led to it (16 bits each, the
// first move in the lowest bits) into `path`.
void for_each_node_with_path(int depth, uint64_t path, int length,
                             const std::function<void(uint64_t path, int length)>& visit) {
    visit(path, length);
    if (depth == 0) return;
    for (Move m : legal_moves()) {
        play(m);
        for_each_node_with_path(depth - 1, path | uint64_t(m) << (16 * length), length + 1, visit);
        take_back();
    }
}

// The path of the same node in the twin's tree.
uint64_t mirror_path(uint64_t path, int length) {
    uint64_t out = 0;
    for (int i = 0; i < length; ++i) out |= uint64_t(mirror_move(Move(path >> (16 * i)))) << (16 * i);
    return out;
}

// Whether the swap-off on the move's target may depend on the order of square numbers, which
// turning the board reverses along files and diagonals: a side with two men of one kind that can
// take there (the lower square takes first), or with two sliders on one line through the target
// (the lower square joins first from behind). Elsewhere the twins must agree exactly.
bool swap_order_follows_squares(Move m) {
    const Square target = move_to(m);
    const Bitboard* pb = current_position.piece_bitboards;
    const Bitboard moving = square_bit(move_from(m));
    for (Colour side : {WHITE, BLACK}) {
        const Bitboard bishops = pb[WHITE_LIGHT_BISHOP + side] | pb[WHITE_DARK_BISHOP + side];
        const Bitboard kinds[] = {
            PAWN_ATTACKS[opposite(side)][target] & pb[WHITE_PAWN + side],
            KNIGHT_ATTACKS[target] & pb[WHITE_KNIGHT + side],
            BISHOP_RAYS[target] & bishops,
            ROOK_RAYS[target] & pb[WHITE_ROOK + side],
            QUEEN_RAYS[target] & pb[WHITE_QUEEN + side],
        };
        for (Bitboard k : kinds)
            if (more_than_one(k & ~moving)) return true;
        Bitboard sliders = QUEEN_RAYS[target] & (bishops | pb[WHITE_ROOK + side] | pb[WHITE_QUEEN + side]) & ~moving;
        while (sliders) {
            const Square s = pop_lowest_square(sliders);
            if (sliders & LINE_THROUGH[target][s]) return true;
        }
    }
    return false;
}

// Lowering the margin never turns a pass into a fail, and the twin positions agree, for every
// legal move at every node of the trees (where the swap-off order does not follow square numbers).
TEST_F(Exchange, MonotoneInTheMarginAndEqualForMirroredTwins) {
    const int margins[] = {400, 100, 1, 0, -1, -50, -90, -235, -325, -1000};
    long tested = 0, passes_at_zero = 0, fails_at_zero = 0, compared = 0, order_dependent = 0;
    for (const char* fen : TREE_POSITIONS) {
        // The answers at every margin (one bit each) by the move and the path to it, in the
        // first twin's orientation.
        std::unordered_map<uint64_t, int> first_twin;
        for (int twin = 0; twin < 2; ++twin) {
            const std::string start = twin ? mirror_fen(fen) : std::string(fen);
            setup_fen(start.c_str());
            for_each_node_with_path(2, 0, 0, [&](uint64_t path, int length) {
                for (Move m : legal_moves()) {
                    int previous = 0, answers = 0;
                    for (int i = 0; i < int(std::size(margins)); ++i) {
                        const int r = exchange_here(m, margins[i]);
                        if (previous && !r)
                            ADD_FAILURE() << start << " at height " << current_height() << ": " << move_text(m)
                                          << " passes a higher margin but fails " << margins[i];
                        previous = r;
                        answers |= r << i;
                        if (margins[i] == 0) (r ? passes_at_zero : fails_at_zero)++;
                    }
                    ++tested;
                    const uint64_t key = path | uint64_t(m) << (16 * length);
                    if (!twin) {
                        first_twin[key] = answers;
                        continue;
                    }
                    const auto it = first_twin.find(mirror_path(key, length + 1));
                    if (it == first_twin.end()) {
                        ADD_FAILURE() << start << ": " << move_text(m) << " has no twin move";
                        continue;
                    }
                    if (swap_order_follows_squares(m)) {
                        ++order_dependent;
                        continue;
                    }
                    ++compared;
                    if (it->second != answers)
                        ADD_FAILURE() << start << " at height " << current_height() << ": " << move_text(m)
                                      << " answers " << std::hex << answers << " but its twin " << it->second << std::dec;
                }
            });
        }
    }
    EXPECT_EQ((compared + order_dependent) * 2, tested); // every move of the second twin met its first twin
    EXPECT_GT(compared, 100000) << "order-dependent moves " << order_dependent;
    EXPECT_GT(fails_at_zero, 1000);
    EXPECT_GT(passes_at_zero, 1000);
    EXPECT_GT(tested, 50000);
}

TEST_F(Exchange, MirroredTwinsGiveTheSameAnswer) {
    for (const char* fen : TREE_POSITIONS) {
        const std::string twin = mirror_fen(fen);
        engine_set_up(fen);
        const std::vector<Move> moves = legal_moves();
        std::vector<int> answers;
        for (Move m : moves)
            for (int margin : {0, -50})
                answers.push_back(exchange_here(m, margin) * 2 + gives_check_here(m));
        engine_set_up(twin);
        size_t i = 0;
        for (Move m : moves)
            for (int margin : {0, -50})
                EXPECT_EQ(exchange_here(mirror_move(m), margin) * 2 + gives_check_here(mirror_move(m)), answers[i++])
                    << fen << " " << move_text(m) << " margin " << margin;
    }
}

bool enemy_king_in_check_after(Move m) {
    play(m);
    const bool check = side_to_move_in_check();
    take_back();
    return check;
}

// Playing the move and asking whether the opponent stands in check gives the same answer,
// except where the test is defined to differ: castling (the rook's check is not seen), the
// piece a pawn promotes to (a promotion on the king's rank with nothing between counts, any
// other promotion check is not seen) and en passant (the captured pawn's discovered line is not
// seen). Where it does answer 1 for those moves, a check is real, unless a knight or bishop
// promotion was counted as a rank check.
TEST_F(Exchange, GivesCheckAgreesWithPlayingTheMove) {
    long agreed = 0, checks = 0, defined_away = 0;
    for (const char* fen : TREE_POSITIONS) {
        setup_fen(fen);
        for_each_node(2, [&] {
            for (Move m : legal_moves()) {
                const int said = gives_check_here(m);
                const bool real = enemy_king_in_check_after(m);
                const int kind = move_kind(m);
                const bool minor_promotion = kind >= MOVE_KIND_PROMOTE_KNIGHT && kind <= MOVE_KIND_PROMOTE_DARK_BISHOP;
                if (kind == MOVE_KIND_CASTLING || kind == MOVE_KIND_EN_PASSANT || is_promotion(m)) {
                    if (said && !real && !minor_promotion)
                        ADD_FAILURE() << fen << " at height " << current_height() << ": " << move_text(m)
                                      << " called a check that is not one";
                    defined_away += said != int(real);
                    continue;
                }
                if (said != int(real))
                    ADD_FAILURE() << fen << " at height " << current_height() << ": " << move_text(m) << " said "
                                  << said << ", playing it gives " << real;
                ++agreed;
                checks += real;
            }
        });
    }
    EXPECT_GT(agreed, 50000);
    EXPECT_GT(checks, 1000);
    EXPECT_GT(defined_away, 0) << "the trees should reach the cases the test leaves out";
}

TEST_F(Exchange, GivesCheckHandMadeCases) {
    struct Case {
        const char* fen;
        const char* move;
        int expected;
        const char* why;
    };
    const Case cases[] = {
        {"7k/1P6/8/8/8/8/8/K7 w - - 0 1", "b7b8n", 1, "knight promotion on the king's rank counts"},
        {"7k/1P6/8/8/8/8/8/K7 w - - 0 1", "b7b8q", 1, "queen promotion on the king's rank"},
        {"2n4k/1P6/8/8/8/8/8/K7 w - - 0 1", "b7c8q", 1, "capture-promotion on the king's rank"},
        {"3n3k/2P5/8/8/8/8/8/K7 w - - 0 1", "c7c8q", 0, "a man between the new queen and the king"},
        {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", 0, "the rook's check after castling is not seen"},
        {"8/8/8/k2pP2R/8/8/8/4K3 w - d6 0 1", "e5d6", 0, "the captured pawn's discovered line is not seen"},
        {"4k3/8/8/8/8/8/4N3/4RK2 w - - 0 1", "e2c3", 1, "a knight uncovers the rook"},
        {"4k3/8/8/8/8/4P3/8/4RK2 w - - 0 1", "e3e4", 0, "a shielding pawn that stays on the line"},
        {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", "d1a4", 1, "a queen checks along the diagonal"},
        {"4k3/5p2/8/8/8/8/8/3QK3 w - - 0 1", "d1h5", 0, "no check through a man"},
        {"4k3/8/8/8/4N3/8/8/4K3 w - - 0 1", "e4f6", 1, "a knight check"},
        {"4k3/8/8/8/4N3/8/8/4K3 w - - 0 1", "e4c5", 0, "a knight move that misses the king"},
        {"4k3/8/8/8/8/8/5P2/4K3 w - - 0 1", "f2f4", 0, "a pawn move far from the king"},
        {"4k3/8/5P2/8/8/8/8/4K3 w - - 0 1", "f6f7", 1, "a pawn check"},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "e1d2", 0, "a plain king move"},
    };
    for (const Case& c : cases) {
        engine_set_up(c.fen);
        const Move m = find_legal_move(c.move);
        ASSERT_NE(m, 0) << c.fen << " " << c.move;
        EXPECT_EQ(gives_check_here(m), c.expected) << c.why << ": " << c.fen;
        engine_set_up(mirror_fen(c.fen));
        EXPECT_EQ(gives_check_here(mirror_move(m)), c.expected) << c.why << " (mirrored)";
    }
}

} // namespace
