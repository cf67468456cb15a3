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
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/cpu.h"
#include "platform/page_advice.h"
#include "platform/process.h"
#include "search/tt.h"

void init_tables_and_shared_area() {
    // The mapping comes first because the slider and material tables lie in it; the main process
    // alone fills these two, while the others are built in every process.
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

// What of this process's search memory is not yet in place. Pages a search touches at random
// would otherwise be faulted in one by one during the first search, on its clock. The pawn hash
// and the view of the shared mapping last as long as the process; the view of the hash table is
// new after every re-creation.
static bool lasting_memory_due = true;
static bool hash_view_due = true;

// Every process maps the same pages at the same time, and pages that two processes map at once
// wait on each other; so each process starts at its own share of the region and wraps around.
static void populate_shared_view(void* base, uint64_t size) {
    constexpr uint64_t STEP = uint64_t(1) << 21;
    const uint64_t start = size / STEP * uint64_t(process_slot) / uint64_t(process_count) * STEP;
    char* bytes = static_cast<char*>(base);
    populate_pages(bytes + start, size - start, true);
    populate_pages(bytes, start, true);
}

static void put_search_memory_in_place() {
    if (lasting_memory_due) {
        populate_pawn_hash();
        // The other processes may be writing the shared memory meanwhile; populating leaves every
        // byte of it alone.
        populate_shared_view(shared_area, SHARED_MAPPING_SIZE);
        lasting_memory_due = false;
    }
    if (hash_view_due) {
        populate_shared_view(tt_table, hash_entry_count * sizeof(TtEntry));
        hash_view_due = false;
    }
}

void resume_at_restart_point() {
    if (hash_realloc_needed) {
        map_hash_table();
        hash_view_due = true;
    }
    hash_realloc_needed = 0;
    if (restart_in_progress) {
        // A restart comes from an option change, which must not change the position a GUI has
        // sent.
        reset_keeping_position(false);
    } else {
        new_game(false);
    }
    restart_in_progress = false;
}

// Children started at the last start or restart that may not have their memory in place yet.
static bool children_memory_due = false;

// How long the main process waits for its children's memory at most: long enough for the largest
// table on a loaded machine, short enough that a child that never reports cannot hang the GUI.
static uint32_t children_memory_wait_ms() { return 10000 + uint32_t(hash_entry_count / 65536 / 8); }

static void wait_for_children_memory() {
    if (!children_memory_due) return;
    children_memory_due = false;
    ProcessMask started = 0;
    for (int slot = 1; slot < process_count; ++slot)
        if (child_process_handles[slot] > 0) started |= ProcessMask(ProcessMask(1) << slot);
    const uint32_t began = time_now_ms();
    while ((__atomic_load_n(&shared_area->memory_ready, __ATOMIC_SEQ_CST) & started) != started &&
           time_now_ms() - began < children_memory_wait_ms())
        sleep_ms(1);
}

void prepare_search_memory() {
    if (children_due()) {
        // The children start first, so that they put their memory in place while this one does.
        start_due_child_processes();
        children_memory_due = true;
    }
    put_search_memory_in_place();
    wait_for_children_memory();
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
        // The main process waits for this bit before it answers "isready" or starts a search.
        put_search_memory_in_place();
        set_memory_ready_bit(process_slot);
        for (;;) serve_split_points();
    }
    schedule_child_processes();
    for (;;) process_one_command();
}
