// The validity test for stored moves and the legality filter, case by case.
#include <gtest/gtest.h>
#include "board/legality.h"
#include "board/position.h"
#include "board/validity.h"
#include "tests/unit/movegen_fixture.h"

namespace {

int valid(Move m) {
    return for_side(current_ply->side_to_move, [&](auto us) { return is_move_pseudo_legal<us>(m); });
}

struct ValidityCase {
    const char* fen;
    const char* move;
    int kind;
    int expected;
};

const ValidityCase VALIDITY_CASES[] = {
    {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1g1", MOVE_KIND_CASTLING, 1},
    {"4k3/8/8/8/8/8/8/R3K2R w Q - 0 1", "e1g1", MOVE_KIND_CASTLING, 0},    // right lost
    {"4k3/8/8/8/8/8/8/R3K1NR w KQ - 0 1", "e1g1", MOVE_KIND_CASTLING, 0},  // g1 occupied
    {"4k3/8/8/8/8/8/8/R3KB1R w KQ - 0 1", "e1g1", MOVE_KIND_CASTLING, 0},  // f1 occupied
    {"4kr2/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1g1", MOVE_KIND_CASTLING, 0},  // f1 attacked
    {"4k1r1/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1g1", MOVE_KIND_CASTLING, 0}, // g1 attacked
    {"1r2k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1c1", MOVE_KIND_CASTLING, 1}, // only b1 attacked
    {"2r1k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1c1", MOVE_KIND_CASTLING, 0},
    {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1g1", MOVE_KIND_NORMAL, 0},     // a two-square king step
    {"r3k2r/8/8/8/8/8/8/4K3 b kq - 0 1", "e8c8", MOVE_KIND_CASTLING, 1},
    {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", MOVE_KIND_EN_PASSANT, 1},
    {"4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1", "e5d6", MOVE_KIND_EN_PASSANT, 0}, // no longer the square
    {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", MOVE_KIND_NORMAL, 0},    // onto the empty square
    {"4k3/8/8/8/8/8/1p6/4K3 b - - 0 1", "b2a1", MOVE_KIND_EN_PASSANT, 0},  // no en-passant square at all
    {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8", MOVE_KIND_NORMAL, 0},
    {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8", MOVE_KIND_PROMOTE_QUEEN, 1},
    {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8", MOVE_KIND_PROMOTE_KNIGHT, 1},
    {"4k3/8/8/8/8/8/P7/4K3 w - - 0 1", "a2a4", MOVE_KIND_NORMAL, 1},
    {"4k3/8/8/8/8/n7/P7/4K3 w - - 0 1", "a2a4", MOVE_KIND_NORMAL, 0},      // square between occupied
    {"4k3/8/8/8/8/P7/8/4K3 w - - 0 1", "a3a5", MOVE_KIND_NORMAL, 0},       // not from the start rank
    {"4k3/8/8/8/8/8/p7/4K3 b - - 0 1", "a2a1", MOVE_KIND_NORMAL, 0},
    {"4k3/8/8/8/8/1p6/P7/4K3 w - - 0 1", "a2b3", MOVE_KIND_NORMAL, 1},
    {"4k3/8/8/8/8/8/P7/4K3 w - - 0 1", "a2b3", MOVE_KIND_NORMAL, 0},       // capture of nothing
    {"8/8/8/8/8/8/8/k3K2R w - - 0 1", "h1h8", MOVE_KIND_NORMAL, 1},
    {"8/8/8/8/8/8/8/k3K2R w - - 0 1", "h1a8", MOVE_KIND_NORMAL, 0},        // not on a ray
    {"8/8/8/8/8/8/8/k2RK3 w - - 0 1", "d1a1", MOVE_KIND_NORMAL, 0},        // captures the king
    {"8/8/8/8/8/8/8/k1NRK3 w - - 0 1", "d1b1", MOVE_KIND_NORMAL, 0},       // across a man
    {"8/8/8/8/8/8/8/k1NRK3 w - - 0 1", "d1c1", MOVE_KIND_NORMAL, 0},       // onto an own man
    {"8/8/8/8/8/8/8/k1NRK3 w - - 0 1", "e1d2", MOVE_KIND_NORMAL, 1},
    {"8/8/8/8/8/8/8/k1NRK3 b - - 0 1", "c1a2", MOVE_KIND_NORMAL, 0},       // an enemy man
    {"8/8/8/8/8/8/8/3RK1Bk w - - 0 1", "d1d8", MOVE_KIND_NORMAL, 1},
    {"8/8/8/8/8/8/8/3RK1Bk w - - 0 1", "g1e3", MOVE_KIND_NORMAL, 1},
    {"8/8/8/8/8/8/8/3RK1Bk w - - 0 1", "g1g2", MOVE_KIND_NORMAL, 0},       // a bishop along a file
    {"8/8/8/8/8/8/8/3RK1Bk w - - 0 1", "d1e2", MOVE_KIND_NORMAL, 0},       // a rook along a diagonal
    {"8/8/8/8/8/8/8/3RK1Bk w - - 0 1", "d1d8", MOVE_KIND_PROMOTE_QUEEN, 0},
    {"8/8/8/8/8/8/8/3RK1Bk w - - 0 1", "d1d8", MOVE_KIND_CASTLING, 0},
    {"4k3/8/8/8/8/8/3r4/4K3 w - - 0 1", "e1f1", MOVE_KIND_NORMAL, 1},
    {"4k3/8/8/8/8/8/3r4/4K3 w - - 0 1", "e1e2", MOVE_KIND_NORMAL, 0},      // into the attack map
    {"4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1", "e2c3", MOVE_KIND_NORMAL, 1},    // pinned, still passes
    {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "a1a1", MOVE_KIND_NORMAL, 0},        // the move 0
    // Kinds that no generator writes, as a colliding table entry may hold them.
    {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1d2", MOVE_KIND_CASTLING, 0},   // castling to a non-castling square
    {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1a5", MOVE_KIND_CASTLING, 0},
    {"4k3/8/8/8/8/8/P7/4K3 w - - 0 1", "a2a3", MOVE_KIND_PROMOTE_KNIGHT, 0}, // promotion short of the last rank
    {"4k3/8/8/8/8/8/P7/4K3 w - - 0 1", "a2a4", MOVE_KIND_PROMOTE_QUEEN, 0},
    {"4k3/8/8/8/8/1p6/P7/4K3 w - - 0 1", "a2b3", MOVE_KIND_PROMOTE_ROOK, 0},
    {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8", 14, 0},                     // promotion to a king
    {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8", MOVE_KIND_PROMOTE_DARK_BISHOP, 1},
    {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8", MOVE_KIND_PROMOTE_LIGHT_BISHOP, 0}, // bishop of the wrong colour
    {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8", MOVE_KIND_PROMOTE_ROOK, 1},
    {"4k3/8/8/3pP3/8/8/P7/4K3 w - d6 0 1", "a2d6", MOVE_KIND_EN_PASSANT, 0}, // en passant from afar
};

TEST(Validity, CasesOfThePart) {
    for (const ValidityCase& c : VALIDITY_CASES) {
        setup_fen(c.fen);
        EXPECT_EQ(valid(parse_move(c.move, c.kind)), c.expected) << c.fen << " " << c.move << " kind " << c.kind;
    }
}

TEST(Validity, MoveZeroFailsWhateverStandsOnA1) {
    for (const char* fen : {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "4k3/8/8/8/8/8/8/r3K3 w - - 0 1",
                            "4k3/8/8/8/8/8/8/4K3 b - - 0 1"}) {
        setup_fen(fen);
        EXPECT_EQ(valid(0), 0) << fen;
    }
}

struct FilterCase {
    const char* fen;
    const char* move;
    int kind;
    bool passes;
};

const FilterCase FILTER_CASES[] = {
    {"4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1", "e2c3", MOVE_KIND_NORMAL, false},  // pinned knight
    {"4k3/4r3/8/8/8/8/4R3/4K3 w - - 0 1", "e2e5", MOVE_KIND_NORMAL, true},   // along the pin
    {"4k3/4r3/8/8/8/8/4R3/4K3 w - - 0 1", "e2e7", MOVE_KIND_NORMAL, true},   // takes the pinner
    {"4k3/4r3/8/8/8/8/4R3/4K3 w - - 0 1", "e2d2", MOVE_KIND_NORMAL, false},
    {"4k3/8/8/KPp4r/8/8/8/8 w - c6 0 1", "b5c6", MOVE_KIND_EN_PASSANT, false}, // uncovers the rank
    {"4k3/8/8/KPp3nr/8/8/8/8 w - c6 0 1", "b5c6", MOVE_KIND_EN_PASSANT, true}, // still blocked
    {"4k3/8/8/K1pP3r/8/8/8/8 w - c6 0 1", "d5c6", MOVE_KIND_EN_PASSANT, false},
    {"7k/8/8/r1pP3K/8/8/8/8 w - c6 0 1", "d5c6", MOVE_KIND_EN_PASSANT, false},
    {"7k/8/8/2pP4/8/8/8/r6K w - c6 0 1", "d5c6", MOVE_KIND_EN_PASSANT, true},  // king off the rank
    {"8/8/8/8/k2pP2Q/8/8/7K b - e3 0 1", "d4e3", MOVE_KIND_EN_PASSANT, false},
};

TEST(LegalityFilter, PinsAndEnPassantAlongTheRank) {
    for (const FilterCase& c : FILTER_CASES) {
        setup_fen(c.fen);
        const Move m = parse_move(c.move, c.kind);
        const bool passes = for_side(current_ply->side_to_move, [&](auto us) { return passes_legality_filter<us>(m); });
        EXPECT_EQ(passes, c.passes) << c.fen << " " << c.move;
    }
}

TEST(FindLegalMove, MatchesTextsAgainstLegalMoves) {
    setup_fen("r3k2r/1P6/8/8/8/8/4N3/R3K2R w KQkq - 0 1");
    EXPECT_EQ(find_legal_move("e1g1"), 0x1106);
    EXPECT_EQ(find_legal_move("e1c1 e8g8"), 0x1102);
    EXPECT_EQ(find_legal_move("b7b8q"), parse_move("b7b8", MOVE_KIND_PROMOTE_QUEEN));
    EXPECT_EQ(find_legal_move("b7a8n"), parse_move("b7a8", MOVE_KIND_PROMOTE_KNIGHT));
    EXPECT_EQ(find_legal_move("b7b8b"), parse_move("b7b8", MOVE_KIND_PROMOTE_DARK_BISHOP));
    EXPECT_EQ(find_legal_move("b7a8b"), parse_move("b7a8", MOVE_KIND_PROMOTE_LIGHT_BISHOP));
    EXPECT_EQ(find_legal_move("e2c3"), parse_move("e2c3"));
    EXPECT_EQ(find_legal_move("b7b8"), 0);   // a promotion needs its letter
    EXPECT_EQ(find_legal_move("e2e4"), 0);   // no such move
    EXPECT_EQ(find_legal_move("e2c3q"), 0);  // a letter on a move that does not promote
    EXPECT_EQ(find_legal_move("e8g8"), 0);   // the other side's move
    EXPECT_EQ(find_legal_move("z9a1"), 0);
    EXPECT_EQ(find_legal_move(""), 0);
    EXPECT_EQ(find_legal_move("e1"), 0);

    setup_fen("4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1");
    EXPECT_EQ(find_legal_move("e2c3"), 0);   // pinned: pseudo-legal only
    setup_fen("4k3/8/8/8/8/8/3r4/4K3 w - - 0 1");
    EXPECT_EQ(find_legal_move("e1e2"), 0);   // into check
    EXPECT_EQ(find_legal_move("e1d2"), parse_move("e1d2"));
}

} // namespace
