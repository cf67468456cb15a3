// Transposition table (hash mapping) and PV table (shared mapping): entry formats and globals.
#pragma once
#include "board/types.h"

struct TtEntry {
    uint32_t key_low;
    uint16_t age;
    uint16_t move;
    int16_t lower;
    int16_t upper;
    uint16_t spare;
    uint8_t lower_depth;
    uint8_t upper_depth;
};
static_assert(sizeof(TtEntry) == 16, "TtEntry is 16 bytes");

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

constexpr int TT_BUCKET_ENTRIES = 4;
constexpr uint32_t PV_TABLE_ENTRIES = 1u << 20;

extern TtEntry* tt_table;
extern uint64_t tt_mask;
extern PvEntry* pv_table;
extern uint16_t tt_age;

// A position set-up advances the age; once it passes 0x8000 the age restarts at 2 and every
// stored entry is made older than anything stored from now on.
void advance_table_age_for_setup();
// Sets the age of every entry of both tables (those that are mapped) to `age`.
void set_all_entry_ages(uint16_t age);
