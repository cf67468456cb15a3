// What the commands leave behind for the next one: a search's result belongs to the position it
// searched, so a new "position" forgets it; and the epd test starts every position as a fresh
// start would, whatever searched before it.
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <string>
#include "board/position.h"
#include "board/setup.h"
#include "engine/control.h"
#include "engine/epd.h"
#include "engine/game.h"
#include "engine/go.h"
#include "engine/shared_mappings.h"
#include "eval/evaluate.h"
#include "search/ordering.h"
#include "search/output.h"
#include "search/root.h"
#include "tests/unit/test_support.h"

namespace {

class CommandState : public ::testing::Test {
protected:
    PrivateTables tables;
    uint64_t saved_entries = hash_entry_count;
    int32_t saved_processes = process_count;

    void SetUp() override {
        init_engine_tables_once();
        hash_entry_count = uint64_t(1) << 16;
        tables.install(size_t(hash_entry_count));
        process_count = 1;
        // The searches here must not read the test program's own input.
        input_polling_enabled = 0;
        new_game(true);
    }
    void TearDown() override {
        new_game(true);
        input_polling_enabled = 1;
        hash_entry_count = saved_entries;
        process_count = saved_processes;
    }
    // Runs one command line and returns what it printed.
    static std::string run_line(const char* line) {
        strcpy(input_line, line);
        testing::internal::CaptureStdout();
        execute_command_line();
        return testing::internal::GetCapturedStdout();
    }
};

struct BoardSnapshot {
    Position board;
    uint64_t key, pawn_key;
    int side, castling, en_passant, clock;
};

BoardSnapshot snapshot() {
    return {current_position, ply_stack[0].position_key, ply_stack[0].pawn_king_key, ply_stack[0].side_to_move,
            ply_stack[0].castling_rights, ply_stack[0].en_passant_square, ply_stack[0].halfmove_clock};
}

void expect_same_board(const BoardSnapshot& a, const BoardSnapshot& b) {
    EXPECT_EQ(memcmp(&a.board, &b.board, sizeof a.board), 0) << "the board was changed";
    EXPECT_EQ(a.key, b.key);
    EXPECT_EQ(a.pawn_key, b.pawn_key);
    EXPECT_EQ(a.side, b.side);
    EXPECT_EQ(a.castling, b.castling);
    EXPECT_EQ(a.en_passant, b.en_passant);
    EXPECT_EQ(a.clock, b.clock);
}

// A search's move, then a new position and an idle "stop" or "ponderhit": nothing of the old
// result may be printed or made on the new board.
TEST_F(CommandState, IdleStopAfterANewPositionPrintsNoOldMoveAndLeavesTheBoard) {
    struct Case {
        const char* first;
        const char* second;
        const char* idle;
    };
    const Case cases[] = {
        {"position fen 8/P7/8/8/8/8/8/k1K5 w - - 0 1", "position startpos", "stop"},
        {"position startpos", "position startpos moves e2e4", "stop"},
        {"position startpos", "position startpos moves e2e4", "ponderhit"},
        {"position fen 8/P7/8/8/8/8/8/k1K5 w - - 0 1", "position fen 8/8/8/8/8/8/8/8 w - - 0 1", "stop"},
        {"position startpos", "position startpos moves e2e4 e7e9", "stop"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " / " + c.second + " / " + c.idle);
        new_game(true);
        run_line(c.first);
        const std::string searched = run_line("go depth 2");
        ASSERT_NE(searched.find("bestmove "), std::string::npos) << searched;
        run_line(c.second);
        const BoardSnapshot before = snapshot();
        const std::string idle = run_line(c.idle);
        EXPECT_EQ(idle, "");
        EXPECT_EQ(current_ply, ply_stack);
        expect_same_board(snapshot(), before);
    }
}

static int count_of(const std::string& text, const char* word) {
    int count = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++count;
    return count;
}

// Every "go" is answered once. A search that ends by itself holds its answer only when it may
// not end unasked (a ponder search, with or without a depth limit; an infinite search with no
// legal move or on a refused position); the first idle "stop" or "ponderhit" then prints it, and any later one nothing.
TEST_F(CommandState, EachGoIsAnsweredOnce) {
    struct Case {
        const char* position;
        const char* go;
        const char* answer; // the bestmove line's start
        bool held;
        const char* idle;
    };
    const char* promotion = "position fen 8/P7/8/8/8/8/8/k1K5 w - - 0 1";
    const char* mated = "position fen k7/1Q6/1K6/8/8/8/8/8 b - - 0 1";
    const char* refused = "position startpos moves e2e5";
    const Case cases[] = {
        {promotion, "go depth 1", "bestmove a7a8q", false, "stop"},
        {promotion, "go depth 1", "bestmove a7a8q", false, "ponderhit"},
        {promotion, "go ponder depth 1", "bestmove a7a8q", true, "stop"},
        {promotion, "go ponder depth 1", "bestmove a7a8q", true, "ponderhit"},
        {promotion, "go depth 1 ponder wtime 1000 btime 1000", "bestmove a7a8q", true, "ponderhit"},
        {mated, "go depth 3", "bestmove 0000", false, "stop"},
        {mated, "go infinite", "bestmove 0000", true, "stop"},
        {mated, "go ponder depth 3", "bestmove 0000", true, "ponderhit"},
        {refused, "go depth 3", "bestmove 0000", false, "stop"},
        {refused, "go infinite", "bestmove 0000", true, "stop"},
        {refused, "go ponder wtime 1000 btime 1000", "bestmove 0000", true, "ponderhit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.go) + " / " + c.idle);
        new_game(true);
        run_line(c.position);
        const std::string searched = run_line(c.go);
        std::string answered = searched;
        EXPECT_EQ(count_of(searched, "bestmove"), c.held ? 0 : 1) << searched;
        const std::string first = run_line(c.idle);
        answered += first;
        EXPECT_EQ(count_of(first, "bestmove"), c.held ? 1 : 0) << first;
        if (!c.held) EXPECT_EQ(first, "");
        EXPECT_EQ(run_line("stop") + run_line("ponderhit"), "");
        EXPECT_NE(answered.find(c.answer), std::string::npos) << answered;
    }
}

// A held result belongs to its search: a new "position", or a new "go" that has answered, leaves
// nothing for a later "stop" or "ponderhit" to print.
TEST_F(CommandState, HeldResultIsDroppedByTheNextPositionOrGo) {
    for (const char* idle : {"stop", "ponderhit"}) {
        SCOPED_TRACE(idle);
        new_game(true);
        run_line("position fen 8/P7/8/8/8/8/8/k1K5 w - - 0 1");
        EXPECT_EQ(count_of(run_line("go ponder depth 1"), "bestmove"), 0);
        run_line("position startpos");
        EXPECT_EQ(run_line(idle), "");

        run_line("position fen 8/P7/8/8/8/8/8/k1K5 w - - 0 1");
        EXPECT_EQ(count_of(run_line("go ponder depth 1"), "bestmove"), 0);
        EXPECT_EQ(count_of(run_line("go depth 1"), "bestmove"), 1);
        EXPECT_EQ(run_line(idle), "");
    }
}

// The board after the idle stop is the one a fresh set-up of the same text gives.
TEST_F(CommandState, BoardAfterTheIdleStopEqualsAFreshSetUp) {
    run_line("position fen 8/P7/8/8/8/8/8/k1K5 w - - 0 1");
    run_line("go depth 1");
    run_line("position startpos moves e2e4 e7e5");
    run_line("stop");
    const BoardSnapshot after = snapshot();
    new_game(true);
    run_line("position startpos moves e2e4 e7e5");
    expect_same_board(after, snapshot());
}

// Even handed a move of another board, the output lines make nothing that is not legal here.
TEST_F(CommandState, OutputMakesNoMoveThatIsNotLegalInTheRoot) {
    run_line("position startpos");
    const BoardSnapshot before = snapshot();
    for (const char* text : {"a7b8q", "e7e5", "e1g1", "a1a8"}) {
        SCOPED_TRACE(text);
        // A move code built from the text alone, as a stale result of another position would be.
        const int from = (text[0] - 'a') + 8 * (text[1] - '1');
        const int to = (text[2] - 'a') + 8 * (text[3] - '1');
        best_root_move = Move(to | (from << 6) | (text[4] == 'q' ? MOVE_KIND_PROMOTE_QUEEN << 12 : 0));
        info_output_enabled = 1;
        testing::internal::CaptureStdout();
        print_best_move();
        print_pv_info(1, -MATE_SCORE, MATE_SCORE, 0);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.find("bestmove"), std::string::npos) << out;
        EXPECT_EQ(out.find(" pv "), std::string::npos) << out;
        expect_same_board(snapshot(), before);
    }
    best_root_move = 0;
}

// The epd searches read the previous iteration's score; after a game search they must still
// start from the fresh value, so the test's node totals do not depend on what ran before.
TEST_F(CommandState, EpdNodesDoNotDependOnTheSearchBefore) {
    const TempFolder folder;
    ASSERT_FALSE(folder.path.empty());
    const std::string path = folder.file("op.epd");
    const char* file_name = path.c_str();
    FILE* file = fopen(file_name, "w");
    ASSERT_NE(file, nullptr);
    fputs("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4\n"
          "8/8/4k3/3p4/3P4/4K3/8/8 w - - 0 1\n",
          file);
    fclose(file);
    // Depth 6 reaches the 12 half plies from which the root reads that score.
    const uint64_t fresh = cmd_epd(6, file_name);
    new_game(true);
    run_line("position fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1");
    run_line("go depth 8");
    const uint64_t after_go = cmd_epd(6, file_name);
    EXPECT_GT(fresh, 0u);
    EXPECT_EQ(fresh, after_go);
}

} // namespace
