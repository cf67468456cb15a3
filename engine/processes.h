// Child processes and the restart point of the main process.
#pragma once
#include <csetjmp>

extern jmp_buf restart_jump;

// Leaves the command loop (or a search) for the restart point; never returns.
[[noreturn]] void jump_to_restart();
// Ends every child process without waiting and exits with `code`.
[[noreturn]] void quit_engine(int code);
void start_child_processes();
void stop_child_processes();
// The child's endless service loop.
[[noreturn]] void serve_split_points();
