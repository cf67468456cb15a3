// The two named mappings every process of one engine shares. "VELK_SHARED_%d" holds the
// `SharedArea` (counters, process masks, the split points, the tablebase settings) followed by
// the material table, the sliding-attack table and the PV table; "VELK_HASH_%d" holds the
// transposition table. The main process creates and zeroes both; children open them by name.
#pragma once
#include <cstddef>
#include <cstdint>
#include "board/tables.h"
#include "eval/material.h"
#include "platform/build_config.h"
#include "search/split_point.h"
#include "search/tt.h"

struct SharedArea {
    SharedWord64 node_total;
    SharedWord64 tb_hits;
    SharedWord64 active_split_points;
    SharedWord64 busy_processes;
    SharedProcessMask stop_requests;
    SharedWord64 cutoff_split_points;
    SharedWord64 hash_entry_count;
    int32_t process_count;
    SplitPoint split_points[MAX_SPLIT_POINTS];
    SharedProcessMask tb_reload_mask;
    char tb_path_text[1024];
    int32_t wdl_pieces;
    int32_t dtz_pieces;
};

// Locked operations on the shared words, the same instructions in every build.
static_assert(__atomic_always_lock_free(sizeof(uint64_t), 0), "8-byte shared words need lock-free atomics");
static_assert(__atomic_always_lock_free(sizeof(ProcessMask), 0), "process masks need lock-free atomics");
template <typename T> inline void shared_or(T* word, T bits) { __atomic_fetch_or(word, bits, __ATOMIC_SEQ_CST); }
template <typename T> inline void shared_and(T* word, T bits) { __atomic_fetch_and(word, bits, __ATOMIC_SEQ_CST); }
template <typename T> inline void shared_add(T* word, T amount) { __atomic_fetch_add(word, amount, __ATOMIC_SEQ_CST); }
template <typename T> inline T shared_exchange(T* word, T value) { return __atomic_exchange_n(word, value, __ATOMIC_SEQ_CST); }
template <typename T> inline void shared_store(T* word, T value) { __atomic_store_n(word, value, __ATOMIC_SEQ_CST); }
// Clears bit `bit` and tells whether it was set.
template <typename T> inline bool shared_test_and_reset(T* word, int bit) {
    const T mask = T(1) << bit;
    return (__atomic_fetch_and(word, T(~mask), __ATOMIC_SEQ_CST) & mask) != 0;
}

constexpr uint64_t MATERIAL_TABLE_BYTES = uint64_t(MATERIAL_TABLE_ENTRIES) * sizeof(MaterialTableEntry);
constexpr uint64_t SLIDER_ATTACK_TABLE_BYTES = uint64_t(SLIDER_ATTACK_ENTRIES) * sizeof(Bitboard);
constexpr uint64_t PV_TABLE_BYTES = uint64_t(PV_TABLE_ENTRIES) * sizeof(PvEntry);

// Region starts within the shared mapping, each on a cache line of its own.
constexpr uint64_t align_to_cache_line(uint64_t offset) { return (offset + 63) & ~uint64_t(63); }
constexpr uint64_t SHARED_MATERIAL_OFFSET = align_to_cache_line(sizeof(SharedArea));
constexpr uint64_t SHARED_SLIDER_OFFSET = align_to_cache_line(SHARED_MATERIAL_OFFSET + MATERIAL_TABLE_BYTES);
constexpr uint64_t SHARED_PV_OFFSET = align_to_cache_line(SHARED_SLIDER_OFFSET + SLIDER_ATTACK_TABLE_BYTES);
constexpr uint64_t SHARED_MAPPING_SIZE = align_to_cache_line(SHARED_PV_OFFSET + PV_TABLE_BYTES);
constexpr uint64_t TT_ENTRY_BYTES = 16;

extern SharedArea* shared_area;

// Main: creates and zeroes the shared mapping; child: opens it. Sets `shared_area`,
// `material_table`, `slider_attacks` and `pv_table`. A process that cannot have it exits with 1.
void map_shared_area();
// Main: (re)creates the hash mapping of `hash_entry_count` entries (on large pages when enabled and
// possible); a size the machine cannot provide falls back to the previous or a smaller size, with
// one line saying so. Child: opens it. Sets `tt_table` and `tt_mask`.
void map_hash_table();
// Removes the names of both mappings this process created; async-signal-safe.
void unlink_shared_mappings();
// Name of one of the two mappings for the owner `owner_id`.
void shared_mapping_name(char* text, int size, const char* prefix, int owner_id);
extern const char SHARED_MAPPING_PREFIX[];
extern const char HASH_MAPPING_PREFIX[];
