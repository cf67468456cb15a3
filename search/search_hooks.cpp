#include "search/search_hooks.h"

uint64_t nodes_published;
uint64_t nodes_at_last_poll;

// No split points are opened until the parallel search exists.
void serve_split_points_from_search() {}
void close_split_points_from(int height) { (void)height; }
