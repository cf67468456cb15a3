#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "eval/kpk.h"
#include "eval/material.h"
#include "tests/unit/test_support.h"

namespace {

uint64_t fnv1a_64(const void* data, size_t size) {
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    uint64_t hash = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 0x100000001b3ull;
    return hash;
}

} // namespace

// The tables that start-up builds must not change by a bit when their builders are made faster:
// these digests were taken from the straightforward builders (one byte sweep after another for
// the KPK bitbase, every material entry computed on its own).
TEST(StartTables, KpkBitbaseDigest) {
    init_engine_tables_once();
    EXPECT_EQ(fnv1a_64(KPK_BITBASE, sizeof KPK_BITBASE), 0xa8e9ec22c82edf48ull);
}

TEST(StartTables, MaterialTableDigest) {
    init_engine_tables_once();
    EXPECT_EQ(fnv1a_64(material_table, sizeof(MaterialTableEntry) * MATERIAL_TABLE_ENTRIES), 0xfb7c96cf2c9f1ed0ull);
}

// The fill shares the pieces' work among their pawn counts; one entry computed alone must come
// out the same.
TEST(StartTables, SingleEntryMatchesTheFill) {
    init_engine_tables_once();
    std::vector<MaterialTableEntry> alone(MATERIAL_TABLE_ENTRIES);
    MaterialTableEntry* const filled = material_table;
    material_table = alone.data();
    for (int32_t index = 0; index < MATERIAL_TABLE_ENTRIES; ++index) compute_material_entry(index);
    material_table = filled;
    int mismatches = 0;
    for (int32_t index = 0; index < MATERIAL_TABLE_ENTRIES; ++index)
        if (memcmp(&alone[size_t(index)], &filled[index], sizeof(MaterialTableEntry)) != 0 && ++mismatches <= 5)
            ADD_FAILURE() << "index " << index;
    EXPECT_EQ(mismatches, 0);
}

// Rook and bishop against rook goes to the special endgames only while the side with the bishop
// has no pawn; the other side's pawns do not matter.
TEST(StartTables, RookAndBishopAgainstRookIsSpecialWithoutOwnPawns) {
    init_engine_tables_once();
    const int32_t rook_bishop_against_rook = 9 + 27 + 81; // White rook and light bishop, Black rook
    const struct {
        int32_t index;
        int flags;
    } cases[] = {
        {rook_bishop_against_rook, MATERIAL_FLAG_WHITE_SPECIAL | MATERIAL_FLAG_BLACK_SPECIAL},
        {rook_bishop_against_rook + 11664, MATERIAL_FLAG_BLACK_SPECIAL},
        {rook_bishop_against_rook + 104976, MATERIAL_FLAG_WHITE_SPECIAL | MATERIAL_FLAG_BLACK_SPECIAL},
    };
    for (const auto& c : cases) EXPECT_EQ(material_table[c.index].flags, c.flags) << "index " << c.index;
}
