// Counters of the parallel search, compiled in only with -DVELK_SPLIT_STATS: where the processes
// spend their time around split points. Each process writes only its own slot's record, which
// lies on its own cache lines in the shared area, so counting disturbs nothing it measures.
#pragma once
#include <cstdint>

#ifdef VELK_SPLIT_STATS
#include <x86intrin.h>

struct alignas(128) SplitStats {
    uint64_t nodes;             // node growth published
    uint64_t publish_calls;     // node publishing steps
    uint64_t publish_cycles;    // cycles inside them (the shared add and the split-point service)
    uint64_t idle_cycles;       // child: cycles in the service outside a job
    uint64_t job_cycles;        // child: cycles inside jobs
    uint64_t wait_active_spins; // child: pauses waiting for an open split point
    uint64_t wait_chain_spins;  // child: pauses waiting for the slot below to be busy
    uint64_t choose_none;       // child: scans that found no move
    uint64_t choose_recheck;    // child: choices lost on the second check
    uint64_t choose_lock_skips; // child: split points passed over in a scan because their lock was held
    uint64_t jobs_taken;
    uint64_t jobs_recorded;
    uint64_t jobs_dropped;      // stopped, at the record or by a jump
    uint64_t dropped_nodes;     // nodes spent in dropped jobs
    uint64_t cutoffs;           // cut-offs reported by this child
    uint64_t lock_takes;
    uint64_t lock_contended;
    uint64_t lock_spins;
    uint64_t splits_opened;     // main: split points opened
    uint64_t splits_refused;    // main: no free split point
    uint64_t split_jobs;        // main: jobs appended
    uint64_t owner_pass0;       // main: jobs the owner searched in its first pass
    uint64_t owner_takeovers;   // main: jobs the owner took from a child in its second pass
    uint64_t owner_cutoff_jumps;
    uint64_t owner_pass0_nodes;    // main: nodes in its first-pass jobs at split points with no open one above
    uint64_t owner_takeover_nodes; // main: likewise in the jobs it took over
    uint64_t stop_cause;            // child: 1 when the last stop came from a take-over, 2 from a close
    uint64_t dropped_by_cause[3];   // child: nodes of dropped jobs by the cause above
    uint64_t job_nodes_by_depth[4][2]; // child: nodes of jobs by split depth (<10, 10-13, 14-19, 20+), kept and dropped
    uint64_t splits_by_depth[64];
    uint64_t joined_at_close[16]; // main: number of children that took a job, at the close
};
inline uint64_t stats_clock() { return __rdtsc(); }
#define SPLIT_STAT(field, amount) (split_stats_of_this_process()->field += (amount))
#define SPLIT_STATS_ONLY(...) __VA_ARGS__
SplitStats* split_stats_of_this_process();
void reset_split_stats();
void print_split_stats();
#else
#define SPLIT_STAT(field, amount) ((void)0)
#define SPLIT_STATS_ONLY(...)
#endif
