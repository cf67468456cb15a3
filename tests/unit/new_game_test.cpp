// The new-game reset through the commands that ask for it: "ucinewgame", "uci" and the
// Clear Hash button empty both tables and restart the table age, and the two commands set up
// the start position; during a search they leave everything alone.
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "board/position.h"
#include "board/setup.h"
#include "engine/control.h"
#include "engine/game.h"
#include "engine/go.h"
#include "eval/evaluate.h"
#include "search/history.h"
#include "search/ordering.h"
#include "search/output.h"
#include "search/tt.h"
#include "tests/unit/test_support.h"

namespace {

// Each test runs on private tables installed by SetUp, while the learned tables, the ply stack and
// the option globals belong to the whole process. So dirty_everything writes to both kinds of
// storage, and TearDown has to put the shared part back by hand.
class NewGame : public ::testing::Test {
protected:
    PrivateTables tables;
    // Member initialisers run when the fixture is built, before SetUp, so these two hold the
    // values from before the test.
    uint64_t saved_entries = hash_entry_count;
    uint16_t saved_age = tt_age;

    void SetUp() override {
        init_engine_tables_once();
        tables.install();
        // The entry count has to agree with the private table now installed, not with the one it
        // replaces.
        hash_entry_count = tables.tt.size();
    }
    void TearDown() override {
        hash_entry_count = saved_entries;
        tt_age = saved_age;
        searching = 0;
        multipv_count = 1;
        // The learned tables are process-wide: leave them as a new game would for later tests.
        reset_ordering_tables();
        memset(gain_table, 0, sizeof gain_table);
        // Starts at entry 1 because entry 0 is the root state that goes with the board still set
        // up.
        memset(ply_stack + 1, 0, sizeof(PlyState) * (MAX_PLY - 1));
    }
    // A game in progress: both tables full of entries, learned tables, a middlegame position.
    void dirty_everything() {
        // Non-zero bytes in every entry make the counters below return the full table size until
        // something is cleared.
        memset(tables.tt.data(), 0x5a, tables.tt.size() * sizeof(TtEntry));
        memset(tables.pv.data(), 0xa5, tables.pv.size() * sizeof(PvEntry));
        tt_age = 77;
        for (auto& row : history_table)
            for (auto& entry : row) entry = 0x0710;
        refutation_table[100][1] = 1234;
        gain_table[3][17] = 55;
        ply_stack[5].killer_moves[0] = 999;
        multipv_count = 4;
        // Loading a position advances tt_age, so the 77 set above reads 78 afterwards. A failed
        // ASSERT returns from this helper only, not from the test that called it.
        ASSERT_TRUE(load_fen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"));
    }
    size_t nonzero_tt_entries() const {
        size_t n = 0;
        for (const TtEntry& e : tables.tt) n += memcmp(&e, &ZERO_TT, sizeof e) != 0;
        return n;
    }
    size_t nonzero_pv_entries() const {
        size_t n = 0;
        for (const PvEntry& e : tables.pv) n += memcmp(&e, &ZERO_PV, sizeof e) != 0;
        return n;
    }
    // Finds the key by really loading the start position, then puts back ply 0, the board and the
    // table age. current_ply is not saved, so the game should stand at ply_stack[0] when this is
    // called.
    static uint64_t start_key() {
        const PlyState saved = ply_stack[0];
        const Position board = current_position;
        const uint16_t age = tt_age;
        load_fen(START_POSITION_FEN);
        const uint64_t key = ply_stack[0].position_key;
        ply_stack[0] = saved;
        current_position = board;
        tt_age = age;
        return key;
    }
    static constexpr TtEntry ZERO_TT{};
    static constexpr PvEntry ZERO_PV{};
};
// memcmp takes the addresses of these constants, which before C++17 requires a definition outside
// the class.
constexpr TtEntry NewGame::ZERO_TT;
constexpr PvEntry NewGame::ZERO_PV;

void run_line(const char* line) {
    strcpy(input_line, line);
    execute_command_line();
}

TEST_F(NewGame, ClearingCommandsEmptyTheTables) {
    for (const char* line : {"ucinewgame", "setoption name Clear Hash", "uci"}) {
        dirty_everything();
        run_line(line);
        EXPECT_EQ(nonzero_tt_entries(), 0u) << line;
        EXPECT_EQ(nonzero_pv_entries(), 0u) << line;
        EXPECT_EQ(tt_age, 2) << line << ": restarted at 1, then advanced by the set-up";
        EXPECT_EQ(history_table[WHITE_KNIGHT][21], 0x0101) << line << ": one cut-off out of one try";
        EXPECT_EQ(refutation_table[100][1], 0) << line;
        EXPECT_EQ(gain_table[3][17], 0) << line;
        EXPECT_EQ(ply_stack[5].killer_moves[0], 0) << line;
        EXPECT_EQ(multipv_count, 1) << line;
        EXPECT_EQ(info_output_enabled, 1) << line;
        EXPECT_EQ(max_search_depth, 128) << line;
    }
}

// A new game starts from the start position; the button clears the tables of the game, not its
// position.
TEST_F(NewGame, NewGamesSetUpTheStartPositionAndClearHashKeepsTheGame) {
    const uint64_t start = start_key();
    const struct {
        const char* line;
        bool keeps_position;
    } cases[] = {{"ucinewgame", false}, {"setoption name Clear Hash", true}, {"uci", false}};
    for (const auto& c : cases) {
        dirty_everything();
        const uint64_t game = current_ply->position_key;
        ASSERT_NE(game, start);
        run_line(c.line);
        EXPECT_EQ(current_ply, ply_stack) << c.line;
        EXPECT_EQ(current_ply->position_key, c.keeps_position ? game : start) << c.line;
        EXPECT_EQ(current_ply->side_to_move, WHITE) << c.line;
    }
}

TEST_F(NewGame, PlainResetKeepsBothTables) {
    dirty_everything();
    new_game(false);
    EXPECT_EQ(nonzero_tt_entries(), tables.tt.size());
    EXPECT_EQ(nonzero_pv_entries(), tables.pv.size());
    EXPECT_EQ(tt_age, 79); // 77, the set-up of the game, then the reset's own set-up
    EXPECT_EQ(current_ply->position_key, start_key());
    EXPECT_EQ(history_table[WHITE_KNIGHT][21], 0x0101);
}

TEST_F(NewGame, DuringASearchTheTablesAndBoardAreLeftAlone) {
    for (const char* line : {"ucinewgame", "setoption name Clear Hash", "uci"}) {
        dirty_everything();
        const uint64_t key = current_ply->position_key;
        searching = 1;
        run_line(line);
        // Reset before the checks, so that the next round's set-up runs with no search flagged.
        searching = 0;
        EXPECT_EQ(nonzero_tt_entries(), tables.tt.size()) << line;
        EXPECT_EQ(nonzero_pv_entries(), tables.pv.size()) << line;
        EXPECT_EQ(current_ply->position_key, key) << line;
        EXPECT_EQ(multipv_count, 4) << line;
    }
}

} // namespace
