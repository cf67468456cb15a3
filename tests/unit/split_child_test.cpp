// Split points with a real child process (a fork of the test program, which shares its mapping):
// the child joins the split point, and its cut-off brings the owner back into the split node from
// deep inside another move. Also the moves beyond a split point's capacity, which the owner
// searches itself.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstring>
#include "board/legality.h"
#include "board/make.h"
#include "board/setup.h"
#include "engine/control.h"
#include "engine/shared_mappings.h"
#include "eval/evaluate.h"
#include "search/history.h"
#include "search/limits.h"
#include "search/ordering.h"
#include "search/picker.h"
#include "search/pv_search.h"
#include "search/scout.h"
#include "search/search_flags.h"
#include "search/split_point.h"
#include "search/tt.h"
#include "tests/unit/test_support.h"

namespace {

class SplitPoints : public ::testing::Test {
protected:
    PrivateTables tables;
    int32_t saved_count = process_count;
    pid_t child = -1;

    void SetUp() override {
        init_engine_tables_once();
        fresh_search_state(tables);
        memset(shared_area->split_points, 0, sizeof shared_area->split_points);
        shared_area->active_split_points = 0;
        shared_area->busy_processes = 0;
        shared_area->stop_requests = 0;
        shared_area->cutoff_split_points = 0;
        process_count = 2;
    }
    // Child 1 runs the same endless loop as an engine child while bit 0 says the main process
    // searches, and leaves when the bit is cleared.
    void start_child() {
        set_busy_bit(0);
        child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            is_main_process = 0;
            process_slot = 1;
            alarm(300); // never outlive a test program that died
            while (__atomic_load_n(&shared_area->busy_processes, __ATOMIC_SEQ_CST) & 1) serve_split_points();
            _exit(0);
        }
    }
    void stop_child() {
        if (child <= 0) return;
        clear_busy_bit(0);
        shared_or(&shared_area->stop_requests, ProcessMask(2));
        int status = 0;
        for (int i = 0; i < 20000 && waitpid(child, &status, WNOHANG) == 0; ++i) usleep(1000);
        if (waitpid(child, &status, WNOHANG) == 0) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            ADD_FAILURE() << "the child did not leave its loop";
        }
        child = -1;
        shared_area->stop_requests = 0;
        shared_area->busy_processes = 0;
    }
    void TearDown() override {
        stop_child();
        process_count = saved_count;
        current_ply = ply_stack;
    }
};

Move legal(const char* text) {
    evaluate();
    return find_legal_move(text);
}

// White's knight can take the queen on h4 (a cut-off found at once); after the quiet b1c3 the
// position is an ordinary opening, whose deep zero-window search at an even bound takes long.
constexpr const char* HANGING_QUEEN = "rnb1kbnr/pppp1ppp/8/4p3/4P2q/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3";
// After b1c3 the value is close to 150: a zero-window search there grows some tenfold per four half
// plies (about 130,000 nodes at 26 and 1.4 million at 30 in the release builds).
constexpr int EVEN_BETA = 150;
constexpr int QUIET_DEPTH = 32;
constexpr int PROBE_DEPTH = 26;
// The split node's own depth only sets the children's priority: this one outranks every split
// point that the owner opens below it, so the child always comes here first.
constexpr int SPLIT_NODE_DEPTH = 64;

TEST_F(SplitPoints, ChildCutOffResumesTheOwnerDeepInsideItsOwnMove) {
    ASSERT_TRUE(load_fen(HANGING_QUEEN));
    const Move quiet = legal("b1c3"), capture = legal("f3h4");
    ASSERT_TRUE(quiet && capture);

    // The owner's own move searched alone to a much smaller depth: the work the owner may do at
    // most before the child's cut-off reaches it.
    make_move<WHITE>(quiet);
    scout_search<BLACK>(1 - EVEN_BETA, PROBE_DEPTH, SEARCH_FLAGS_CHILD);
    unmake_move<WHITE>(quiet);
    const uint64_t probe_nodes = node_count;
    ASSERT_GT(probe_nodes, 20000u);
    fresh_search_state(tables);

    ASSERT_TRUE(load_fen(HANGING_QUEEN));
    evaluate();
    const Position board_before = current_position;
    const uint64_t key_before = current_ply->position_key;
    const int history_top = key_history_top;
    const int index = find_free_split_point();
    ASSERT_EQ(index, 0);
    init_split_point(index, EVEN_BETA - 1, EVEN_BETA, SPLIT_NODE_DEPTH, 0, 0, 0);
    append_split_move(index, quiet, QUIET_DEPTH, QUIET_DEPTH, PICK_QUIETS, 0);
    append_split_move(index, capture, 4, 4, PICK_GOOD_CAPTURES, 0);
    start_child();
    const int v = run_split_point<WHITE>(index);
    const uint64_t owner_nodes = node_count;
    stop_child();

    const SplitPoint& split = shared_area->split_points[index];
    EXPECT_EQ(v, EVEN_BETA);
    // The child took the capture, finished it and reported the cut-off under the lock.
    EXPECT_EQ(split.joined_children, ProcessMask(2));
    EXPECT_EQ(split.moves[1].taker, 1);
    EXPECT_EQ(split.moves[1].status, SPLIT_MOVE_TAKEN | SPLIT_MOVE_DONE);
    EXPECT_EQ(split.best_move, int32_t(capture));
    EXPECT_EQ(split.cutoff, 1);
    // The owner never finished its own move: the cut-off jumped it out of that subtree long before
    // even a shallow search of it would have ended.
    EXPECT_EQ(split.moves[0].taker, 0);
    EXPECT_EQ(split.moves[0].status, SPLIT_MOVE_TAKEN);
    EXPECT_LT(owner_nodes, probe_nodes) << "the owner searched its move on after the child's cut-off";
    // Back at the split node, with every split point closed.
    EXPECT_EQ(current_ply, ply_stack);
    EXPECT_EQ(current_ply->position_key, key_before);
    EXPECT_EQ(key_history_top, history_top);
    EXPECT_EQ(memcmp(&current_position, &board_before, sizeof board_before), 0);
    EXPECT_EQ(shared_area->active_split_points, 0u);
    EXPECT_EQ(shared_area->cutoff_split_points, 0u);
}

// 139 legal moves, and only the smothered mate e5f7 mates at once. The quiet moves are ordered
// by history, so giving the knight's move to f7 the worst history puts it behind the 128 jobs
// that fit into the root's split point.
constexpr const char* CROWDED = "6rk/6pp/8/2Q1N3/Q5Q1/2Q5/Q3Q1Q1/KQ1Q4 w - - 0 1";

TEST_F(SplitPoints, MovesBeyondTheSplitPointsCapacityAreSearchedToo) {
    ASSERT_TRUE(load_fen(CROWDED));
    ScoredMove list[256];
    evaluate();
    generate_legal_moves<WHITE>(list);
    int legal_count = 0;
    while (list[legal_count]) ++legal_count;
    ASSERT_EQ(legal_count, 139);
    const Move mate = legal("e5f7");
    ASSERT_TRUE(mate);
    for (auto& row : history_table)
        for (auto& entry : row) entry = 0x0101;
    history_table[WHITE_KNIGHT][SQ_F7] = 0x0001;

    EXPECT_EQ(pv_search<WHITE>(-MATE_SCORE, MATE_SCORE, 4, 0), MATE_SCORE - 1);
    EXPECT_EQ(Move(current_ply->best_move), mate);
    EXPECT_EQ(shared_area->active_split_points, 0u);
    // The root's split point (the first one opened) took 128 jobs, and the ten moves left over,
    // the mate among them, waited in its overflow list: one move searched first, none lost.
    const SplitPoint& root = shared_area->split_points[0];
    ASSERT_EQ(root.height, 0);
    EXPECT_EQ(root.move_count, MAX_SPLIT_MOVES);
    ASSERT_EQ(split_overflow_count[0], legal_count - 1 - MAX_SPLIT_MOVES);
    bool mate_left_over = false;
    for (int i = 0; i < split_overflow_count[0]; ++i) mate_left_over |= split_overflow[0][i].move == mate;
    EXPECT_TRUE(mate_left_over);
}

// While the owner works through the moves its split point had no room for, a deeper node may open
// the very record it has just closed: the owner's list must survive that.
TEST_F(SplitPoints, OverflowListSurvivesADeeperNodeReusingTheRecord) {
    constexpr int OWNER_HEIGHT = 0;
    init_split_point(0, -50, 50, 12, 1, 0, OWNER_HEIGHT);
    for (int i = 0; i < MAX_SPLIT_MOVES + 5; ++i) append_split_move(0, Move(i + 1), 8, 10, PICK_QUIETS, 0);
    ASSERT_EQ(shared_area->split_points[0].move_count, MAX_SPLIT_MOVES);
    ASSERT_EQ(split_overflow_count[OWNER_HEIGHT], 5);

    // The deeper node takes record 0 and fills it with moves of its own.
    init_split_point(0, -20, -19, 10, 0, 0, OWNER_HEIGHT + 1);
    for (int i = 0; i < 3; ++i) append_split_move(0, Move(1000 + i), 8, 8, PICK_QUIETS, 0);

    ASSERT_EQ(split_overflow_count[OWNER_HEIGHT], 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(split_overflow[OWNER_HEIGHT][i].move, MAX_SPLIT_MOVES + 1 + i) << i;
    EXPECT_EQ(split_overflow_count[OWNER_HEIGHT + 1], 0);
}

} // namespace
