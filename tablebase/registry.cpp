/*
 * Turns a list of directories into a searchable set of endgame tables. Setting the path drops
 * whatever the previous path left, splits the new text into directories, then tries each possible
 * material name of three to six men and registers those whose .rtbw file opens. A registered table
 * is found through a signature computed from piece counts alone, so a board position and a file
 * name with the same men give the same key. Registration maps nothing; the mapping and release
 * helpers serve the code that later loads a table.
 */
#include "tablebase/registry.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "board/position.h"
#include "board/tables.h"
#include "tablebase/decode.h"
#include "tablebase/probe.h"

TbWdlTable tb_piece_tables[TBMAX_PIECE];
int tb_piece_table_count;
TbWdlTable tb_pawn_tables[TBMAX_PAWN];
int tb_pawn_table_count;
// A null `table` marks a free slot. Material that differs between the sides takes two slots, one
// per colour assignment, both pointing to the same table.
TbIndexSlot tb_material_index[TB_INDEX_BUCKETS][HSHMAX];
int32_t tb_max_pieces;
uint8_t tb_tables_built;
char* tb_path_copy;
// The entries point into `tb_path_copy`, so the two are freed and replaced together.
char** tb_dirs;
int tb_dir_count;

namespace {

// Table piece types: pawn 1, knight 2, bishop 3, rook 4, queen 5, king 6.
constexpr int TB_TYPE_PAWN = 1, TB_TYPE_KING = 6;
const char TYPE_LETTERS[] = " PNBRQK";

int type_of_letter(char c) {
    switch (c) {
    case 'P': return 1;
    case 'N': return 2;
    case 'B': return 3;
    case 'R': return 4;
    case 'Q': return 5;
    case 'K': return 6;
    default: return 0;
    }
}

// The top bits of the signature choose the bucket; the result has to stay below TB_INDEX_BUCKETS.
inline int bucket_of(uint64_t signature) { return int(signature >> (64 - TB_INDEX_BITS)); }

// Men of `colour` and table type `type` on the board (both bishop codes together).
int men_on_board(int colour, int type) {
    static const int CODE_OF_TYPE[7] = {0, WHITE_PAWN, WHITE_KNIGHT, WHITE_LIGHT_BISHOP, WHITE_ROOK,
                                        WHITE_QUEEN, WHITE_KING};
    Bitboard b = pieces_of(CODE_OF_TYPE[type] + colour);
    if (type == 3) b |= pieces_of(WHITE_DARK_BISHOP + colour);
    return software_bit_count(b);
}

// Walks the arrays by their counts, so it has to run before the counts are reset.
void release_all_tables() {
    for (int i = 0; i < tb_piece_table_count; ++i) tb_release_wdl_table(&tb_piece_tables[i]);
    for (int i = 0; i < tb_pawn_table_count; ++i) tb_release_wdl_table(&tb_pawn_tables[i]);
    tb_release_dtz_cache();
}

// Tries 510 names, each material once. Letters run from queen to pawn, the order
// `tb_material_name` writes, and every inner index starts at the outer one where men share a side,
// so KQRvK is tried and KRQvK is not.
void register_all_materials() {
    static const char L[] = " QRBNP";
    char name[TB_NAME_BUFFER];
    for (int i = 1; i <= 5; ++i) {
        snprintf(name, sizeof name, "K%cvK", L[i]);
        tb_register_material(name);
    }
    // With equally many men on both sides, swapping them gives the same material, so `j` starts at
    // `i`: KQvKR is tried, KRvKQ is not.
    for (int i = 1; i <= 5; ++i)
        for (int j = i; j <= 5; ++j) {
            snprintf(name, sizeof name, "K%cvK%c", L[i], L[j]);
            tb_register_material(name);
        }
    for (int i = 1; i <= 5; ++i)
        for (int j = i; j <= 5; ++j) {
            snprintf(name, sizeof name, "K%c%cvK", L[i], L[j]);
            tb_register_material(name);
        }
    for (int i = 1; i <= 5; ++i)
        for (int j = i; j <= 5; ++j)
            for (int k = 1; k <= 5; ++k) {
                snprintf(name, sizeof name, "K%c%cvK%c", L[i], L[j], L[k]);
                tb_register_material(name);
            }
    for (int i = 1; i <= 5; ++i)
        for (int j = i; j <= 5; ++j)
            for (int k = j; k <= 5; ++k) {
                snprintf(name, sizeof name, "K%c%c%cvK", L[i], L[j], L[k]);
                tb_register_material(name);
            }
    for (int i = 1; i <= 5; ++i)
        for (int j = i; j <= 5; ++j)
            for (int k = i; k <= 5; ++k)
                for (int l = (k == i ? j : k); l <= 5; ++l) {
                    snprintf(name, sizeof name, "K%c%cvK%c%c", L[i], L[j], L[k], L[l]);
                    tb_register_material(name);
                }
    for (int i = 1; i <= 5; ++i)
        for (int j = i; j <= 5; ++j)
            for (int k = j; k <= 5; ++k)
                for (int l = 1; l <= 5; ++l) {
                    snprintf(name, sizeof name, "K%c%c%cvK%c", L[i], L[j], L[k], L[l]);
                    tb_register_material(name);
                }
    for (int i = 1; i <= 5; ++i)
        for (int j = i; j <= 5; ++j)
            for (int k = j; k <= 5; ++k)
                for (int l = k; l <= 5; ++l) {
                    snprintf(name, sizeof name, "K%c%c%c%cvK", L[i], L[j], L[k], L[l]);
                    tb_register_material(name);
                }
}

// A list of directories may be joined the way this system joins its paths (":") or with ";".
bool is_path_separator(char c) { return c == ';' || c == ':'; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

// Can be called again at any time to change the path. The numbering tables are built on the first
// call only; later calls first release what the previous one registered. On an early return no
// table is registered and `tb_max_pieces` stays 0.
void tb_set_path(const char* text) {
    if (!tb_tables_built) {
        tb_build_index_tables();
        tb_tables_built = 1;
    } else {
        free(tb_path_copy);
        free(tb_dirs);
        release_all_tables();
    }
    // Cleared before the early returns below, so the next call does not free the old pointers
    // twice.
    tb_path_copy = nullptr;
    tb_dirs = nullptr;
    tb_dir_count = 0;
    tb_piece_table_count = 0;
    tb_pawn_table_count = 0;
    tb_max_pieces = 0;
    memset(tb_material_index, 0, sizeof tb_material_index);
    tb_clear_dtz_cache();

    // The option's advertised default stands for no path at all.
    if (!text || !*text || strcmp(text, "<empty>") == 0) return;

    tb_path_copy = strdup(text);
    if (!tb_path_copy) return;
    // One more than the separators is the upper bound of directories; blank entries leave some of
    // the array unused.
    int pieces = 1;
    for (const char* c = tb_path_copy; *c; ++c) pieces += is_path_separator(*c);
    tb_dirs = static_cast<char**>(malloc(sizeof(char*) * pieces));
    if (!tb_dirs) return;
    char* start = tb_path_copy;
    for (char* c = tb_path_copy;; ++c) {
        if (!is_path_separator(*c) && *c != 0) continue;
        // Read before the terminator is written: with no trailing blanks `end` equals `c`, and a
        // separator overwritten by 0 would look like the end of the list.
        const bool last = *c == 0;
        // Blanks around a directory are how a list was typed, not part of the name; those
        // inside it stay.
        char* end = c;
        while (end > start && is_blank(end[-1])) --end;
        *end = 0;
        while (is_blank(*start)) ++start;
        // An empty or all-blank entry is skipped. " /a ;; /b" yields "/a" and "/b".
        if (*start) tb_dirs[tb_dir_count++] = start;
        start = c + 1;
        if (last) break;
    }
    register_all_materials();
    printf("info string Found %d tablebases.\n", tb_piece_table_count + tb_pawn_table_count);
    fflush(stdout);
}

// Fills the first side's men at 1..6 and the second side's at 9..14. KQvKP gives counts[6] =
// counts[5] = 1 and counts[14] = counts[9] = 1.
void tb_count_men_of_name(const char* name, int counts[16]) {
    for (int i = 0; i < 16; ++i) counts[i] = 0;
    int side = 0;
    for (const char* c = name; *c; ++c) {
        if (*c == 'v') {
            side = 8;
            continue;
        }
        const int type = type_of_letter(*c);
        if (type) ++counts[side + type];
    }
}

// Opens the file only to see that it exists. A full table array ends the program instead of
// writing past it.
void tb_register_material(const char* name) {
    const FileHandle handle = tb_open_in_dirs(name, ".rtbw");
    if (handle == INVALID_FILE_HANDLE) return;
    tb_close_file(handle);

    int counts[16];
    tb_count_men_of_name(name, counts);
    const uint64_t s0 = tb_material_key_from_counts(counts, 0);
    const uint64_t s1 = tb_material_key_from_counts(counts, 1);
    const bool with_pawns = counts[TB_TYPE_PAWN] + counts[8 + TB_TYPE_PAWN] > 0;
    TbWdlTable* table;
    if (with_pawns) {
        if (tb_pawn_table_count == TBMAX_PAWN) {
            printf("TBMAX_PAWN limit too low!\n");
            fflush(stdout);
            exit(1);
        }
        table = &tb_pawn_tables[tb_pawn_table_count++];
    } else {
        if (tb_piece_table_count == TBMAX_PIECE) {
            printf("TBMAX_PIECE limit too low!\n");
            fflush(stdout);
            exit(1);
        }
        table = &tb_piece_tables[tb_piece_table_count++];
    }
    // The element may still carry fields from an earlier path. Zeroing also leaves view and
    // decoders null, so a table never loaded can go through the release.
    memset(table, 0, sizeof *table);
    int men = 0, singles = 0;
    for (int i = 0; i < 16; ++i) {
        men += counts[i];
        // Counts the kinds of which a side has exactly one man; the two kings always give 2. KQvK
        // reaches 3 and gets leading kind 0, KQQvK stays at 2 and gets leading kind 2.
        singles += counts[i] == 1;
    }
    table->signature = s0;
    table->man_count = uint8_t(men);
    table->colour_symmetric = s0 == s1;
    table->with_pawns = with_pawns;
    if (with_pawns) {
        int first = counts[TB_TYPE_PAWN], second = counts[8 + TB_TYPE_PAWN];
        // Puts the smaller non-zero pawn count first: KPPvKP stores 1, 2 and KQvKP stores 1, 0.
        if (second > 0 && (first == 0 || first > second)) {
            const int t = first; first = second; second = t;
        }
        table->pawn_counts[0] = uint8_t(first);
        table->pawn_counts[1] = uint8_t(second);
    } else {
        table->leading_kind = singles >= 3 ? 0 : 2;
    }
    if (men > tb_max_pieces) tb_max_pieces = men;
    tb_index_insert(table, s0);
    // Symmetric material such as KQvKQ has equal signatures and needs one slot only.
    if (s1 != s0) tb_index_insert(table, s1);
}

void tb_index_insert(TbWdlTable* table, uint64_t signature) {
    TbIndexSlot* bucket = tb_material_index[bucket_of(signature)];
    for (int i = 0; i < HSHMAX; ++i)
        if (!bucket[i].table) {
            bucket[i].signature = signature;
            bucket[i].table = table;
            return;
        }
    printf("HSHMAX too low!\n");
    fflush(stdout);
    exit(1);
}

// The null check keeps an empty, zeroed slot from matching signature 0. The returned slot is valid
// until the path is set again.
TbIndexSlot* tb_index_find(uint64_t signature) {
    TbIndexSlot* bucket = tb_material_index[bucket_of(signature)];
    for (int i = 0; i < HSHMAX; ++i)
        if (bucket[i].table && bucket[i].signature == signature) return &bucket[i];
    return nullptr;
}

// Directories are tried in the order of the list, so the first one holding the file wins. The
// caller closes the handle.
FileHandle tb_open_in_dirs(const char* name, const char* extension) {
    char path[TB_PATH_BUFFER];
    for (int i = 0; i < tb_dir_count; ++i) {
        const int length = snprintf(path, sizeof path, "%s/%s%s", tb_dirs[i], name, extension);
        // A directory too long for the buffer holds no file we could name.
        if (length < 0 || length >= int(sizeof path)) continue;
        const FileHandle handle = open_file_for_reading(path);
        if (handle != INVALID_FILE_HANDLE) return handle;
    }
    return INVALID_FILE_HANDLE;
}

void tb_close_file(FileHandle handle) { close_file(handle); }

// A file not found returns null silently; a failed mapping also prints why. The caller owns the
// view and passes it back with `mapping` to `tb_unmap_file`.
const uint8_t* tb_map_file(const char* name, const char* extension, FileMappingHandle* mapping) {
    *mapping = 0;
    const FileHandle handle = tb_open_in_dirs(name, extension);
    if (handle == INVALID_FILE_HANDLE) return nullptr;
    MapFailure failure;
    const uint8_t* view = map_whole_file(handle, mapping, &failure);
    close_file(handle);
    // A sound file that finds no room in the address space must not be called damaged: the
    // user's remedy is a 64-bit build or fewer tables, not a new download.
    if (!view && failure == MAP_FAILED_ADDRESS_SPACE)
        printf("info string No address space to map %s%s\n", name, extension);
    else if (!view)
        printf("Corrupted table.\n");
    if (!view) fflush(stdout);
    return view;
}

void tb_unmap_file(const uint8_t* view, FileMappingHandle mapping) {
    if (view) unmap_file_view(view, mapping);
}

// The struct belongs to a static array and is kept; resetting its fields makes a second release
// harmless and marks the table as not loaded.
void tb_release_wdl_table(TbWdlTable* table) {
    tb_unmap_file(table->view, table->mapping_handle);
    table->view = nullptr;
    table->mapping_handle = 0;
    for (int f = 0; f < 4; ++f)
        for (int s = 0; s < 2; ++s) {
            tb_free_decoder(table->decoders[f][s]);
            table->decoders[f][s] = nullptr;
        }
    table->loaded = 0;
}

// Unlike the WDL release this frees the struct itself, so no cache slot may keep using the
// pointer.
void tb_release_dtz_table(TbDtzTable* table) {
    if (!table) return;
    tb_unmap_file(table->view, table->mapping_handle);
    for (int f = 0; f < 4; ++f) tb_free_decoder(table->decoders[f]);
    free(table);
}

// Men of one kind use successive entries k = 0, 1, ..., since XORing the same entry twice would
// cancel out. For KQvK the queen takes ZOBRIST_PIECE[10][0]; with `mirror` it takes row 11, while
// the kings fill rows 12 and 13 either way.
uint64_t tb_material_key_from_counts(const int counts[16], int mirror) {
    uint64_t key = 0;
    const int first = mirror ? 8 : 0, second = mirror ? 0 : 8;
    for (int type = TB_TYPE_PAWN; type <= TB_TYPE_KING; ++type) {
        for (int k = 0; k < counts[first + type]; ++k) key ^= ZOBRIST_PIECE[2 * type][k];
        for (int k = 0; k < counts[second + type]; ++k) key ^= ZOBRIST_PIECE[2 * type + 1][k];
    }
    return key;
}

uint64_t tb_material_key(int mirror) {
    int counts[16] = {0};
    for (int type = TB_TYPE_PAWN; type <= TB_TYPE_KING; ++type) {
        counts[type] = men_on_board(WHITE, type);
        counts[8 + type] = men_on_board(BLACK, type);
    }
    return tb_material_key_from_counts(counts, mirror);
}

// Writes king first and pawns last, as the registered names do: white rook against black pawn
// gives "KRvKP", mirrored "KPvKR". No length is checked, so `text` needs room for all men plus two
// characters, 8 bytes for six men.
void tb_material_name(int mirror, char* text) {
    char* out = text;
    for (int side = 0; side < 2; ++side) {
        const int colour = side ^ (mirror ? 1 : 0);
        if (side) *out++ = 'v';
        for (int type = TB_TYPE_KING; type >= TB_TYPE_PAWN; --type)
            for (int k = men_on_board(colour, type); k > 0; --k) *out++ = TYPE_LETTERS[type];
    }
    *out = 0;
}
