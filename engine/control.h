// Process-wide state of engine control: the pending process and hash counts, the options the
// search does not read, and the command line being executed. Every process has its own copy. The
// search's own options, limits and process role are in search/limits.h and search/shared_area.h.
#pragma once
#include <cstdint>
#include "platform/build_config.h"
#include "search/engine_calls.h"
#include "search/limits.h"
#include "search/shared_area.h"

constexpr int INPUT_LINE_SIZE = 65536;

extern int32_t cpu_count;
extern int32_t pending_process_count;
extern uint64_t hash_entry_count;
extern int32_t hash_realloc_needed;

extern int32_t large_pages_enabled;

extern char input_line[INPUT_LINE_SIZE];

// Executes the line already in `input_line` (the line feed removed, its tokens one blank apart).
void execute_command_line();
// Default process count for this machine: logical processors capped at MAX_PROCESSES, halved
// where cores run two logical processors (x86-64 builds).
int default_process_count(int logical_processors, bool smt_present);
// Decimal integer as the option and command readers take it: leading blanks and a sign allowed,
// reading stops at the first non-digit, no digits give 0.
int parse_decimal(const char* text);
// Rewrites a command line in place so that its tokens stand one blank apart: any run of blanks
// and tabs separates two tokens, and blanks, tabs and carriage returns at either end go. A
// setoption line keeps its value, from the first token after the word value, as it came (only
// its trailing blanks go), since a directory name may hold blanks of its own.
void tidy_command_line(char* line);
