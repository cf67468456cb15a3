// Any run of blanks and tabs separates tokens: every command line is read as the same line with
// single blanks, a setoption value keeps its own blanks, and FEN fields may stand apart by runs.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "board/position.h"
#include "board/setup.h"
#include "engine/control.h"
#include "tests/unit/test_support.h"

namespace {

std::string tidied(const char* line) {
    static char text[INPUT_LINE_SIZE];
    strcpy(text, line);
    tidy_command_line(text);
    return text;
}

TEST(CommandLine, RunsOfBlanksAndTabsReadAsOneBlank) {
    struct Case { const char* line; const char* read_as; };
    const Case cases[] = {
        {"position startpos moves\te2e4", "position startpos moves e2e4"},
        {"position  fen rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR  b  KQkq  e3  0  1",
         "position fen rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"},
        {" go depth 4", "go depth 4"},
        {"\t go\tdepth\t4 \t", "go depth 4"},
        {"isready\r", "isready"},
        {"uci ", "uci"},
        {"stop\t\r", "stop"},
        {"epd \t 7", "epd 7"},
        {"setoption name Large  memory pages value false", "setoption name Large memory pages value false"},
        {"setoption\tname\tClear\t\tHash", "setoption name Clear Hash"},
        {"setoption name Hash value  32 ", "setoption name Hash value 32"},
        // The value is the rest of the line: a directory name keeps its blanks and tabs.
        {"setoption  name TBPath value  /my  tables;/b\tc ", "setoption name TBPath value /my  tables;/b\tc"},
        {"setoption name TBPath value", "setoption name TBPath value"},
        {"   ", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(tidied(c.line), c.read_as) << '"' << c.line << '"';
}

// A line with single blanks and nothing at its ends is read exactly as it came.
TEST(CommandLine, SingleBlankLinesAreReadUnchanged) {
    const char* const lines[] = {
        "uci", "isready", "ucinewgame", "position startpos moves e2e4 e7e5",
        "position fen 8/P7/8/8/8/8/8/k1K5 w - - 0 1 moves a7a8q", "go wtime 1000 btime 1000 searchmoves e2e4 d2d4",
        "setoption name TBPath value /a b;/c", "setoption name Aspiration window value false", "stop", "ponderhit",
        "quit", "epd 7", "goodbye",
    };
    for (const char* line : lines) EXPECT_EQ(tidied(line), line);
}

// FEN fields apart by runs of blanks and tabs give the position of the single-blank text, the
// en-passant field included; a lone separator of another kind is still stepped over unexamined.
TEST(FenWhitespace, FieldsMayStandApartByRunsOfBlanksAndTabs) {
    init_engine_tables_once();
    struct Case { const char* spaced; const char* plain; };
    const Case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR  b  KQkq  e3  0  1",
         "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"},
        {" \trnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR\tb\t\tKq \t e3 0 1",
         "rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b Kq e3 0 1"},
        {"4k3/8/8/8/8/8/8/R3K2R   w   -   -", "4k3/8/8/8/8/8/8/R3K2R w - -"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spaced);
        ASSERT_TRUE(load_fen(c.plain));
        const PlyState plain = ply_stack[0];
        const Position board = current_position;
        ASSERT_TRUE(load_fen(c.spaced));
        EXPECT_EQ(memcmp(&board, &current_position, sizeof board), 0);
        EXPECT_EQ(ply_stack[0].position_key, plain.position_key);
        EXPECT_EQ(ply_stack[0].side_to_move, plain.side_to_move);
        EXPECT_EQ(ply_stack[0].castling_rights, plain.castling_rights);
        EXPECT_EQ(ply_stack[0].en_passant_square, plain.en_passant_square);
    }
    // The second case's en-passant square is real (a Black pawn on d4 takes on e3): it must have
    // been read, not lost to the extra blanks.
    ASSERT_TRUE(load_fen(cases[1].spaced));
    EXPECT_EQ(ply_stack[0].en_passant_square, SQ_E3);
    EXPECT_EQ(ply_stack[0].castling_rights, CASTLE_WHITE_KINGSIDE | CASTLE_BLACK_QUEENSIDE);
    load_fen(START_POSITION_FEN);
}

} // namespace
