#include "tests/unit/test_support.h"
#include <cstdlib>
#include "engine/control.h"
#include "engine/startup.h"
#include "platform/process.h"

void init_engine_tables_once() {
    static bool done = false;
    if (done) return;
    done = true;
    // The test program stands in for the main process: the shared mapping carries its id.
    owner_process_id = current_process_id();
    init_tables_and_shared_area();
}

const char* shared_data_dir() {
    const char* dir = getenv("VELK_SHARED_DIR");
    return dir && *dir ? dir : VELK_SHARED_DIR;
}

void PrivateTables::install(size_t tt_entries) {
    if (!installed) {
        saved_tt = tt_table;
        saved_pv = pv_table;
        saved_mask = tt_mask;
        installed = true;
    }
    tt.assign(tt_entries, TtEntry{});
    pv.assign(PV_TABLE_ENTRIES, PvEntry{});
    tt_table = tt.data();
    pv_table = pv.data();
    tt_mask = tt.size() - 4;
}

PrivateTables::~PrivateTables() {
    if (!installed) return;
    tt_table = saved_tt;
    pv_table = saved_pv;
    tt_mask = saved_mask;
}
