// The record every process of one engine shares. For now it lives in process memory; the shared
// mapping takes it over once child processes exist.
#pragma once
#include <cstdint>
#include "platform/build_config.h"

struct SharedArea {
    uint64_t node_total;
    uint64_t tb_hits;
    uint64_t active_split_points;
    uint64_t busy_processes;
    ProcessMask stop_requests;
    uint64_t cutoff_split_points;
    uint64_t hash_entry_count;
    int32_t process_count;
    ProcessMask tb_reload_mask;
    char tb_path_text[1024];
    int32_t wdl_pieces;
    int32_t dtz_pieces;
};

extern SharedArea* shared_area;
