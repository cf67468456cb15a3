/*
 * Checks which entry a store replaces and which fields it may change, for both the bound table and
 * the PV table. Each test points current_ply at the root, plants a key there with at(), stores
 * through the engine's functions and then reads the entry directly or through a probe. The stores
 * take the key, the age and the halfmove clock from globals, so these must be set before each call
 * that depends on them.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "search/tt_store.h"
#include "tests/unit/test_support.h"

namespace {

// A private pair of tables for each test, keys chosen so that they share one bucket.
class TtStore : public ::testing::Test {
protected:
    PrivateTables tables;
    uint16_t saved_age = tt_age;

    void SetUp() override {
        tables.install();
        tt_age = 5;
        current_ply = ply_stack;
    }
    void TearDown() override {
        tt_age = saved_age;
    }
    // Same bucket (high half), distinct low halves.
    static uint64_t key(uint32_t low) { return (uint64_t(0x1234) << 32) | low; }
    static void at(uint64_t k) { current_ply->position_key = k; }
};

// The entry with the smallest 8 * age + depth goes. At age 5 the four score 59, 58, 57 and 56;
// ageing the second to 4 drops it to 50, so it goes although two others are shallower.
TEST_F(TtStore, MissReplacesTheSmallestAgeAndDepthScoreFirstOnTies) {
    for (uint32_t i = 1; i <= 4; ++i) {
        at(key(i));
        tt_store_lower(0, 10, int(20 - i)); // depths 19, 18, 17, 16
    }
    TtEntry* bucket = tt_bucket(key(1));
    bucket[1].age = 4; // 8 * 4 + 18 = 50 is now the smallest score
    at(key(9));
    tt_store_upper(-3, 2);
    EXPECT_EQ(bucket[1].key_low, 9u);
    EXPECT_EQ(bucket[1].upper, -3);
    EXPECT_EQ(bucket[1].lower_depth, 0);
    EXPECT_EQ(bucket[1].move, 0);
    // Equal scores: the first in bucket order goes.
    for (int i = 0; i < 4; ++i) bucket[i].age = 1, bucket[i].lower_depth = 3, bucket[i].upper_depth = 0;
    at(key(10));
    tt_store_lower(77, 1, 1);
    EXPECT_EQ(bucket[0].key_low, 10u);
    EXPECT_EQ(bucket[0].move, 77);
}

TEST_F(TtStore, UpperBelowADeeperLowerKeepsBothBounds) {
    at(key(1));
    tt_store_lower(0, 50, 8);
    // The new age shows that an upper bound of 20 at depth 6, refused because it contradicts the
    // lower bound 50 at depth 8, still refreshes the entry.
    tt_age = 6;
    tt_store_upper(20, 6);
    const TtEntry* e = tt_probe(key(1));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->lower, 50);
    EXPECT_EQ(e->upper_depth, 0);
    EXPECT_EQ(e->age, 6);
    // A deeper upper bound pulls the shallower lower bound down with it.
    tt_store_upper(20, 10);
    EXPECT_EQ(e->upper, 20);
    EXPECT_EQ(e->upper_depth, 10);
    EXPECT_EQ(e->lower, 20);
    EXPECT_EQ(e->lower_depth, 8);
}

TEST_F(TtStore, ShallowerLowerFillsOnlyAMissingMove) {
    at(key(1));
    tt_store_lower(0, 0, 6);
    const TtEntry* e = tt_probe(key(1));
    EXPECT_EQ(e->move, 0);
    tt_store_lower(1234, 40, 4);
    EXPECT_EQ(e->move, 1234);
    EXPECT_EQ(e->lower, 0);
    EXPECT_EQ(e->lower_depth, 6);
    tt_store_lower(999, 40, 4);
    EXPECT_EQ(e->move, 1234) << "a stored move is not replaced by a shallower store";
    tt_store_lower(0, 60, 7);
    EXPECT_EQ(e->move, 1234) << "a deeper store without a move keeps the move";
    EXPECT_EQ(e->lower, 60);
}

TEST_F(TtStore, PvStoreShallowerAddsEffortOnly) {
    at(key(1));
    current_ply->halfmove_clock = 30;
    // The last argument is the effort: 7 here and 3 from the shallower store add up to 10, while
    // move, value and clock stay from depth 12.
    pv_table_store(100, 25, 12, 0, 0, 7);
    current_ply->halfmove_clock = 31;
    tt_age = 9;
    pv_table_store(200, -5, 10, -40, 8, 3);
    const PvEntry* e = pv_probe(key(1));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->knodes, 10);
    EXPECT_EQ(e->age, 9);
    EXPECT_EQ(e->move, 100);
    EXPECT_EQ(e->value, 25);
    EXPECT_EQ(e->halfmove_clock, 30);
    // Deeper: overwritten; the exclusion pair only when a test was stored.
    pv_table_store(300, 11, 14, -1, 0, 1);
    EXPECT_EQ(e->move, 300);
    EXPECT_EQ(e->exclusion_depth, 0);
    // Equal depth overwrites too: this second store at 14 brings its exclusion pair.
    pv_table_store(301, 12, 14, -9, 6, 1);
    EXPECT_EQ(e->exclusion_value, -9);
    EXPECT_EQ(e->exclusion_depth, 6);
    EXPECT_EQ(e->halfmove_clock, 31);
}

// A clock of exactly 50 fits both sides, so compatibility does not carry over: 30 fits 50 and 50
// fits 99, yet 30 does not fit 60.
TEST(FiftyMoveCounters, CompatibleOnTheSameSideOfFifty) {
    EXPECT_FALSE(halfmove_clocks_compatible(30, 60));
    EXPECT_FALSE(halfmove_clocks_compatible(60, 30));
    EXPECT_TRUE(halfmove_clocks_compatible(50, 30));
    EXPECT_TRUE(halfmove_clocks_compatible(50, 99));
    EXPECT_TRUE(halfmove_clocks_compatible(0, 49));
}

} // namespace
