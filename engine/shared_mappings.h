// The two named mappings every process of one engine shares, their names, region offsets and
// sizes. "VELK_SHARED_%d" holds the `SharedArea` (search/shared_area.h) followed by the material
// table, the sliding-attack table and the PV table; "VELK_HASH_%d" holds the transposition table.
// The main process creates and zeroes both; children open them by name.
#pragma once
#include <cstddef>
#include <cstdint>
#include "board/tables.h"
#include "eval/material.h"
#include "platform/build_config.h"
#include "search/shared_area.h"
#include "search/tt.h"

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
