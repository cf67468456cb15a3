// Child processes and the restart of the main process: starting children 1..process_count - 1,
// ending them on quit, on the exit signals and at a restart, and the restart point itself.
#pragma once
#include <csetjmp>
#include <cstdint>
#include "platform/build_config.h"

extern jmp_buf restart_jump;
// Process ids of the running children by slot (slot 0 and failed starts hold 0).
extern int32_t child_process_handles[MAX_PROCESSES];

// Leaves the command loop for the restart point; never returns.
[[noreturn]] void jump_to_restart();
// Ends every child process, waits for them and exits with `code`; the mappings' names go too.
[[noreturn]] void quit_engine(int code);
// Main process: ignore SIGPIPE, and end children and mapping names on SIGTERM, SIGINT, SIGHUP,
// SIGQUIT and at every exit.
void install_engine_exit_handlers();
// Starts one child; its process id, or 0 after printing "Error %d".
int32_t spawn_child_process(int32_t slot);
void start_child_processes();
// At start-up and after a restart the children are only marked as due: an option change that
// follows would end them again. `prepare_search_memory` starts them when a search or "isready"
// first needs them.
void schedule_child_processes();
bool children_due();
void start_due_child_processes();
// Kills every child first, then waits for each.
void stop_child_processes();
// The restart's work before start-up resumes at the restart point: children ended, masks and
// split points cleared, counts published, tablebase reload asked of every child slot; and
// `restart_in_progress` set, which the restart point reads and clears.
void restart_processes();
extern bool restart_in_progress;
