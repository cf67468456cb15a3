// The evaluation's two material and pawn caches as far as make/unmake needs them: their entry
// formats and where they lie, so that making a move can prefetch the entries the next position's
// evaluation will read. The evaluation owns and writes both (eval/pawns.cpp, eval/material.cpp).
#pragma once
#include "board/types.h"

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

// Private to each process, indexed by the low bits of the pawn-and-king key.
extern PawnHashEntry pawn_hash[PAWN_HASH_ENTRIES];

struct MaterialTableEntry {
    int16_t score;          // White's view, already multiplied by the favoured side's factor
    uint8_t phase;          // 0..128, weight of the middlegame half
    uint8_t flags;          // MATERIAL_FLAG_ bits
    uint8_t scale[2];       // per side, in units of SCALE_NORMAL
    uint8_t piece_count[2]; // knights, bishops, rooks and queens per side
};
static_assert(sizeof(MaterialTableEntry) == 8, "material entries are packed into 8 bytes");

// Points into the shared mapping (set by map_shared_area), indexed by the material index of a
// position without MATERIAL_OVERFLOW_BIT.
extern MaterialTableEntry* material_table;
