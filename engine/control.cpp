#include "engine/control.h"
#include <cstring>

int32_t cpu_count = 1;
int32_t pending_process_count = 0;
uint64_t hash_entry_count = uint64_t(1) << 20;
int32_t hash_realloc_needed = 1;

int32_t large_pages_enabled = 1;

char input_line[INPUT_LINE_SIZE];

int default_process_count(int logical_processors, bool smt_present) {
    int count = logical_processors < MAX_PROCESSES ? logical_processors : MAX_PROCESSES;
    if (SMT_HALVING && smt_present) {
        const int half = logical_processors / 2;
        if (half < count) count = half;
        // One logical processor halves to 0, which is raised back to 1; 12 give 6 unless
        // MAX_PROCESSES is lower.
        if (count < 1) count = 1;
    }
    return count;
}

int parse_decimal(const char* text) {
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\v' || *text == '\f' || *text == '\r')
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    // Accumulate in 64 bits and saturate, so an absurd number cannot overflow.
    int64_t value = 0;
    while (*text >= '0' && *text <= '9') {
        value = value * 10 + (*text++ - '0');
        // Capping at 2147483647 after each digit also keeps the negated result within int.
        if (value > 0x7fffffff) value = 0x7fffffff;
    }
    return int(negative ? -value : value);
}

static bool is_blank(char c) { return c == ' ' || c == '\t'; }

void tidy_command_line(char* line) {
    const char* in = line;
    char* out = line;
    while (is_blank(*in)) ++in;
    // A setoption value may hold blanks of its own (a directory name in TBPath): from the first
    // token "value" on, the text is kept as it came, but for the separator in front of it.
    const bool setoption = strncmp(in, "setoption", 9) == 0;
    while (*in) {
        // The token is judged by its copy: writing it may already have overwritten where it stood.
        const char* token = out;
        while (*in && !is_blank(*in)) *out++ = *in++;
        const bool value_word = setoption && out - token == 5 && strncmp(token, "value", 5) == 0;
        while (is_blank(*in)) ++in;
        if (!*in) break;
        *out++ = ' ';
        if (value_word) {
            while (*in) *out++ = *in++;
            break;
        }
    }
    while (out > line && (is_blank(out[-1]) || out[-1] == '\r')) --out;
    *out = 0;
}
