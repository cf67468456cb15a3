// One number for everything the evaluation hands on: the score, every map the searches and the
// generators read, the pawn entry and the learned gains, over every position of small move trees
// from varied starts. Work on the evaluation's speed must leave this number alone; a change of a
// weight or a term moves it.
#include <gtest/gtest.h>
#include <cstdint>
#include <cstring>
#include "board/legality.h"
#include "board/make.h"
#include "board/position.h"
#include "board/search_tables.h"
#include "board/setup.h"
#include "eval/evaluate.h"
#include "tests/unit/test_support.h"

namespace {

struct Digest {
    uint64_t hash = 0xcbf29ce484222325ull;
    uint64_t positions = 0;
    void add(uint64_t value) {
        hash = (hash ^ value) * 0x100000001b3ull;
        hash ^= hash >> 29;
    }
};

// Evaluates the current record afresh, with a pawn-hash miss forced so that the pawn entry is
// computed by the same copy, and folds the results into the digest.
template <bool HardwarePopcount> void digest_current(Digest& d) {
    PlyState* ply = current_ply;
    PawnHashEntry& entry = pawn_hash[ply->pawn_king_key & PAWN_HASH_MASK];
    entry.pawn_king_key = ~ply->pawn_king_key;
    ply->eval_cache_key = 0;
    evaluate_position<HardwarePopcount>();
    d.add(uint64_t(uint16_t(ply->static_eval)));
    for (int c = 0; c < 2; ++c) {
        d.add(ply->attack_map[c]);
        d.add(ply->pawn_attack_map[c]);
        d.add(ply->king_line_blockers[c]);
        d.add(uint64_t(uint16_t(entry.king_danger[c])) | uint64_t(entry.passer_files[c]) << 16
              | uint64_t(entry.drawishness[c]) << 24);
    }
    d.add(ply->passed_pawns);
    d.add(ply->threatened_pieces);
    d.add(uint64_t(uint32_t(entry.score)));
    d.add(uint64_t(ply->eval_cache_key == ply->position_key));
    ++d.positions;
}

template <bool HardwarePopcount> void digest_tree(Digest& d, int depth) {
    digest_current<HardwarePopcount>(d);
    if (depth == 0) return;
    ScoredMove list[MOVE_LIST_SIZE];
    generate_legal_moves(list);
    for (const ScoredMove* p = list; *p; ++p) {
        const Move move = scored_move_code(*p);
        make_move_for_side_to_move(move);
        digest_tree<HardwarePopcount>(d, depth - 1);
        unmake_move_of_last_side(move);
    }
}

struct TreeStart {
    const char* fen;
    int depth;
    int halfmove_clock = 0; // set-up always starts the clock at 0
};

// Castling on both wings, en passant, promotions and under-promotions, pawn races, the special
// endgames that scale the value, material outside the index, the fifty-move halving, kings under
// attack by up to eight men and both sides to move.
const TreeStart TREE_STARTS[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 3},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 3},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 4},
    {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 3},
    {"r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1", 3},
    {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 3},
    {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", 3},
    {"r1b2rk1/pp3ppp/2n1pq2/3p4/2PP4/P1Q2N2/1P3PPP/R3KB1R b KQ - 48 14", 3, 48},
    {"8/1p3pk1/8/P7/8/8/5PK1/8 w - - 0 1", 5},
    {"8/8/8/4k3/8/8/4P3/4K3 b - - 0 1", 6},
    {"2k5/8/8/8/3PK3/8/r7/7R w - - 0 1", 3},
    {"8/8/4k3/3b4/8/2BP4/8/3K4 w - - 0 1", 4},
    {"8/8/8/8/8/5K2/2pk4/7Q w - - 0 1", 4},
    {"8/P7/8/1k6/8/8/3N4/6K1 b - - 0 1", 4},
    {"6k1/5p2/4p1p1/8/8/8/r4PPP/1R4K1 b - - 0 1", 3},
    {"1k6/8/8/8/8/8/N1N1N3/4K3 w - - 0 1", 3},
    {"r1b2r1k/pp3p1p/2n3p1/3qN2Q/3P4/2B3RR/PP3PPP/4R1K1 w - - 0 1", 3},
    {"5rk1/6pp/8/4N2Q/2B5/1B4R1/5RPP/5R1K b - - 0 1", 3},
    {"8/PPPk4/8/8/8/8/4Kppp/8 w - - 0 1", 3},
};

template <bool HardwarePopcount> Digest digest_all_trees() {
    Digest d;
    memset(gain_table, 0, sizeof gain_table);
    for (const TreeStart& start : TREE_STARTS) {
        if (!load_fen(start.fen)) {
            ADD_FAILURE() << "refused: " << start.fen;
            continue;
        }
        current_ply->halfmove_clock = uint8_t(start.halfmove_clock);
        d.add(0x5eed); // a separator, so that the trees cannot run into each other
        digest_tree<HardwarePopcount>(d, start.depth);
    }
    // The gains learned along the way, in the order the walk met them.
    for (const auto& row : gain_table)
        for (int16_t g : row) d.add(uint64_t(uint16_t(g)));
    memset(gain_table, 0, sizeof gain_table);
    current_ply = ply_stack;
    return d;
}

// A change meant to alter the evaluation changes these in the same commit, and says why.
constexpr uint64_t DIGEST_POSITIONS = 789391;
constexpr uint64_t DIGEST_VALUE = 0x09a99e5938070c88ull;

TEST(EvalDigest, BothCopiesGiveThePinnedDigest) {
    init_engine_tables_once();
    const Digest hardware = digest_all_trees<true>();
    const Digest software = digest_all_trees<false>();
    EXPECT_EQ(hardware.positions, DIGEST_POSITIONS);
    EXPECT_EQ(software.positions, DIGEST_POSITIONS);
    EXPECT_EQ(hardware.hash, DIGEST_VALUE) << std::hex << hardware.hash;
    EXPECT_EQ(software.hash, DIGEST_VALUE) << std::hex << software.hash;
}

} // namespace
