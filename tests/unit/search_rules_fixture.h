// Set-up for the tests that pin single rules of the searches: fresh private tables and learning
// state per case, and small ways to read what a search left in the tables.
#pragma once
#include <gtest/gtest.h>
#include <cctype>
#include <cstring>
#include <string>
#include "board/legality.h"
#include "board/make.h"
#include "board/setup.h"
#include "engine/shared_mappings.h"
#include "eval/evaluate.h"
#include "search/limits.h"
#include "search/ordering.h"
#include "search/tt_store.h"
#include "tests/unit/test_support.h"

class SearchRules : public ::testing::Test {
protected:
    PrivateTables tables;
    int32_t saved_wdl_pieces = 0, saved_dtz_pieces = 0;

    // The tablebase hooks stay out of these searches: other tests may have left tables registered.
    void SetUp() override {
        init_engine_tables_once();
        tables.install();
        saved_wdl_pieces = shared_area->wdl_pieces;
        saved_dtz_pieces = shared_area->dtz_pieces;
        shared_area->wdl_pieces = 0;
        shared_area->dtz_pieces = 0;
    }
    void TearDown() override {
        shared_area->wdl_pieces = saved_wdl_pieces;
        shared_area->dtz_pieces = saved_dtz_pieces;
    }
    // A fresh game state on `fen`, evaluated as the searches expect a node to be.
    void fresh(const char* fen) {
        fresh_search_state(tables);
        ASSERT_TRUE(load_fen(fen)) << fen;
        evaluate();
    }
    // Plays a legal move in UCI text and evaluates the new node.
    static void play(const char* text) {
        evaluate();
        const Move m = find_legal_move(text);
        ASSERT_NE(m, 0) << text;
        make_move_for_side_to_move(m);
        evaluate();
    }
    static Move legal(const char* text) {
        evaluate();
        const Move m = find_legal_move(text);
        EXPECT_NE(m, 0) << text;
        return m;
    }
    // The key and static evaluation of the position after `text`, the board left as it was.
    static uint64_t key_after(const char* text, int* child_eval = nullptr) {
        const Move m = legal(text);
        make_move_for_side_to_move(m);
        evaluate();
        const uint64_t key = current_ply->position_key;
        if (child_eval) *child_eval = current_ply->static_eval;
        unmake_move_of_last_side(m);
        return key;
    }
    // Runs `f` in the position after `text` (evaluated), then takes the move back.
    template <class F> static void at_child(const char* text, F f) {
        const Move m = legal(text);
        make_move_for_side_to_move(m);
        evaluate();
        f();
        unmake_move_of_last_side(m);
    }
    // A move in UCI text seen in the mirrored twin.
    static std::string mirror_move(const char* text) {
        std::string t = text;
        t[1] = char('1' + '8' - t[1]);
        t[3] = char('1' + '8' - t[3]);
        return t;
    }
    // The deeper of the two bound depths stored for `key`, or -1 when there is no entry.
    static int stored_depth(uint64_t key) {
        const TtEntry* e = tt_probe(key);
        if (!e) return -1;
        return e->lower_depth > e->upper_depth ? e->lower_depth : e->upper_depth;
    }
    static uint64_t node_key() { return current_ply->position_key; }
    static int static_eval() { return current_ply->static_eval; }
};
