// Program start of every process: role, processor facts, tables, streams, then the loop.
#pragma once

[[noreturn]] void engine_main(int argc, char** argv);
// Builds every table of this process in the start-up order (main process: fills the shared ones).
void init_tables_and_shared_area();
