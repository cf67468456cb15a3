/*
 * Drives the staged move picker by hand on loaded positions and compares what it hands out with
 * the generators' own lists. A test loads a position, evaluates it, fills in the pick fields of
 * current_ply and then calls pick_next_move until it returns 0. One test ignores order and looks
 * for lost or repeated moves, another looks at which stage yields which capture. The last two
 * check the packed-score sort and the history counters directly.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <vector>
#include "board/legality.h"
#include "board/make.h"
#include "board/movegen.h"
#include "board/position.h"
#include "board/setup.h"
#include "eval/evaluate.h"
#include "search/ordering.h"
#include "search/picker.h"
#include "tests/unit/test_support.h"

namespace {

// Two of these are evasion nodes: the last one, and the third, where the bishop on b6 checks the
// king on g1.
const char* const POSITIONS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r1bqkbnr/pppp1ppp/2n5/4p3/2B1P3/5Q2/PPPP1PPP/RNB1K1NR b KQkq - 0 1",
    "4k3/8/8/8/8/8/4q3/4K3 w - - 0 1", // in check
};

// Drains the picker for the current ply and keeps its order. The caller must already have set the
// stage, the flags, the list and the cursor.
template <Colour Us>
std::vector<Move> picked_moves(uint8_t start_stage) {
    std::vector<Move> moves;
    while (Move m = pick_next_move<Us>()) moves.push_back(m);
    (void)start_stage;
    return moves;
}

// Drops the scores and sorts by move code, so lists built in different orders compare equal.
// Duplicates stay in, so a move handed out twice still shows as a difference.
std::vector<Move> codes(const ScoredMove* first, const ScoredMove* last) {
    std::vector<Move> v;
    for (const ScoredMove* p = first; p < last; ++p) v.push_back(scored_move_code(*p));
    std::sort(v.begin(), v.end());
    return v;
}

class Picker : public ::testing::Test {
protected:
    void SetUp() override {
        init_engine_tables_once();
        reset_ordering_tables();
    }
};

// Over all its stages the picker hands out every generated move exactly once, whether or not
// killers and refutations are set, at ordinary and at evasion nodes.
TEST_F(Picker, ReturnsEveryGeneratedMoveOnce) {
    for (const char* fen : POSITIONS) {
        for (int with_killers = 0; with_killers < 2; ++with_killers) {
            ASSERT_TRUE(load_fen(fen)) << fen;
            evaluate();
            const int side = current_ply->side_to_move;
            const bool in_check = side_to_move_in_check();
            static ScoredMove reference[512];
            ScoredMove* const end = for_side(side, [&](auto us) {
                if (in_check) {
                    current_ply->capture_targets = ~Bitboard(0);
                    return generate_evasions<us>(reference);
                }
                current_ply->capture_targets = men_of(opposite(us));
                // The captures are written first and their end pointer is where the quiets
                // continue, giving one unbroken list.
                return generate_quiets<us>(generate_captures<us>(reference));
            });
            const std::vector<Move> expected = codes(reference, end);
            PlyState* ply = current_ply;
            ply->hash_move = 0;
            ply->killer_moves[0] = ply->killer_moves[1] = 0;
            ply->refutation_moves[0] = ply->refutation_moves[1] = 0;
            // Shorter lists repeat the run without killers. The 20 moves of the start position
            // give killers 19 and 0 and refutations 0 and 10, counted in sorted order.
            if (with_killers && expected.size() > 3) {
                // Two real moves, one repeated as a refutation, and a capture as a killer.
                ply->killer_moves[0] = expected[expected.size() - 1];
                ply->killer_moves[1] = expected[0];
                ply->refutation_moves[0] = expected[0];
                ply->refutation_moves[1] = expected[expected.size() / 2];
            }
            ply->pick_stage = in_check ? PICK_EVASION_START : PICK_START;
            ply->pick_flags = 0;
            // A zero at the cursor is an empty list, so the picker starts with nothing left over
            // from the previous run.
            ply->move_list[0] = 0;
            ply->move_cursor = ply->move_list;
            std::vector<Move> got = for_side(side, [](auto us) { return picked_moves<us>(0); });
            std::sort(got.begin(), got.end());
            EXPECT_EQ(got, expected) << fen << " killers " << with_killers;
        }
    }
}

TEST_F(Picker, GoodCapturesComeFirstSortedAndLosingOnesLast) {
    // The queen can take a defended pawn (losing) or an undefended rook (winning).
    ASSERT_TRUE(load_fen("4k3/8/2p5/1p6/8/8/1Q4r1/4K3 w - - 0 1"));
    evaluate();
    PlyState* ply = current_ply;
    ply->hash_move = 0;
    ply->pick_stage = PICK_START;
    ply->pick_flags = 0;
    ply->move_list[0] = 0;
    ply->move_cursor = ply->move_list;
    std::vector<Move> order;
    std::vector<int> stages;
    while (Move m = pick_next_move<WHITE>()) {
        order.push_back(m);
        // Read straight after the pick, while the stage is still the one that produced this move.
        stages.push_back(ply->pick_stage);
    }
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order.front(), make_move_code(SQ_B2, SQ_G2));
    EXPECT_EQ(stages.front(), PICK_GOOD_CAPTURES);
    EXPECT_EQ(order.back(), make_move_code(SQ_B2, SQ_B5));
    EXPECT_EQ(stages.back(), PICK_BAD_CAPTURES);
    EXPECT_EQ(ply->pick_stage, PICK_DONE);
}

TEST_F(Picker, SortIsDescendingWithHigherMoveFirstOnTies) {
    // The score sits in the upper 16 bits and the move in the lower 16, so one signed comparison
    // orders by score and then by move: 5 with move 8 beats 5 with move 7. The negative entry must
    // end last, which an unsigned comparison would get wrong.
    ScoredMove list[] = {int32_t(5u << 16 | 7), int32_t(9u << 16 | 3), int32_t(5u << 16 | 8), -int32_t(1u << 16)};
    sort_moves_descending(list, list + 4);
    EXPECT_EQ(list[0], int32_t(9u << 16 | 3));
    EXPECT_EQ(list[1], int32_t(5u << 16 | 8));
    EXPECT_EQ(list[2], int32_t(5u << 16 | 7));
    EXPECT_EQ(list[3], -int32_t(1u << 16));
}

TEST(History, HalvesBeforeOverflowing) {
    reset_ordering_tables();
    history_table[WHITE_KNIGHT][SQ_F3] = uint16_t(150 << 8 | 200);
    // The high byte counts cut-offs, the low byte tries. 200 + 64 would pass 255, so both are
    // halved first: 150 becomes 75, and 200 becomes 100, then 164 with the new tries.
    history_add(WHITE_KNIGHT, SQ_F3, 64, false);
    EXPECT_EQ(history_table[WHITE_KNIGHT][SQ_F3], uint16_t(75 << 8 | 164));
    history_table[WHITE_KNIGHT][SQ_F3] = uint16_t(10 << 8 | 191);
    // 191 + 64 is exactly 255 and still fits, so nothing is halved; the cut-off adds the same 64
    // to the high byte, 10 to 74.
    history_add(WHITE_KNIGHT, SQ_F3, 64, true);
    EXPECT_EQ(history_table[WHITE_KNIGHT][SQ_F3], uint16_t(74 << 8 | 255));
    EXPECT_EQ(history_score(WHITE_PAWN, SQ_E4), 256) << "a fresh entry reads one cut-off in one try";
}

} // namespace
