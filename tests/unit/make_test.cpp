#include <cctype>
#include <sstream>
#include <string>
#include <vector>
#include "board_fixture.h"
#include "tests/unit/test_support.h"

using Make = BoardTest;

namespace {

struct Played {
    Move move;
    Position board_before;
};

// Plays the moves one by one, checking every reached record against a from-scratch recomputation
// and that the record below is left alone; then takes them all back, checking the board after
// every unmake.
void play_and_take_back(const char* fen, const char* moves) {
    ASSERT_TRUE(load_fen(fen)) << fen;
    const uint64_t nodes_before = node_count;
    std::vector<Played> played;
    std::istringstream words(moves);
    std::string word;
    while (words >> word) {
        strcpy(pv_text, word.c_str());
        const Move move = text_to_move();
        ASSERT_NE(move, 0) << word;
        const PlyState below = *current_ply;
        played.push_back({move, current_position});
        make_move_for_side_to_move(move);
        ASSERT_EQ(memcmp(&below, current_ply - 1, sizeof below), 0) << word << ": record below was written";
        EXPECT_EQ(current_ply->last_move, move) << word;
        EXPECT_EQ(current_ply->side_to_move, below.side_to_move ^ 1) << word;
        BoardTest::expect_matches_scratch(word.c_str());
    }
    EXPECT_EQ(node_count - nodes_before, played.size());
    EXPECT_EQ(key_history_top, int(played.size()));
    while (!played.empty()) {
        const Played last = played.back();
        played.pop_back();
        unmake_move_of_last_side(last.move);
        EXPECT_EQ(memcmp(&last.board_before, &current_position, sizeof last.board_before), 0)
            << "board after taking back move " << played.size() + 1;
    }
    EXPECT_EQ(current_ply, ply_stack);
    EXPECT_EQ(key_history_top, 0);
}

void play(const char* moves) {
    std::istringstream words(moves);
    std::string word;
    while (words >> word) {
        strcpy(pv_text, word.c_str());
        const Move move = text_to_move();
        ASSERT_NE(move, 0) << word;
        make_move_for_side_to_move(move);
    }
}

bool overflow_bit() { return (current_ply->material_index & MATERIAL_OVERFLOW_BIT) != 0; }

} // namespace

TEST_F(Make, SequencesMatchScratchAndTakeBack) {
    struct Case {
        const char* fen;
        const char* moves;
    } cases[] = {
        // White castles king-side, Black queen-side; captures by and of several kinds.
        {START_POSITION_FEN,
         "e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1 d7d6 d2d3 c8g4 b1c3 d8d7 c1e3 e8c8 c4f7 d7f7 f3g5 g4d1 "
         "g5f7 d1c2 f7d8 c6d4"},
        // White castles queen-side, Black king-side.
        {START_POSITION_FEN, "d2d4 g8f6 b1c3 g7g6 c1f4 f8g7 d1d2 e8g8 e1c1 d7d5 f4h6 g7h6 d2h6"},
        // Rook moves lose their rights; the king walks.
        {START_POSITION_FEN, "g1f3 g8f6 h1g1 h8g8 g1h1 g8h8 e2e3 e7e6 e1e2 e8e7"},
        // En passant by White and by Black.
        {START_POSITION_FEN, "e2e4 a7a6 e4e5 d7d5 e5d6 c7d6 a2a3 d6d5 a3a4 d5d4 c2c4 d4c3 b2c3"},
        {START_POSITION_FEN, "d2d3 e7e5 a2a3 e5e4 f2f4 e4f3 g2f3"},
        // Every promotion, plain and capturing, both colours; then captures of promoted men.
        {"1n2k3/PPP3PP/8/8/8/8/ppp3pp/1N2K3 w - - 0 1",
         "a7a8q c2b1r c7b8n a2a1b g7g8b h2h1q h7h8r g2g1n a8a1 b1a1 h8h1 g1h3 h1h3 a1a8 g8a2 a8b8"},
        // Overflow set by a third knight and cleared by its capture.
        {"r6k/1P6/8/8/8/8/8/1N2K1N1 w - - 0 1", "b7b8n a8b8 g1f3 b8b1"},
        // Overflow kept by two dark-square bishops while the third knight goes.
        {"r6k/1P6/8/8/8/4B3/8/1NB1K1N1 w - - 0 1", "b7b8n a8b8 e3d4 b8b1 d4a7"},
        // Second light-square bishop by promotion, then its capture.
        {"4k3/P7/8/8/8/8/8/1r2KB2 w - - 0 1", "a7a8b b1b8 e1e2 b8a8"},
        // Captures on the rook corners and a capturing promotion onto h8.
        {"r3k2r/6P1/8/8/8/8/1B6/R3K2R w KQkq - 0 1", "g7h8n a8a1 b2a1 e8d7 h8f7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        SCOPED_TRACE(c.moves);
        play_and_take_back(c.fen, c.moves);
    }
}

TEST_F(Make, MaterialOverflowFollowsPromotionsAndCaptures) {
    set_up("r6k/1P6/8/8/8/8/8/1N2K1N1 w - - 0 1");
    EXPECT_FALSE(overflow_bit());
    play("b7b8n");
    EXPECT_TRUE(overflow_bit());
    play("a8b8");
    EXPECT_FALSE(overflow_bit());

    set_up("r6k/1P6/8/8/8/4B3/8/1NB1K1N1 w - - 0 1");
    EXPECT_TRUE(overflow_bit());
    play("b7b8n a8b8");
    EXPECT_TRUE(overflow_bit());

    set_up("4k3/P7/8/8/8/8/8/4KB2 w - - 0 1");
    play("a7a8b");
    EXPECT_EQ(piece_on(SQ_A8), WHITE_LIGHT_BISHOP);
    EXPECT_TRUE(overflow_bit());

    set_up("4k3/P7/8/8/8/8/8/2B1K3 w - - 0 1");
    play("a7a8b");
    EXPECT_FALSE(overflow_bit());
    EXPECT_EQ(current_ply->material_index, 324 + 81);

    // A capturing promotion takes Black's third rook: the recount sees the new man too.
    struct CapturingPromotion {
        const char* fen;
        const char* move;
        bool overflow_after;
    } promotions[] = {
        {"1r2k3/P6r/7r/8/8/8/8/4K3 w - - 0 1", "a7b8q", false},
        {"1r2k3/P6r/7r/8/8/8/8/4KB2 w - - 0 1", "a7b8b", false},
        {"1r2k3/P6r/7r/8/8/8/8/2B1K3 w - - 0 1", "a7b8b", true}, // a second dark-square bishop
    };
    for (const CapturingPromotion& c : promotions) {
        SCOPED_TRACE(c.fen);
        set_up(c.fen);
        EXPECT_TRUE(overflow_bit());
        play(c.move);
        EXPECT_EQ(overflow_bit(), c.overflow_after);
        BoardTest::expect_matches_scratch(c.move);
    }
}

TEST_F(Make, PromotionCodes) {
    set_up("4k3/8/8/8/8/8/4p3/7K b - - 0 1");
    const Move queen = 0xc000 | (12 << 6) | 4;
    make_move<BLACK>(queen);
    EXPECT_EQ(piece_on(SQ_E1), BLACK_QUEEN);
    EXPECT_EQ(current_ply->moved_piece, BLACK_PAWN);
    EXPECT_EQ(current_ply->piece_count, 2 + 1);
    unmake_move<BLACK>(queen);
    EXPECT_EQ(piece_on(SQ_E2), BLACK_PAWN);
    EXPECT_EQ(pieces_of(BLACK_QUEEN), 0u);
    make_move<BLACK>(make_move_code(SQ_E2, SQ_E1, MOVE_KIND_PROMOTE_DARK_BISHOP));
    EXPECT_EQ(piece_on(SQ_E1), BLACK_DARK_BISHOP);
}

TEST_F(Make, CapturingPromotionRecord) {
    set_up("3rk3/4P3/8/8/8/8/8/4K3 w - - 5 1");
    play("e1e2");
    play("e8f7");
    EXPECT_EQ(current_ply->halfmove_clock, 7); // counting on from the FEN's 5
    play("e7d8q");
    EXPECT_EQ(current_ply->captured_piece, BLACK_ROOK);
    EXPECT_EQ(current_ply->moved_piece, WHITE_PAWN);
    EXPECT_EQ(current_ply->halfmove_clock, 0);
    EXPECT_EQ(current_ply->piece_count, 3);
    EXPECT_EQ(current_ply->material_index, MATERIAL_WEIGHT[WHITE_QUEEN]);
}

TEST_F(Make, CastlingRightsAndClock) {
    set_up("r3k2r/8/8/8/8/8/1B6/R3K2R w KQkq - 0 1");
    play("e1f1");
    EXPECT_EQ(current_ply->castling_rights, CASTLE_BLACK_KINGSIDE | CASTLE_BLACK_QUEENSIDE);
    EXPECT_EQ(current_ply->halfmove_clock, 1);

    set_up("r3k2r/8/8/8/8/8/1B6/R3K2R w KQkq - 0 1");
    play("a1b1 e8f8");
    EXPECT_EQ(current_ply->halfmove_clock, 2);
    set_up("r3k2r/8/8/8/8/8/1B6/R3K2R w KQkq - 0 1");
    play("b2c3 h8h7 e1g1");
    EXPECT_EQ(current_ply->halfmove_clock, 0);
    EXPECT_EQ(piece_on(SQ_G1), WHITE_KING);
    EXPECT_EQ(piece_on(SQ_F1), WHITE_ROOK);
    EXPECT_EQ(piece_on(SQ_H1), NO_PIECE);
    EXPECT_EQ(current_ply->castling_rights, CASTLE_BLACK_QUEENSIDE);

    // Whatever captures on h8 clears Black's king-side right.
    set_up("r3k2r/8/8/8/8/8/1B6/R3K2R w KQkq - 0 1");
    play("b2h8");
    EXPECT_EQ(current_ply->castling_rights, 15 & ~CASTLE_BLACK_KINGSIDE);
    EXPECT_EQ(current_ply->captured_piece, BLACK_ROOK);
    EXPECT_EQ(current_ply->halfmove_clock, 0);
    EXPECT_EQ(current_ply->piece_count, 6);
}

TEST_F(Make, DoublePushSetsEnPassantOnlyWhenUsable) {
    struct Case {
        const char* fen;
        const char* move;
        int expected;
    } cases[] = {
        {START_POSITION_FEN, "e2e4", 0},
        {"4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1", "e2e4", SQ_E3},
        {"4k3/8/8/8/5p2/8/4P3/4K3 w - - 0 1", "e2e4", SQ_E3},
        {"4k3/8/8/8/7p/8/P7/4K3 w - - 0 1", "a2a4", 0},  // h4 is not beside a4
        {"4k3/8/8/8/1p6/8/P7/4K3 w - - 0 1", "a2a4", SQ_A3},
        {"4k3/7p/8/P7/8/8/8/4K3 b - - 0 1", "h7h5", 0},  // a5 is not beside h5
        {"4k3/7p/8/6P1/8/8/8/4K3 b - - 0 1", "h7h5", SQ_H6},
    };
    for (const Case& c : cases) {
        set_up(c.fen);
        play(c.move);
        EXPECT_EQ(current_ply->en_passant_square, c.expected) << c.fen;
        expect_matches_scratch(c.fen);
    }
}

TEST_F(Make, NullMove) {
    set_up("4k3/8/8/8/3pP3/8/8/4K3 b - e3 7 1");
    ply_stack[0].halfmove_clock = 7;
    ply_stack[0].static_eval = 42;
    ply_stack[0].attack_map[WHITE] = 0x1234;
    const Position before = current_position;
    const uint64_t nodes = node_count;
    make_null_move();
    EXPECT_EQ(current_ply, ply_stack + 1);
    EXPECT_EQ(key_history_top, 1);
    EXPECT_EQ(current_ply->side_to_move, WHITE);
    EXPECT_EQ(current_ply->halfmove_clock, 0);
    EXPECT_EQ(current_ply->en_passant_square, 0);
    EXPECT_EQ(current_ply->eval_cache_key, 0u);
    EXPECT_EQ(current_ply->static_eval, -42);
    EXPECT_EQ(current_ply->attack_map[WHITE], 0x1234u);
    EXPECT_EQ(current_ply->last_move, 0);
    EXPECT_EQ(node_count, nodes + 1);
    EXPECT_EQ(current_ply->position_key, ply_stack[0].position_key ^ ZOBRIST_SIDE ^ ZOBRIST_EN_PASSANT[4]);
    expect_matches_scratch("null move");
    unmake_null_move();
    EXPECT_EQ(current_ply, ply_stack);
    EXPECT_EQ(key_history_top, 0);
    EXPECT_EQ(memcmp(&before, &current_position, sizeof before), 0);
}

TEST_F(Make, KnightShuffleRepeats) {
    set_up(START_POSITION_FEN);
    play("g1f3 g8f6");
    EXPECT_FALSE(is_repetition());
    play("f3g1 f6g8");
    EXPECT_EQ(current_ply->halfmove_clock, 4);
    EXPECT_EQ(key_history[key_history_top - 4], current_ply->position_key);
    EXPECT_TRUE(is_repetition());
}

// A position command may carry any number of moves; each reached record is copied back into
// record 0, as the command does, and the key history must neither overflow nor lose the keys the
// repetition rule can reach.
TEST_F(Make, LongGameKeepsKeyHistoryInBounds) {
    const char* white_first[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    const char* black_first[] = {"g8f6", "g1f3", "f6g8", "f3g1"};
    auto play_back_into_root = [](const char* text) {
        strcpy(pv_text, text);
        make_move_for_side_to_move(text_to_move());
        ply_stack[0] = *current_ply;
        current_ply = ply_stack;
    };
    set_up(START_POSITION_FEN);
    for (int i = 0; i < 3000; ++i) {
        play_back_into_root(white_first[i % 4]);
        ASSERT_LT(key_history_top, KEY_HISTORY_SIZE);
        ASSERT_EQ(key_history[key_history_top], current_ply->position_key);
    }
    // The counter stops at its largest value instead of wrapping to a small one.
    EXPECT_EQ(current_ply->halfmove_clock, 255);
    EXPECT_TRUE(is_repetition());

    // A pawn move restarts the counter; the history is trimmed while the clock is 46, and the
    // repetitions after it are still found.
    set_up(START_POSITION_FEN);
    for (int i = 0; i < 2000; ++i) play_back_into_root(white_first[i % 4]);
    play_back_into_root("e2e4");
    for (int i = 0; i < 99; ++i) {
        play_back_into_root(black_first[i % 4]);
        ASSERT_LT(key_history_top, KEY_HISTORY_SIZE);
        ASSERT_EQ(is_repetition(), i >= 3) << i;
    }
    EXPECT_EQ(current_ply->halfmove_clock, 99);
    EXPECT_LT(key_history_top, 200);
}

namespace {

std::string mirror_move(std::string move) {
    move[1] = char('1' + '8' - move[1]);
    move[3] = char('1' + '8' - move[3]);
    return move;
}

uint8_t mirror_rights(uint8_t rights) {
    // White and Black rights of one wing sit in neighbouring bits.
    return uint8_t(((rights & 5) << 1) | ((rights & 10) >> 1));
}

// Turning the board also turns light squares into dark ones, so bishops change code too.
int mirror_code(int code) {
    if (!code) return 0;
    code ^= 1;
    if (code >= WHITE_LIGHT_BISHOP && code <= BLACK_DARK_BISHOP) code += code < WHITE_DARK_BISHOP ? 2 : -2;
    return code;
}

struct Observed {
    uint8_t squares[64];
    uint8_t castling_rights, en_passant_square, halfmove_clock, piece_count, captured_piece;
};

std::vector<Observed> observe(const std::string& fen, const std::vector<std::string>& moves) {
    std::vector<Observed> seen;
    EXPECT_TRUE(load_fen(fen.c_str())) << fen;
    for (const std::string& move : moves) {
        strcpy(pv_text, move.c_str());
        make_move_for_side_to_move(text_to_move());
        Observed o;
        memcpy(o.squares, current_position.board_squares, 64);
        o.castling_rights = current_ply->castling_rights;
        o.en_passant_square = current_ply->en_passant_square;
        o.halfmove_clock = current_ply->halfmove_clock;
        o.piece_count = current_ply->piece_count;
        o.captured_piece = current_ply->captured_piece;
        seen.push_back(o);
    }
    return seen;
}

} // namespace

// Both colour instances of make follow the same rules: a game and its mirrored twin agree square
// by square, with colours exchanged.
TEST_F(Make, MirroredGamesAgree) {
    struct Case {
        const char* fen;
        const char* moves;
    } cases[] = {
        {START_POSITION_FEN,
         "e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1 d7d6 d2d3 c8g4 b1c3 d8d7 c1e3 e8c8 c4f7 d7f7 f3g5 g4d1"},
        {START_POSITION_FEN, "e2e4 a7a6 e4e5 d7d5 e5d6 c7d6 a2a3 d6d5 a3a4 d5d4 c2c4 d4c3 b2c3"},
        {"1n2k3/PPP3PP/8/8/8/8/ppp3pp/1N2K3 w - - 0 1", "a7a8q c2b1r c7b8n a2a1b g7g8b h2h1q h7h8r g2g1n a8a1"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> moves, mirrored_moves;
        std::istringstream words(c.moves);
        for (std::string w; words >> w;) moves.push_back(w), mirrored_moves.push_back(mirror_move(w));
        const std::vector<Observed> game = observe(c.fen, moves);
        const std::vector<Observed> twin = observe(mirror_fen(c.fen), mirrored_moves);
        ASSERT_EQ(game.size(), twin.size());
        for (size_t i = 0; i < game.size(); ++i) {
            SCOPED_TRACE(moves[i]);
            for (Square s = 0; s < 64; ++s) {
                EXPECT_EQ(twin[i].squares[s ^ 56], mirror_code(game[i].squares[s])) << s;
            }
            EXPECT_EQ(twin[i].castling_rights, mirror_rights(game[i].castling_rights));
            EXPECT_EQ(twin[i].en_passant_square, game[i].en_passant_square ? game[i].en_passant_square ^ 56 : 0);
            EXPECT_EQ(twin[i].halfmove_clock, game[i].halfmove_clock);
            EXPECT_EQ(twin[i].piece_count, game[i].piece_count);
            EXPECT_EQ(twin[i].captured_piece, mirror_code(game[i].captured_piece));
        }
    }
}
