/*
 * Reads the stored WDL and DTZ entries for the position on the board. A material key finds the
 * table record, the position is turned to the table's colours, the men's squares become an index,
 * and the decoder reads the value there. WDL tables are loaded on their first probe under a spin
 * lock. DTZ tables sit in an array ordered by use, with slot 0 the one being read. The DTZ lookup
 * takes the WDL result as input, so that must be known first.
 */
#include "tablebase/probe.h"
#include <cstdlib>
#include <cstring>
#include "board/position.h"
#include "board/tables.h"
#include "tablebase/decode.h"

// Indexed by wdl + 2: a cursed win (1) reads entry 3 and gives 101, a plain loss (-2) reads entry
// 0 and gives -1.
const int32_t TB_DTZ_OF_WDL[5] = {-1, -101, 0, 101, 1};
const int32_t TB_MAP_OF_WDL[5] = {1, 3, 0, 2, 0};
// The bit saying that a DTZ value is already in plies. Only loss and win have one, so the other
// results are doubled whatever the flags.
const int32_t TB_DTZ_FLAG_OF_WDL[5] = {8, 0, 0, 0, 4};

int32_t tb_load_lock;
TbDtzCacheSlot tb_dtz_cache[TB_DTZ_CACHE_SLOTS];

namespace {

// Engine piece code of a table piece code (type in the low three bits, colour in bit 3).
Bitboard men_of_table_code(int code) {
    static const int CODE_OF_TYPE[8] = {0, WHITE_PAWN, WHITE_KNIGHT, WHITE_LIGHT_BISHOP, WHITE_ROOK,
                                        WHITE_QUEEN, WHITE_KING, 0};
    const int type = code & 7, colour = (code >> 3) & 1;
    if (!CODE_OF_TYPE[type]) return 0;
    Bitboard b = pieces_of(CODE_OF_TYPE[type] + colour);
    if (type == 3) b |= pieces_of(WHITE_DARK_BISHOP + colour);
    return b;
}

// Squares of the men named by `order[from..men-1]`, each code taking all its men in ascending
// order. Returns the number of squares written, which equals `men` for a position of the
// table's material.
int gather_squares(const uint8_t* order, int from, int men, int colour_flip, int square_flip, int* squares) {
    // With order codes 4, 4, 6, 14 and two white rooks, the first code fills places 0 and 1, and
    // the next code read is at index 2.
    int i = from;
    while (i < men) {
        Bitboard b = men_of_table_code(order[i] ^ colour_flip);
        if (!b) return i;
        while (b && i < men) squares[i++] = pop_lowest_square(b) ^ square_flip;
        // More men of this code than places left; -1 cannot equal the count a caller expects.
        if (b) return -1;
    }
    return i;
}

struct Orientation {
    int side, colour_flip, square_flip;
};

// If the table is KQvK and Black has the queen, the keys differ, so colours and ranks are flipped
// and Black to move becomes side 0. A colour-symmetric table is read as side 0 only, so Black to
// move is flipped into White.
Orientation orient(uint64_t key, uint64_t table_signature, bool colour_symmetric) {
    const int black_to_move = current_ply->side_to_move == BLACK;
    if (colour_symmetric) return {0, black_to_move ? 8 : 0, black_to_move ? 56 : 0};
    if (key != table_signature) return {black_to_move ? 0 : 1, 8, 56};
    return {black_to_move, 0, 0};
}

void acquire_load_lock() {
    while (__atomic_exchange_n(&tb_load_lock, 1, __ATOMIC_ACQUIRE)) __builtin_ia32_pause();
}
void release_load_lock() { __atomic_store_n(&tb_load_lock, 0, __ATOMIC_RELEASE); }

// A material whose table failed to load is taken out of the index under both signatures.
void forget_material(const TbWdlTable* table) {
    // The table pointer stays set, so tb_index_insert still sees the slot as taken. Both
    // signatures may lie in different buckets, hence the full scan.
    for (int b = 0; b < TB_INDEX_BUCKETS; ++b)
        for (int i = 0; i < HSHMAX; ++i)
            if (tb_material_index[b][i].table == table) tb_material_index[b][i].signature = 0;
}

}  // namespace

// Writes ok only on failure, so the caller sets it beforehand and must check it before taking 0
// for a draw.
int32_t tb_wdl_table_value(int32_t* ok) {
    const uint64_t key = tb_material_key(0);
    if (key == (ZOBRIST_PIECE[12][0] ^ ZOBRIST_PIECE[13][0])) return WDL_DRAW;
    TbIndexSlot* slot = tb_index_find(key);
    if (!slot) {
        *ok = TB_PROBE_FAILED;
        return 0;
    }
    TbWdlTable* table = slot->table;
    if (!table->loaded) {
        acquire_load_lock();
        // Another thread may have finished the load while this one waited for the lock.
        if (!table->loaded) {
            char name[TB_NAME_BUFFER];
            tb_material_name(key != table->signature, name);
            if (!tb_load_wdl_file(table, name)) {
                forget_material(table);
                *ok = TB_PROBE_FAILED;
                release_load_lock();
                return 0;
            }
            table->loaded = 1;
        }
        release_load_lock();
    }
    const Orientation o = orient(key, table->signature, table->colour_symmetric);
    const int men = table->man_count;
    int squares[TB_MAX_MEN];
    const TbSideEncoding* side;
    const TbDecoder* decoder;
    uint64_t index;
    if (!table->with_pawns) {
        side = &table->encoding[0][o.side];
        decoder = table->decoders[0][o.side];
        // Without pawns, flipping the board top to bottom keeps the value, so only the colours are
        // turned.
        if (gather_squares(side->piece_order, 0, men, o.colour_flip, 0, squares) != men) goto failed;
        index = tb_index_of_pieces(*side, men, table->leading_kind, squares);
    } else {
        const int leading = table->pawn_counts[0];
        // The file group depends on the leading pawns, so they are placed first, using group 0's
        // order. The group found then supplies the order for the other men.
        if (gather_squares(table->encoding[0][0].piece_order, 0, leading, o.colour_flip, o.square_flip,
                           squares) != leading)
            goto failed;
        const int f = tb_leading_pawn_file(leading, squares);
        side = &table->encoding[f][o.side];
        decoder = table->decoders[f][o.side];
        if (gather_squares(side->piece_order, leading, men, o.colour_flip, o.square_flip, squares) != men)
            goto failed;
        index = tb_index_of_pawns(*side, men, table->pawn_counts, squares);
    }
    if (decoder && index < side->position_count) {
        const int value = tb_decode_value(decoder, index);
        if (value >= 0 && value <= 4) return value - 2;
    }
failed:
    *ok = TB_PROBE_FAILED;
    return 0;
}

void tb_dtz_cache_load(const char* name, uint64_t first, uint64_t second) {
    // Claiming the slot with a null table first means a failed load is remembered, not retried at
    // the next probe. The old contents must already have been moved on, as they are overwritten
    // without release.
    tb_dtz_cache[0] = TbDtzCacheSlot{first, second, nullptr};
    const TbIndexSlot* slot = tb_index_find(first);
    if (!slot) return;
    const TbWdlTable* wdl = slot->table;
    TbDtzTable* table = static_cast<TbDtzTable*>(calloc(1, sizeof(TbDtzTable)));
    if (!table) return;
    table->view = tb_map_file(name, ".rtbz", &table->mapping_handle);
    table->signature = wdl->signature;
    table->man_count = wdl->man_count;
    table->colour_symmetric = wdl->colour_symmetric;
    table->with_pawns = wdl->with_pawns;
    table->leading_kind = wdl->leading_kind;
    table->pawn_counts[0] = wdl->pawn_counts[0];
    table->pawn_counts[1] = wdl->pawn_counts[1];
    if (!tb_load_dtz_file(table, name)) {
        tb_release_dtz_table(table);
        return;
    }
    tb_dtz_cache[0].table = table;
}

int32_t tb_dtz_table_value(int32_t wdl, int32_t* ok) {
    const uint64_t key = tb_material_key(0);
    if (key != tb_dtz_cache[0].first_signature && key != tb_dtz_cache[0].second_signature) {
        int hit = 0;
        for (int i = 1; i < TB_DTZ_CACHE_SLOTS && !hit; ++i)
            if (tb_dtz_cache[i].first_signature == key) hit = i;
        if (hit) {
            const TbDtzCacheSlot found = tb_dtz_cache[hit];
            memmove(&tb_dtz_cache[1], &tb_dtz_cache[0], sizeof(TbDtzCacheSlot) * hit);
            tb_dtz_cache[0] = found;
        } else {
            const TbIndexSlot* slot = tb_index_find(key);
            if (!slot) {
                *ok = TB_PROBE_FAILED;
                return 0;
            }
            const int mirror = slot->table->signature != key;
            char name[TB_NAME_BUFFER];
            tb_material_name(mirror, name);
            tb_release_dtz_table(tb_dtz_cache[TB_DTZ_CACHE_SLOTS - 1].table);
            // Slots 0 and 1 now share one table pointer until tb_dtz_cache_load overwrites slot 0.
            // The last slot was released just before because this shift drops it.
            memmove(&tb_dtz_cache[1], &tb_dtz_cache[0], sizeof(TbDtzCacheSlot) * (TB_DTZ_CACHE_SLOTS - 1));
            tb_dtz_cache_load(name, tb_material_key(mirror), tb_material_key(1 - mirror));
        }
    }
    const TbDtzTable* table = tb_dtz_cache[0].table;
    if (!table) {
        *ok = TB_PROBE_FAILED;
        return 0;
    }
    const Orientation o = orient(key, table->signature, table->colour_symmetric);
    const int men = table->man_count;
    int squares[TB_MAX_MEN];
    int f = 0;
    uint64_t index;
    if (!table->with_pawns) {
        if ((table->dtz_flags[0] & 1) != o.side && !table->colour_symmetric) {
            *ok = TB_PROBE_WRONG_SIDE;
            return 0;
        }
        if (gather_squares(table->encoding[0].piece_order, 0, men, o.colour_flip, 0, squares) != men) goto failed;
        index = tb_index_of_pieces(table->encoding[0], men, table->leading_kind, squares);
    } else {
        const int leading = table->pawn_counts[0];
        if (gather_squares(table->encoding[0].piece_order, 0, leading, o.colour_flip, o.square_flip, squares) !=
            leading)
            goto failed;
        f = tb_leading_pawn_file(leading, squares);
        if ((table->dtz_flags[f] & 1) != o.side) {
            *ok = TB_PROBE_WRONG_SIDE;
            return 0;
        }
        if (gather_squares(table->encoding[f].piece_order, leading, men, o.colour_flip, o.square_flip,
                           squares) != men)
            goto failed;
        index = tb_index_of_pawns(table->encoding[f], men, table->pawn_counts, squares);
    }
    if (index < table->encoding[f].position_count) {
        int value = tb_decode_value(table->decoders[f], index);
        if (value < 0) goto failed;
        const uint8_t flags = table->dtz_flags[f];
        // With this flag the decoded number is a position in a value map chosen by the WDL result,
        // not the distance itself.
        if (flags & 2) {
            const int map = TB_MAP_OF_WDL[wdl + 2];
            if (value >= table->map_lengths[f][map]) goto failed;
            value = table->value_maps[table->map_offsets[f][map] + value];
        }
        // Values not stored in plies are doubled. A win decoded as 7 stays 7 if flag 4 is set and
        // becomes 14 otherwise; a cursed win becomes 14 either way, since wdl & 1 is set.
        if (!(flags & TB_DTZ_FLAG_OF_WDL[wdl + 2]) || (wdl & 1)) value *= 2;
        return value;
    }
failed:
    *ok = TB_PROBE_FAILED;
    return 0;
}

void tb_release_dtz_cache() {
    for (int i = 0; i < TB_DTZ_CACHE_SLOTS; ++i) {
        tb_release_dtz_table(tb_dtz_cache[i].table);
        tb_dtz_cache[i].table = nullptr;
    }
}

// Forgets the table pointers without freeing them, so tb_release_dtz_cache must run first.
void tb_clear_dtz_cache() { memset(tb_dtz_cache, 0, sizeof tb_dtz_cache); }
