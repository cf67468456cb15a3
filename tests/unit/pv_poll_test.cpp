// A search that never reaches a zero-window node still answers a stop: with five pawns of each
// side one step from queening, a one-ply full-window search is all PV search and PV quiescence,
// and runs several poll intervals long.
#include <gtest/gtest.h>
#include <cstring>
#include "board/setup.h"
#include "eval/evaluate.h"
#include "search/driver.h"
#include "search/limits.h"
#include "search/pv_search.h"
#include "search/shared_area.h"
#include "tests/unit/test_support.h"

namespace {

constexpr const char* CROWDED_PROMOTIONS = "8/PPPPP3/8/2k5/6K1/8/ppppp3/8 b - - 0 1";

// Depth 2 half plies: every child is a PV node with one ply or less left.
void one_ply_pv_search(void*) { pv_search<BLACK>(-MATE_SCORE, MATE_SCORE, 2, 0); }

struct SavedControl {
    int32_t polling = input_polling_enabled, infinite = infinite_search, main = is_main_process;
    ~SavedControl() {
        input_polling_enabled = polling;
        infinite_search = infinite;
        is_main_process = main;
        stop_requested = 0;
        searching = 0;
    }
};

TEST(PvPoll, PvOnlyTreeIsLargerThanThePollInterval) {
    init_engine_tables_once();
    PrivateTables tables;
    fresh_search_state(tables);
    SavedControl saved;
    input_polling_enabled = 0;
    ASSERT_TRUE(load_fen(CROWDED_PROMOTIONS));
    evaluate();
    // Nothing asks for a stop here, so the search runs to its end: the tree the next test stops.
    stop_requested = 0;
    infinite_search = 1;
    EXPECT_TRUE(run_abortable(one_ply_pv_search, nullptr));
    EXPECT_GT(node_count, 4 * POLL_INTERVAL_NODES) << node_count;
}

TEST(PvPoll, StopIsSeenWithinOnePollIntervalAndTheBoardComesBack) {
    init_engine_tables_once();
    PrivateTables tables;
    fresh_search_state(tables);
    SavedControl saved;
    input_polling_enabled = 0;
    is_main_process = 1;
    ASSERT_TRUE(load_fen(CROWDED_PROMOTIONS));
    evaluate();
    Position before;
    memcpy(&before, &current_position, sizeof before);
    const uint64_t key = current_ply->position_key;
    const int32_t history_top = key_history_top;

    // A "stop" read at the first poll: the search must leave by the abort jump at that poll.
    infinite_search = 1;
    searching = 1;
    stop_requested = 1;
    EXPECT_FALSE(run_abortable(one_ply_pv_search, nullptr)) << "the search ran to its end without a poll";
    EXPECT_LE(node_count, POLL_INTERVAL_NODES + 64);
    EXPECT_EQ(current_ply, ply_stack);
    EXPECT_EQ(current_ply->position_key, key);
    EXPECT_EQ(key_history_top, history_top);
    EXPECT_EQ(memcmp(&before, &current_position, sizeof before), 0);
}

} // namespace
