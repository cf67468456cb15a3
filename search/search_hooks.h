// Where the searches meet the rest of the engine between nodes: node publishing counters and
// the split-point service.
#pragma once
#include <cstdint>

extern uint64_t nodes_published;
extern uint64_t nodes_at_last_poll;

void serve_split_points_from_search();
void close_split_points_from(int height);
