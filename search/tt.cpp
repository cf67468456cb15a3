#include "search/tt.h"

TtEntry* tt_table;
uint64_t tt_mask;
PvEntry* pv_table;
uint16_t tt_age = 1;
