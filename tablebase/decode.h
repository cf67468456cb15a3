// Table files laid out at their first probe: header and layout bytes read and checked against
// the file's length, one Huffman decoder per stored sub-table, and `tb_decode_value`, which
// reads the stored byte of one position index from its compressed block.
#pragma once
#include <cstdint>
#include "tablebase/registry.h"

constexpr uint32_t RTBW_MAGIC = 0x5D23E871;
constexpr uint32_t RTBZ_MAGIC = 0xA50C66D7;

struct TbDecoder {
    const uint8_t* block_index;      // entries {u32 block, u16 offset}
    const uint8_t* block_lengths;    // u16 per block: values in the block minus one
    const uint8_t* block_data;
    const uint8_t* data_end;
    const uint8_t* code_offsets;     // u16 first symbol of each code length, from the shortest
    const uint8_t* symbol_pairs;     // three bytes per symbol
    uint64_t* code_bases;            // per code length, left-aligned in a 32-bit window
    uint8_t* symbol_spans;           // values a symbol stands for, minus one
    uint64_t index_entries;
    uint32_t real_blocks;
    uint32_t length_entries;
    uint32_t symbol_count;
    uint8_t block_size_log2;
    uint8_t index_span_log2;         // 0 for a constant decoder
    uint8_t shortest_code;           // the value itself for a constant decoder
    uint8_t longest_code;
};

enum { TB_KIND_WDL = 0, TB_KIND_DTZ = 1 };

// Area sizes: index, block lengths, data.
struct TbAreaSizes {
    uint64_t index_bytes, length_bytes, data_bytes;
};

int tb_load_wdl_file(TbWdlTable* table, const char* name);
int tb_load_dtz_file(TbDtzTable* table, const char* name);

// Null when the header is damaged (outside the file, impossible fields, cyclic symbols).
TbDecoder* tb_read_decoder(const uint8_t* header, const uint8_t* file_end, uint64_t position_count,
                           TbAreaSizes* sizes, const uint8_t** header_end, uint8_t* flag_byte, int kind);
void tb_free_decoder(TbDecoder* decoder);

// The stored byte 0..255 at `index`, or -1 when the data it leads to is damaged.
int tb_decode_value(const TbDecoder* decoder, uint64_t index);
