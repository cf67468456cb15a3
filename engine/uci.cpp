// The UCI command loop: one input line per call, executed against the command table. During a
// search this is re-entered from the input poll, so it must leave alone everything the search
// stands on: position, go, epd, ucinewgame, Clear Hash and the options that need a restart.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include "engine/control.h"
#include "engine/epd.h"
#include "engine/game.h"
#include "engine/go.h"
#include "engine/processes.h"
#include "engine/shared_mappings.h"
#include "engine/startup.h"
#include "platform/console.h"
#include "search/driver.h"
#include "search/output.h"
#include "search/root.h"
#include "tablebase/registry.h"

static bool line_is(const char* word) { return strcmp(input_line, word) == 0; }
static bool line_begins_with(const char* word) { return strncmp(input_line, word, strlen(word)) == 0; }

static void print_uci_reply() {
    const int most_threads = cpu_count < MAX_PROCESSES ? cpu_count : MAX_PROCESSES;
    printf("id name Velk%s\n", BUILD_SUFFIX);
    printf("id author Dravik\n");
    printf("option name Hash type spin min 1 max %d default 16\n", MAX_HASH_MB);
    printf("option name Ponder type check default false\n");
    printf("option name MultiPV type spin min 1 max 64 default 1\n");
    printf("option name Clear Hash type button\n");
    printf("option name PV Hash type check default true\n");
    printf("option name Aspiration window type check default true\n");
    printf("option name Threads type spin min 1 max %d default %d\n", most_threads, process_count);
    printf("option name Large memory pages type check default true\n");
    printf("option name TBPath type string default <empty>\n");
    printf("option name WdlPieces type spin min 0 max 6 default 0\n");
    printf("option name DtzPieces type spin min 0 max 6 default 0\n");
    printf("uciok\n");
    // The C library buffers output that goes to a pipe; without the flush the GUI could go on
    // waiting for "uciok".
    fflush(stdout);
}

// The ponder search becomes the timed search whose limits "go" already computed.
static void apply_ponderhit() {
    int stop = stop_requested;
    if (root_list[0] && !root_list[1]) stop = 1;
    infinite_search = 0;
    ponder_search = 0;
    stop_requested = stop;
    if (!iteration_flags.score_dropped && !iteration_flags.failed_low &&
        is_time_up(saved_iteration_flags, elapsed_at_iteration, 0))
        stop_requested = 1;
}

// The order must match OPTION_KEYS row for row: handle_setoption passes the table index to
// act_on_option as the option number, so moving a row in one place alone would set a different
// option.
enum OptionId {
    OPTION_HASH, OPTION_THREADS, OPTION_TBPATH, OPTION_WDL_PIECES, OPTION_DTZ_PIECES, OPTION_MULTIPV,
    OPTION_PONDER, OPTION_CLEAR_HASH, OPTION_PV_HASH, OPTION_LARGE_PAGES, OPTION_ASPIRATION,
};

struct OptionKey {
    const char* key_word;
    const char* full_name;
    // The rows marked false lead to jump_to_restart or new_game, which must not happen under a
    // running search.
    bool settable_during_search;
};

// Tested in this order; a token names an option when it begins with the key word.
static const OptionKey OPTION_KEYS[] = {
    {"Hash", "Hash", false},
    {"Threads", "Threads", false},
    {"TBPath", "TBPath", true},
    {"WdlPieces", "WdlPieces", true},
    {"DtzPieces", "DtzPieces", true},
    {"MultiPV", "MultiPV", true},
    {"Ponder", "Ponder", true},
    {"Clear", "Clear Hash", false},
    {"PV", "PV Hash", true},
    {"Large", "Large memory pages", false},
    {"Aspiration", "Aspiration window", true},
};

static void set_tablebase_path(const char* value) {
    // A path that does not fit the shared text is refused rather than cut into a wrong path;
    // the tables of the previous path stay in use, and the user is told why nothing changed.
    const size_t length = strlen(value), limit = sizeof shared_area->tb_path_text - 1;
    if (length > limit) {
        printf("info string TBPath of %d characters refused (at most %d), keeping the previous path\n", int(length),
               int(limit));
        fflush(stdout);
        return;
    }
    strcpy(shared_area->tb_path_text, value);
    tb_set_path(shared_area->tb_path_text);
    request_tablebase_reload();
}

static void act_on_option(int option, const char* value) {
    const bool flag = value[0] == 't';
    switch (option) {
    case OPTION_HASH: {
        int megabytes = parse_decimal(value);
        if (megabytes < 1) megabytes = 1;
        if (megabytes > MAX_HASH_MB) megabytes = MAX_HASH_MB;
        while (megabytes & (megabytes - 1)) megabytes &= megabytes - 1;
        const uint64_t entries = uint64_t(megabytes) * 65536u;
        if (entries != hash_entry_count) {
            hash_entry_count = entries;
            hash_realloc_needed = 1;
            jump_to_restart();
        }
        break;
    }
    case OPTION_THREADS: {
        int count = parse_decimal(value);
        if (count != process_count) {
            if (count < 1) count = 1;
            if (count > MAX_PROCESSES) count = MAX_PROCESSES;
            pending_process_count = count;
            hash_realloc_needed = 0;
            jump_to_restart();
        }
        break;
    }
    case OPTION_TBPATH: set_tablebase_path(value); break;
    case OPTION_WDL_PIECES: shared_area->wdl_pieces = parse_decimal(value); break;
    case OPTION_DTZ_PIECES: shared_area->dtz_pieces = parse_decimal(value); break;
    case OPTION_MULTIPV:
        multipv_count = parse_decimal(value);
        stop_requested = 1;
        break;
    case OPTION_PONDER: ponder_enabled = flag; break;
    case OPTION_CLEAR_HASH: reset_keeping_position(true); break;
    case OPTION_PV_HASH: pv_hash_enabled = flag; break;
    case OPTION_LARGE_PAGES:
        if (int32_t(flag) != large_pages_enabled) {
            large_pages_enabled = flag;
            hash_realloc_needed = 1;
            jump_to_restart();
        }
        break;
    case OPTION_ASPIRATION: aspiration_enabled = flag; break;
    }
}

static void handle_setoption() {
    // strtok_r writes terminators into its text, so it gets a copy. The value is later taken from
    // the untouched input_line, which lets a path with spaces arrive whole.
    static char tokens[INPUT_LINE_SIZE];
    const size_t line_length = strlen(input_line);
    memcpy(tokens, input_line, line_length + 1);
    char* saved = nullptr;
    char* token = strtok_r(tokens, " ", &saved); // "setoption" itself
    while ((token = strtok_r(nullptr, " ", &saved)) != nullptr) {
        for (int option = 0; option < int(sizeof OPTION_KEYS / sizeof OPTION_KEYS[0]); ++option) {
            const OptionKey& key = OPTION_KEYS[option];
            if (strncmp(token, key.key_word, strlen(key.key_word)) != 0) continue;
            // This leaves the table scan but not the token loop. With "Clear Hash" during a
            // search, "Clear" is refused here, then "Hash" is tried and refused as well.
            if (searching && !key.settable_during_search) break;
            // The value stands at a fixed distance from the key word: the full name, then " value ".
            const size_t value_at = size_t(token - tokens) + strlen(key.full_name) + 7;
            // In "setoption name Hash value 64" the token starts at 15, so the value is at 15 + 4
            // + 7 = 26. A button has no value and its offset falls past the end, hence the bound.
            const char* value = value_at < line_length ? input_line + value_at : "";
            act_on_option(option, value);
            return;
        }
    }
}

void execute_command_line() {
    if (line_is("uci")) {
        print_uci_reply();
        if (!searching) new_game(true);
    } else if (line_is("ucinewgame")) {
        if (!searching) {
            stop_requested = 0;
            new_game(true);
        }
    } else if (line_is("isready")) {
        printf("readyok\n");
        fflush(stdout);
    } else if (line_begins_with("position")) {
        if (!searching) cmd_position();
    } else if (line_begins_with("go")) {
        if (!searching) cmd_go();
    } else if (line_begins_with("setoption")) {
        handle_setoption();
    } else if (line_is("stop")) {
        stop_requested = 1;
        // Idle, only a held result is printed: a "stop" that crossed the answer on its way must
        // not give the GUI a second one, which it would take for the answer to its next "go".
        if (!searching) print_held_result();
    } else if (line_is("ponderhit")) {
        apply_ponderhit();
        if (!searching) print_held_result();
    } else if (line_is("quit")) {
        quit_engine(0);
    } else if (line_begins_with("epd")) {
        if (!searching) cmd_epd(strlen(input_line) > 4 ? parse_decimal(input_line + 4) : 0);
    }
}

void process_one_command() {
    if (!read_input_line(input_line, INPUT_LINE_SIZE)) quit_engine(0);
    char* line_feed = strchr(input_line, '\n');
    if (line_feed) *line_feed = 0;
    // UCI lets any white space stand between tokens; from here on one blank does.
    tidy_command_line(input_line);
    // "readyok" promises that a search may start at once, so the memory for it is put in place
    // before, in every process; no sooner, as an option change before it could restart the work.
    if (line_is("isready") || line_begins_with("go") || line_begins_with("epd")) prepare_search_memory();
    execute_command_line();
}
