// The transposition table (alone in the hash mapping) and the PV table (in the shared area):
// their entry records, where they are, and the table age that stamps every entry. All processes
// read and write both tables without locks; the age itself is private to each process.
#pragma once
#include <cstddef>
#include <cstdint>

// One transposition-table slot; four make a 64-byte bucket, one cache line.
struct TtEntry {
    uint32_t key_low;    // low 32 bits of the position key
    uint16_t age;        // table age at the last store or refreshing hit
    uint16_t move;       // best or refuting move, 0 none
    int16_t lower;       // lower bound, valid when lower_depth != 0
    int16_t upper;       // upper bound, valid when upper_depth != 0
    uint16_t spare;      // written 0 on replacement, never read
    uint8_t lower_depth; // half plies; 0 = no lower bound
    uint8_t upper_depth; // half plies; 0 = no upper bound
};
static_assert(sizeof(TtEntry) == 16, "a bucket of four entries must fill one 64-byte line");

// One PV-table slot: the exact result of a PV node.
struct PvEntry {
    uint32_t key_low;
    uint16_t age;
    uint16_t move;
    int16_t value;
    int16_t exclusion_value; // bound on every other move, from the node's singular test
    uint8_t depth;
    uint8_t exclusion_depth; // 0 = no singular test stored
    uint16_t unused;         // keeps the layout fixed across builds and processes
    int32_t knodes;          // effort in units of 1,024 nodes, summed over every store
    int32_t halfmove_clock;  // fifty-move counter at the last store
};
static_assert(sizeof(PvEntry) == 24, "the PV table layout is shared by every process");
static_assert(offsetof(PvEntry, knodes) == 16, "the PV table layout is shared by every process");

constexpr int TT_BUCKET_ENTRIES = 4;
constexpr uint32_t DEFAULT_HASH_ENTRIES = uint32_t(1) << 20;
constexpr uint32_t PV_TABLE_ENTRIES = uint32_t(1) << 20;
constexpr uint32_t PV_BUCKET_MASK = PV_TABLE_ENTRIES - TT_BUCKET_ENTRIES; // 0xFFFFC

// Null until the mappings exist; `tt_mask` is the entry count minus 4 (0 while unmapped).
extern TtEntry* tt_table;
extern uint32_t tt_mask;
extern PvEntry* pv_table;
extern uint16_t tt_age;

inline TtEntry* tt_bucket(uint64_t position_key) { return tt_table + (uint32_t(position_key >> 32) & tt_mask); }
inline PvEntry* pv_bucket(uint64_t position_key) {
    return pv_table + (uint32_t(position_key >> 32) & PV_BUCKET_MASK);
}

// A position set-up advances the age; once it passes 0x8000 the age restarts at 2 and every
// stored entry is made older than anything stored from now on.
void advance_table_age_for_setup();
// Sets the age of every entry of both tables (those that are mapped) to `age`.
void set_all_entry_ages(uint16_t age);
