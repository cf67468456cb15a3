// Processes: the engine's own id, starting copies of the own executable as child processes,
// ending and reaping them, tying a child's life to its parent, and the exit signals.
#pragma once

int current_process_id();

// Starts /proc/self/exe with the arguments "child", `owner_id` and `slot`, and this process's
// own argv[0] as its argv[0]; its standard input, output and error are /dev/null. Returns the
// child's process id, or 0 with `*error` set.
int spawn_engine_child(int owner_id, int slot, int* error);
// A child started through /proc/self/exe is named "exe"; it takes the base name of the
// argv[0] it was given instead, as the process name that process lists show.
void take_program_name(const char* argument_zero);
// SIGKILL; ids of 0 or less are never signalled. Async-signal-safe.
void terminate_process(int process_id);
// Waits for a child process to end and reaps it. Async-signal-safe.
void wait_for_process(int process_id);
// A child asks to be killed when its parent ends; false when the parent is already not
// `owner_id` (the owner has gone, or the child was started by hand).
bool bind_to_parent(int owner_id);
// Ignores SIGPIPE (a vanished reader shows as the end of input) and routes SIGTERM, SIGINT,
// SIGHUP and SIGQUIT to `cleanup`, after which the process dies of the signal as it would have
// (SIGQUIT with a core dump where the core limit allows one).
// `cleanup` must be async-signal-safe.
void install_exit_signal_handlers(void (*cleanup)());
