// Program start of every process: role, processor facts, tables, streams, then the loop.
#pragma once

[[noreturn]] void engine_main(int argc, char** argv);
// Maps the shared area and builds every table of this process in the start-up order (main
// process: fills the shared ones).
void init_tables_and_shared_area();
// What follows the restart point in every process: the hash mapping when it must be (re)made,
// then the new-game reset that keeps the tables.
void resume_at_restart_point();
// The main process answers "uci" before it reserves the PV table's memory, makes the hash
// mapping and starts the children: together they take longer than building every table. Start-up
// and the restart leave them due; this does them, once, and the command loop calls it after the
// "uci" reply and before executing any other line.
void finish_start_up();
