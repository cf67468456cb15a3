// Table values of the current position: the WDL value read from its table (first use lays the
// table out) and the DTZ value through the cache of the 64 most recently used DTZ tables.
// These read the stored entry only; captures and en passant are resolved by their callers.
#pragma once
#include <cstdint>
#include "tablebase/registry.h"

enum : int32_t {
    TB_PROBE_FAILED = 0,
    TB_PROBE_OK = 1,
    TB_PROBE_BY_CAPTURE = 2,
    TB_PROBE_WRONG_SIDE = -1,
};

enum : int32_t {
    WDL_LOSS = -2,
    WDL_BLESSED_LOSS = -1,
    WDL_DRAW = 0,
    WDL_CURSED_WIN = 1,
    WDL_WIN = 2,
};

extern const int32_t TB_DTZ_OF_WDL[5];
extern const int32_t TB_MAP_OF_WDL[5];
extern const int32_t TB_DTZ_FLAG_OF_WDL[5];

constexpr int TB_DTZ_CACHE_SLOTS = 64;

struct TbDtzCacheSlot {
    uint64_t first_signature;   // the table's own signature
    uint64_t second_signature;  // its colour-reversed one
    TbDtzTable* table;          // null: the material has no usable DTZ table
};

extern int32_t tb_load_lock;
extern TbDtzCacheSlot tb_dtz_cache[TB_DTZ_CACHE_SLOTS];

int32_t tb_wdl_table_value(int32_t* ok);
int32_t tb_dtz_table_value(int32_t wdl, int32_t* ok);
void tb_dtz_cache_load(const char* name, uint64_t first, uint64_t second);

// Releases every cached DTZ table and empties the cache.
void tb_release_dtz_cache();
void tb_clear_dtz_cache();

// Probes of the current position with captures and en passant resolved, playing moves on the
// engine's own board (the caller leaves room on the ply stack). Each sets or keeps `ok` as the
// status above; a value is meaningful only when ok is not TB_PROBE_FAILED.
void tb_ensure_evaluated();
int32_t tb_capture_search(int32_t alpha, int32_t beta, int32_t* ok);
int32_t tb_position_wdl(int32_t* ok);
int32_t tb_position_dtz_without_ep(int32_t* ok);
int32_t tb_position_dtz(int32_t* ok);
