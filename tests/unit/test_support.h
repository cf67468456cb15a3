// Shared set-up for unit tests: every test that reads tables calls this first.
#pragma once
#include <cstddef>
#include <string>
#include <vector>
#include "board/position.h"
#include "search/tt.h"

// Builds the tables exactly as start-up does, once per test program.
void init_engine_tables_once();
// Directory of the shared test data (tablebases, openings), from VELK_SHARED_DIR.
const char* shared_data_dir();
// Its Syzygy folder.
std::string syzygy_dir();

// A fresh folder of its own under the system's temporary directory, removed with everything in
// it when the object goes. A test writes its files only here: the unit programs of the three
// builds run at the same time in one working directory.
struct TempFolder {
    std::string path; // empty when the folder could not be made
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    // The path of `name` inside the folder.
    std::string file(const char* name) const { return path + "/" + name; }
};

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

// The search's state as a new game leaves it: the private tables empty (installed first when they
// are not yet), age 1, no killers, history or learned gains, a clean ply stack above the root and
// the node counters at zero.
void fresh_search_state(PrivateTables& tables);

// A plain full-window root: every legal move searched by the PV search, as the first root move
// is. Returns the best value and, when asked, the move that reaches it.
template <Colour Us> int root_pv_value(int depth, Move* best_move = nullptr);
int root_pv_value(int depth, Move* best_move = nullptr);

// The same position with the board turned top to bottom and the colours exchanged (castling
// rights kept in their KQkq order, clocks restarted).
std::string mirror_fen(const std::string& fen);
