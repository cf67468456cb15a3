// Registry of the Syzygy tables found in the TBPath directories: the table records, the
// material index that finds a record by material signature, table names, and the opening and
// mapping of table files. Private to each process; rebuilt by every `tb_set_path`.
#pragma once
#include <cstdint>
#include "platform/file_map.h"
#include "tablebase/encoding.h"

struct TbDecoder;

// One WDL table (a pawnless one uses file group 0 only). Records of both kinds share the
// layout; the DTZ records below begin with the same fields.
struct TbWdlTable {
    const uint8_t* view;
    uint64_t signature;              // the material as the file names it, first side White
    FileMappingHandle mapping_handle;
    uint8_t loaded;
    uint8_t man_count;
    uint8_t colour_symmetric;
    uint8_t with_pawns;
    uint8_t leading_kind;            // pawnless: 0 with three single men, else 2 (the kings)
    uint8_t pawn_counts[2];          // with pawns: the leading colour's pawns, then the other's
    uint8_t file_groups;             // 1 pawnless, 4 with pawns, once laid out
    TbDecoder* decoders[4][2];       // by file group and side to move; side 1 null when not stored
    TbSideEncoding encoding[4][2];
};

struct TbDtzTable {
    const uint8_t* view;
    uint64_t signature;
    FileMappingHandle mapping_handle;
    uint8_t man_count;
    uint8_t colour_symmetric;
    uint8_t with_pawns;
    uint8_t leading_kind;
    uint8_t pawn_counts[2];
    uint8_t file_groups;
    TbDecoder* decoders[4];          // one side to move per file group
    TbSideEncoding encoding[4];
    uint8_t dtz_flags[4];            // the decoder flag byte of each file group
    uint16_t map_offsets[4][4];      // first value of each value map, from `value_maps`
    uint8_t map_lengths[4][4];
    const uint8_t* value_maps;
};

struct TbIndexSlot {
    uint64_t signature;
    TbWdlTable* table;
};

constexpr int TBMAX_PIECE = 254;
constexpr int TBMAX_PAWN = 256;
// Sized for the full six-man set (510 materials, about a thousand signatures) with room.
constexpr int TB_INDEX_BITS = 11;
constexpr int TB_INDEX_BUCKETS = 1 << TB_INDEX_BITS;
constexpr int HSHMAX = 8;
constexpr int TB_PATH_BUFFER = 256;
constexpr int TB_NAME_BUFFER = 16;

extern TbWdlTable tb_piece_tables[TBMAX_PIECE];
extern int tb_piece_table_count;
extern TbWdlTable tb_pawn_tables[TBMAX_PAWN];
extern int tb_pawn_table_count;
extern TbIndexSlot tb_material_index[TB_INDEX_BUCKETS][HSHMAX];
extern int32_t tb_max_pieces;
extern uint8_t tb_tables_built;
extern char* tb_path_copy;
extern char** tb_dirs;
extern int tb_dir_count;

// (Re)builds the registry from a TBPath value: directories joined by ";" or ":", blanks around
// each ignored; "" and "<empty>" mean no directory.
void tb_set_path(const char* text);
void tb_register_material(const char* name);
void tb_index_insert(TbWdlTable* table, uint64_t signature);
// The index slot holding `signature`, or null when the material has no table.
TbIndexSlot* tb_index_find(uint64_t signature);

FileHandle tb_open_in_dirs(const char* name, const char* extension);
void tb_close_file(FileHandle handle);
// Null when no directory holds the file; a file that exists but cannot be mapped gives null as
// well and says why: "Corrupted table." for the file, an info string line when the process has
// no address space left for it.
const uint8_t* tb_map_file(const char* name, const char* extension, FileMappingHandle* mapping);
void tb_unmap_file(const uint8_t* view, FileMappingHandle mapping);
void tb_release_wdl_table(TbWdlTable* table);
void tb_release_dtz_table(TbDtzTable* table);

// Men per colour and type from a table name: index type (pawn 1 .. king 6) for the side before
// "v", 8 + type for the side after it.
void tb_count_men_of_name(const char* name, int counts[16]);
uint64_t tb_material_key(int mirror);
uint64_t tb_material_key_from_counts(const int counts[16], int mirror);
void tb_material_name(int mirror, char* text);
