#include "engine/game.h"
#include <cstring>
#include "board/position.h"
#include "board/setup.h"
#include "engine/control.h"
#include "engine/go.h"
#include "engine/shared_mappings.h"
#include "eval/evaluate.h"
#include "search/driver.h"
#include "search/ordering.h"
#include "search/output.h"
#include "search/tt.h"

static void reset_game_state(bool clear_tables) {
    reset_ordering_tables();
    memset(gain_table, 0, sizeof gain_table);
    memset(ply_stack + 1, 0, sizeof(PlyState) * (MAX_PLY - 1));
    if (clear_tables) {
        tt_age = 1;
        if (tt_table) memset(tt_table, 0, size_t(hash_entry_count) * sizeof(TtEntry));
        if (pv_table) memset(pv_table, 0, size_t(PV_TABLE_ENTRIES) * sizeof(PvEntry));
    }
}

// The last result, the limits and the output switch, as a fresh game has them.
static void reset_search_and_output_state() {
    multipv_count = 1;
    node_count = 0;
    reset_driver_state();
    reset_search_control();
    info_output_enabled = 1;
    no_legal_root_move = 0;
    clear_busy_bit(0);
}

void new_game(bool clear_tables) {
    reset_game_state(clear_tables);
    load_fen(START_POSITION_FEN);
    reset_search_and_output_state();
    position_refused = 0;
}

void reset_keeping_position(bool clear_tables) {
    reset_game_state(clear_tables);
    // The board, record 0, the key history and the refused state are the last "position"'s. The
    // table age still advances as a set-up would advance it, so the stored entries age alike.
    current_ply = ply_stack;
    advance_table_age_for_setup();
    reset_search_and_output_state();
}
