#include "engine/epd.h"
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include "board/position.h"
#include "board/setup.h"
#include "engine/control.h"
#include "engine/go.h"
#include "engine/shared_mappings.h"
#include "eval/evaluate.h"
#include "platform/clock.h"
#include "search/driver.h"
#include "search/limits.h"
#include "search/output.h"
#include "search/root.h"

constexpr int EPD_MAX_POSITIONS = 4000;

// Reads one line of the file into input_line without its line feed. A line longer than the
// buffer is dropped whole. Returns false at the end of the file.
static bool read_epd_line(FILE* file, bool& too_long) {
    too_long = false;
    if (!fgets(input_line, INPUT_LINE_SIZE, file)) return false;
    char* line_feed = strchr(input_line, '\n');
    if (line_feed) {
        *line_feed = 0;
        return true;
    }
    // The last line may lack a line feed; having reached the end of the file, it is still whole.
    if (feof(file)) return true;
    too_long = true;
    int c;
    while ((c = fgetc(file)) != EOF && c != '\n') {
    }
    return true;
}

// Deepens by two half plies from 4 until d reaches twice the asked depth: depth 5 runs 4, 6, 8 and
// 10, while depth 1 or 2 runs only 4.
template <Colour Us>
static void search_epd_position(void* context) {
    const int depth_plies = *static_cast<int*>(context);
    for (int d = 4; d < 128; d += 2) {
        last_iteration_depth = d;
        searching = 1;
        set_busy_bit(0);
        root_search<Us>(-MATE_SCORE, MATE_SCORE, d);
        if (d >= 2 * depth_plies) break;
    }
}

uint64_t cmd_epd(int depth, const char* file_name) {
    FILE* file = fopen(file_name, "re");
    if (!file) {
        printf("File not found\n");
        fflush(stdout);
        return 0;
    }
    // The test turns the info lines and the input polling off; a later search gets them back.
    const int32_t saved_info_output = info_output_enabled;
    const int32_t saved_input_polling = input_polling_enabled;
    infinite_search = 1;
    info_output_enabled = 0;
    input_polling_enabled = 0;
    uint64_t total_time = 1, total_nodes = 0;
    double log_sum = 0.0;
    int count = 0;
    SPLIT_STATS_ONLY(reset_split_stats();)
    for (int lines = 0; lines < EPD_MAX_POSITIONS; ++lines) {
        bool too_long;
        if (!read_epd_line(file, too_long)) break;
        if (too_long || !load_fen(input_line)) continue;
        evaluate();
        for_side(current_ply->side_to_move, [](auto us) { build_root_move_list<us>(); });
        infinite_search = 0;
        hard_time_limit = soft_time_limit = 100000000;
        movetime_mode = 1;
        max_search_depth = 127;
        stop_requested = 0;
        // The root searches read the last iteration's score from depth 12 on; every position
        // starts from the value of a fresh start, not from whatever search ran before the test.
        previous_iteration_score = 0;
        reset_node_counters();
        ++count;
        search_start_time = time_now_ms();
        for_side(current_ply->side_to_move, [&depth](auto us) { run_abortable(search_epd_position<us>, &depth); });
        clear_busy_bit(0);
        searching = 0;
        current_ply = ply_stack;
        int t = int(int32_t(time_now_ms() - search_start_time));
        if (t < 1) t = 1;
        total_time += uint64_t(t);
        total_nodes += shared_area->node_total;
        log_sum += std::log(double(t));
        printf("Position %d: %d [%.0lf, %" PRIu64 "]\n", count, t, std::exp(log_sum / count), total_nodes * 1000 / total_time);
        fflush(stdout);
    }
    SPLIT_STATS_ONLY(print_split_stats();)
    if (count == 0) printf("Empty file\n");
    fflush(stdout);
    fclose(file);
    info_output_enabled = saved_info_output;
    input_polling_enabled = saved_input_polling;
    return total_nodes;
}
