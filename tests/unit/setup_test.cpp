#include <vector>
#include "board_fixture.h"

using Fen = BoardTest;
using MoveText = BoardTest;

TEST_F(Fen, StartPosition) {
    set_up(START_POSITION_FEN);
    const PlyState& root = ply_stack[0];
    // Until a move is made, current_ply points at the root entry, so the two can be read
    // interchangeably after a load.
    EXPECT_EQ(current_ply, ply_stack);
    EXPECT_EQ(root.material_index, 944779);
    EXPECT_EQ(root.material_index & MATERIAL_OVERFLOW_BIT, 0);
    EXPECT_EQ(root.piece_count, 32);
    // 15 is all four castling bits set.
    EXPECT_EQ(root.castling_rights, 15);
    EXPECT_EQ(root.en_passant_square, 0);
    EXPECT_EQ(root.halfmove_clock, 0);
    EXPECT_EQ(root.last_move, 0);
    EXPECT_EQ(root.side_to_move, WHITE);
    // The top is the index of the newest key, not a count: it is 0 while slot 0 already holds the
    // root key.
    EXPECT_EQ(key_history_top, 0);
    EXPECT_EQ(key_history[0], root.position_key);
    // Bishops have separate codes for dark and light squares: c1 and f8 are dark, f1 and c8 light.
    EXPECT_EQ(piece_on(SQ_C1), WHITE_DARK_BISHOP);
    EXPECT_EQ(piece_on(SQ_F1), WHITE_LIGHT_BISHOP);
    EXPECT_EQ(piece_on(SQ_C8), BLACK_LIGHT_BISHOP);
    EXPECT_EQ(piece_on(SQ_F8), BLACK_DARK_BISHOP);
    // Squares count from a1 = 0 along each rank, so ranks 1 and 2 fill the low 16 bits and ranks 7
    // and 8 the high 16. The White pawns are bits 8 to 15.
    EXPECT_EQ(occupied_squares(), 0xFFFF00000000FFFFull);
    EXPECT_EQ(pieces_of(WHITE_PAWN), 0xFF00ull);
}

// After e2e4 no Black pawn stands on d4 or f4, so nothing can capture on e3. If either the FEN
// reader or make_move kept the square, one position would have two keys depending on how it was
// reached.
TEST_F(Fen, UnusableEnPassantSquareIsDropped) {
    set_up("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    EXPECT_EQ(ply_stack[0].en_passant_square, 0);
    const uint64_t from_fen = ply_stack[0].position_key;
    set_up(START_POSITION_FEN);
    make_move<WHITE>(parse("e2e4"));
    EXPECT_EQ(current_ply->en_passant_square, 0);
    EXPECT_EQ(current_ply->halfmove_clock, 0);
    EXPECT_EQ(current_ply->position_key, from_fen);
}

// Here a Black pawn on d4 stands beside e4, so e3 is kept and hashed. The FEN route and the move
// route must agree on the key.
TEST_F(Fen, UsableEnPassantSquareEntersTheKey) {
    const char* with = "rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1";
    const char* without = "rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1";
    set_up(with);
    EXPECT_EQ(ply_stack[0].en_passant_square, SQ_E3);
    const uint64_t key_with = ply_stack[0].position_key;
    set_up(without);
    // The en passant keys are indexed by file from a = 0, so e3 uses entry 4. The two keys may
    // differ by that entry alone.
    EXPECT_EQ(key_with, ply_stack[0].position_key ^ ZOBRIST_EN_PASSANT[4]);
    // The same position reached by the double push.
    set_up("rnbqkbnr/ppp1pppp/8/8/3p4/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    make_move<WHITE>(parse("e2e4"));
    EXPECT_EQ(current_ply->en_passant_square, SQ_E3);
    EXPECT_EQ(current_ply->position_key, key_with);
}

// The square is kept only if it is on the board, empty, directly behind an enemy pawn, and a pawn
// of the side to move stands on the next file beside that enemy pawn. Sharing the rank is not
// enough, as the h5 and a5 row shows.
TEST_F(Fen, EnPassantSquareNeedsAPawnBeside) {
    struct Case {
        const char* fen;
        int expected;
    } cases[] = {
        {"4k3/8/8/Pp6/8/8/8/4K3 w - b6 0 1", SQ_B6},   // pawn on a5 beside b5
        {"4k3/8/8/1pP5/8/8/8/4K3 w - b6 0 1", SQ_B6},  // pawn on c5 beside b5
        {"4k3/8/8/p6P/8/8/8/4K3 w - a6 0 1", 0},       // h5 is not beside a5
        {"4k3/8/8/1P5p/8/8/8/4K3 w - h6 0 1", 0},      // b5 is not beside h5
        {"4k3/8/8/6Pp/8/8/8/4K3 w - h6 0 1", SQ_H6},   // g5 beside h5
        {"4k3/8/8/8/pP6/8/8/4K3 b - b3 0 1", SQ_B3},   // Black to move
        {"4k3/8/8/8/P6p/8/8/4K3 b - a3 0 1", 0},
        {"4k3/8/8/Pp6/8/8/8/4K3 b - b6 0 1", 0},       // wrong side to use it
        {"4k3/8/1p6/P7/8/8/8/4K3 w - b6 0 1", 0},      // square not empty, no pawn behind
        {"4k3/8/8/Pp6/8/8/8/4K3 w - b9 0 1", 0},       // off the board
        {"4k3/8/8/Pp6/8/8/8/4K3 w - z6 0 1", 0},
        {"4k3/8/8/Pp6/8/8/8/4K3 w - b", 0},            // text ends inside the field
    };
    for (const Case& c : cases) {
        set_up(c.fen);
        // A failed EXPECT does not stop the loop, so the FEN is printed to identify the row.
        EXPECT_EQ(ply_stack[0].en_passant_square, c.expected) << c.fen;
    }
}

// The bit is set by a third knight or rook, or by a second bishop on the same square colour. A
// pair of bishops on opposite colours, or two queens a side, still fits the ordinary index.
TEST_F(Fen, MaterialOverflowBit) {
    struct Case {
        const char* fen;
        bool overflow;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/NNN1K3 w - - 0 1", true},     // three White knights
        {"4k3/8/8/8/8/8/8/1B1BK3 w - - 0 1", true},     // b1 and d1: two light bishops
        {"4k3/8/8/8/8/8/8/1BB1K3 w - - 0 1", false},    // b1 light, c1 dark
        {"rrr1k3/8/8/8/8/8/8/4K3 w - - 0 1", true},     // three Black rooks
        {"qq2k3/8/8/8/8/8/8/QQ2K3 w - - 0 1", false},
        {"b1b1k3/8/8/8/8/8/8/4K3 w - - 0 1", true},     // a8 and c8 light
    };
    for (const Case& c : cases) {
        set_up(c.fen);
        EXPECT_EQ((ply_stack[0].material_index & MATERIAL_OVERFLOW_BIT) != 0, c.overflow) << c.fen;
    }
    set_up("4k3/8/8/8/8/8/8/NNN1K3 w - - 0 1");
    // The regular part of the index keeps adding up under the bit: each White knight is worth
    // 1296, so three give 3888.
    EXPECT_EQ(ply_stack[0].material_index, MATERIAL_OVERFLOW_BIT | 3 * 1296);
}

// The FEN letter is the same for both kinds of bishop, so the code must come from the square it
// lands on.
TEST_F(Fen, BishopCodesFollowTheSquareColour) {
    set_up("2b1k3/8/8/8/8/8/8/2B1K3 w - - 0 1");
    EXPECT_EQ(piece_on(SQ_C1), WHITE_DARK_BISHOP);
    EXPECT_EQ(piece_on(SQ_C8), BLACK_LIGHT_BISHOP);
    EXPECT_EQ(pieces_of(WHITE_DARK_BISHOP), square_bit(SQ_C1));
    EXPECT_EQ(pieces_of(BLACK_LIGHT_BISHOP), square_bit(SQ_C8));
}

// The halfmove clock counts for the fifty-move rule; whatever stands in its place reads as 0, and
// the rule needs nothing above 100. The key history still starts with the one key of the board.
TEST_F(Fen, HalfmoveClockSeedsTheRootRecord) {
    struct Case {
        const char* fen;
        int clock;
    } cases[] = {
        {"8/8/8/6k1/8/2Q5/2K4P/8 w - - 99 128", 99},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 37 80", 37},
        {"4k3/8/8/Pp6/8/8/8/4K3 w - b6 0 2", 0},
        {"4k3/8/8/8/8/8/8/4K3 w - - 100 90", 100},
        {"4k3/8/8/8/8/8/8/4K3 w - - 101 90", 100},
        {"4k3/8/8/8/8/8/8/4K3 w - - 255 90", 100},
        {"4k3/8/8/8/8/8/8/4K3 w - - 99999999999999999999 90", 100},
        {"4k3/8/8/8/8/8/8/4K3 b - -  \t 42\t7", 42}, // blanks and tabs between fields
        {"4k3/8/8/8/8/8/8/4K3 w - - 12", 12},           // no move number
        {"4k3/8/8/8/8/8/8/4K3 w - -", 0},              // no clocks
        {"4k3/8/8/8/8/8/8/4K3 w - - moves e1e2", 0},   // no clocks, a move list behind
        {"4k3/8/8/8/8/8/8/4K3 w - - x 1", 0},
        {"4k3/8/8/8/8/8/8/4K3 w - - -5 1", 0},
        {"4k3/8/8/8/8/8/8/4K3 w - - 12a 1", 0},
    };
    for (const Case& c : cases) {
        set_up(c.fen);
        EXPECT_EQ(ply_stack[0].halfmove_clock, c.clock) << c.fen;
        EXPECT_EQ(key_history_top, 0) << c.fen;
        EXPECT_EQ(key_history[0], ply_stack[0].position_key) << c.fen;
    }
}

// A clock read from the FEN is higher than the keys the history holds: the repetition test and
// the trim must stop at the history's start (the sanitizer build sees a read before it).
TEST_F(Fen, HighClockWithFewKeysStaysInsideTheHistory) {
    set_up("8/8/8/6k1/8/2Q5/2K4P/8 w - - 97 128");
    EXPECT_FALSE(is_repetition());
    trim_key_history();
    EXPECT_EQ(key_history_top, 0);
    EXPECT_EQ(key_history[0], ply_stack[0].position_key);
    // Four quiet moves back to the start: the clock counts on from 97 and the one position of the
    // history is repeated at distance 4.
    const char* moves[] = {"c2d2", "g5f5", "d2c2", "f5g5"};
    Colour side = WHITE;
    for (const char* text : moves) {
        EXPECT_FALSE(is_repetition()) << text;
        if (side == WHITE) make_move<WHITE>(parse(text)); else make_move<BLACK>(parse(text));
        side = opposite(side);
    }
    EXPECT_EQ(current_ply->halfmove_clock, 101);
    EXPECT_EQ(key_history_top, 4);
    EXPECT_TRUE(is_repetition());
    trim_key_history();
    EXPECT_EQ(key_history_top, 4);
    EXPECT_EQ(key_history[0], ply_stack[0].position_key);
}

TEST_F(Fen, ToleratesWhatTheReaderIgnores) {
    // Unknown letters (and '9') leave an empty square but count one file.
    set_up("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBx9 w KQkq - 0 1");
    EXPECT_EQ(piece_on(SQ_G1), NO_PIECE);
    EXPECT_EQ(piece_on(SQ_H1), NO_PIECE);
    EXPECT_EQ(piece_on(SQ_F1), WHITE_LIGHT_BISHOP);
    EXPECT_EQ(ply_stack[0].castling_rights, CASTLE_WHITE_QUEENSIDE | CASTLE_BLACK_KINGSIDE | CASTLE_BLACK_QUEENSIDE);
    // Any side letter but 'b' is White; castling letters out of order are partly lost.
    set_up("r3k2r/8/8/8/8/8/8/R3K2R x kqKQ - 0 1");
    EXPECT_EQ(ply_stack[0].side_to_move, WHITE);
    EXPECT_EQ(ply_stack[0].castling_rights, CASTLE_BLACK_KINGSIDE | CASTLE_BLACK_QUEENSIDE);
    // A board alone is a position with White to move and nothing else.
    set_up("  4k3/8/8/8/8/8/8/4K3");
    EXPECT_EQ(ply_stack[0].side_to_move, WHITE);
    EXPECT_EQ(ply_stack[0].castling_rights, 0);
    EXPECT_EQ(ply_stack[0].piece_count, 2);
}

// A right needs its letter, the king on its home square and a rook of the same colour in the
// corner. In the last row the rooks on h1 and h8 belong to the opponent, so both kingside rights
// go. The knight on f8 also shields the Black king, since White to move with Black in check would
// be refused.
TEST_F(Fen, CastlingRightsNeedKingAndRookAtHome) {
    struct Case {
        const char* fen;
        int rights;
    } cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 15},
        {"r3k2r/8/8/8/8/8/8/R4K1R w KQkq - 0 1", CASTLE_BLACK_KINGSIDE | CASTLE_BLACK_QUEENSIDE},
        {"r3k2r/8/8/8/8/8/8/R3K1R1 w KQkq - 0 1", 15 & ~CASTLE_WHITE_KINGSIDE},
        {"1r2k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 15 & ~CASTLE_BLACK_QUEENSIDE},
        {"r3k2n/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 15 & ~CASTLE_BLACK_KINGSIDE},
        {"r2k3r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", CASTLE_WHITE_KINGSIDE | CASTLE_WHITE_QUEENSIDE},
        {"r3kn1R/8/8/8/8/8/8/R3KN1r w KQkq - 0 1", CASTLE_WHITE_QUEENSIDE | CASTLE_BLACK_QUEENSIDE},
    };
    for (const Case& c : cases) {
        set_up(c.fen);
        EXPECT_EQ(ply_stack[0].castling_rights, c.rights) << c.fen;
    }
}

// Loading is all or nothing: a refused FEN returns false and leaves board, root, history and age
// as they were. Check is refused only against the side that is not to move.
TEST_F(Fen, RefusesMalformedFenAndKeepsThePosition) {
    const char* refused[] = {
        "",
        "     ",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w KQkq - 0 1",    // seven ranks
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN",         // last rank cut short
        "rnbqkbnr/ppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1", // seven files, then '/'
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQ KBNR w - - 0 1",
        "rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1", // '9' is one file, then '/'
        "rnbqkbnr/pppppppp/45/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1", // digits past the h-file
        "rnbqkbnr/pppppppp/3p5/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1",
        "rnbqkbnrr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1", // nine files
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQ1BNR w - - 0 1",  // no White king
        "rnbq1bnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1",  // no Black king
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBKKBNR w - - 0 1",  // two White kings
        "4k3/8/8/8/8/P7/PPPPPPPP/4K3 w - - 0 1",                   // nine White pawns
        "4k3/pppppppp/p7/8/8/8/8/4K3 w - - 0 1",                   // nine Black pawns
        "rnbqkbnr/pppppppp/8/8/8/N7/PPPPPPPP/RNBQKBNR w - - 0 1", // seventeen White men
        "4k3/8/8/8/8/8/8/P3K3 w - - 0 1",                         // pawn on the first rank
        "P3k3/8/8/8/8/8/8/4K3 w - - 0 1",                         // pawn on the last rank
        "4k3/8/8/8/8/8/8/p3K3 w - - 0 1",
        "4k2R/8/8/8/8/8/8/4K3 w - - 0 1",   // White to move, Black king in check
        "4k3/8/8/8/B7/8/8/4K3 w - - 0 1",
        "4k3/3P4/8/8/8/8/8/4K3 w - - 0 1",
        "4k3/8/5N2/8/8/8/8/4K3 w - - 0 1",
        "8/8/8/8/8/8/3k4/4K3 b - - 0 1",    // kings side by side
        "K7/8/8/8/8/8/8/r3k3 b - - 0 1",    // Black to move, White king in check
    };
    // The starting state has Black to move, all castling rights and just two pawns, so a partly
    // applied FEN would show up in the comparisons.
    set_up("r3k2r/1p6/8/8/8/8/6P1/R3K2R b KQkq - 0 1");
    const Position before = current_position;
    const PlyState root_before = ply_stack[0];
    const uint16_t age_before = tt_age;
    for (const char* fen : refused) {
        EXPECT_FALSE(load_fen(fen)) << fen;
        EXPECT_EQ(memcmp(&before, &current_position, sizeof before), 0) << fen;
        EXPECT_EQ(memcmp(&root_before, &ply_stack[0], sizeof root_before), 0) << fen;
        EXPECT_EQ(current_ply, ply_stack);
        EXPECT_EQ(key_history_top, 0);
        // A successful load advances the age, so a refused one must not.
        EXPECT_EQ(tt_age, age_before) << fen;
    }
    // A check on the side to move is a position like any other.
    EXPECT_TRUE(load_fen("4k3/8/8/8/8/8/8/4K2r w - - 0 1"));
}

// Each load raises tt_age by one until it reaches 0x8000. The next load restarts it at 2 and
// stamps stored entries with 1, so old entries still count as older than the current age.
TEST_F(Fen, TableAgeWrapsPast0x8000) {
    // The age is global, so it is saved here and put back at the end of the test.
    const uint16_t saved_age = tt_age;
    PrivateTables tables;
    tables.install(16);
    std::vector<TtEntry>& tt = tables.tt;
    std::vector<PvEntry>& pv = tables.pv;
    for (size_t i = 0; i < tt.size(); ++i) tt[i].age = uint16_t(100 + i);
    // These ages run from 7 to 262 and never equal 1, so an entry missed by the restamping is
    // noticed.
    for (size_t i = 0; i < pv.size(); ++i) pv[i].age = uint16_t(7 + (i & 0xff));

    tt_age = 0x7fff;
    set_up(START_POSITION_FEN);
    EXPECT_EQ(tt_age, 0x8000);
    // Going from 0x7fff to 0x8000 is an ordinary step, and entries keep their ages.
    EXPECT_EQ(tt[0].age, 100);
    set_up(START_POSITION_FEN);
    EXPECT_EQ(tt_age, 2);
    for (const TtEntry& e : tt) EXPECT_EQ(e.age, 1);
    // Mismatches are counted so that a failure gives one total instead of a message per entry.
    size_t wrong = 0;
    for (const PvEntry& e : pv) wrong += e.age != 1;
    EXPECT_EQ(wrong, 0u);

    // With no tables mapped the age still wraps.
    tt_table = nullptr;
    tt_mask = 0;
    pv_table = nullptr;
    tt_age = 0x8000;
    // There are no entries to restamp, so the wrap must get by without reading through the null
    // table pointers.
    set_up(START_POSITION_FEN);
    EXPECT_EQ(tt_age, 2);

    tt_age = saved_age;
}

// A move is from * 64 + to, with the kind from bit 12 up. For e1g1 that is 4 * 64 + 6 = 0x106, and
// castling kind 1 makes it 0x1106. No board is loaded, as the text depends on the code alone: both
// bishop promotions print 'b', and castling and en passant add no letter.
TEST_F(MoveText, MoveToText) {
    struct Case {
        Move move;
        const char* text;
    } cases[] = {
        {0x1106, "e1g1"},
        {0x1f3a, "e8c8"},
        {make_move_code(SQ_B7, SQ_B8, MOVE_KIND_PROMOTE_DARK_BISHOP), "b7b8b"},
        {make_move_code(SQ_A7, SQ_A8, MOVE_KIND_PROMOTE_LIGHT_BISHOP), "a7a8b"},
        {make_move_code(SQ_E2, SQ_E1, MOVE_KIND_PROMOTE_QUEEN), "e2e1q"},
        {make_move_code(SQ_G7, SQ_H8, MOVE_KIND_PROMOTE_ROOK), "g7h8r"},
        {make_move_code(SQ_C2, SQ_B1, MOVE_KIND_PROMOTE_KNIGHT), "c2b1n"},
        {make_move_code(SQ_E5, SQ_D6, MOVE_KIND_EN_PASSANT), "e5d6"},
        {make_move_code(SQ_H8, SQ_A1), "h8a1"},
    };
    for (const Case& c : cases) {
        // Room for four coordinate characters, an optional promotion letter and the terminator.
        char text[6];
        move_to_text(c.move, text);
        EXPECT_STREQ(text, c.text);
    }
}

// The text names no move kind, so it is worked out from the board. e1g1 is castling for a king
// (0x1106) but a plain move for a rook (0x0106). A 'b' promotion becomes light on a8 and dark on
// b8, and an unknown letter such as 'x' leaves a plain move. Legality is not checked: the king's
// e1d6 still gets a code.
TEST_F(MoveText, TextToMove) {
    struct Case {
        const char* fen;
        const char* text;
        Move move;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", 0x1106},
        {"4k3/4p3/8/8/8/8/8/4R1K1 w - - 0 1", "e1g1", 0x0106},
        {"r3k3/8/8/8/8/8/8/4K3 b q - 0 1", "e8c8", 0x1f3a},
        {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8b", make_move_code(SQ_A7, SQ_A8, MOVE_KIND_PROMOTE_LIGHT_BISHOP)},
        {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8b", make_move_code(SQ_B7, SQ_B8, MOVE_KIND_PROMOTE_DARK_BISHOP)},
        {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8q", make_move_code(SQ_B7, SQ_B8, MOVE_KIND_PROMOTE_QUEEN)},
        {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8r", make_move_code(SQ_B7, SQ_B8, MOVE_KIND_PROMOTE_ROOK)},
        {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8n", make_move_code(SQ_B7, SQ_B8, MOVE_KIND_PROMOTE_KNIGHT)},
        {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8x", make_move_code(SQ_B7, SQ_B8)},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", make_move_code(SQ_E5, SQ_D6, MOVE_KIND_EN_PASSANT)},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1", "e5d6", make_move_code(SQ_E5, SQ_D6)},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e1d6", make_move_code(SQ_E1, SQ_D6)}, // not a pawn
        {START_POSITION_FEN, "e2e4", 0x031c},
        // Not coordinate text: no move.
        {START_POSITION_FEN, "", 0},
        {START_POSITION_FEN, "e2", 0},
        {START_POSITION_FEN, "e2e", 0},
        {START_POSITION_FEN, "e2e9", 0},
        {START_POSITION_FEN, "e0e4", 0},
        {START_POSITION_FEN, "i2i4", 0},
        {START_POSITION_FEN, "E2E4", 0},
        {START_POSITION_FEN, "2e4e", 0},
    };
    for (const Case& c : cases) {
        set_up(c.fen);
        // text_to_move takes no argument; it reads pv_text and the loaded position, so both must
        // be set before the call.
        strcpy(pv_text, c.text);
        EXPECT_EQ(text_to_move(), c.move) << c.fen << " " << c.text;
    }
}
