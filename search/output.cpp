/*
 * Turns search results into UCI text on standard output. Each of the three printers plays a root
 * move on the live board, lets `collect_pv_line` gather the stored moves that follow, and takes
 * the move back, so the position ends as it began. They share `pv_line`, its length and its limit
 * as scratch space, which each one sets before collecting. With `info_output_enabled` at zero all
 * three return at once, and the bestmove line is dropped too.
 */
#include "search/output.h"
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include "board/make.h"
#include "board/position.h"
#include "board/setup.h"
#include "eval/evaluate.h"
#include "platform/clock.h"
#include "search/limits.h"
#include "search/pv_line.h"
#include "search/root.h"
#include "search/shared_area.h"

int32_t info_output_enabled = 1;
int32_t no_legal_root_move;

constexpr int MATE_DISPLAY_BOUND = 32632;

// Plies to mate become full moves: 32756 gives (32761 - 32756) / 2 = "mate 2", and -32757 gives
// -((-32757 + 32761) / 2) = "mate -2". A score of exactly 32632 still prints as "cp".
void format_score(int score, char* text) {
    if (score > MATE_DISPLAY_BOUND)
        snprintf(text, SCORE_TEXT_SIZE, "mate %d", (32761 - score) / 2);
    else if (score < -MATE_DISPLAY_BOUND)
        snprintf(text, SCORE_TEXT_SIZE, "mate %d", -((score + 32761) / 2));
    else
        snprintf(text, SCORE_TEXT_SIZE, "cp %d", score);
}

static int64_t nodes_per_second() {
    // The signed difference stays right when the 32-bit clock wraps; zero elapsed time returns
    // early, before the division.
    const int64_t elapsed = int32_t(time_now_ms() - search_start_time);
    if (elapsed <= 0) return 0;
    return int64_t(shared_area->node_total * 1000 / uint64_t(elapsed));
}

static void write_line_text(int count) {
    char* p = pv_text;
    for (int i = 0; i < count && pv_line[i]; ++i) {
        if (i) *p++ = ' ';
        move_to_text(pv_line[i], p);
        p += strlen(p);
    }
    *p = 0;
}

void print_pv_info(int depth, int alpha, int beta, int score) {
    if (!info_output_enabled) return;
    int seldepth = 0;
    while (seldepth < 127 && ply_stack[seldepth + 1].attack_map[WHITE]) ++seldepth;
    // The first move already fills slot 0, so collecting starts at length 1 and the limit of 64
    // includes it.
    pv_line_limit = 64;
    Move first = best_root_move ? best_root_move : scored_move_code(root_list[0]);
    if (!first || !move_fits_current_position(first)) return;
    pv_line[0] = first;
    make_move_for_side_to_move(first);
    pv_line_len = 1;
    collect_pv_line();
    unmake_move_of_last_side(first);
    write_line_text(MAX_PV_MOVES);
    char score_text[SCORE_TEXT_SIZE];
    format_score(score, score_text);
    const char* bound = score <= alpha ? " upperbound" : score >= beta ? " lowerbound" : "";
    printf("info depth %d seldepth %d score %s%s nodes %" PRId64 " nps %" PRId64 " tbhits %" PRId64 " pv %s\n", depth,
           seldepth, score_text, bound, int64_t(shared_area->node_total), nodes_per_second(),
           int64_t(shared_area->tb_hits), pv_text);
    fflush(stdout);
}

void print_multipv_info(int depth, int last_searched) {
    if (!info_output_enabled) return;
    for (int i = 0; i < multipv_count && multipv_list[i]; ++i) {
        // Here the line is collected from slot 0 and then shifted up by one, so 63 moves leave
        // room for the root move in front.
        pv_line_limit = 63;
        pv_line_len = 0;
        for (int k = 0; k < 64; ++k) pv_line[k] = 0;
        const Move move = scored_move_code(multipv_list[i]);
        if (!move_fits_current_position(move)) continue;
        make_move_for_side_to_move(move);
        collect_pv_line();
        unmake_move_of_last_side(move);
        memmove(pv_line + 1, pv_line, 63 * sizeof pv_line[0]);
        pv_line[0] = move;
        pv_line[64] = 0;
        write_line_text(64);
        char score_text[SCORE_TEXT_SIZE];
        // The score sits in the upper 16 bits; the signed cast keeps negatives, so 0xFFCE reads as
        // -50.
        format_score(int16_t(uint32_t(multipv_list[i]) >> 16), score_text);
        printf("info multipv %d depth %d score %s nodes %" PRId64 " nps %" PRId64 " tbhits %" PRId64 " pv %s\n", i + 1,
               i > last_searched ? depth - 1 : depth, score_text, int64_t(shared_area->node_total), nodes_per_second(),
               int64_t(shared_area->tb_hits), pv_text);
        fflush(stdout);
    }
}

void print_best_move() {
    if (!info_output_enabled) return;
    // GUIs and match managers keep the last score and depth they read, for their display, their
    // adjudication and the comments of a recorded game: this line repeats the result's depth and
    // score as its info line gave them, and carries no score when no result stands.
    if (root_score_depth > 0) {
        char score_text[SCORE_TEXT_SIZE];
        format_score(root_score, score_text);
        printf("info depth %d score %s nodes %" PRId64 "\n", root_score_depth, score_text,
               int64_t(shared_area->node_total));
    } else {
        printf("info nodes %" PRId64 "\n", int64_t(shared_area->node_total));
    }
    // The fit test and the make below work from `current_ply`, so it must point at the root record
    // first.
    current_ply = ply_stack;
    if (!best_root_move || !move_fits_current_position(best_root_move)) {
        // A GUI waits for a bestmove line after every search, also when there is no move to play.
        if (no_legal_root_move) printf("bestmove 0000\n");
        fflush(stdout);
        return;
    }
    const Move best = best_root_move;
    make_move_for_side_to_move(best);
    // One reply is enough for the ponder move; when none is stored or it is not playable, the
    // length stays 0 and the ponder part is left out.
    pv_line_limit = 1;
    pv_line_len = 0;
    collect_pv_line();
    const Move ponder = pv_line_len > 0 ? pv_line[0] : 0;
    unmake_move_of_last_side(best);
    char best_text[8], ponder_text[8];
    move_to_text(best, best_text);
    if (ponder) {
        move_to_text(ponder, ponder_text);
        printf("bestmove %s ponder %s\n", best_text, ponder_text);
    } else {
        printf("bestmove %s\n", best_text);
    }
    fflush(stdout);
}
