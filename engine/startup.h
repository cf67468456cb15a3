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
// The main process, before it answers "isready" or starts a search: starts the children that are
// due, puts its own search memory in place and waits until every child has put its own in place.
// Memory and children are due after start-up and after every restart; starting them no earlier
// means that the option changes of an opening do not have new children ended and new views
// mapped in vain.
void prepare_search_memory();
