// Order and scores of the generators' lists in small fixtures.
#include <gtest/gtest.h>
#include <algorithm>
#include "board/movegen.h"
#include "board/position.h"
#include "board/bitops.h"
#include "eval/evaluate.h"
#include "search/history.h"
#include "tests/unit/movegen_fixture.h"

namespace {

enum Generator { CAPTURES, ALL_PROMOTIONS, QUIETS, EVASIONS, QUIET_CHECKS, GAINFUL };

// "move:n" for capture-like entries (n = the capture-order rank in bits 26-31) or "move=score"
// for quiet entries (score in bits 16-31), joined by spaces.
std::string listing(Generator g, Bitboard mask, bool quiet_scores = false) {
    current_ply->capture_targets = mask;
    ScoredMove list[MOVE_LIST_SIZE];
    for_side(current_ply->side_to_move, [&](auto us) {
        switch (g) {
        case CAPTURES: generate_captures<us>(list); break;
        case ALL_PROMOTIONS: generate_captures_all_promotions<us>(list); break;
        case QUIETS: generate_quiets<us>(list); break;
        case EVASIONS: generate_evasions<us>(list); break;
        case QUIET_CHECKS: generate_quiet_checks<us>(list); break;
        case GAINFUL: generate_gainful_quiets<us>(list); break;
        }
    });
    std::string text;
    for (const ScoredMove* p = list; *p; ++p) {
        if (!text.empty()) text += ' ';
        text += move_text(scored_move_code(*p));
        if (quiet_scores)
            text += "=" + std::to_string(*p >> 16);
        else
            text += ":" + std::to_string(uint32_t(*p) >> 26);
    }
    return text;
}

Bitboard enemy_men() { return men_of(Colour(current_ply->side_to_move ^ 1)); }
Bitboard bit(const char* square) { return square_bit((square[1] - '1') * 8 + (square[0] - 'a')); }

struct ListCase {
    const char* fen;
    Generator generator;
    const char* mask; // "enemy", "none", "full" or a square list
    const char* expected;
};

Bitboard mask_of(const char* m) {
    const std::string s = m;
    if (s == "enemy") return enemy_men();
    if (s == "none") return 0;
    if (s == "full") return ~Bitboard(0);
    Bitboard b = 0;
    for (size_t i = 0; i + 1 < s.size(); i += 3) b |= bit(s.c_str() + i);
    return b;
}

const ListCase LIST_CASES[] = {
    // Promotions by a push: the knight only when it checks.
    {"8/4P3/3k4/8/8/8/8/K7 w - - 0 1", CAPTURES, "enemy", "e7e8q:25 e7e8n:13"},
    {"8/4P3/8/3k4/8/8/8/K7 w - - 0 1", CAPTURES, "enemy", "e7e8q:25"},
    {"r1r5/1P6/8/7k/8/8/8/K7 w - - 0 1", CAPTURES, "enemy", "b7b8q:25 b7c8q:28 b7a8q:28"},
    {"r1r5/1P6/8/7k/8/8/8/K7 w - - 0 1", ALL_PROMOTIONS, "enemy",
     "b7b8q:25 b7b8n:13 b7b8r:13 b7b8b(dark):13 b7c8q:28 b7c8n:24 b7c8r:24 b7c8b:24 "
     "b7a8q:28 b7a8n:24 b7a8r:24 b7a8b:24"},
    // Capturing promotions scored by the victim's class, toward the h-file first.
    {"K1nqb3/3P4/8/8/8/8/8/4k3 w - - 0 1", CAPTURES, "enemy", "d7e8q:26 d7c8q:26"},
    {"2rrq3/3P4/8/8/8/8/8/K3k3 w - - 0 1", CAPTURES, "enemy", "d7e8q:30 d7c8q:28"},
    // En passant by two pawns, lower from-square first, whatever the mask; then the early stop.
    {"4k3/8/8/3PpP2/8/8/8/4K3 w - e6 0 1", CAPTURES, "none", "d5e6(ep):5 f5e6(ep):5"},
    {"4k3/8/8/3PpP2/8/8/8/4K3 w - e6 0 1", CAPTURES, "enemy", "d5e6(ep):5 f5e6(ep):5"},
    // Ordinary captures in piece order; the king takes only undefended men.
    {"4k3/8/2p1r3/3P4/1n3N2/2Q5/8/4K3 w - - 0 1", CAPTURES, "enemy",
     "d5e6:23 d5c6:5 f4e6:22 c3b4:7 c3c6:1"},
    {"4k3/8/8/8/8/6p1/3n1n2/4K3 w - - 0 1", CAPTURES, "enemy", "e1d2:17"},
    // The black instance mirrors the white one.
    {"k7/8/8/3K4/8/8/4p3/8 b - - 0 1", CAPTURES, "enemy", "e2e1q:25"},
    {"k7/8/8/8/8/5K2/4p3/8 b - - 0 1", CAPTURES, "enemy", "e2e1q:25 e2e1n:13"},
    // Double push blocked two ahead: the single push only.
    {"4k3/8/8/8/4n3/8/4P3/4K3 w - - 0 1", QUIETS, "none", "e2e3=256 e1d1=256 e1f1=256"},
    // Evasions: rook check on the file, full mask.
    {"4r2k/8/8/2N5/4K2B/8/8/8 w - - 0 1", EVASIONS, "full",
     "e4d3:0 e4f3:0 e4d4:0 e4f4:0 e4d5:0 e4f5:0 c5e6:0 h4e7:0"},
    {"4r2k/8/8/2N5/4K2B/8/8/8 w - - 0 1", EVASIONS, "e8", ""},
    {"4r2k/8/5N2/8/4K3/8/8/8 w - - 0 1", EVASIONS, "e8", "f6e8:22"},
    // Only the rook in the mask: its capture (a promotion) and the promotion pushes onto the line.
    {"r3k3/1P6/8/8/8/8/8/K7 w - - 0 1", EVASIONS, "a8", "b7a8q:28"},
    {"K6r/6P1/8/8/8/8/8/4k3 w - - 0 1", EVASIONS, "e1", "g7h8q:28 g7g8q:25"},
    // Double check by a knight and a bishop: king moves only, none along the bishop's line.
    {"4k3/8/8/8/1b6/3n4/8/4K3 w - - 0 1", EVASIONS, "full", "e1d1:0 e1f1:0 e1e2:0"},
    // A pawn check answered en passant first.
    {"4k3/8/8/3pP3/4K3/8/8/8 w - d6 0 1", EVASIONS, "full", "e5d6(ep):5 e4d3:0 e4e3:0 e4f3:0 e4d4:0 e4f4:0 e4d5:6 e4f5:0"},
    // Quiet checks: discovered knight moves score 0 and come once; captures of masked men are left out.
    {"4k3/8/3p4/8/4N3/8/8/4R2K w - - 0 1", QUIET_CHECKS, "enemy", "e4d2:0 e4f2:0 e4c3:0 e4g3:0 e4c5:0 e4g5:0 e4f6:0"},
    {"4k3/3P4/8/1B6/8/8/8/7K w - - 0 1", QUIET_CHECKS, "enemy", ""},
    {"5k2/2n5/3P4/8/8/B7/8/7K w - - 0 1", QUIET_CHECKS, "none", "d6d7:1 d6c7:17"},
    {"5k2/8/6P1/8/8/8/8/K7 w - - 0 1", QUIET_CHECKS, "enemy", "g6g7:0"},
    {"5k2/4n3/3P4/8/8/8/8/K7 w - - 0 1", QUIET_CHECKS, "none", "d6e7:15"},
    {"5k2/4n3/3P4/8/8/8/8/K7 w - - 0 1", QUIET_CHECKS, "enemy", ""},
    {"4k3/3P4/8/8/8/8/8/K7 w - - 0 1", QUIET_CHECKS, "enemy", ""},
    {"8/8/8/4k3/8/8/3P4/K7 w - - 0 1", QUIET_CHECKS, "enemy", ""},
    {"4k3/8/8/8/8/8/8/1B5K w - - 0 1", QUIET_CHECKS, "enemy", "b1g6:0"},
    // Direct checks by a rook and a queen onto the king's lines; a capture outside the mask counts.
    {"4k3/8/8/8/8/8/8/R2Q3K w - - 0 1", QUIET_CHECKS, "enemy", "a1a8:0 d1e1:0 d1e2:0 d1a4:0 d1h5:0 d1d7:0 d1d8:0"},
    {"n3k3/8/8/8/8/8/8/R6K w - - 0 1", QUIET_CHECKS, "none", "a1e1:0 a1a8:9"},
    {"n3k3/8/8/8/8/8/8/R6K w - - 0 1", QUIET_CHECKS, "enemy", "a1e1:0"},
};

TEST(MoveLists, OrderAndScores) {
    reset_history_table();
    for (const ListCase& c : LIST_CASES) {
        setup_fen(c.fen);
        const bool quiet_scores = c.generator == QUIETS;
        EXPECT_EQ(listing(c.generator, mask_of(c.mask), quiet_scores), c.expected) << c.fen;
    }
}

TEST(MoveLists, StartPositionQuietsInOrder) {
    reset_history_table();
    setup_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    EXPECT_EQ(listing(CAPTURES, enemy_men()), "");
    EXPECT_EQ(listing(QUIETS, 0, true),
              "a2a4=256 a2a3=256 b2b4=256 b2b3=256 c2c4=256 c2c3=256 d2d4=256 d2d3=256 e2e4=256 e2e3=256 "
              "f2f4=256 f2f3=256 g2g4=256 g2g3=256 h2h4=256 h2h3=256 b1a3=256 b1c3=256 g1f3=256 g1h3=256");
}

TEST(MoveLists, QuietsScoredByHistoryRatio) {
    reset_history_table();
    history_table[WHITE_KING][SQ_G1] = 0x0002;
    history_table[WHITE_KNIGHT][SQ_C3] = 0x0304; // 3 cut-offs in 4 tries
    setup_fen("4k3/8/8/8/8/8/8/1N2K2R w K - 0 1");
    const std::string quiets = listing(QUIETS, 0, true);
    EXPECT_EQ(quiets.substr(0, 15), "e1g1(castle)=0 ");
    EXPECT_NE(quiets.find("b1c3=192"), std::string::npos) << quiets;
    reset_history_table();
}

TEST(MoveLists, CastlingNeedsSafeSquares) {
    struct { const char* fen; bool kingside, queenside; } cases[] = {
        {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", true, true},
        {"1r2k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", true, true},   // b1 attacked only
        {"2r1k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", true, false},  // c1 attacked
        {"3rk3/8/8/8/8/8/8/R3K2R w KQ - 0 1", true, false},   // d1 crossed
        {"4k3/8/8/8/8/8/8/R3K1NR w KQ - 0 1", false, true},   // g1 occupied
        {"4k3/8/8/8/8/8/8/RN2K2R w KQ - 0 1", true, false},   // b1 occupied
        {"4k3/8/8/8/8/8/8/R3K2R w Q - 0 1", false, true},     // right lost
        {"4k3/8/8/8/8/8/6p1/R3K2R w KQ - 0 1", false, true},  // f1 attacked by a pawn
        {"r3k2r/8/8/8/8/8/8/4K3 b kq - 0 1", true, true},
        {"r3k2r/8/8/8/8/8/8/5R1K b kq - 0 1", false, true},
    };
    for (const auto& c : cases) {
        setup_fen(c.fen);
        const std::string quiets = listing(QUIETS, 0);
        const bool white = current_ply->side_to_move == WHITE;
        EXPECT_EQ(quiets.find(white ? "e1g1(castle)" : "e8g8(castle)") != std::string::npos, c.kingside) << c.fen;
        EXPECT_EQ(quiets.find(white ? "e1c1(castle)" : "e8c8(castle)") != std::string::npos, c.queenside) << c.fen;
    }
}

void clear_gain_table() {
    for (int code = 0; code < 16; ++code)
        for (auto& g : gain_table[code]) g = 0;
}

TEST(MoveLists, GainfulQuietsByThreshold) {
    clear_gain_table(); // searches in other tests learn gains
    setup_fen("4k3/8/8/8/8/8/4P3/4K1N1 w - - 0 1");
    const std::string all = listing(QUIETS, 0);
    current_ply->gain_threshold = 0;
    const std::string gainful = listing(GAINFUL, 0, true);
    EXPECT_NE(gainful.find("e2e4=16384"), std::string::npos) << gainful;
    EXPECT_EQ(std::count(gainful.begin(), gainful.end(), ' '), std::count(all.begin(), all.end(), ' '));
    current_ply->gain_threshold = 1;
    EXPECT_EQ(listing(GAINFUL, 0), "");
    gain_table[WHITE_KNIGHT][(SQ_G1 << 6) | SQ_F3] = 40;
    gain_table[WHITE_PAWN][(SQ_E2 << 6) | SQ_E4] = 5;
    gain_table[WHITE_PAWN][(SQ_E2 << 6) | SQ_E3] = -4;
    EXPECT_EQ(listing(GAINFUL, 0, true), "e2e4=16389 g1f3=16424");
    current_ply->gain_threshold = -3;
    const std::string most = listing(GAINFUL, 0);
    EXPECT_EQ(most.find("e2e3"), std::string::npos) << most;
    EXPECT_EQ(std::count(most.begin(), most.end(), ' '), std::count(all.begin(), all.end(), ' ') - 1);
    current_ply->gain_threshold = 41;
    EXPECT_EQ(listing(GAINFUL, 0), "");
    clear_gain_table();
}

} // namespace
