// Shared set-up for unit tests: every test that reads tables calls this first.
#pragma once
#include <cstddef>
#include <vector>
#include "search/tt.h"

// Builds the tables exactly as start-up does, once per test program.
void init_engine_tables_once();
// Directory of the shared test data (tablebases, openings), from VELK_SHARED_DIR.
const char* shared_data_dir();

// A private transposition and PV table for one test, so that searches and stores start from
// empty tables and leave the engine's own alone: install() swaps them in, the destructor puts
// the engine's own back.
struct PrivateTables {
    std::vector<TtEntry> tt;
    std::vector<PvEntry> pv;
    TtEntry* saved_tt = nullptr;
    PvEntry* saved_pv = nullptr;
    uint64_t saved_mask = 0;
    bool installed = false;

    void install(size_t tt_entries = size_t(1) << 16);
    ~PrivateTables();
};
