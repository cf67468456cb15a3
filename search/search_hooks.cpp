/*
 * Holds the node-publishing counters and forwards the searches' service call to the split points.
 */
#include "search/search_hooks.h"
#include "search/split_point.h"

uint64_t nodes_published;
uint64_t nodes_at_last_poll;

void serve_split_points_from_search() { serve_split_points(); }
