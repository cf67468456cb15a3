// Rebuilding the principal variation from the tables, and the draw test along a PV-table line:
// both stop on repetitions, the fifty-move rule and their length limits, keep only legal moves,
// and leave the board exactly as they found it whatever the tables hold.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <random>
#include <vector>
#include "board/legality.h"
#include "board/make.h"
#include "board/position.h"
#include "board/setup.h"
#include "eval/evaluate.h"
#include "search/pv_line.h"
#include "search/tt_store.h"
#include "tests/unit/movegen_fixture.h"
#include "tests/unit/test_support.h"

namespace {

// What a reader of the tables must not change.
struct BoardState {
    Position position;
    PlyState* ply;
    int32_t history_top;
    uint64_t key, pawn_king_key;
    int32_t material, psq;
    uint8_t side, castling, clock, en_passant;
    std::vector<uint64_t> history;

    static BoardState now() {
        BoardState s;
        s.position = current_position;
        s.ply = current_ply;
        s.history_top = key_history_top;
        s.key = current_ply->position_key;
        s.pawn_king_key = current_ply->pawn_king_key;
        s.material = current_ply->material_index;
        s.psq = current_ply->psq_score;
        s.side = current_ply->side_to_move;
        s.castling = current_ply->castling_rights;
        s.clock = current_ply->halfmove_clock;
        s.en_passant = current_ply->en_passant_square;
        s.history.assign(key_history, key_history + key_history_top + 1);
        return s;
    }
    bool operator==(const BoardState& o) const {
        return memcmp(&position, &o.position, sizeof position) == 0 && ply == o.ply && history_top == o.history_top &&
               key == o.key && pawn_king_key == o.pawn_king_key && material == o.material && psq == o.psq &&
               side == o.side && castling == o.castling && clock == o.clock && en_passant == o.en_passant &&
               history == o.history;
    }
};

class PvLine : public ::testing::Test {
protected:
    PrivateTables tables;
    uint16_t saved_age = tt_age;
    bool saved_cross_check = cross_check_maps;

    void SetUp() override {
        init_engine_tables_once();
        tables.install();
        tt_age = 3;
        cross_check_maps = false;
    }
    void TearDown() override {
        tt_age = saved_age;
        cross_check_maps = saved_cross_check;
        memset(gain_table, 0, sizeof gain_table); // the evaluations of the tree wrote to it
    }
    void clear_tables() {
        std::fill(tables.tt.begin(), tables.tt.end(), TtEntry{});
        std::fill(tables.pv.begin(), tables.pv.end(), PvEntry{});
    }
    static void set_up(const char* fen) {
        ASSERT_TRUE(load_fen(fen)) << fen;
        evaluate();
    }
    // Collects from the current position with `placed` moves already in the line.
    static std::vector<Move> collect(int limit, int placed = 0) {
        pv_line_len = placed;
        pv_line_limit = limit;
        collect_pv_line();
        EXPECT_EQ(pv_line[pv_line_len], 0) << "the line ends in 0 right after its last move";
        return std::vector<Move>(pv_line + placed, pv_line + pv_line_len);
    }
    static int ends_in_draw() {
        return for_side(current_ply->side_to_move, [&](auto us) { return pv_table_line_ends_in_draw<us>(); });
    }
    // Plays the line from the current position; every move must be legal where it stands.
    static bool all_legal(const std::vector<Move>& line) {
        int played = 0;
        bool legal = true;
        for (Move m : line) {
            const std::vector<Move> moves = legal_moves();
            if (std::find(moves.begin(), moves.end(), m) == moves.end()) {
                ADD_FAILURE() << "illegal move " << move_text(m) << " at line position " << played;
                legal = false;
                break;
            }
            play(m);
            ++played;
        }
        while (played--) take_back();
        return legal;
    }
};

Move legal(const char* text) {
    evaluate();
    const Move m = find_legal_move(text);
    EXPECT_NE(m, 0) << text;
    return m;
}

// Stores `moves` from the current position on, each in the table of its position, and takes
// them back again.
void store_line(const std::vector<const char*>& moves, bool in_pv_table, int value = 10) {
    std::vector<Move> played;
    for (const char* text : moves) {
        const Move m = legal(text);
        if (in_pv_table) pv_table_store(m, value, 8, 0, 0, 0);
        else tt_store_lower(m, value, 8);
        play(m);
        played.push_back(m);
    }
    for (size_t i = 0; i < played.size(); ++i) take_back();
}

TEST_F(PvLine, CycleStopsAfterTheMoveThatRepeats) {
    set_up(START_POSITION_FEN);
    store_line({"g1f3", "g8f6", "f3g1", "f6g8"}, false);
    const BoardState before = BoardState::now();
    const std::vector<Move> line = collect(64);
    EXPECT_EQ(line.size(), 4u);
    EXPECT_TRUE(all_legal(line));
    EXPECT_TRUE(BoardState::now() == before);
    EXPECT_EQ(collect(3).size(), 3u) << "the limit ends the line first";
    EXPECT_EQ(collect(1).size(), 1u);
    // The caller's own first move counts towards the limit.
    const Move first = legal("g1f3");
    play(first);
    pv_line[0] = first;
    EXPECT_EQ(collect(3, 1).size(), 2u);
    EXPECT_EQ(collect(64, 1).size(), 3u);
    take_back();
}

TEST_F(PvLine, DrawTestFollowsTheCycleToItsRepetition) {
    set_up(START_POSITION_FEN);
    store_line({"g1f3", "g8f6", "f3g1", "f6g8"}, true);
    const BoardState before = BoardState::now();
    EXPECT_EQ(ends_in_draw(), 1);
    EXPECT_TRUE(BoardState::now() == before);
    // Broken after three moves, the line is no draw.
    clear_tables();
    store_line({"g1f3", "g8f6", "f3g1"}, true);
    EXPECT_EQ(ends_in_draw(), 0);
    // A stored draw value ends it at once.
    clear_tables();
    store_line({"g1f3"}, true, 0);
    EXPECT_EQ(ends_in_draw(), 1);
    EXPECT_TRUE(BoardState::now() == before);
}

TEST_F(PvLine, FiftyMoveRuleEndsTheLineAfterTheMoveThatReachesIt) {
    set_up("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    current_ply->halfmove_clock = 99; // the set-up itself starts every game at 0
    store_line({"a1a2", "e8d8"}, false);
    const std::vector<Move> line = collect(64);
    ASSERT_EQ(line.size(), 1u);
    EXPECT_EQ(line[0], legal("a1a2"));
    store_line({"a1a2", "e8d8"}, true);
    EXPECT_EQ(ends_in_draw(), 1);
}

TEST_F(PvLine, TheDeeperOfTheTwoTablesGivesTheMove) {
    struct Case { int tt_depth, pv_depth; const char* expected; };
    const Case cases[] = {{5, 6, "d2d4"}, {6, 6, "e2e4"}, {7, 6, "e2e4"}, {-1, 1, "d2d4"}, {5, -1, "e2e4"}};
    for (const Case& c : cases) {
        clear_tables();
        set_up(START_POSITION_FEN);
        if (c.tt_depth > 0) tt_store_lower(legal("e2e4"), 0, c.tt_depth);
        if (c.pv_depth > 0) pv_table_store(legal("d2d4"), 0, c.pv_depth, 0, 0, 0);
        const std::vector<Move> line = collect(1);
        ASSERT_EQ(line.size(), 1u);
        EXPECT_EQ(line[0], legal(c.expected)) << c.tt_depth << " " << c.pv_depth;
    }
}

// A pinned man's move passes the validity test but not the legality filter: the line ends
// before it, and the draw test does not play it.
TEST_F(PvLine, AnIllegalStoredMoveIsNeitherKeptNorPlayed) {
    set_up("4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1");
    const Move pinned = make_move_code(12, 18); // e2c3
    const BoardState before = BoardState::now();
    tt_store_lower(pinned, 0, 8);
    pv_table_store(pinned, 30, 8, 0, 0, 0);
    EXPECT_TRUE(collect(64).empty());
    EXPECT_EQ(ends_in_draw(), 0);
    EXPECT_TRUE(BoardState::now() == before);
}

// Every 16-bit value as the stored move of the position, in both tables: the board, the keys
// and the ply pointer come back unchanged, and whatever the line keeps is legal.
TEST_F(PvLine, GarbageMovesNeverCorruptTheBoard) {
    const char* const fens[] = {
        START_POSITION_FEN,
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
        "4k3/4r3/8/8/8/8/4N3/4K3 b - - 0 1",
    };
    long kept = 0;
    for (const char* fen : fens) {
        clear_tables();
        set_up(fen);
        const BoardState before = BoardState::now();
        const std::vector<Move> moves = legal_moves();
        const uint64_t key = current_ply->position_key;
        tt_store_lower(1, 0, 8);
        pv_table_store(1, 30, 8, 0, 0, 0);
        TtEntry* t = tt_probe(key);
        PvEntry* p = pv_probe(key);
        ASSERT_TRUE(t && p);
        for (uint32_t m = 1; m < 0x10000; ++m) {
            t->move = p->move = Move(m);
            pv_line_len = 0;
            pv_line_limit = 1; // one move: the test is of the stored move, not the line behind it
            collect_pv_line();
            if (pv_line_len) {
                ++kept;
                if (std::find(moves.begin(), moves.end(), pv_line[0]) == moves.end())
                    ADD_FAILURE() << fen << ": kept " << move_text(pv_line[0]) << " (" << std::hex << pv_line[0] << std::dec << ")";
            }
            ends_in_draw();
            if (!(BoardState::now() == before)) {
                ADD_FAILURE() << fen << ": move value " << m << " changed the board";
                set_up(fen);
            }
        }
    }
    EXPECT_GT(kept, 100);
}

// Random walks stored in the tables, some entries holding random 16-bit values: the rebuilt
// line stays within 64 moves, is legal throughout, and the board comes back unchanged; a
// PV-table line of more than 126 plies without a repetition ends the draw test at the height limit.
TEST_F(PvLine, RandomLinesTerminateLegallyAndLeaveTheBoard) {
    std::mt19937 random(2024);
    int full_length_lines = 0, height_limited = 0;
    for (int walk = 0; walk < 40; ++walk) {
        clear_tables();
        set_up(walk % 2 ? START_POSITION_FEN : "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
        const BoardState before = BoardState::now();
        const bool garbage = walk % 4 >= 2;
        int plies = 0;
        bool repeated = false;
        while (plies < 127) {
            const std::vector<Move> moves = legal_moves();
            if (moves.empty()) break;
            const Move m = moves[random() % moves.size()];
            const Move stored = garbage && random() % 5 == 0 ? Move(random()) : m;
            tt_store_lower(stored, 1, 1 + int(random() % 100));
            pv_table_store(stored, 1 + int(random() % 50), 1 + int(random() % 100), 0, 0, 0);
            play(m);
            ++plies;
            repeated |= current_ply->halfmove_clock >= 100 || is_repetition();
        }
        for (int i = 0; i < plies; ++i) take_back();
        ASSERT_TRUE(BoardState::now() == before);

        const std::vector<Move> line = collect(64);
        EXPECT_LE(line.size(), 64u);
        EXPECT_TRUE(all_legal(line)) << "walk " << walk;
        EXPECT_TRUE(BoardState::now() == before);
        full_length_lines += line.size() == 64;

        const int draw = ends_in_draw();
        EXPECT_TRUE(BoardState::now() == before);
        if (!garbage && plies == 127 && !repeated) {
            EXPECT_EQ(draw, 1) << "walk " << walk << ": the height limit ends a long line as a draw";
            ++height_limited;
        }
    }
    EXPECT_GT(full_length_lines, 0);
    EXPECT_GT(height_limited, 0);
}

} // namespace
