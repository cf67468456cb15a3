#include "engine/processes.h"
#include <cstdlib>
#include "platform/clock.h"

jmp_buf restart_jump;

void jump_to_restart() { longjmp(restart_jump, 1); }

void start_child_processes() {}

void stop_child_processes() {}

void quit_engine(int code) {
    stop_child_processes();
    exit(code);
}

void serve_split_points() {
    for (;;) sleep_ms(1);
}
