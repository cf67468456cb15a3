// Program start of every process: role, processor facts, tables, streams, then the loop.
#pragma once

[[noreturn]] void engine_main(int argc, char** argv);
// Maps the shared area and builds every table of this process in the start-up order (main
// process: fills the shared ones).
void init_tables_and_shared_area();
// What follows the restart point in every process: the hash mapping when it must be (re)made,
// then the new-game reset that keeps the tables.
void resume_at_restart_point();
