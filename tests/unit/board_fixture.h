// Shared fixture of the board tests: tables built once, a piece-square table filled with
// arbitrary values for the duration of a test (so that incremental sums are really checked),
// and a from-scratch recomputation of the current ply record.
#pragma once
#include <gtest/gtest.h>
#include <cstring>
#include "board/make.h"
#include "board/position.h"
#include "board/setup.h"
#include "board/tables.h"
#include "eval/weights.h"
#include "search/output.h"
#include "search/tt.h"
#include "tests/unit/test_support.h"

class BoardTest : public ::testing::Test {
public:
    PackedScore saved_psq[16][64];

    void SetUp() override {
        init_engine_tables_once();
        memcpy(saved_psq, PIECE_SQUARE_SCORE, sizeof saved_psq);
        uint64_t state = 12345;
        for (int code = 2; code < 16; ++code)
            for (int s = 0; s < 64; ++s) {
                state = state * 6364136223846793005ull + 1442695040888963407ull;
                const int mg = int((state >> 33) % 401) - 200;
                const int eg = int((state >> 45) % 401) - 200;
                PIECE_SQUARE_SCORE[code][s] = make_packed_score(mg, eg);
            }
    }
    void TearDown() override { memcpy(PIECE_SQUARE_SCORE, saved_psq, sizeof saved_psq); }

    static void set_up(const char* fen) { ASSERT_TRUE(load_fen(fen)) << fen; }

    static Move parse(const char* text) {
        strcpy(pv_text, text);
        const Move move = text_to_move();
        EXPECT_NE(move, 0) << text;
        return move;
    }

    // Recomputes the current record from the board with the set-up routine and compares; the
    // set-up state it touches (record 0, key history start, table age) is put back afterwards.
    static void expect_matches_scratch(const char* context) {
        const PlyState saved_root = ply_stack[0];
        const int32_t saved_top = key_history_top;
        const uint64_t saved_first_key = key_history[0];
        const uint16_t saved_age = tt_age;
        Bitboard saved_bitboards[16];
        memcpy(saved_bitboards, current_position.piece_bitboards, sizeof saved_bitboards);
        const PlyState incremental = *current_ply;

        ply_stack[0].side_to_move = incremental.side_to_move;
        ply_stack[0].castling_rights = incremental.castling_rights;
        ply_stack[0].en_passant_square = incremental.en_passant_square;
        derive_position_state();
        const PlyState scratch = ply_stack[0];

        EXPECT_EQ(memcmp(saved_bitboards, current_position.piece_bitboards, sizeof saved_bitboards), 0)
            << context << ": bitboards differ from the squares";
        EXPECT_EQ(incremental.position_key, scratch.position_key) << context;
        EXPECT_EQ(incremental.pawn_king_key, scratch.pawn_king_key) << context;
        EXPECT_EQ(incremental.material_index, scratch.material_index) << context;
        EXPECT_EQ(incremental.psq_score, scratch.psq_score) << context;
        EXPECT_EQ(incremental.piece_count, scratch.piece_count) << context;
        EXPECT_EQ(key_history[saved_top], incremental.position_key) << context << ": key history top";

        ply_stack[0] = saved_root;
        key_history_top = saved_top;
        key_history[0] = saved_first_key;
        tt_age = saved_age;
    }
};
