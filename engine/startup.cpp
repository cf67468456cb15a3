#include "engine/startup.h"
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "board/tables.h"
#include "engine/control.h"
#include "engine/game.h"
#include "engine/processes.h"
#include "engine/shared_mappings.h"
#include "eval/kpk.h"
#include "eval/material.h"
#include "eval/pawns.h"
#include "eval/weights.h"
#include "platform/console.h"
#include "platform/cpu.h"
#include "platform/page_advice.h"
#include "platform/process.h"
#include "search/tt.h"

void init_tables_and_shared_area() {
    map_shared_area();
    init_board_tables();
    if (is_main_process) fill_slider_attack_table();
    set_slider_attack_bases(slider_attacks);
    build_kpk_bitbase();
    init_piece_square_table();
    init_eval_weight_tables();
    init_pawn_hash();
    if (is_main_process) fill_material_table();
}

static void populate_hash_table() { populate_pages(tt_table, hash_entry_count * sizeof(TtEntry)); }

void resume_at_restart_point() {
    const bool new_hash_table = hash_realloc_needed != 0;
    if (hash_realloc_needed) map_hash_table();
    hash_realloc_needed = 0;
    if (restart_in_progress) {
        // A restart comes from an option change, which must not change the position a GUI has
        // sent. A new table is put in place before the next command ("isready") is answered.
        reset_keeping_position(false);
        if (new_hash_table) populate_hash_table();
    } else {
        new_game(false);
    }
    restart_in_progress = false;
}

// Once per run, in the main process: its pawn hash stays through restarts, and a restart puts a
// new hash table in place itself.
static bool search_memory_due = true;

void prepare_due_search_memory() {
    if (!search_memory_due) return;
    search_memory_due = false;
    populate_pawn_hash();
    populate_hash_table();
    populate_pages(pv_table, uint64_t(PV_TABLE_ENTRIES) * sizeof(PvEntry));
}

void engine_main(int argc, char** argv) {
    if (argc >= 2 && strncmp(argv[1], "child", 5) == 0) {
        // A child needs the owner's id and its slot; without them it has nobody to help.
        if (argc < 4) exit(1);
        is_child_process = 1;
        is_main_process = 0;
        owner_process_id = parse_decimal(argv[2]);
        process_slot = parse_decimal(argv[3]);
        // It lives no longer than its owner, and a child started by anyone else stops here.
        if (process_slot < 1 || process_slot >= MAX_PROCESSES || !bind_to_parent(owner_process_id)) exit(1);
        take_program_name(argv[0]);
    }
    use_hardware_popcount = cpu_has_popcount();
    if (is_main_process) {
        const bool smt_present = SMT_HALVING && cpu_has_hyperthreading() && cpu_cores_share_units();
        owner_process_id = current_process_id();
        install_engine_exit_handlers();
        cpu_count = logical_processor_count();
        process_count = default_process_count(cpu_count, smt_present);
    }
    init_tables_and_shared_area();
    init_console_streams();
    stdin_is_console = is_main_process && stdin_is_terminal();
    printf("Velk%s\n", BUILD_SUFFIX);

    if (is_main_process) {
        if (setjmp(restart_jump)) restart_processes();
        shared_area->hash_entry_count = hash_entry_count;
        shared_area->process_count = process_count;
    } else {
        hash_entry_count = shared_area->hash_entry_count;
        process_count = shared_area->process_count;
    }
    resume_at_restart_point();
    if (is_child_process) {
        // A child's own pawn hash is new; its views of the shared tables map memory the main
        // process has already put in place.
        populate_pawn_hash();
        for (;;) serve_split_points();
    }
    schedule_child_processes();
    for (;;) process_one_command();
}
