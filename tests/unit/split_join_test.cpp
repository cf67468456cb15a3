// How idle children come to a split point: a child joins whatever the children of lower slots
// are doing, so a child whose neighbour below sits idle (or never started) still helps.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstring>
#include "board/legality.h"
#include "board/make.h"
#include "board/setup.h"
#include "engine/control.h"
#include "engine/shared_area.h"
#include "eval/evaluate.h"
#include "search/picker.h"
#include "search/split_point.h"
#include "tests/unit/test_support.h"

namespace {

class SplitJoin : public ::testing::Test {
protected:
    PrivateTables tables;
    int32_t saved_count = process_count;
    pid_t child = -1;
    int child_slot = 0;

    void SetUp() override {
        init_engine_tables_once();
        fresh_search_state(tables);
        memset(shared_area->split_points, 0, sizeof shared_area->split_points);
        shared_area->active_split_points = 0;
        shared_area->busy_processes = 0;
        shared_area->stop_requests = 0;
        shared_area->cutoff_split_points = 0;
        process_count = 3;
    }
    // A fork of the test program serves the split points as child `slot` while bit 0 says the
    // main process searches; no other child runs.
    void start_child(int slot) {
        child_slot = slot;
        set_busy_bit(0);
        child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            is_main_process = 0;
            process_slot = slot;
            alarm(300); // never outlive a test program that died
            while (__atomic_load_n(&shared_area->busy_processes, __ATOMIC_SEQ_CST) & 1) serve_split_points();
            _exit(0);
        }
    }
    void stop_child() {
        if (child <= 0) return;
        clear_busy_bit(0);
        __atomic_fetch_or(&shared_area->stop_requests, ProcessMask(ProcessMask(1) << child_slot), __ATOMIC_SEQ_CST);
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

// White's knight takes the queen on h4, a cut-off found at once; b1c3 is an ordinary quiet move
// whose zero-window search at this depth takes the owner over a million nodes: time enough for
// the child to come, even on a busy machine.
constexpr const char* HANGING_QUEEN = "rnb1kbnr/pppp1ppp/8/4p3/4P2q/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3";
constexpr int EVEN_BETA = 150;
constexpr int QUIET_DEPTH = 30;

TEST_F(SplitJoin, ChildJoinsWhileTheChildBelowItIsIdle) {
    ASSERT_TRUE(load_fen(HANGING_QUEEN));
    evaluate();
    const Move quiet = find_legal_move("b1c3"), capture = find_legal_move("f3h4");
    ASSERT_TRUE(quiet && capture);
    const int index = find_free_split_point();
    ASSERT_EQ(index, 0);
    init_split_point(index, EVEN_BETA - 1, EVEN_BETA, 20, 0, 0, 0);
    append_split_move(index, quiet, QUIET_DEPTH, QUIET_DEPTH, PICK_QUIETS, 0);
    append_split_move(index, capture, 4, 4, PICK_GOOD_CAPTURES, 0);
    // Child 2 alone: child 1's busy bit stays clear for the whole search.
    start_child(2);
    const int v = run_split_point<WHITE>(index);
    stop_child();

    const SplitPoint& split = shared_area->split_points[index];
    EXPECT_EQ(v, EVEN_BETA);
    EXPECT_EQ(split.joined_children, ProcessMask(4)) << "child 2 never came to the split point";
    EXPECT_EQ(split.moves[1].taker, 2);
    EXPECT_EQ(split.moves[1].status, SPLIT_MOVE_TAKEN | SPLIT_MOVE_DONE);
    EXPECT_EQ(split.best_move, int32_t(capture));
    EXPECT_EQ(shared_area->active_split_points, 0u);
}

} // namespace
