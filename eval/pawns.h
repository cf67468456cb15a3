// Pawn structure and king shelter: everything that depends only on the pawns and the kings,
// computed once per pawn-and-king key into this process's own pawn hash.
#pragma once
#include "board/types.h"
#include "platform/build_config.h"

struct alignas(8) PawnHashEntry {
    uint64_t pawn_king_key;  // key the entry was computed for; 0 in a never written slot
    int16_t king_danger[2];  // shelter and storm danger around each king, larger is worse
    uint8_t passer_files[2]; // bit f: the colour has a passed pawn on file f
    uint8_t drawishness[2];  // 0..35
    PackedScore score;       // pawn-structure terms, White's view
};
static_assert(sizeof(PawnHashEntry) == 24, "pawn entries are 24 bytes");

constexpr int PAWN_HASH_ENTRIES = 1 << 20;
constexpr uint64_t PAWN_HASH_MASK = PAWN_HASH_ENTRIES - 1;

extern PawnHashEntry pawn_hash[PAWN_HASH_ENTRIES];

// Start-up, before the first evaluation: every lookup lands on a random slot of this 24 MB
// table, so it asks for huge pages to spare the address translation a miss of its own.
void init_pawn_hash();

// Fills every field of `entry` for the current position. Reads the pawns and kings, the current
// record's pawn-and-king key and both `pawn_attack_map`s (the piece pass has written them).
template <bool HardwarePopcount> void compute_pawn_entry(PawnHashEntry* entry);
template <> VELK_TARGET_POPCNT void compute_pawn_entry<true>(PawnHashEntry* entry);
template <> void compute_pawn_entry<false>(PawnHashEntry* entry);
