/*
 * Feeds command lines to the engine's own parser and checks the globals and shared fields they
 * change. Options that need new processes or new memory leave the parser by a long jump, which
 * run_line turns into a return value, so a test can tell a restart from a plain change. The tests
 * share the engine's globals, and several put values back at their end for the tests that follow.
 * shared_area must be mapped before the option tests run.
 */
#include <gtest/gtest.h>
#include <csetjmp>
#include <cstring>
#include "engine/control.h"
#include "engine/go.h"
#include "engine/processes.h"
#include "engine/shared_mappings.h"

namespace {

// Runs one command line; returns true when it jumped to the restart point.
bool run_line(const char* line) {
    strcpy(input_line, line);
    // The jump target is valid only while this call is active, so lines that may restart must go
    // through run_line. The first pass yields 0 and executes the line; a jump returns here with a
    // nonzero value.
    if (setjmp(restart_jump)) return true;
    execute_command_line();
    return false;
}

// Blanks and one sign may lead, reading stops at the first other character, and no digits give 0.
// Overflow saturates symmetrically, so the lowest result is -0x7fffffff.
TEST(Decimal, ReadsLikeTheCommandReaders) {
    struct Case { const char* text; int value; };
    const Case cases[] = {{"128", 128}, {"  42x", 42}, {"-7", -7}, {"+3", 3}, {"", 0}, {"abc", 0},
                          {"99999999999999999999", 0x7fffffff}, {"-99999999999999999999", -0x7fffffff}};
    for (const Case& c : cases) EXPECT_EQ(parse_decimal(c.text), c.value) << c.text;
}

TEST(ProcessCount, DefaultCapsAndHalvesWithSmt) {
    EXPECT_EQ(default_process_count(15, false), 15);
    EXPECT_EQ(default_process_count(200, false), MAX_PROCESSES);
    // Halving must not take a single processor down to 0.
    EXPECT_EQ(default_process_count(1, true), 1);
    EXPECT_EQ(default_process_count(8, true), SMT_HALVING ? 4 : 8);
}

// One megabyte holds 65536 entries: 100 rounds down to 64 and so to 4194304 entries. Zero and a
// missing value both become 1.
TEST(Options, HashIsClampedAndRoundedDownToAPowerOfTwo) {
    struct Case { const char* line; uint64_t entries; };
    const Case cases[] = {
        {"setoption name Hash value 100", 64ull * 65536},
        {"setoption name Hash value 0", 1ull * 65536},
        {"setoption name Hash value 100000", uint64_t(MAX_HASH_MB) * 65536},
        {"setoption name Hash value", 1ull * 65536},
        {"setoption name Hash value 16", 16ull * 65536},
    };
    for (const Case& c : cases) {
        run_line(c.line);
        EXPECT_EQ(hash_entry_count, c.entries) << c.line;
    }
    // The loop left 16 MB in place, so asking for 1 is a real change.
    EXPECT_TRUE(run_line("setoption name Hash value 1"));
    EXPECT_FALSE(run_line("setoption name Hash value 1")) << "an equal size needs no restart";
}

TEST(Options, ThreadsAsksForAClampedCount) {
    process_count = 1;
    EXPECT_TRUE(run_line("setoption name Threads value 100"));
    EXPECT_EQ(pending_process_count, MAX_PROCESSES);
    EXPECT_EQ(hash_realloc_needed, 0);
    // process_count is still 1, since only the pending count changed, so this request asks for
    // nothing new.
    EXPECT_FALSE(run_line("setoption name Threads value 1"));
    pending_process_count = 0;
}

TEST(Options, ValuesReadAtTheirFixedPlace) {
    run_line("setoption name MultiPV value 200");
    EXPECT_EQ(multipv_count, 200);
    EXPECT_EQ(stop_requested, 1);
    run_line("setoption name Ponder value true");
    EXPECT_EQ(ponder_enabled, 1);
    run_line("setoption name Ponder value false");
    EXPECT_EQ(ponder_enabled, 0);
    run_line("setoption name PV Hash value false");
    EXPECT_EQ(pv_hash_enabled, 0);
    run_line("setoption name Aspiration window value false");
    EXPECT_EQ(aspiration_enabled, 0);
    run_line("setoption name WdlPieces value 9");
    EXPECT_EQ(shared_area->wdl_pieces, 9);
    run_line("setoption name DtzPieces value 3");
    EXPECT_EQ(shared_area->dtz_pieces, 3);
    pv_hash_enabled = aspiration_enabled = 1;
    multipv_count = 1;
    stop_requested = 0;
}

TEST(Options, DuringASearchRestartOptionsAreNotRecognised) {
    searching = 1;
    const uint64_t entries = hash_entry_count;
    EXPECT_FALSE(run_line("setoption name Hash value 512"));
    EXPECT_FALSE(run_line("setoption name Threads value 7"));
    EXPECT_FALSE(run_line("setoption name Large memory pages value false"));
    EXPECT_EQ(hash_entry_count, entries);
    run_line("setoption name MultiPV value 3");
    EXPECT_EQ(multipv_count, 3);
    searching = 0;
    multipv_count = 1;
    stop_requested = 0;
}

// Unlike a new thread count, a change of page size needs the hash memory allocated again.
TEST(Options, LargePagesChangeRestarts) {
    large_pages_enabled = 1;
    EXPECT_FALSE(run_line("setoption name Large memory pages value true"));
    EXPECT_TRUE(run_line("setoption name Large memory pages value false"));
    EXPECT_EQ(large_pages_enabled, 0);
    EXPECT_EQ(hash_realloc_needed, 1);
    large_pages_enabled = 1;
}

TEST(Options, TablebasePathKeepsBlanksAndSemicolons) {
    run_line("setoption name TBPath value /a b;/c");
    EXPECT_STREQ(shared_area->tb_path_text, "/a b;/c");
    ProcessMask all_children = 0;
    // The cast comes before the shift, so that the shift happens in the mask's own width. Slot 0
    // is left out and its bit must stay clear.
    for (int slot = 1; slot < MAX_PROCESSES; ++slot) all_children |= ProcessMask(1) << slot;
    EXPECT_EQ(shared_area->tb_reload_mask & all_children, all_children);
    EXPECT_EQ(shared_area->tb_reload_mask & 1, 0u);
}

} // namespace
