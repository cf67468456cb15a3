// Transposition table (hash mapping) and PV table (shared mapping): entry formats and globals.
#pragma once
// TtEntry, tt_table, tt_mask and tt_bucket are declared in board/search_tables.h, where
// make/unmake can reach them for its prefetch; they are defined in tt.cpp.
#include "board/search_tables.h"

struct PvEntry {
    uint32_t key_low;
    uint16_t age;
    uint16_t move;
    int16_t value;
    int16_t exclusion_value;
    uint8_t depth;
    uint8_t exclusion_depth;
    int32_t knodes;
    int32_t halfmove_clock;
};
static_assert(sizeof(PvEntry) == 24, "PvEntry is 24 bytes");

constexpr uint32_t PV_TABLE_ENTRIES = 1u << 20;

extern PvEntry* pv_table;
extern uint16_t tt_age;

// Sets the age of every entry of both tables (those that are mapped) to `age`.
void set_all_entry_ages(uint16_t age);
