// What the processes of one search share: the `SharedArea` record (counters, process masks, the
// split points, the tablebase settings), the locked operations on its words, and this process's
// role among them. engine/shared_mappings.* maps the record and sets the role at start-up; the
// search and the command loop write the words through the helpers below.
#pragma once
#include <cstdint>
#include "platform/build_config.h"
#include "search/split_point.h"
#include "search/split_stats.h"

struct SharedArea {
    SharedWord64 node_total;
    SharedWord64 tb_hits;
    SharedWord64 active_split_points;
    SharedWord64 busy_processes;
    SharedProcessMask stop_requests;
    SharedWord64 cutoff_split_points;
    SharedWord64 hash_entry_count;
    int32_t process_count;
    SplitPoint split_points[MAX_SPLIT_POINTS];
    SharedProcessMask tb_reload_mask;
    char tb_path_text[1024];
    int32_t wdl_pieces;
    int32_t dtz_pieces;
    SharedProcessMask memory_ready;
#ifdef VELK_SPLIT_STATS
    SplitStats stats[MAX_PROCESSES];
#endif
};

extern SharedArea* shared_area;

// The role of this process, fixed at start-up: the main process reads commands and runs the
// root; children (slots 1 and up) only help at split points.
extern int32_t is_main_process;
extern int32_t is_child_process;
extern int32_t owner_process_id;
extern int32_t process_slot;
extern int32_t process_count;

// Locked operations on the shared words, the same instructions in every build.
static_assert(__atomic_always_lock_free(sizeof(uint64_t), 0), "8-byte shared words need lock-free atomics");
static_assert(__atomic_always_lock_free(sizeof(ProcessMask), 0), "process masks need lock-free atomics");
template <typename T> inline void shared_or(T* word, T bits) { __atomic_fetch_or(word, bits, __ATOMIC_SEQ_CST); }
template <typename T> inline void shared_and(T* word, T bits) { __atomic_fetch_and(word, bits, __ATOMIC_SEQ_CST); }
template <typename T> inline void shared_add(T* word, T amount) { __atomic_fetch_add(word, amount, __ATOMIC_SEQ_CST); }
template <typename T> inline T shared_exchange(T* word, T value) { return __atomic_exchange_n(word, value, __ATOMIC_SEQ_CST); }
template <typename T> inline void shared_store(T* word, T value) { __atomic_store_n(word, value, __ATOMIC_SEQ_CST); }
// Clears bit `bit` and tells whether it was set.
template <typename T> inline bool shared_test_and_reset(T* word, int bit) {
    const T mask = T(1) << bit;
    return (__atomic_fetch_and(word, T(~mask), __ATOMIC_SEQ_CST) & mask) != 0;
}

// Bit `slot` of `busy_processes` is set while that process works on a search; bit 0, the main
// process, is set for the whole of a search run, and children wait on it.
inline void set_busy_bit(int slot) { shared_or<uint64_t>(&shared_area->busy_processes, uint64_t(1) << slot); }
inline void clear_busy_bit(int slot) { shared_and<uint64_t>(&shared_area->busy_processes, ~(uint64_t(1) << slot)); }

// Bit `slot` of `memory_ready` is set by that child once the memory it searches on is in place;
// a restart clears the mask before it starts new children.
inline void set_memory_ready_bit(int slot) { shared_or(&shared_area->memory_ready, ProcessMask(ProcessMask(1) << slot)); }

// Asks every child slot, started or not, to reload the tablebases from `tb_path_text` at its
// next work step; slot 0 is the main process, which sets its own path directly.
static_assert(sizeof(ProcessMask) * 8 == MAX_PROCESSES, "a process mask has one bit a slot");
inline void request_tablebase_reload() { shared_or(&shared_area->tb_reload_mask, ProcessMask(~ProcessMask(1))); }
