// Split points seen from one process: the children's priority, the position snapshot that a child
// rebuilds its board from, and split nodes that no child joins, which the owner searches alone.
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "board/legality.h"
#include "board/make.h"
#include "board/setup.h"
#include "engine/control.h"
#include "engine/shared_mappings.h"
#include "eval/evaluate.h"
#include "search/limits.h"
#include "search/ordering.h"
#include "search/pv_search.h"
#include "search/scout.h"
#include "search/split_point.h"
#include "search/tt.h"
#include "tests/unit/test_support.h"

namespace {

void play(const char* text) {
    evaluate();
    const Move m = find_legal_move(text);
    ASSERT_NE(m, 0) << text;
    for_side(current_ply->side_to_move, [&](auto us) { make_move<us>(m); });
}

TEST(SplitPoint, PriorityFavoursDeepFreshSplitPointsAndEarlyMoves) {
    struct Case {
        int cursor, first_free, depth, singular;
        bool fresh;
        int expected;
    } cases[] = {
        {0, 1, 20, 0, true, 1708032},                 // 1024 * (20 + 128 * 13) - 16384
        {0, 1, 19, 0, true, 1024 * (19 + 128 * 9) - 16384},
        {0, 1, 20, 0, false, 1024 * (20 + 128 * 12) - 16384},
        {3, 5, 10, 2, false, (-2 * 16384) / 5 + 1024 * (10 + 4 + 128 * 8)}, // rounds toward zero
    };
    for (const Case& c : cases)
        EXPECT_EQ(split_priority(c.cursor, c.first_free, c.depth, c.singular, c.fresh), c.expected) << c.depth;
}

TEST(SplitPoint, SnapshotRebuildsTheSplitNodeAtItsOwnHeight) {
    init_engine_tables_once();
    ASSERT_TRUE(load_fen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"));
    // Knights out and back: the split node repeats the position four plies back.
    for (const char* m : {"c3b1", "b6c8", "b1c3", "c8b6", "c3b1", "b6c8", "b1c3"}) play(m);
    evaluate();
    const int height = current_height();
    ASSERT_EQ(height, 7);
    ply_stack[height + 1].killer_moves[0] = 0x1234;
    ply_stack[height + 16].killer_moves[1] = 0x0abc;
    const PlyState saved = *current_ply;
    const Position saved_board = current_position;
    const bool repeated = is_repetition();
    const uint16_t saved_age = tt_age;
    PositionSnapshot snapshot;
    save_position_snapshot(&snapshot, height);

    // Another position, another age and cleared killers, as a child has them from its last job.
    ASSERT_TRUE(load_fen("8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1"));
    for (const char* m : {"b4b1", "h5h6"}) play(m);
    memset(ply_stack + 1, 0, sizeof(PlyState) * (MAX_PLY - 1));
    tt_age = uint16_t(saved_age + 5);

    current_ply = ply_stack + height;
    load_position_snapshot(&snapshot, height);
    EXPECT_EQ(current_ply->position_key, saved.position_key);
    EXPECT_EQ(current_ply->pawn_king_key, saved.pawn_king_key);
    EXPECT_EQ(current_ply->material_index, saved.material_index);
    EXPECT_EQ(current_ply->psq_score, saved.psq_score);
    EXPECT_EQ(current_ply->piece_count, saved.piece_count);
    EXPECT_EQ(current_ply->castling_rights, saved.castling_rights);
    EXPECT_EQ(current_ply->halfmove_clock, saved.halfmove_clock);
    EXPECT_EQ(current_ply->last_move, saved.last_move);
    EXPECT_EQ(memcmp(&current_position, &saved_board, sizeof current_position), 0);
    EXPECT_EQ(is_repetition(), repeated);
    EXPECT_TRUE(repeated);
    EXPECT_EQ(tt_age, saved_age);
    EXPECT_EQ(ply_stack[height + 1].killer_moves[0], 0x1234);
    EXPECT_EQ(ply_stack[height + 16].killer_moves[1], 0x0abc);
    evaluate();
    EXPECT_EQ(current_ply->static_eval, saved.static_eval);
    current_ply = ply_stack;
}

// With a second process counted but no child running, every split point is the owner's alone.
class OwnerAlone : public ::testing::Test {
protected:
    PrivateTables tables;
    int32_t saved_count = process_count;

    void SetUp() override {
        init_engine_tables_once();
        fresh_search_state(tables);
        memset(shared_area->split_points, 0, sizeof shared_area->split_points);
        process_count = 2;
    }
    void TearDown() override {
        process_count = saved_count;
    }
};

TEST_F(OwnerAlone, SplitNodesKeepMateScoresAndCloseEverySplitPoint) {
    const struct {
        const char* fen;
        int plies;
    } mates[] = {
        {"7k/8/8/8/8/8/R7/1R4K1 w - - 0 1", 3},
        {"kbK5/pp6/1P6/8/8/8/8/R7 w - - 0 1", 3},
        {"r1bqkbnr/pppp1ppp/2n5/4p3/2B1P3/5Q2/PPPP1PPP/RNB1K1NR w KQkq - 0 1", 1},
    };
    for (const auto& c : mates) {
        ASSERT_TRUE(load_fen(c.fen));
        const Position before = current_position;
        const uint64_t key = current_ply->position_key;
        EXPECT_EQ(root_pv_value<WHITE>(12), MATE_SCORE - c.plies) << c.fen;
        EXPECT_EQ(shared_area->active_split_points, 0u);
        EXPECT_EQ(shared_area->stop_requests, ProcessMask(0));
        EXPECT_EQ(current_ply, ply_stack);
        EXPECT_EQ(current_ply->position_key, key);
        EXPECT_EQ(memcmp(&current_position, &before, sizeof before), 0);
    }
    // Some node did split, and the owner took its moves once each, in list order: a prefix of
    // finished jobs (up to a cut-off), none taken by anyone else, the rest untouched.
    int used = 0;
    for (const SplitPoint& split : shared_area->split_points) {
        if (!split.move_count) continue;
        ++used;
        EXPECT_EQ(split.active, 0);
        EXPECT_EQ(split.joined_children, ProcessMask(0));
        int i = 0;
        while (i < split.move_count && split.moves[i].status == (SPLIT_MOVE_TAKEN | SPLIT_MOVE_DONE)) {
            EXPECT_EQ(split.moves[i].taker, 0);
            ++i;
        }
        for (; i < split.move_count; ++i) EXPECT_EQ(split.moves[i].status, 0) << i;
    }
    EXPECT_GT(used, 0);
}

TEST_F(OwnerAlone, SplitSearchOfAQuietPositionStaysNearEven) {
    // A quiet middlegame searched twice from the same fresh state: once by a lone process that
    // never splits, once with split nodes that only the owner works on. Searching a split node's
    // moves alone must find the same value, best move and tree.
    const char* fen = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP2BPPP/R2QKB1R w KQ - 0 8";
    process_count = 1;
    ASSERT_TRUE(load_fen(fen));
    Move unsplit_move = 0;
    const int unsplit = root_pv_value<WHITE>(10, &unsplit_move);
    const uint64_t unsplit_nodes = node_count;
    for (const SplitPoint& point : shared_area->split_points) ASSERT_EQ(point.move_count, 0);

    SetUp(); // fresh tables again, and a second process counted
    ASSERT_TRUE(load_fen(fen));
    Move split_move = 0;
    const int split = root_pv_value<WHITE>(10, &split_move);
    EXPECT_EQ(split, unsplit);
    EXPECT_EQ(split_move, unsplit_move);
    EXPECT_EQ(node_count, unsplit_nodes);
    EXPECT_GT(split, -200);
    EXPECT_LT(split, 200);
    EXPECT_EQ(shared_area->active_split_points, 0u);
    int used = 0;
    for (const SplitPoint& point : shared_area->split_points) used += point.move_count != 0;
    EXPECT_GT(used, 0) << "no node split, so the comparison shows nothing";
}

TEST_F(OwnerAlone, ZeroWindowNodesSplitFromTheirSmallestSplitDepth) {
    // A quiet middlegame and a bound above the evaluation, but inside the futility margins: the
    // node searches one move and then reaches the rest of its list without a cut-off. Its
    // children are searched two half plies shallower (at most as deep with a check), so only the
    // node itself can split at the depth it was given.
    const char* fen = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP2BPPP/R2QKB1R w KQ - 0 8";
    const struct {
        int depth;
        bool splits;
    } rows[] = {{10, true}, {9, false}};
    for (const auto& row : rows) {
        SetUp();
        ASSERT_TRUE(load_fen(fen));
        evaluate();
        const int beta = current_ply->static_eval + 40;
        scout_search<WHITE>(beta, row.depth, 0);
        int opened = 0, at_node = 0;
        for (const SplitPoint& split : shared_area->split_points) {
            if (!split.move_count) continue;
            ++opened;
            at_node += split.height == 0 && split.depth == row.depth && split.pv_node == 0;
        }
        EXPECT_EQ(at_node, row.splits ? 1 : 0) << "depth " << row.depth;
        if (!row.splits) EXPECT_EQ(opened, 0) << "depth " << row.depth;
        EXPECT_EQ(shared_area->active_split_points, 0u);
        EXPECT_EQ(current_ply, ply_stack);
    }
}

} // namespace
