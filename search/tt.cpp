#include "search/tt.h"

TtEntry* tt_table;
uint64_t tt_mask;
PvEntry* pv_table;
uint16_t tt_age = 1;

// Tables not mapped yet are skipped; `tt_mask` + 4 is the entry count of the mapped table.
void set_all_entry_ages(uint16_t age) {
    if (tt_table) {
        const uint64_t entries = tt_mask + TT_BUCKET_ENTRIES;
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
