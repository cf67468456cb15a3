#include <gtest/gtest.h>
#include "tests/unit/movegen_fixture.h"

namespace {

struct PerftCase {
    const char* name;
    const char* fen;
    int depth;
    uint64_t nodes;
};

// The published node counts of the standard perft positions; the position 4 twin is the same
// position with the colours exchanged and the board turned.
const PerftCase PERFT_CASES[] = {
    {"StartDepth5", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 5, 4865609},
    {"KiwipeteDepth4", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 4, 4085603},
    {"Position3Depth5", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 5, 674624},
    {"Position4Depth4", "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 4, 422333},
    {"Position4MirroredDepth4", "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1", 4, 422333},
    {"Position5Depth4", "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 4, 2103487},
    {"Position6Depth4", "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", 4, 3894594},
};

// The deeper counts, about two seconds in all.
const PerftCase DEEP_PERFT_CASES[] = {
    {"Position3Depth6", PERFT_CASES[2].fen, 6, 11030083},
    {"Position4Depth5", PERFT_CASES[3].fen, 5, 15833292},
    {"Position5Depth5", PERFT_CASES[5].fen, 5, 89941194},
};

class Perft : public ::testing::TestWithParam<PerftCase> {};

TEST_P(Perft, MatchesPublishedCount) {
    const PerftCase& c = GetParam();
    map_mismatches = state_mismatches = 0;
    setup_fen(c.fen);
    EXPECT_EQ(perft(c.depth), c.nodes) << c.fen;
    EXPECT_EQ(map_mismatches, 0) << "the evaluation's maps differ from the slow ones";
    EXPECT_EQ(state_mismatches, 0) << "make's incremental state differs from the scratch values";
}

// One suite, two instances: the shallow counts and the deeper ones.
std::string perft_case_name(const ::testing::TestParamInfo<PerftCase>& info) { return info.param.name; }
INSTANTIATE_TEST_SUITE_P(Standard, Perft, ::testing::ValuesIn(PERFT_CASES), perft_case_name);
INSTANTIATE_TEST_SUITE_P(Deep, Perft, ::testing::ValuesIn(DEEP_PERFT_CASES), perft_case_name);

// Shallow counts of every standard position, so that a fault shows at the depth it first appears.
TEST(Perft, ShallowCountsOfEveryPosition) {
    struct { const char* fen; uint64_t nodes[3]; } cases[] = {
        {PERFT_CASES[0].fen, {20, 400, 8902}},
        {PERFT_CASES[1].fen, {48, 2039, 97862}},
        {PERFT_CASES[2].fen, {14, 191, 2812}},
        {PERFT_CASES[3].fen, {6, 264, 9467}},
        {PERFT_CASES[5].fen, {44, 1486, 62379}},
        {PERFT_CASES[6].fen, {46, 2079, 89890}},
    };
    for (const auto& c : cases) {
        setup_fen(c.fen);
        for (int d = 1; d <= 3; ++d) EXPECT_EQ(perft(d), c.nodes[d - 1]) << c.fen << " depth " << d;
    }
}

} // namespace
