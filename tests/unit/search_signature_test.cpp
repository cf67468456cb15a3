// The search signature: the nodes of the "epd" test over bench/op.epd at a fixed depth, one
// process, from the state a freshly started engine is in. Any change to pruning, ordering,
// extensions or evaluation moves this number, in all three builds alike, where the comparisons
// between the builds cannot see it.
#include <gtest/gtest.h>
#include <cstdint>
#include "engine/control.h"
#include "engine/epd.h"
#include "engine/game.h"
#include "engine/shared_mappings.h"
#include "tests/unit/test_support.h"

namespace {

constexpr int SIGNATURE_DEPTH = 7;
constexpr uint64_t SIGNATURE_NODES = 611079;

TEST(SearchSignature, EpdNodesAtFixedDepth) {
    init_engine_tables_once();
    // The default Hash of 16 MB, empty, and the option values of a fresh start with Threads 1.
    const uint64_t saved_entries = hash_entry_count;
    hash_entry_count = uint64_t(1) << 20;
    PrivateTables tables;
    tables.install(size_t(hash_entry_count));
    const int32_t saved_processes = process_count, saved_pv_hash = pv_hash_enabled,
                  saved_aspiration = aspiration_enabled, saved_wdl = shared_area->wdl_pieces,
                  saved_dtz = shared_area->dtz_pieces;
    process_count = 1;
    pv_hash_enabled = 1;
    aspiration_enabled = 1;
    shared_area->wdl_pieces = 0;
    shared_area->dtz_pieces = 0;
    new_game(true);

    const uint64_t nodes = cmd_epd(SIGNATURE_DEPTH, VELK_SOURCE_DIR "/bench/op.epd");

    new_game(true);
    hash_entry_count = saved_entries;
    process_count = saved_processes;
    pv_hash_enabled = saved_pv_hash;
    aspiration_enabled = saved_aspiration;
    shared_area->wdl_pieces = saved_wdl;
    shared_area->dtz_pieces = saved_dtz;
    EXPECT_EQ(nodes, SIGNATURE_NODES)
        << "The search signature changed. A change that alters the search must change this number in the same "
           "commit and say in the commit message why the search now visits a different tree.";
}

} // namespace
