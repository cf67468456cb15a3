// An option change between "position" and "go" does not change what "go" searches: the restart
// that Hash, Threads and Large memory pages go through, and the Clear Hash button, keep the board,
// the root record, the key history and a refused position as the last "position" left them,
// and reset the rest as a new game does.
#include <gtest/gtest.h>
#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>
#include "board/position.h"
#include "engine/control.h"
#include "engine/game.h"
#include "engine/go.h"
#include "engine/processes.h"
#include "engine/shared_mappings.h"
#include "engine/startup.h"
#include "search/driver.h"
#include "search/history.h"
#include "search/output.h"
#include "search/tt.h"
#include "tests/unit/test_support.h"

namespace {

// White, a queen against a rook down, has just played f1e1 and back while Black's queen went
// a2a3 and back: playing f1e1 again repeats a position of the game, a draw worth taking.
const char* const REPEATING = "position fen 6k1/5ppp/8/8/8/8/q4PPP/5RK1 w - - 0 1 moves f1e1 a2a3 e1f1 a3a2";
const char* const SAME_BOARD_WITHOUT_HISTORY = "position fen 6k1/5ppp/8/8/8/8/q4PPP/5RK1 w - - 0 1";
const char* const REFUSED = "position fen 8/8/8/8/8/8/8/k7 w - - 0 1";

const char* const OPTION_LINES[] = {
    "setoption name Threads value 2",
    "setoption name Hash value 2",
    "setoption name Large memory pages value false",
    "setoption name Clear Hash",
};

class OptionKeepsPosition : public ::testing::Test {
protected:
    int32_t saved_processes = process_count;

    void SetUp() override {
        init_engine_tables_once();
        // A mapped table of its own size, as after start-up.
        process_count = 1;
        large_pages_enabled = 1;
        hash_entry_count = 65536;
        hash_realloc_needed = 1;
        resume_at_restart_point();
        input_polling_enabled = 0;
    }
    void TearDown() override {
        new_game(true);
        input_polling_enabled = 1;
        process_count = saved_processes;
        shared_area->process_count = saved_processes;
        large_pages_enabled = 1;
    }
    // Runs one command line as the command loop does, a jump to the restart point included;
    // returns what it printed.
    static std::string run_line(const char* line) {
        strcpy(input_line, line);
        testing::internal::CaptureStdout();
        if (setjmp(restart_jump)) {
            restart_processes();
            resume_at_restart_point();
        } else {
            execute_command_line();
        }
        return testing::internal::GetCapturedStdout();
    }
    // Each option line's value differs from the current one, so the restart really happens (the
    // Hash line comes once a test, after the 1 MB table of the set-up).
    static void prepare_for_option() {
        process_count = 1;
        large_pages_enabled = 1;
    }
};

struct PositionState {
    Position board;
    PlyState root;
    std::vector<uint64_t> history;
    int32_t refused;
};

PositionState position_state() {
    return {current_position, ply_stack[0],
            std::vector<uint64_t>(key_history, key_history + key_history_top + 1), position_refused};
}

void expect_same_position(const PositionState& a, const PositionState& b) {
    EXPECT_EQ(memcmp(&a.board, &b.board, sizeof a.board), 0) << "the board changed";
    EXPECT_EQ(memcmp(&a.root, &b.root, sizeof a.root), 0) << "ply record 0 changed";
    EXPECT_EQ(a.history, b.history) << "the key history changed";
    EXPECT_EQ(a.refused, b.refused);
}

TEST_F(OptionKeepsPosition, BoardKeysAndKeyHistoryStayAndTheRestIsReset) {
    for (const char* option : OPTION_LINES) {
        SCOPED_TRACE(option);
        prepare_for_option();
        run_line("ucinewgame");
        run_line(REPEATING);
        ASSERT_EQ(key_history_top, 4);
        const PositionState before = position_state();
        // What a game leaves that the reset must clear.
        multipv_count = 3;
        best_root_move = 0x0105;
        root_score = 77;
        history_table[WHITE_ROOK][4] = 0x0710;
        run_line(option);
        EXPECT_EQ(current_ply, ply_stack);
        expect_same_position(before, position_state());
        EXPECT_EQ(multipv_count, 1);
        EXPECT_EQ(best_root_move, 0);
        EXPECT_EQ(root_score, 0);
        EXPECT_EQ(history_table[WHITE_ROOK][4], 0x0101);
        // The repetition the moves set up is still seen: the draw is taken.
        const std::string out = run_line("go depth 3");
        EXPECT_NE(out.find(" score cp 0 nodes "), std::string::npos) << out;
        EXPECT_NE(out.find("bestmove f1e1"), std::string::npos) << out;
    }
}

// The oracle above stands on the key history: the same board without it is a lost position.
TEST_F(OptionKeepsPosition, WithoutTheHistoryTheSameBoardIsNoDraw) {
    run_line(SAME_BOARD_WITHOUT_HISTORY);
    const std::string out = run_line("go depth 3");
    EXPECT_EQ(out.find("bestmove f1e1"), std::string::npos) << out;
    EXPECT_EQ(out.find(" score cp 0 nodes "), std::string::npos) << out;
}

TEST_F(OptionKeepsPosition, ARefusedPositionStaysRefused) {
    for (const char* option : OPTION_LINES) {
        SCOPED_TRACE(option);
        prepare_for_option();
        run_line("position startpos moves e2e4");
        run_line(REFUSED);
        ASSERT_EQ(position_refused, 1);
        run_line(option);
        EXPECT_EQ(position_refused, 1);
        const std::string out = run_line("go depth 3");
        EXPECT_NE(out.find("bestmove 0000"), std::string::npos) << out;
    }
}

// Clear Hash after a game resets everything a new game resets, the position apart: the search
// that follows is the one a new game with the same position gives, node for node.
TEST_F(OptionKeepsPosition, ClearHashSearchesAsANewGameWithThePosition) {
    auto nodes_of = [](const std::string& out) {
        const size_t at = out.rfind("info depth ");
        const size_t nodes = out.find(" nodes ", at);
        return at == std::string::npos || nodes == std::string::npos ? std::string() : out.substr(nodes, 20);
    };
    run_line("ucinewgame");
    run_line("position startpos moves e2e4 c7c5");
    const std::string fresh = run_line("go depth 6");
    run_line("position fen r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4");
    run_line("go depth 7");
    run_line("position startpos moves e2e4 c7c5");
    run_line("setoption name Clear Hash");
    const std::string cleared = run_line("go depth 6");
    ASSERT_FALSE(nodes_of(fresh).empty()) << fresh;
    EXPECT_EQ(nodes_of(fresh), nodes_of(cleared)) << fresh << cleared;
    EXPECT_EQ(fresh.substr(fresh.find("bestmove")), cleared.substr(cleared.find("bestmove")));
}

// "ucinewgame" and "uci" still start anew from the start position.
TEST_F(OptionKeepsPosition, NewGameCommandsStillSetUpTheStartPosition) {
    run_line("position startpos");
    const PositionState start = position_state();
    for (const char* line : {"ucinewgame", "uci"}) {
        SCOPED_TRACE(line);
        run_line(REPEATING);
        run_line(line);
        expect_same_position(start, position_state());
        run_line(REFUSED);
        run_line(line);
        EXPECT_EQ(position_refused, 0);
    }
}

} // namespace
