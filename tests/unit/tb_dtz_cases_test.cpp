#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include <sys/stat.h>
#include "board/legality.h"
#include "board/make.h"
#include "board/movegen.h"
#include "board/position.h"
#include "board/setup.h"
#include "board/tables.h"
#include "tablebase/hooks.h"
#include "tablebase/probe.h"
#include "tests/unit/test_support.h"

namespace {

class TbDtzCases : public ::testing::Test {
protected:
    void SetUp() override {
        init_engine_tables_once();
        struct stat facts;
        if (stat((syzygy_dir() + "/KRvKN.rtbz").c_str(), &facts) != 0) GTEST_SKIP() << "no tablebases in " << syzygy_dir();
        testing::internal::CaptureStdout();
        tb_set_path(syzygy_dir().c_str());
        testing::internal::GetCapturedStdout();
    }
    void TearDown() override {
        testing::internal::CaptureStdout();
        tb_set_path("");
        testing::internal::GetCapturedStdout();
    }
};

struct Probes {
    int32_t wdl, wdl_ok, dtz, dtz_ok, wdl_score, dtz_score;
};

Probes probe_all(const std::string& fen) {
    Probes p{};
    EXPECT_TRUE(load_fen(fen.c_str())) << fen;
    p.wdl = tb_position_wdl(&p.wdl_ok);
    EXPECT_TRUE(load_fen(fen.c_str()));
    p.dtz = tb_position_dtz(&p.dtz_ok);
    EXPECT_TRUE(load_fen(fen.c_str()));
    PrivateTables tables;
    tables.install(1024);
    int32_t ok;
    p.wdl_score = tb_search_wdl_score(&ok);
    EXPECT_EQ(ok, TB_PROBE_OK) << fen;
    EXPECT_TRUE(load_fen(fen.c_str()));
    p.dtz_score = tb_search_dtz_score(&ok);
    EXPECT_EQ(ok, TB_PROBE_OK) << fen;
    return p;
}

// A position that still has castling rights is probed like the same position without them:
// castling is no move of the tables' world, so it neither zeroes the count nor shortens a win.
TEST_F(TbDtzCases, CastlingRightsDoNotChangeProbes) {
    struct Case { const char* with_rights; const char* without; int32_t dtz; };
    const Case cases[] = {
        // Castling would check from f1 and reset the counter at once; the twin with colours
        // exchanged must agree.
        {"8/8/8/8/5k2/8/8/2n1K2R w K - 0 1", "8/8/8/8/5k2/8/8/2n1K2R w - - 0 1", 8},
        {"2N1k2r/8/8/5K2/8/8/8/8 b k - 0 1", "2N1k2r/8/8/5K2/8/8/8/8 b - - 0 1", 8},
        // Queenside, and a loser with its right.
        {"8/8/8/8/8/2k5/8/R3K1n1 w Q - 0 1", "8/8/8/8/8/2k5/8/R3K1n1 w - - 0 1", 0},
        {"r3k3/8/8/8/8/8/8/3QK3 b q - 0 1", "r3k3/8/8/8/8/8/8/3QK3 b - - 0 1", -48},
    };
    for (const Case& c : cases) {
        const Probes a = probe_all(c.with_rights), b = probe_all(c.without);
        EXPECT_EQ(a.wdl, b.wdl) << c.with_rights;
        EXPECT_EQ(a.wdl_ok, b.wdl_ok) << c.with_rights;
        EXPECT_EQ(a.dtz, b.dtz) << c.with_rights;
        EXPECT_EQ(a.dtz_ok, b.dtz_ok) << c.with_rights;
        EXPECT_EQ(a.wdl_score, b.wdl_score) << c.with_rights;
        EXPECT_EQ(a.dtz_score, b.dtz_score) << c.with_rights;
        if (c.dtz) EXPECT_EQ(b.dtz, c.dtz) << c.without;
    }
}

// En-passant rights the tables do not store: the capture's value replaces the table's only when
// it is better for the side to move. The capturing side keeps a pawn against a bare king, so here
// the capture either draws or wins.
TEST_F(TbDtzCases, EnPassantCapturesCombineWithTheTableValue) {
    struct Case { const char* what; const char* fen; int32_t dtz_without, wdl, dtz; };
    const Case cases[] = {
        {"a loss, the capture draws", "8/k7/8/1Pp5/8/8/7K/8 w - c6 0 1", -3, 0, 0},
        {"a loss, the capture wins", "8/8/8/3k2Pp/K7/8/8/8 w - h6 0 1", -1, 2, 1},
        {"a draw, the capture wins", "k7/8/8/3Pp3/8/K7/8/8 w - e6 0 1", 0, 2, 1},
        {"a win, the capture only draws", "K7/8/3k4/6pP/8/8/8/8 w - g6 0 1", 1, 2, 1},
        {"a longer win, the capture wins at once", "4k3/1K6/8/2pP4/8/8/8/8 w - c6 0 1", 3, 2, 1},
    };
    for (const Case& c : cases) {
        std::string without = c.fen;
        without.replace(without.find(" w - ") + 5, 2, "-");
        ASSERT_TRUE(load_fen(without.c_str())) << c.what;
        int32_t ok;
        EXPECT_EQ(tb_position_dtz(&ok), c.dtz_without) << c.what;
        ASSERT_TRUE(load_fen(c.fen)) << c.what;
        ASSERT_NE(current_ply->en_passant_square, 0) << c.what;
        EXPECT_EQ(tb_position_wdl(&ok), c.wdl) << c.what;
        EXPECT_NE(ok, TB_PROBE_FAILED) << c.what;
        ASSERT_TRUE(load_fen(c.fen));
        EXPECT_EQ(tb_position_dtz(&ok), c.dtz) << c.what;
        EXPECT_NE(ok, TB_PROBE_FAILED) << c.what;
    }
}

// Whether `colour`'s men attack `square` on the current board, from the attack tables alone.
bool attacked_by(Square square, Colour colour) {
    const Bitboard occ = occupied_squares();
    const int c = colour;
    return (PAWN_ATTACKS[c ^ 1][square] & pieces_of(WHITE_PAWN + c)) ||
           (KNIGHT_ATTACKS[square] & pieces_of(WHITE_KNIGHT + c)) ||
           (KING_ATTACKS[square] & pieces_of(WHITE_KING + c)) ||
           (bishop_attacks(square, occ) & (pieces_of(WHITE_LIGHT_BISHOP + c) | pieces_of(WHITE_DARK_BISHOP + c) |
                                           pieces_of(WHITE_QUEEN + c))) ||
           (rook_attacks(square, occ) & (pieces_of(WHITE_ROOK + c) | pieces_of(WHITE_QUEEN + c)));
}

Square king_of(Colour c) { return Square(__builtin_ctzll(pieces_of(WHITE_KING + c))); }

// The fully legal moves of the current position (no castling rights in these boards).
std::vector<Move> legal_moves() {
    const Colour us = Colour(current_ply->side_to_move);
    ScoredMove list[256];
    tb_ensure_evaluated();
    current_ply->capture_targets = men_of(Colour(us ^ 1));
    for_side(us, [&](auto side) { generate_quiets<side>(generate_captures_all_promotions<side>(list)); });
    std::vector<Move> moves;
    for (const ScoredMove* p = list; *p; ++p) {
        const Move m = scored_move_code(*p);
        make_move_for_side_to_move(m);
        if (!attacked_by(king_of(us), Colour(us ^ 1))) moves.push_back(m);
        unmake_move_of_last_side(m);
    }
    return moves;
}

// Random boards of a material, White the first side when `first` is 0, as FEN text.
std::string random_fen(const std::string& name, int first, int side, std::mt19937& random) {
    char board[64] = {};
    int colour = first;
    for (char c : name) {
        if (c == 'v') {
            colour ^= 1;
            continue;
        }
        int square;
        do square = int(random() % 64);
        while (board[square] || (c == 'P' && (square < 8 || square >= 56)));
        board[square] = colour == 0 ? c : char(c - 'A' + 'a');
    }
    std::string fen;
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const char c = board[rank * 8 + file];
            if (!c) {
                ++empty;
                continue;
            }
            if (empty) fen += char('0' + empty);
            empty = 0;
            fen += c;
        }
        if (empty) fen += char('0' + empty);
        if (rank) fen += '/';
    }
    return fen + (side == WHITE ? " w - - 0 1" : " b - - 0 1");
}

// A loss lasts as long as the loser's longest defence: one ply for a zeroing move, otherwise one
// more than the winner's distance after the move (within the one-ply rounding of files that
// count in moves; exactly where the file stores the other side and the one-ply search answers).
TEST_F(TbDtzCases, LosingDtzIsTheLongestDefencePlusOne) {
    std::mt19937 random(17);
    int checked = 0, by_search = 0;
    for (const char* name : {"KRvK", "KQvK", "KPvK", "KQvKR", "KRvKN", "KRvKB", "KQvKP", "KRvKP", "KBNvK",
                             "KPPvK", "KRPvK", "KPvKP", "KQvKN"}) {
        for (int attempt = 0, found = 0; found < 12 && attempt < 4000; ++attempt) {
            const std::string fen = random_fen(name, int(random() % 2), int(random() % 2), random);
            if (!load_fen(fen.c_str())) continue;
            const Colour us = Colour(current_ply->side_to_move);
            if (attacked_by(king_of(Colour(us ^ 1)), us)) continue;
            int32_t ok;
            if (tb_position_wdl(&ok) != WDL_LOSS) continue;
            ASSERT_TRUE(load_fen(fen.c_str()));
            const int32_t dtz = tb_position_dtz(&ok);
            ASSERT_NE(ok, TB_PROBE_FAILED) << fen;
            ASSERT_TRUE(dtz < 0 && dtz >= -100) << fen << " dtz " << dtz;
            ASSERT_TRUE(load_fen(fen.c_str()));
            const std::vector<Move> moves = legal_moves();
            if (moves.empty()) continue;   // mated
            ASSERT_TRUE(load_fen(fen.c_str()));
            int32_t stored_ok = TB_PROBE_OK;
            tb_dtz_table_value(WDL_LOSS, &stored_ok);
            by_search += stored_ok == TB_PROBE_WRONG_SIDE;
            int longest = 0;
            for (const Move m : moves) {
                const bool zeroing = piece_on(move_to(m)) || is_pawn(piece_on(move_from(m)));
                make_move_for_side_to_move(m);
                if (zeroing) {
                    longest = std::max(longest, 1);
                } else {
                    const int32_t child = tb_position_dtz(&ok);
                    ASSERT_NE(ok, TB_PROBE_FAILED) << fen;
                    ASSERT_TRUE(child > 0 && child <= 100) << fen << " child " << child;
                    longest = std::max(longest, child + 1);
                }
                unmake_move_of_last_side(m);
            }
            ++found;
            ++checked;
            // The one-ply search counts from the same replies, so it must agree exactly.
            if (stored_ok == TB_PROBE_WRONG_SIDE) EXPECT_EQ(-dtz, longest) << fen;
            else EXPECT_LE(std::abs(-dtz - longest), 1) << fen << " dtz " << dtz << " longest " << longest;
        }
    }
    EXPECT_GT(checked, 120);
    EXPECT_GT(by_search, 30) << "the one-ply search for the loser is exercised";
}

}  // namespace
