// The root and the driver with stored results: when a PV-table entry cuts the root search short
// and when it must not, the instant move, the start depth that PV Hash gives, the forced-move
// answer, and the numbering of root moves when the first entry is not searched.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>
#include "board/legality.h"
#include "board/setup.h"
#include "board/validity.h"
#include "engine/control.h"
#include "engine/go.h"
#include "eval/evaluate.h"
#include "platform/clock.h"
#include "search/driver.h"
#include "search/limits.h"
#include "search/ordering.h"
#include "search/output.h"
#include "search/root.h"
#include "search/tt_store.h"
#include "tests/unit/test_support.h"

namespace {

class Driver : public ::testing::Test {
protected:
    PrivateTables tables;

    void SetUp() override {
        init_engine_tables_once();
        fresh_search_state(tables);
        reset_driver_state();
        memset(&iteration_flags, 0, sizeof iteration_flags);
        previous_iteration_score = -MATE_SCORE;
        pv_hash_enabled = 1;
        multipv_count = 1;
        info_output_enabled = 1;
        // The polls must not read the test program's own standard input.
        input_polling_enabled = 0;
        searchmoves_active = 0;
        searchmoves_count = 0;
        infinite_search = 1;
        max_search_depth = 128;
        hard_time_limit = soft_time_limit = 100000;
        search_start_time = time_now_ms();
        pending_info_line[0] = 0;
        stop_requested = 0;
    }
    void TearDown() override {
        stop_requested = 0;
        input_polling_enabled = 1;
        searchmoves_active = 0;
        searchmoves_count = 0;
        pv_hash_enabled = 1;
        process_count = 1;
        infinite_search = 1;
        max_search_depth = 128;
        pending_info_line[0] = 0;
        reset_driver_state();
        reset_ordering_tables();
        memset(gain_table, 0, sizeof gain_table);
        memset(ply_stack + 1, 0, sizeof(PlyState) * (MAX_PLY - 1));
    }
    static void set_up(const char* fen) {
        ASSERT_TRUE(load_fen(fen)) << fen;
        evaluate();
    }
    // Every case of a table starts from empty tables.
    void empty_tables() {
        std::fill(tables.tt.begin(), tables.tt.end(), TtEntry{});
        std::fill(tables.pv.begin(), tables.pv.end(), PvEntry{});
    }
    // A case that runs the whole driver starts from its start-of-game state as well.
    void fresh_driver_case(const char* fen) {
        empty_tables();
        reset_driver_state();
        set_up(fen);
    }
};

Move move_of(const char* text) {
    evaluate();
    const Move m = find_legal_move(text);
    EXPECT_NE(m, 0) << text;
    return m;
}

std::string text_of(Move m) {
    char text[8];
    move_to_text(m, text);
    return text;
}

int score_of(ScoredMove entry) { return int16_t(uint32_t(entry) >> 16); }

PvEntry* root_pv_entry() { return pv_probe(ply_stack[0].position_key); }

std::vector<std::string> lines_of(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The depths of the bare "info depth N" lines, one per root search.
std::vector<int> iteration_depths(const std::vector<std::string>& lines) {
    std::vector<int> depths;
    for (const std::string& l : lines)
        if (l.rfind("info depth ", 0) == 0 && l.find(' ', 11) == std::string::npos) depths.push_back(std::stoi(l.substr(11)));
    return depths;
}

// Runs the driver for the side to move from now on and returns what it printed, line by line.
std::vector<std::string> driver_run_output() {
    search_start_time = time_now_ms();
    stop_requested = 0;
    testing::internal::CaptureStdout();
    run_search_for_side_to_move();
    return lines_of(testing::internal::GetCapturedStdout());
}

std::string last_line_starting(const std::vector<std::string>& lines, const char* prefix) {
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (it->rfind(prefix, 0) == 0) return *it;
    return "";
}

// A stored PV result for the start position and a root search at 8 half plies: the entry cuts
// the search short only when its move is one the root may play, the entry is deep enough and
// PV Hash is on. Every probe stamps the entry with the running age.
struct CutCase {
    const char* name;
    Move stored;  // 0: the text below
    const char* stored_text;
    int value, entry_depth;
    bool stored_before_list;  // the entry's move then leads the root list, as a hash move
    std::vector<const char*> searchmoves;
    bool pv_hash;
    int alpha, beta;
    bool cut;
};

TEST_F(Driver, RootTakesAStoredResultOnlyForAMoveItMayPlay) {
    // a3a4 moves nothing in the start position: a colliding entry's move.
    const Move no_move_here = make_move_code(SQ_A3, SQ_A4);
    const CutCase cases[] = {
        {"a later root move", 0, "d2d4", 17, 16, false, {}, true, -MATE_SCORE, MATE_SCORE, true},
        {"the hash move", 0, "d2d4", 17, 16, true, {}, true, -MATE_SCORE, MATE_SCORE, true},
        {"a draw value, without the line test", 0, "g1f3", 0, 16, false, {}, true, -MATE_SCORE, MATE_SCORE, true},
        {"a fail low in the window", 0, "d2d4", -40, 16, false, {}, true, -10, 10, true},
        {"a move outside searchmoves", 0, "d2d4", 17, 16, false, {"a2a3", "h2h3"}, true, -MATE_SCORE, MATE_SCORE, false},
        {"the same as the hash move", 0, "d2d4", 17, 16, true, {"a2a3", "h2h3"}, true, -MATE_SCORE, MATE_SCORE, false},
        {"a move that does not fit the root", no_move_here, "", 17, 16, true, {}, true, -MATE_SCORE, MATE_SCORE, false},
        {"an entry too shallow", 0, "d2d4", 17, 6, false, {}, true, -MATE_SCORE, MATE_SCORE, false},
        {"PV Hash off", 0, "d2d4", 17, 16, false, {}, false, -MATE_SCORE, MATE_SCORE, false},
    };
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.name);
        empty_tables();
        tt_age = 1;
        set_up(START_POSITION_FEN);
        const Move stored = c.stored ? c.stored : move_of(c.stored_text);
        searchmoves_count = 0;
        for (const char* text : c.searchmoves) searchmoves_list[searchmoves_count++] = move_of(text);
        searchmoves_active = searchmoves_count > 0;
        if (c.stored_before_list) pv_table_store(stored, c.value, c.entry_depth, 0, 0, 10);
        build_root_move_list<WHITE>();
        if (!c.stored_before_list) pv_table_store(stored, c.value, c.entry_depth, 0, 0, 10);
        ASSERT_TRUE(root_pv_entry());
        pv_hash_enabled = c.pv_hash;
        best_root_move = scored_move_code(root_list[0]);
        const Move best_before = best_root_move;
        root_score = 12345;
        memset(&iteration_flags, 0, sizeof iteration_flags);
        node_count = 0;
        pending_info_line[0] = 0;
        tt_age = 9;

        const int v = root_search<WHITE>(c.alpha, c.beta, 8);

        EXPECT_EQ(root_pv_entry()->age, 9) << "the root's probe refreshes the entry";
        if (c.cut) {
            EXPECT_EQ(v, c.value);
            EXPECT_STREQ(pending_info_line, "") << "no root move searched";
            if (c.value > c.alpha) {
                EXPECT_EQ(best_root_move, stored) << text_of(best_root_move);
                EXPECT_EQ(root_score, c.value);
                EXPECT_EQ(Move(ply_stack[0].best_move), stored);
                // The next iteration searches it first.
                ScoredMove* end = root_list;
                while (*end) ++end;
                sort_root_moves(end);
                EXPECT_EQ(scored_move_code(root_list[0]), stored);
            } else {
                EXPECT_EQ(best_root_move, best_before);
                EXPECT_EQ(root_score, 12345);
                EXPECT_EQ(iteration_flags.failed_low, 1);
            }
        } else {
            EXPECT_STRNE(pending_info_line, "") << "the root moves searched";
            EXPECT_GT(node_count, 100u);
            bool in_list = false;
            for (ScoredMove* p = root_list; *p; ++p) in_list |= scored_move_code(*p) == best_root_move;
            EXPECT_TRUE(in_list) << text_of(best_root_move);
            EXPECT_TRUE(is_move_pseudo_legal<WHITE>(best_root_move)) << text_of(best_root_move);
            if (searchmoves_active)
                EXPECT_TRUE(best_root_move == searchmoves_list[0] || best_root_move == searchmoves_list[1])
                    << text_of(best_root_move);
            EXPECT_EQ(root_score, v);
        }
    }
}

// A first root entry that is not searched takes no number: the moves after it are numbered from
// 1, in the currmove lines and in the order scores (a move that becomes best gets its number
// plus 3). The entry is skipped because it is no move of the position, or, with a second
// process counted, because it leaves the own king attacked (the bishop is pinned).
TEST_F(Driver, RootNumbersMovesFromOneWhenTheFirstEntryIsSkipped) {
    struct Case {
        const char* name;
        Move first;
        int processes;
    };
    const Case cases[] = {
        {"no move of the position", make_move_code(SQ_A3, SQ_A4), 1},
        {"the pinned bishop", make_move_code(SQ_E2, SQ_D3), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        empty_tables();
        set_up("4r1k1/8/8/8/8/8/4B3/4K3 w - - 0 1");
        ScoredMove legal[256];
        ScoredMove* end = generate_legal_moves<WHITE>(legal);
        const int n = int(end - legal);
        ASSERT_EQ(n, 4); // the king's four moves
        root_list[0] = c.first;
        for (int i = 0; i < n; ++i) root_list[i + 1] = scored_move_code(legal[i]);
        root_list[n + 1] = 0;
        process_count = c.processes;
        node_count = 0;

        root_search<WHITE>(-MATE_SCORE, MATE_SCORE, 8);
        process_count = 1;

        EXPECT_GT(node_count, 0u);
        const std::string last = "info currmove " + text_of(scored_move_code(root_list[n])) + " currmovenumber " +
                                 std::to_string(n) + "\n";
        EXPECT_EQ(std::string(pending_info_line), last);
        EXPECT_EQ(score_of(root_list[1]), 1 + 3) << "the first move searched beats the full window as number 1";
        for (int i = 2; i <= n; ++i) {
            const int s = score_of(root_list[i]);
            EXPECT_TRUE(s == 0 || s == 1 || s == i + 3) << text_of(scored_move_code(root_list[i])) << " " << s;
        }
    }
}

// The driver with a PV-table entry for the root (d2d4, value 17, 8 half plies deep, from an
// earlier search that took a measured 1,000 ms): PV Hash starts the iterations two plies deeper
// and prints the stored line first; a timed search may answer at once, but not a third time in
// a row, nor without a measured effort; an entry whose move is not the root's first move is
// passed over (a deeper TT move leads the list).
struct StartCase {
    const char* name;
    bool pv_hash;
    bool timed;
    int instant_moves_before;
    int elapsed_before;
    bool deeper_tt_move;
    bool instant;
    int first_depth;  // the first "info depth N" line; 0 for none
};

TEST_F(Driver, StoredRootEntryGivesTheInstantMoveOrTheStartDepth) {
    const StartCase cases[] = {
        {"instant move", true, true, 0, 1000, false, true, 0},
        {"instant move with PV Hash off", false, true, 0, 1000, false, true, 0},
        {"not a third instant move", true, true, 2, 1000, false, false, 5},
        {"no measured effort", true, true, 0, 0, false, false, 5},
        {"infinite search", true, false, 0, 1000, false, false, 5},
        {"PV Hash off", false, false, 0, 1000, false, false, 1},
        {"entry move not first in the list", true, false, 0, 1000, true, false, 1},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_driver_case(START_POSITION_FEN);
        const Move d2d4 = move_of("d2d4");
        pv_table_store(d2d4, 17, 8, 0, 0, 1000);
        if (c.deeper_tt_move) tt_store_lower(move_of("e2e4"), 5, 20);
        pv_hash_enabled = c.pv_hash;
        infinite_search = c.timed ? 0 : 1;
        max_search_depth = 12;
        last_iteration_depth = 8;
        last_iteration_score = last_root_result = 10;
        elapsed_at_iteration = c.elapsed_before;
        nodes_per_ms = 1;
        instant_move_count = c.instant_moves_before;
        // With no time budget at all, only the stored effort and the instant-move count decide.
        soft_time_limit = 0;
        hard_time_limit = 100000;
        const std::vector<std::string> lines = driver_run_output();

        const std::vector<int> depths = iteration_depths(lines);
        const std::string best = last_line_starting(lines, "bestmove");
        const std::string stored_line = last_line_starting(lines, "info depth 4 seldepth");
        if (c.instant) {
            EXPECT_TRUE(depths.empty()) << "nothing searched";
            EXPECT_EQ(best.rfind("bestmove d2d4", 0), 0u) << best;
            EXPECT_EQ(last_iteration_depth, 8);
            EXPECT_EQ(instant_move_count, 1);
        } else {
            ASSERT_FALSE(depths.empty());
            EXPECT_EQ(depths.front(), c.first_depth);
            EXPECT_EQ(depths.back(), 5) << "the depth limit of 12 half plies";
            EXPECT_FALSE(best.empty());
        }
        // The stored line is printed before any search exactly when PV Hash uses the entry.
        const bool entry_used = c.pv_hash && !c.deeper_tt_move;
        EXPECT_EQ(!stored_line.empty() && stored_line.find(" score cp 17 ") != std::string::npos &&
                      stored_line.find(" pv d2d4") != std::string::npos,
                  entry_used)
            << stored_line;
        if (entry_used) EXPECT_EQ(lines.front(), stored_line);
    }
}

// One legal move: a timed search answers after one root search of 4 half plies, reported as
// depth 6; an infinite search runs its iterations instead.
TEST_F(Driver, ForcedMoveAnswer) {
    for (const bool timed : {true, false}) {
        SCOPED_TRACE(timed ? "timed" : "infinite");
        fresh_driver_case("K7/8/1k6/8/8/8/8/8 w - - 0 1"); // only Kb8
        last_iteration_depth = 20;
        infinite_search = timed ? 0 : 1;
        max_search_depth = 10;
        const std::vector<std::string> lines = driver_run_output();

        const std::vector<int> depths = iteration_depths(lines);
        EXPECT_EQ(last_line_starting(lines, "bestmove").rfind("bestmove a8b8", 0), 0u);
        if (timed) {
            EXPECT_EQ(depths, std::vector<int>{2});
            EXPECT_NE(last_line_starting(lines, "info depth 6 seldepth"), "");
            EXPECT_EQ(last_iteration_depth, 128);
            EXPECT_EQ(infinite_search, 0);
        } else {
            EXPECT_EQ(depths, (std::vector<int>{1, 2, 3, 4}));
            EXPECT_EQ(last_iteration_depth, 8);
        }
    }
}

// The root list holds every legal move that "searchmoves" names, also the under-promotions the
// generators leave out: the generated ones in the generators' order, then the others in the
// order named, each once. A list that names only generated moves leaves the generated order as
// it is.
TEST_F(Driver, SearchmovesRootListHoldsEveryNamedLegalMove) {
    struct ListCase {
        const char* fen;
        std::vector<const char*> named;
    };
    const ListCase cases[] = {
        {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", {"a7a8r", "a7a8b"}},
        {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", {"a7a8n", "e1d2", "a7a8q", "a7a8n"}},
        {"8/2P5/8/8/3r4/8/2K5/k7 w - - 0 1", {"c7c8r"}},
        // In check: the evasions promote to a queen only.
        {"3rk3/4P3/8/8/8/8/8/3K4 w - - 0 1", {"e7d8n", "e7d8r", "d1c2", "e7d8q"}},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", {"h2h3", "g1f3", "e2e4"}},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.fen);
        empty_tables();
        set_up(c.fen);
        searchmoves_active = 0;
        build_root_move_list<WHITE>();
        std::vector<Move> generated;
        for (const ScoredMove* p = root_list; *p; ++p) generated.push_back(scored_move_code(*p));

        std::vector<Move> named;
        for (const char* text : c.named) named.push_back(move_of(text));
        std::vector<Move> expected;
        for (Move m : generated)
            if (std::find(named.begin(), named.end(), m) != named.end()) expected.push_back(m);
        for (Move m : named)
            if (std::find(expected.begin(), expected.end(), m) == expected.end()) expected.push_back(m);

        searchmoves_count = 0;
        for (Move m : named) searchmoves_list[searchmoves_count++] = m;
        searchmoves_active = 1;
        build_root_move_list<WHITE>();
        std::vector<Move> listed;
        for (const ScoredMove* p = root_list; *p; ++p) listed.push_back(scored_move_code(*p));
        EXPECT_EQ(listed, expected);
    }
}

} // namespace
