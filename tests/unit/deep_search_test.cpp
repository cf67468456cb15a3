// Deep searches repeat exactly, with either popcount copy: from depth 20 a zero-window node
// probes the PV table, from 12 it runs its reduced self-search and from 16 the singular test of
// its hash move, none of which a search to depth 10 reaches. The node counts are printed for
// tests/e2e/test_search_node_counts.py, which compares them across the three builds.
#include "tests/unit/search_rules_fixture.h"
#include <cstdio>
#include "engine/control.h"
#include "platform/cpu.h"
#include "search/pv_search.h"
#include "search/scout.h"

namespace {

// What a deep search gives: its node count, the root's PV value and how many root moves reach
// that value in the zero-window search.
struct DeepResult {
    uint64_t nodes;
    int score;
    int reaching;
};

class DeepSearch : public SearchRules {
protected:
    // Iterative deepening of a PV search at the root, one ply per iteration: each iteration
    // leaves the tables that the next one's deep nodes probe. Then every root move once more by
    // the zero-window search at depth 20, against the PV value: the PV move's child finds its
    // PV-table entry deep enough, the others search below it.
    template <Colour Us> DeepResult deep_search() {
        constexpr Colour Them = opposite(Us);
        DeepResult result{0, 0, 0};
        for (int depth = 2; depth <= DEEP_DEPTH; depth += 2) {
            ++tt_age;
            result.score = pv_search<Us>(-MATE_SCORE, MATE_SCORE, depth, 0);
        }
        ScoredMove list[256];
        evaluate();
        generate_legal_moves<Us>(list);
        for (const ScoredMove* p = list; *p; ++p) {
            const Move m = scored_move_code(*p);
            make_move<Us>(m);
            if (-scout_search<Them>(1 - result.score, DEEP_DEPTH - 4, SEARCH_FLAGS_CHILD) >= result.score)
                ++result.reaching;
            unmake_move<Us>(m);
        }
        result.nodes = node_count;
        return result;
    }
    DeepResult deep_search(const char* fen) {
        fresh(fen);
        return for_side(current_ply->side_to_move, [&](auto us) { return deep_search<us>(); });
    }
    static constexpr int DEEP_DEPTH = 24;
};

// Endgames, so that depth 24 stays quick in the sanitizer build.
const char* const DEEP_FENS[] = {
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "6k1/5ppp/8/8/8/8/5PPP/N5K1 w - - 0 1",
};

TEST_F(DeepSearch, SameDeepSearchTwiceGivesTheSameNodesAndScore) {
    const int32_t saved = pv_hash_enabled;
    pv_hash_enabled = 1;
    for (const char* fen : DEEP_FENS) {
        const DeepResult first = deep_search(fen);
        const DeepResult second = deep_search(fen);
        EXPECT_EQ(first.nodes, second.nodes) << fen;
        EXPECT_EQ(first.score, second.score) << fen;
        EXPECT_EQ(first.reaching, second.reaching) << fen;
        EXPECT_GE(first.reaching, 1) << "the PV move reaches its own value";
        // Compared across the three builds by tests/e2e/test_search_node_counts.py.
        std::printf("search node count: deep %s | %llu | score %d | reaching %d\n", fen,
                    (unsigned long long)first.nodes, first.score, first.reaching);
    }
    pv_hash_enabled = saved;
}

TEST_F(DeepSearch, BothPopcountCopiesGiveTheSameDeepSearch) {
    if (!cpu_has_popcount()) GTEST_SKIP() << "no hardware popcount on this processor";
    const int32_t saved_popcount = use_hardware_popcount, saved_pv_hash = pv_hash_enabled;
    pv_hash_enabled = 1;
    for (const char* fen : DEEP_FENS) {
        use_hardware_popcount = 1;
        const DeepResult hardware = deep_search(fen);
        use_hardware_popcount = 0;
        const DeepResult software = deep_search(fen);
        EXPECT_EQ(hardware.nodes, software.nodes) << fen;
        EXPECT_EQ(hardware.score, software.score) << fen;
        EXPECT_EQ(hardware.reaching, software.reaching) << fen;
    }
    use_hardware_popcount = saved_popcount;
    pv_hash_enabled = saved_pv_hash;
}

} // namespace
