// Shared set-up for unit tests: every test that reads tables calls this first.
#pragma once

// Builds the tables exactly as start-up does, once per test program.
void init_engine_tables_once();
// Directory of the shared test data (tablebases, openings), from VELK_SHARED_DIR.
const char* shared_data_dir();
