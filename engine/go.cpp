#include "engine/go.h"
#include <cstdio>
#include <cstring>
#include "board/legality.h"
#include "board/make.h"
#include "board/position.h"
#include "board/setup.h"
#include "engine/control.h"
#include "engine/shared_mappings.h"
#include "eval/evaluate.h"
#include "platform/console.h"
#include "search/driver.h"
#include "search/output.h"
#include "search/root.h"

// Copies one move text (four characters and an optional promotion letter) into the buffer
// that text_to_move reads; returns the characters consumed.
static int copy_move_text(const char* text) {
    int length = 0;
    while (length < 4 && text[length] && text[length] != ' ') {
        pv_text[length] = text[length];
        ++length;
    }
    if (length == 4 && text[4] && text[4] != ' ') pv_text[length++] = text[4];
    pv_text[length] = 0;
    while (text[length] && text[length] != ' ') ++length; // a longer token is no move
    // The whole token counts as consumed: "e2e4xyz" copies e2e4x and returns 7.
    return length;
}

int32_t position_refused;

// The last search's move, score and root list belong to the position it searched; a new
// "position", accepted or not, forgets them, so that an idle "stop" or "ponderhit" cannot
// repeat a move of another board.
static void forget_last_result() {
    best_root_move = 0;
    root_score = 0;
    root_score_depth = 0;
    root_list[0] = 0;
    no_legal_root_move = 0;
}

// A move text as it may be shown back in an info line: at most one token, cut short, and
// nothing but printable characters.
static void printable_token(const char* text, char* out, int size) {
    int length = 0;
    for (; length < size - 1 && text[length] && text[length] != ' '; ++length) {
        const unsigned char c = static_cast<unsigned char>(text[length]);
        out[length] = c > ' ' && c < 127 ? char(c) : '?';
    }
    out[length] = 0;
}

void cmd_position() {
    forget_last_result();
    const char* fen = strstr(input_line, "fen ");
    if (!load_fen(fen ? fen + 4 : START_POSITION_FEN)) {
        // The GUI must not get a move of the board it had before: until a position is accepted,
        // every "go" answers "bestmove 0000".
        position_refused = 1;
        printf("info string position refused: the board cannot be set up\n");
        fflush(stdout);
        return;
    }
    position_refused = 0;
    previous_own_move = 0;
    const char* moves = strstr(input_line, "moves ");
    Move before = 0;
    if (moves) {
        const char* p = moves + 6;
        while (*p == ' ') ++p;
        for (int ply = 1; *p; ++ply) {
            const int consumed = copy_move_text(p);
            evaluate();
            const Move move = find_legal_move(pv_text);
            if (!move) {
                char token[24];
                printable_token(p, token, int(sizeof token));
                position_refused = 1;
                printf("info string position refused: move %d (%s) is not legal\n", ply, token);
                fflush(stdout);
                break;
            }
            previous_own_move = before;
            before = move;
            make_move_for_side_to_move(move);
            memcpy(ply_stack, current_ply, sizeof(PlyState));
            current_ply = ply_stack;
            // Keep the key history inside its array however long the list is: only the keys the
            // fifty-move counter can still reach matter.
            if (key_history_top >= KEY_HISTORY_SIZE - MAX_PLY - 1) trim_key_history();
            p += consumed;
            while (*p == ' ') ++p;
        }
    }
    trim_key_history();
}

void cmd_go() {
    // A result still held for "stop" belongs to a search the GUI has left behind.
    result_pending = 0;
    max_search_depth = 128;
    movetime_mode = 0;
    searchmoves_active = 0;
    searchmoves_count = 0;
    infinite_search = 1;
    hard_time_limit = soft_time_limit = 0;
    stop_requested = 0;
    int64_t wtime = 0, btime = 0, winc = 0, binc = 0, movestogo = 0, movetime = 0;
    bool ponder = false, movetime_given = false;

    static char tokens[INPUT_LINE_SIZE];
    strcpy(tokens, input_line);
    char* saved = nullptr;
    strtok_r(tokens, " ", &saved); // "go"
    char* token = strtok_r(nullptr, " ", &saved);
    while (token) {
        char* next = strtok_r(nullptr, " ", &saved);
        auto number = [&](int64_t& target) {
            target = next ? parse_decimal(next) : 0;
            next = next ? strtok_r(nullptr, " ", &saved) : nullptr;
        };
        if (!strcmp(token, "wtime")) number(wtime), infinite_search = 0;
        else if (!strcmp(token, "btime")) number(btime), infinite_search = 0;
        else if (!strcmp(token, "winc")) number(winc), infinite_search = 0;
        else if (!strcmp(token, "binc")) number(binc), infinite_search = 0;
        else if (!strcmp(token, "movestogo")) number(movestogo), infinite_search = 0;
        else if (!strcmp(token, "depth")) {
            int64_t depth = 0;
            number(depth);
            // Only a limit of its own: a clock or a movetime named before it still holds.
            // The driver's limit of 128 half plies means "no limit": a fixed depth stops at 126
            // half plies, so that every depth-limited search ends with its bestmove.
            // Depth 0, a negative depth or none at all still searches one ply: an unsearched
            // answer would be any legal move.
            if (depth < 1) depth = 1;
            if (depth > 62) depth = 62;
            max_search_depth = int(2 * depth + 2);
        } else if (!strcmp(token, "infinite")) infinite_search = 1;
        else if (!strcmp(token, "movetime")) {
            number(movetime);
            movetime_given = true;
            movetime_mode = 1;
            infinite_search = 0;
        } else if (!strcmp(token, "ponder")) ponder = true;
        else if (!strcmp(token, "searchmoves")) {
            if (!searchmoves_active) searchmoves_count = 0;
            searchmoves_active = 1;
            evaluate();
            while (next && next[0] >= 'a' && next[0] <= 'h' && next[1] >= '1' && next[1] <= '8') {
                copy_move_text(next);
                const Move move = find_legal_move(pv_text);
                if (move && searchmoves_count < 256) searchmoves_list[searchmoves_count++] = move;
                next = strtok_r(nullptr, " ", &saved);
            }
        }
        token = next;
    }
    if (ponder) infinite_search = 1;
    ponder_search = ponder;
    if (position_refused) {
        // Nothing of the board before may be played: the answer is "bestmove 0000", at once, or,
        // for a search that may not end unasked, on "stop" or "ponderhit" like any held answer.
        reset_node_counters();
        best_root_move = 0;
        no_legal_root_move = 1;
        if (search_holds_its_answer()) {
            result_pending = 1;
        } else {
            printf("bestmove 0000\n");
            fflush(stdout);
        }
        return;
    }

    const bool white = ply_stack[0].side_to_move == WHITE;
    compute_time_limits(white ? wtime : btime, white ? winc : binc, movestogo, ply_stack[0].halfmove_clock,
                        ponder_enabled != 0, hard_time_limit, soft_time_limit);
    if (movetime_given) {
        hard_time_limit = clamp_positive(movetime);
        soft_time_limit = clamp_positive(100 * movetime);
    }

    searching = 1;
    search_start_time = last_info_print_time = time_now_ms();
    set_busy_bit(0);
    if (!infinite_search) multipv_count = 1;
    no_legal_root_move = 0;
    run_search_for_side_to_move();
}

int input_available() {
    // A terminal is polled like a pipe, so "stop" and "quit" typed there end an infinite search.
    if (!is_main_process || !input_polling_enabled) return 0;
    return input_is_waiting() ? 1 : 0;
}

