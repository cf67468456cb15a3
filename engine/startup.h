// Program start of every process: role, processor facts, tables, streams, then the loop.
#pragma once

[[noreturn]] void engine_main(int argc, char** argv);
// Maps the shared area and builds every table of this process in the start-up order (main
// process: fills the shared ones).
void init_tables_and_shared_area();
// What follows the restart point in every process: the hash mapping when it must be (re)made,
// then the reset that keeps the tables; at start-up it sets up the start position, after a
// restart (`restart_in_progress`) it keeps the position of the last "position" command.
void resume_at_restart_point();
// The memory a search touches at random and that was set up lazily (the pawn hash, the hash
// table, the PV table) is put in place once at start-up, after the reply to "uci" (so as not to
// hold it up) or before the first other command: so before the first "readyok" or "go".
void prepare_due_search_memory();
