#include "engine/processes.h"
#include <cstdio>
#include <cstdlib>
#include "engine/control.h"
#include "engine/shared_mappings.h"
#include "platform/process.h"

jmp_buf restart_jump;
int32_t child_process_handles[MAX_PROCESSES];

void jump_to_restart() { longjmp(restart_jump, 1); }

int32_t spawn_child_process(int32_t slot) {
    int error = 0;
    const int pid = spawn_engine_child(owner_process_id, slot, &error);
    if (!pid) {
        printf("Error %d\n", error);
        fflush(stdout);
    }
    return pid;
}

void start_child_processes() {
    for (int slot = 1; slot < process_count; ++slot) child_process_handles[slot] = spawn_child_process(slot);
}

static bool child_processes_due = false;

void schedule_child_processes() { child_processes_due = true; }

bool children_due() { return child_processes_due; }

void start_due_child_processes() {
    if (!child_processes_due) return;
    child_processes_due = false;
    start_child_processes();
}

// Async-signal-safe: used by the exit signal handler as well.
void stop_child_processes() {
    for (int slot = 1; slot < MAX_PROCESSES; ++slot)
        if (child_process_handles[slot] > 0) terminate_process(child_process_handles[slot]);
    for (int slot = 1; slot < MAX_PROCESSES; ++slot) {
        const int pid = child_process_handles[slot];
        child_process_handles[slot] = 0;
        if (pid > 0) wait_for_process(pid);
    }
}

static void end_engine_now() {
    stop_child_processes();
    unlink_shared_mappings();
}

static void end_children_at_exit() { stop_child_processes(); }

void install_engine_exit_handlers() {
    install_exit_signal_handlers(end_engine_now);
    atexit(end_children_at_exit);
}

void quit_engine(int code) {
    // Waiting for the children costs little and means that when this process is gone, so are they.
    stop_child_processes();
    exit(code);
}

bool restart_in_progress = false;

void restart_processes() {
    restart_in_progress = true;
    stop_child_processes();
    // Only now that no child runs can the masks and split points be reset without a child seeing
    // half of it. A child killed while holding a split point's lock would leave the lock held
    // forever, so the locks are freed as well.
    shared_store(&shared_area->active_split_points, uint64_t(0));
    shared_store(&shared_area->busy_processes, uint64_t(0));
    shared_store(&shared_area->stop_requests, ProcessMask(0));
    shared_store(&shared_area->memory_ready, ProcessMask(0));
    for (SplitPoint& split : shared_area->split_points) {
        split.active = 0;
        shared_store(&split.lock, int32_t(0));
    }
    shared_area->hash_entry_count = hash_entry_count;
    if (pending_process_count) {
        process_count = pending_process_count;
        shared_area->process_count = process_count;
        pending_process_count = 0;
    }
    request_tablebase_reload();
}
