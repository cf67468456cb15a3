// Pawn structure and king shelter: everything that depends only on the pawns and the kings,
// computed once per pawn-and-king key into this process's own pawn hash.
#pragma once
#include "board/eval_tables.h" // PawnHashEntry and pawn_hash
#include "board/types.h"
#include "platform/build_config.h"

// Start-up, before the first evaluation: every lookup lands on a random slot of this 24 MB
// table, so it asks for huge pages to spare the address translation a miss of its own.
void init_pawn_hash();
// Puts the table's pages in place. Left to the first lookups, their allocation (and the
// compaction the kernel may run to find huge pages, tens of milliseconds) would fall on the
// first search's clock; every process calls this once before it searches.
void populate_pawn_hash();

// Fills every field of `entry` for the current position. Reads the pawns and kings, the current
// record's pawn-and-king key and both `pawn_attack_map`s (the piece pass has written them).
template <bool HardwarePopcount> void compute_pawn_entry(PawnHashEntry* entry);
template <> VELK_TARGET_POPCNT void compute_pawn_entry<true>(PawnHashEntry* entry);
template <> void compute_pawn_entry<false>(PawnHashEntry* entry);
