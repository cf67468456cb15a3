/*
 * Turns mapped endgame tablebase files into decoders and reads single values out of them. The
 * loaders walk a file from front to back: `read_layout` fills the piece encodings and position
 * counts, `tb_read_decoder` checks the compression header of a sub-table and sizes its areas, and
 * `place_areas` points the decoders at those areas. Only then can `tb_decode_value` look up a
 * position index. Decoders keep pointers into the mapping, so it must stay mapped as long as they
 * are used.
 */
#include "tablebase/decode.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Assembled byte by byte, so neither the alignment of `p` nor the byte order of the machine
// matters.
inline uint32_t read_u32_le(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint32_t read_u16_le(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

// Distances inside a mapped file are unsigned address differences: a file the 32-bit build can
// map may be larger than its widest signed pointer difference (2 GiB), and six-man files are.
inline uint64_t distance(const uint8_t* from, const uint8_t* to) {
    return uint64_t(uintptr_t(to) - uintptr_t(from));
}
// Bytes left from `p` to `end`, 0 when p is already past it.
inline uint64_t bytes_left(const uint8_t* p, const uint8_t* end) { return p < end ? distance(p, end) : 0; }
// `p` moved on by `bytes`, which the caller has checked against the bytes left.
inline const uint8_t* advance(const uint8_t* p, uint64_t bytes) { return p + uintptr_t(bytes); }

// Three bytes pack two 12-bit symbol numbers: bytes 34 12 AB (hex) give left 0x234 and right
// 0xAB1.
inline uint32_t left_half(const uint8_t* entry) { return uint32_t(entry[0]) | uint32_t(entry[1] & 15) << 8; }
inline uint32_t right_half(const uint8_t* entry) { return uint32_t(entry[1] >> 4) | uint32_t(entry[2]) << 4; }
// As a right half this marks a leaf, whose value is the entry's first byte.
constexpr uint32_t LITERAL_MARK = 0xFFF;

// The middle state exposes cycles: meeting a symbol that is still in progress means it contains
// itself. The last state lets shared halves be computed once.
enum : uint8_t { SYMBOL_UNDONE = 0, SYMBOL_IN_PROGRESS = 1, SYMBOL_DONE = 2 };

// The value count of a symbol minus one. False for a symbol that refers to itself through its
// halves, to a half that does not exist, or that stands for more values than a span holds.
bool tb_symbol_length(TbDecoder* d, uint32_t symbol, uint8_t* marks) {
    if (marks[symbol] == SYMBOL_DONE) return true;
    if (marks[symbol] == SYMBOL_IN_PROGRESS) return false;
    marks[symbol] = SYMBOL_IN_PROGRESS;
    const uint8_t* entry = d->symbol_pairs + 3 * symbol;
    const uint32_t right = right_half(entry);
    if (right == LITERAL_MARK) {
        d->symbol_spans[symbol] = 0;
    } else {
        const uint32_t left = left_half(entry);
        if (left >= d->symbol_count || right >= d->symbol_count) return false;
        if (!tb_symbol_length(d, left, marks) || !tb_symbol_length(d, right, marks)) return false;
        // Spans are counts minus one, hence the extra 1: halves of 2 and 3 values have spans 1 and
        // 2, and together 1 + 2 + 1 = 4, which stands for 5 values.
        const uint32_t span = uint32_t(d->symbol_spans[left]) + d->symbol_spans[right] + 1;
        if (span > 255) return false;
        d->symbol_spans[symbol] = uint8_t(span);
    }
    marks[symbol] = SYMBOL_DONE;
    return true;
}

// Men of each (side, type) named by a piece order, in the counting of `tb_count_men_of_name`.
bool order_matches_material(const uint8_t* order, int men, const int counts[16]) {
    int seen[16] = {0};
    for (int i = 0; i < men; ++i) {
        // The low three bits are the type and bit 3 is the side, so the codes are 1 to 6 and 9 to
        // 14.
        const int type = order[i] & 7;
        if (type < 1 || type > 6 || order[i] > 15) return false;
        ++seen[order[i]];
    }
    for (int i = 0; i < 16; ++i)
        if (seen[i] != counts[i]) return false;
    return true;
}

// The pawns of the leading colour fill the first places, the other colour's pawns the next.
bool pawn_order_is_sound(const uint8_t* order, const uint8_t pawn_counts[2], int leading_code) {
    for (int i = 0; i < pawn_counts[0]; ++i)
        if (order[i] != leading_code) return false;
    for (int i = pawn_counts[0]; i < pawn_counts[0] + pawn_counts[1]; ++i)
        if (order[i] != (leading_code ^ 8)) return false;
    return true;
}

// With pawns on both sides the side with fewer leads, and a tie goes to code 1: counts 3 and 1
// give 9, 2 and 2 give 1. If only one side has pawns, that side leads.
int leading_pawn_code(const int counts[16]) {
    const int first = counts[1], second = counts[9];
    return second > 0 && (first == 0 || first > second) ? 9 : 1;
}

// Rounds the offset within the file, not the address, up to a multiple of `step`, which must be a
// power of two: offset 13 becomes 14 for step 2 and 64 for step 64. The result can lie past the
// end of the file, so callers have to check again.
const uint8_t* align_to(const uint8_t* base, const uint8_t* p, uint64_t step) {
    const uint64_t offset = distance(base, p);
    return advance(base, (offset + step - 1) & ~(step - 1));
}

// Reads the layout of one sub-table: piece order from one nibble of each piece byte, then group
// sizes, multipliers and the position count.
bool read_side_layout(const TbWdlTable& material, TbSideEncoding& side, const uint8_t* pieces,
                      int shift, int order, int second_order, int file_group, const int counts[16]) {
    const int men = material.man_count;
    // Each piece byte serves two sides, the low nibble at shift 0 and the high nibble at shift 4.
    // Unused places are zeroed.
    for (int i = 0; i < TB_MAX_MEN; ++i) side.piece_order[i] = i < men ? uint8_t((pieces[i] >> shift) & 15) : 0;
    if (!order_matches_material(side.piece_order, men, counts)) return false;
    if (material.with_pawns) {
        if (!pawn_order_is_sound(side.piece_order, material.pawn_counts, leading_pawn_code(counts))) return false;
        // The group sizes must be set before the multipliers, which are computed from them.
        if (!tb_pawn_group_sizes(side, men, material.pawn_counts)) return false;
        side.position_count = tb_pawn_group_factors(side.group_multipliers, men, order, second_order,
                                                    side.group_sizes, file_group);
    } else {
        if (!tb_piece_group_sizes(side, men, material.leading_kind)) return false;
        side.position_count = tb_piece_group_factors(side.group_multipliers, men, order, side.group_sizes,
                                                     material.leading_kind);
    }
    return side.position_count > 0;
}

// Layout bytes of every file group for `sides` sides (1 for DTZ, 2 for WDL nibbles).
const uint8_t* read_layout(const TbWdlTable& material, TbSideEncoding (*encoding)[2], TbSideEncoding* single,
                           const uint8_t* p, const uint8_t* end, bool both_nibbles, const int counts[16]) {
    const int men = material.man_count;
    const int groups = material.with_pawns ? 4 : 1;
    const bool second_pawns = material.with_pawns && material.pawn_counts[1] > 0;
    // One order byte, a second one if both sides have pawns, and a byte per man: five men with
    // pawns on both sides take 7 bytes per file group.
    const uint64_t step = uint64_t(men) + 1 + (second_pawns ? 1 : 0);
    for (int f = 0; f < groups; ++f) {
        if (bytes_left(p, end) < step) return nullptr;
        const uint8_t order = p[0];
        // Without the second byte both nibbles read as 15, so 15 stands for "no second order" and
        // is refused below when the byte is really there.
        const uint8_t second = second_pawns ? p[1] : 0xFF;
        const uint8_t* pieces = p + 1 + (second_pawns ? 1 : 0);
        for (int s = 0; s < (both_nibbles ? 2 : 1); ++s) {
            const int shift = 4 * s;
            const int second_order = (second >> shift) & 15;
            if (second_pawns && second_order == 15) return nullptr;
            TbSideEncoding& side = both_nibbles ? encoding[f][s] : single[f];
            if (!read_side_layout(material, side, pieces, shift, (order >> shift) & 15, second_order, f, counts))
                return nullptr;
        }
        p += step;
    }
    return p;
}

// Places index, block-length and data areas of the decoders in file order.
bool place_areas(const uint8_t* base, const uint8_t* end, const uint8_t*& p, TbDecoder** decoders,
                 const TbAreaSizes* sizes, int count) {
    // The areas are grouped by type and not by decoder: first all index areas, then all length
    // areas, then all data areas. The order of `decoders` must therefore be the order of their
    // headers.
    for (int i = 0; i < count; ++i) {
        if (bytes_left(p, end) < sizes[i].index_bytes) return false;
        decoders[i]->block_index = p;
        p = advance(p, sizes[i].index_bytes);
    }
    for (int i = 0; i < count; ++i) {
        if (bytes_left(p, end) < sizes[i].length_bytes) return false;
        decoders[i]->block_lengths = p;
        p = advance(p, sizes[i].length_bytes);
    }
    for (int i = 0; i < count; ++i) {
        // A decoder without data takes no space and must not trigger the 64-byte alignment.
        if (sizes[i].data_bytes) {
            // An earlier alignment may have moved `p` past the end, which is caught here before
            // aligning again.
            if (bytes_left(base, end) < distance(base, p)) return false;
            p = align_to(base, p, 64);
            if (bytes_left(p, end) < sizes[i].data_bytes) return false;
        }
        decoders[i]->block_data = p;
        // `tb_decode_value` reads zeros from here on instead of running into the next area.
        decoders[i]->data_end = advance(p, sizes[i].data_bytes);
        p = decoders[i]->data_end;
    }
    return true;
}

// Covers slots that a failed layout never filled, so all eight must be null before loading starts.
// Clearing them makes a second call harmless.
void free_wdl_decoders(TbWdlTable* table) {
    for (int f = 0; f < 4; ++f)
        for (int s = 0; s < 2; ++s) {
            tb_free_decoder(table->decoders[f][s]);
            table->decoders[f][s] = nullptr;
        }
}

bool lay_out_wdl(TbWdlTable* table, const int counts[16]) {
    const uint8_t* base = table->view;
    // `mapping_handle` is used as the length of the mapped file in bytes.
    const uint8_t* end = advance(base, table->mapping_handle);
    // Six bytes cover the magic number and the flag byte, so both can be read without further
    // checks.
    if (table->mapping_handle < 6 || read_u32_le(base) != RTBW_MAGIC) return false;
    const uint8_t flags = base[4];
    const int groups = table->with_pawns ? 4 : 1;
    const int sides = flags & 1 ? 2 : 1;
    // Pawn files carry a decoder per file group, pawnless ones a single group; a material whose
    // sides differ needs both sides to move.
    if (bool(flags & 2) != bool(table->with_pawns)) return false;
    if (sides == 1 && !table->colour_symmetric) return false;
    // Both nibbles are read and checked even when the file has decoders for one side only.
    const uint8_t* p = read_layout(*table, table->encoding, nullptr, base + 5, end, true, counts);
    if (!p) return false;
    p = align_to(base, p, 2);
    TbDecoder* list[8];
    TbAreaSizes sizes[8];
    int count = 0;
    for (int f = 0; f < groups; ++f)
        for (int s = 0; s < sides; ++s) {
            uint8_t flag_byte;
            TbDecoder* d = tb_read_decoder(p, end, table->encoding[f][s].position_count, &sizes[count], &p,
                                           &flag_byte, TB_KIND_WDL);
            if (!d) return false;
            // Stored at once, so that a failure in a later sub-table still lets the caller free
            // this decoder.
            table->decoders[f][s] = d;
            list[count++] = d;
        }
    table->file_groups = uint8_t(groups);
    return place_areas(base, end, p, list, sizes, count);
}

bool lay_out_dtz(TbDtzTable* table, const int counts[16]) {
    const uint8_t* base = table->view;
    const uint8_t* end = advance(base, table->mapping_handle);
    if (table->mapping_handle < 6 || read_u32_le(base) != RTBZ_MAGIC) return false;
    const uint8_t flags = base[4];
    const int groups = table->with_pawns ? 4 : 1;
    if (bool(flags & 2) != bool(table->with_pawns)) return false;
    // A temporary carrying just the material fields that `read_layout` reads, so that both file
    // types share that code.
    TbWdlTable material;
    memset(&material, 0, sizeof material);
    material.man_count = table->man_count;
    material.with_pawns = table->with_pawns;
    material.leading_kind = table->leading_kind;
    material.pawn_counts[0] = table->pawn_counts[0];
    material.pawn_counts[1] = table->pawn_counts[1];
    const uint8_t* p = read_layout(material, nullptr, table->encoding, base + 5, end, false, counts);
    if (!p) return false;
    p = align_to(base, p, 2);
    TbAreaSizes sizes[4];
    for (int f = 0; f < groups; ++f) {
        TbDecoder* d = tb_read_decoder(p, end, table->encoding[f].position_count, &sizes[f], &p,
                                       &table->dtz_flags[f], TB_KIND_DTZ);
        if (!d) return false;
        table->decoders[f] = d;
    }
    table->file_groups = uint8_t(groups);
    const uint8_t* maps = p;
    bool any_maps = false;
    for (int f = 0; f < groups; ++f) {
        if (!(table->dtz_flags[f] & 2)) continue;
        any_maps = true;
        for (int k = 0; k < 4; ++k) {
            // First the length byte itself must be inside the file, then the number of values it
            // announces.
            if (bytes_left(p, end) < 1 || bytes_left(p + 1, end) < p[0]) return false;
            // Offsets count from the start of all maps to a map's first value, past its length
            // byte. If the first map has 3 values, it gets offset 1 and the next one 5. At most 16
            // maps of 256 bytes fit well into 16 bits.
            table->map_offsets[f][k] = uint16_t(distance(maps, p + 1));
            table->map_lengths[f][k] = p[0];
            p += 1 + p[0];
        }
    }
    table->value_maps = maps;
    // Decoder headers have even lengths, but maps can end on an odd offset.
    if (any_maps || table->with_pawns) p = align_to(base, p, 2);
    return place_areas(base, end, p, table->decoders, sizes, groups);
}

}  // namespace

// Returns a decoder for one sub-table, or null if the header is damaged or memory runs out. On
// success `*header_end` is where the next header starts and `sizes` tells `place_areas` how much
// to reserve; the area pointers stay null until then.
TbDecoder* tb_read_decoder(const uint8_t* header, const uint8_t* file_end, uint64_t position_count,
                           TbAreaSizes* sizes, const uint8_t** header_end, uint8_t* flag_byte, int kind) {
    *sizes = TbAreaSizes{0, 0, 0};
    if (bytes_left(header, file_end) < 2) return nullptr;
    *flag_byte = header[0];
    // The top bit marks a sub-table with one value for all positions. Its header is two bytes long
    // and it has no areas, so `sizes` stays zero.
    if (header[0] & 0x80) {
        TbDecoder* d = static_cast<TbDecoder*>(calloc(1, sizeof(TbDecoder)));
        if (!d) return nullptr;
        // Span 0 is the mark by which `tb_decode_value` recognises a constant table, whose value
        // is kept in `shortest_code`. Ordinary headers with index bits 0 are refused below for
        // that reason.
        d->index_span_log2 = 0;
        d->shortest_code = kind == TB_KIND_WDL ? header[1] : 0;
        *header_end = header + 2;
        return d;
    }
    if (bytes_left(header, file_end) < 12) return nullptr;
    const int block_bits = header[1], index_bits = header[2];
    const uint32_t extra_blocks = header[3], real_blocks = read_u32_le(header + 4);
    const int longest = header[8], shortest = header[9];
    if (block_bits > 30 || index_bits < 1 || index_bits > 32) return nullptr;
    // Codes of up to 32 bits fit the decoder's 32-bit window and keep the shifts below in range.
    if (shortest < 1 || longest > 32 || shortest > longest || position_count == 0) return nullptr;
    const int lengths = longest - shortest + 1;
    if (bytes_left(header, file_end) < uint64_t(12 + 2 * lengths)) return nullptr;
    const uint32_t symbols = read_u16_le(header + 10 + 2 * lengths);
    // Halves have 12 bits and `marks` has 4096 places, so no larger symbol count can be handled.
    if (symbols == 0 || symbols > 4096) return nullptr;
    // The last term pads an odd symbol count to an even length: 5 symbols take 15 bytes plus 1.
    const uint64_t header_bytes = 12 + 2 * uint64_t(lengths) + 3 * uint64_t(symbols) + (symbols & 1);
    if (bytes_left(header, file_end) < header_bytes) return nullptr;

    // The struct, the code bases and the spans share one allocation. The 64-bit bases come before
    // the byte-sized spans to stay aligned.
    const size_t bytes = sizeof(TbDecoder) + sizeof(uint64_t) * lengths + symbols;
    TbDecoder* d = static_cast<TbDecoder*>(calloc(1, bytes));
    if (!d) return nullptr;
    d->code_bases = reinterpret_cast<uint64_t*>(d + 1);
    d->symbol_spans = reinterpret_cast<uint8_t*>(d->code_bases + lengths);
    d->code_offsets = header + 10;
    d->symbol_pairs = header + 12 + 2 * lengths;
    d->symbol_count = symbols;
    d->block_size_log2 = uint8_t(block_bits);
    d->index_span_log2 = uint8_t(index_bits);
    d->shortest_code = uint8_t(shortest);
    d->longest_code = uint8_t(longest);
    d->real_blocks = real_blocks;
    d->length_entries = real_blocks + extra_blocks;
    // Rounded up, so a partly filled last span has an entry too: 1000 positions with 6 index bits
    // need 16.
    d->index_entries = (position_count + (uint64_t(1) << index_bits) - 1) >> index_bits;

    uint8_t marks[4096];
    memset(marks, SYMBOL_UNDONE, symbols);
    for (uint32_t s = 0; s < symbols; ++s)
        if (!tb_symbol_length(d, s, marks)) {
            free(d);
            return nullptr;
        }

    // Canonical codes: longer codes take the smaller numbers, so a left-aligned window is
    // compared against the first code of each length from the shortest on.
    int64_t base = 0;
    // The recurrence runs from the longest length to the shortest. The difference of two offsets
    // is the number of codes of the longer length; the first code after them, halved, is the first
    // of the shorter length. With lengths 1 and 2 and offsets 2 and 0, the 2-bit codes are 00 and
    // 01, and (0 + 2 - 0) / 2 = 1 is the first 1-bit code.
    d->code_bases[lengths - 1] = 0;
    for (int i = lengths - 2; i >= 0; --i) {
        const int64_t first_here = read_u16_le(d->code_offsets + 2 * i);
        const int64_t first_next = read_u16_le(d->code_offsets + 2 * (i + 1));
        base = (base + first_here - first_next) / 2;
        // Equality is allowed: shifted below it becomes 2^32, above any 32-bit window, so that
        // length is never matched.
        if (base < 0 || base > (int64_t(1) << (shortest + i))) {
            free(d);
            return nullptr;
        }
        d->code_bases[i] = uint64_t(base);
    }
    for (int i = 0; i < lengths; ++i) d->code_bases[i] <<= 32 - (shortest + i);

    // An index entry is a 4-byte block number and a 2-byte offset; a block length takes 2 bytes.
    sizes->index_bytes = 6 * d->index_entries;
    sizes->length_bytes = 2 * uint64_t(d->length_entries);
    sizes->data_bytes = uint64_t(real_blocks) << block_bits;
    *header_end = header + header_bytes;
    return d;
}

void tb_free_decoder(TbDecoder* decoder) { free(decoder); }

// Returns the value stored for a position index, or -1 when the index or the file's contents lead
// outside the table. The index gives a nearby block, the block lengths lead to the right one, and
// its codes are then skipped symbol by symbol until one covers the position.
int tb_decode_value(const TbDecoder* d, uint64_t index) {
    if (d->index_span_log2 == 0) return d->shortest_code;
    const int bits = d->index_span_log2;
    const uint64_t main = index >> bits;
    if (main >= d->index_entries) return -1;
    const uint8_t* entry = d->block_index + 6 * main;
    uint64_t block = read_u32_le(entry);
    // An entry describes the middle of its span, so the distance from there is added to its
    // offset. With 6 bits, index 100 lies in span 1 at 36, which is 4 past the middle; a stored
    // offset of 10 makes 14.
    int64_t offset = int64_t(index & ((uint64_t(1) << bits) - 1)) - (int64_t(1) << (bits - 1)) +
                     int64_t(read_u16_le(entry + 4));
    if (block >= d->length_entries) return -1;
    // Lengths are stored minus one. Offset -16 with a previous block of 100 values, stored as 99,
    // becomes 84 in that block.
    while (offset < 0) {
        if (block == 0) return -1;
        --block;
        offset += int64_t(read_u16_le(d->block_lengths + 2 * block)) + 1;
    }
    while (offset > int64_t(read_u16_le(d->block_lengths + 2 * block))) {
        offset -= int64_t(read_u16_le(d->block_lengths + 2 * block)) + 1;
        if (++block >= d->length_entries) return -1;
    }
    // The extra length entries have no data behind them.
    if (block >= d->real_blocks) return -1;

    const uint8_t* word = advance(d->block_data, block << d->block_size_log2);
    const uint8_t* end = d->data_end;
    auto next_word = [&]() -> uint64_t {
        uint64_t w = 0;
        // Words are big-endian, so the first bit of the stream ends up as the top bit of the
        // buffer. Zeros after the end let the last codes be read through a full window.
        for (int i = 0; i < 4; ++i, ++word) w = w << 8 | (word < end ? *word : 0);
        return w;
    };
    uint64_t buffer = next_word() << 32;
    buffer |= next_word();
    int available = 64;
    const int shortest = d->shortest_code;
    uint32_t symbol;
    for (;;) {
        const uint64_t window = buffer >> 32;
        // The longest length has base 0, which no window is below, so this search always stops
        // inside the array.
        int l = shortest;
        while (d->code_bases[l - shortest] > window) ++l;
        // The first symbol number of this length plus the distance from its first code, counted in
        // codes of `l` bits.
        symbol = read_u16_le(d->code_offsets + 2 * (l - shortest)) +
                 uint32_t((window - d->code_bases[l - shortest]) >> (32 - l));
        if (symbol >= d->symbol_count) return -1;
        if (offset < int64_t(d->symbol_spans[symbol]) + 1) break;
        // Each skipped symbol lowers the offset by at least 1, so the loop ends.
        offset -= int64_t(d->symbol_spans[symbol]) + 1;
        buffer <<= l;
        available -= l;
        // Refilling at 32 bits or fewer keeps the upper half of the buffer valid for the next
        // code. With 24 bits left the new word moves up by 8 and 56 are available.
        if (available <= 32) {
            buffer |= next_word() << (32 - available);
            available += 32;
        }
    }
    // Walks down the pair tree to the single value at `offset`. It needs no checks of its own,
    // since `tb_symbol_length` has already refused cycles and halves out of range.
    for (;;) {
        const uint8_t* pair = d->symbol_pairs + 3 * symbol;
        const uint32_t right = right_half(pair);
        if (right == LITERAL_MARK) return pair[0];
        const uint32_t left = left_half(pair);
        if (offset < int64_t(d->symbol_spans[left]) + 1) {
            symbol = left;
        } else {
            // The values of the left half come first: offset 3 with 2 values on the left is offset
            // 1 on the right.
            offset -= int64_t(d->symbol_spans[left]) + 1;
            symbol = right;
        }
    }
}

// Returns 1 when the table is ready. A file that cannot be mapped gives 0 without a message; a
// damaged one is reported, and its decoders and mapping are released so that the table looks
// unloaded again.
int tb_load_wdl_file(TbWdlTable* table, const char* name) {
    table->view = tb_map_file(name, ".rtbw", &table->mapping_handle);
    if (!table->view) return 0;
    int counts[16];
    tb_count_men_of_name(name, counts);
    if (!lay_out_wdl(table, counts)) {
        printf("Corrupted table.\n");
        fflush(stdout);
        free_wdl_decoders(table);
        tb_unmap_file(table->view, table->mapping_handle);
        table->view = nullptr;
        table->mapping_handle = 0;
        return 0;
    }
    return 1;
}

// Expects the file to be mapped in `table->view` already. On failure it leaves that mapping, and
// the decoders made so far, in the table.
int tb_load_dtz_file(TbDtzTable* table, const char* name) {
    if (!table->view) return 0;
    int counts[16];
    tb_count_men_of_name(name, counts);
    if (!lay_out_dtz(table, counts)) {
        printf("Corrupted table.\n");
        fflush(stdout);
        return 0;
    }
    return 1;
}
