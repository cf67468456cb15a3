#include "search/tt.h"

TtEntry* tt_table = nullptr;
uint32_t tt_mask = 0;
PvEntry* pv_table = nullptr;
uint16_t tt_age = 0;

void set_all_entry_ages(uint16_t age) {
    if (tt_table) {
        const uint64_t entries = uint64_t(tt_mask) + TT_BUCKET_ENTRIES;
        for (uint64_t i = 0; i < entries; ++i) tt_table[i].age = age;
    }
    if (pv_table)
        for (uint32_t i = 0; i < PV_TABLE_ENTRIES; ++i) pv_table[i].age = age;
}

void advance_table_age_for_setup() {
    ++tt_age;
    if (tt_age > 0x8000) {
        tt_age = 2;
        set_all_entry_ages(1);
    }
}
