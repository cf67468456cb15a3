/*
 * Pins the byte layout of the records kept in shared memory and checks the code that creates,
 * opens, sweeps and resets that memory. The layout tests compare sizeof and offsetof with literal
 * numbers, so a moved field fails here before two processes can disagree about it. The mapping
 * tests work on objects of their own, named through test_name. The restart tests change global
 * engine state, drive option commands through run_line, and then call the restart steps by hand in
 * the order restart_processes, resume_at_restart_point. Tests that read the engine's tables first
 * call init_engine_tables_once, because the table pointers and shared_area are global.
 */
#include <gtest/gtest.h>
#include <csetjmp>
#include <cstddef>
#include <cstring>
#include <string>
#include "engine/control.h"
#include "engine/processes.h"
#include "engine/shared_mappings.h"
#include "engine/startup.h"
#include "platform/process.h"
#include "platform/shared_memory.h"
#include "tests/unit/test_support.h"

namespace {

#if defined(VELK_TARGET_X86)
// Process masks are 4 bytes wide in this build and 8 in the others, which is what shifts the
// fields behind them.
constexpr bool NARROW_MASKS = true;
#else
constexpr bool NARROW_MASKS = false;
#endif
// Offsets that differ between the 32-bit build (first) and the x86-64 builds (second).
constexpr size_t by_build(size_t narrow, size_t wide) { return NARROW_MASKS ? narrow : wide; }

TEST(SharedLayout, SplitMoveAndSnapshotRecords) {
    EXPECT_EQ(sizeof(SplitMove), 8u);
    EXPECT_EQ(offsetof(SplitMove, reduced_depth), 2u);
    EXPECT_EQ(offsetof(SplitMove, taker), 6u);
    EXPECT_EQ(offsetof(SplitMove, status), 7u);

    // The gaps fix the array sizes too: recent_keys runs from 96 to 896, which is 800 bytes or 100
    // keys of 8 bytes.
    EXPECT_EQ(offsetof(PositionSnapshot, pawn_king_key), 8u);
    EXPECT_EQ(offsetof(PositionSnapshot, last_move), 16u);
    EXPECT_EQ(offsetof(PositionSnapshot, captured_piece), 23u);
    EXPECT_EQ(offsetof(PositionSnapshot, board_squares), 24u);
    EXPECT_EQ(offsetof(PositionSnapshot, psq_score), 88u);
    EXPECT_EQ(offsetof(PositionSnapshot, material_index), 92u);
    EXPECT_EQ(offsetof(PositionSnapshot, recent_keys), 96u);
    EXPECT_EQ(offsetof(PositionSnapshot, next_killers), 896u);
    EXPECT_EQ(offsetof(PositionSnapshot, key_history_top), 960u);
    EXPECT_EQ(offsetof(PositionSnapshot, tt_age), 964u);
    EXPECT_EQ(sizeof(PositionSnapshot), 968u);
}

TEST(SharedLayout, SplitPointRecord) {
    EXPECT_EQ(offsetof(SplitPoint, active), 4u);
    EXPECT_EQ(offsetof(SplitPoint, singular_level), 36u);
    EXPECT_EQ(offsetof(SplitPoint, joined_children), 40u);
    EXPECT_EQ(sizeof(SplitPoint::joined_children), by_build(4, 8));
    EXPECT_EQ(offsetof(SplitPoint, best_move), by_build(44, 48));
    EXPECT_EQ(offsetof(SplitPoint, height), by_build(48, 52));
    // From 56 to the snapshot at 1080 there are 1024 bytes, room for 128 SplitMove records of 8
    // bytes. The narrow build starts at 52 and has 4 bytes to spare, so the snapshot begins at the
    // same offset in both.
    EXPECT_EQ(offsetof(SplitPoint, moves), by_build(52, 56));
    EXPECT_EQ(offsetof(SplitPoint, snapshot), 1080u);
    // The snapshot ends the record exactly: 1080 + 968 = 2048. A field added to either structure
    // breaks this sum, and with it the offsets in SharedArea that count in steps of 2048.
    EXPECT_EQ(sizeof(SplitPoint), 2048u) << "split points fill whole cache lines";
}

TEST(SharedLayout, SharedAreaRecord) {
    EXPECT_EQ(offsetof(SharedArea, tb_hits), 8u);
    EXPECT_EQ(offsetof(SharedArea, busy_processes), 24u);
    EXPECT_EQ(sizeof(SharedArea::busy_processes), 8u);
    EXPECT_EQ(sizeof(SharedArea::active_split_points), 8u);
    EXPECT_EQ(sizeof(SharedArea::cutoff_split_points), 8u);
    EXPECT_EQ(offsetof(SharedArea, stop_requests), 32u);
    // In the narrow build this field ends at 36, and 4 bytes of padding bring cutoff_split_points
    // to 40, where the wide build has it without padding.
    EXPECT_EQ(sizeof(SharedArea::stop_requests), by_build(4, 8));
    // 64-bit words stay 8-aligned in the 32-bit build too, so locked operations on them are whole.
    EXPECT_EQ(offsetof(SharedArea, cutoff_split_points), 40u);
    EXPECT_EQ(offsetof(SharedArea, hash_entry_count), 48u);
    EXPECT_EQ(offsetof(SharedArea, process_count), 56u);
    EXPECT_EQ(offsetof(SharedArea, split_points), 64u);
    EXPECT_EQ(offsetof(SharedArea, tb_reload_mask), 64u + 64 * 2048);
    EXPECT_EQ(sizeof(SharedArea::tb_reload_mask), by_build(4, 8));
    // The 64 split points end at 64 + 131072 = 131136. The mask there takes 4 or 8 bytes, giving
    // 131140 or 131144, and the path text then fills 1024 bytes up to wdl_pieces.
    EXPECT_EQ(offsetof(SharedArea, tb_path_text), by_build(131140, 131144));
    EXPECT_EQ(offsetof(SharedArea, wdl_pieces), by_build(132164, 132168));
    EXPECT_EQ(offsetof(SharedArea, dtz_pieces), by_build(132168, 132172));
    EXPECT_EQ(offsetof(SharedArea, memory_ready), by_build(132172, 132176));
    EXPECT_EQ(sizeof(SharedArea::memory_ready), by_build(4, 8));
    EXPECT_EQ(sizeof(SharedArea), by_build(132176, 132184));
}

TEST(SharedLayout, RegionsFollowTheAreaWithoutOverlap) {
    // Both area sizes, 132176 and 132184, round up to 132224 as the next multiple of 64, so the
    // regions start at the same offsets in either build.
    EXPECT_EQ(SHARED_MATERIAL_OFFSET, 132224u);
    EXPECT_EQ(SHARED_SLIDER_OFFSET, SHARED_MATERIAL_OFFSET + 944784u * 8);
    EXPECT_EQ(SHARED_PV_OFFSET, SHARED_SLIDER_OFFSET + 107648u * 8);
    EXPECT_EQ(SHARED_MAPPING_SIZE, SHARED_PV_OFFSET + (1u << 20) * 24);
}

TEST(SharedLayout, TablesPointIntoTheSharedMapping) {
    init_engine_tables_once();
    const char* base = reinterpret_cast<const char*>(shared_area);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(reinterpret_cast<const char*>(material_table), base + SHARED_MATERIAL_OFFSET);
    EXPECT_EQ(reinterpret_cast<const char*>(slider_attacks), base + SHARED_SLIDER_OFFSET);
    EXPECT_EQ(reinterpret_cast<const char*>(pv_table), base + SHARED_PV_OFFSET);
    // The lookups read the table the main process filled in the mapping.
    EXPECT_EQ(rook_attacks(0, 0), walk_rook_attacks(0, 0));
    // Square 27 is d4 (a1 is 0), and the occupied squares are c3, e5 and f6, all on its diagonals.
    // The piece on e5 stands in front of the one on f6, so the lookup must handle a blocker behind
    // a blocker.
    EXPECT_EQ(bishop_attacks(27, 0x0000201000040000ull), walk_bishop_attacks(27, 0x0000201000040000ull));
}

// The process id in the name keeps test runs going on at the same time from touching each other's
// objects.
std::string test_name(const char* what) { return "VELKTEST_" + std::to_string(current_process_id()) + "_" + what; }

TEST(SharedMemory, SecondViewSharesTheMemoryAndChecksTheSize) {
    const std::string name = test_name("views");
    SharedMapping made, opened;
    ASSERT_EQ(create_shared_mapping(&made, name.c_str(), 1 << 20, nullptr), 0);
    EXPECT_EQ(open_shared_mapping(&opened, name.c_str(), 2 << 20, false, nullptr), EINVAL) << "too small";
    // With the exact flag set even a smaller request is refused, although 4096 bytes would fit in
    // the 1 MiB object. Without the flag the size is only a minimum, so the probes below pass 0 to
    // ask whether a name exists.
    EXPECT_EQ(open_shared_mapping(&opened, name.c_str(), 4096, true, nullptr), EINVAL) << "not the exact size";
    ASSERT_EQ(open_shared_mapping(&opened, name.c_str(), 1 << 20, true, nullptr), 0);
    static_cast<char*>(made.base)[12345] = 77;
    EXPECT_EQ(static_cast<char*>(opened.base)[12345], 77);
    EXPECT_EQ(static_cast<char*>(opened.base)[54321], 0) << "a new object reads as zeros";
    release_shared_mapping(&opened);
    release_shared_mapping(&made);
    EXPECT_EQ(open_shared_mapping(&opened, name.c_str(), 0, false, nullptr), ENOENT) << "the creator removed the name";
}

TEST(SharedMemory, ImpossibleSizeFailsAndLeavesNothing) {
    const std::string name = test_name("huge");
    SharedMapping made, opened;
    EXPECT_NE(create_shared_mapping(&made, name.c_str(), memory_ceiling_bytes() + (1u << 30), nullptr), 0);
    EXPECT_EQ(made.base, nullptr);
    EXPECT_EQ(open_shared_mapping(&opened, name.c_str(), 0, false, nullptr), ENOENT);
}

TEST(SharedMemory, LeftoverUnderTheOwnNameIsReplaced) {
    const std::string name = test_name("leftover");
    SharedMapping left, made;
    ASSERT_EQ(create_shared_mapping(&left, name.c_str(), 8192, nullptr), 0);
    static_cast<char*>(left.base)[0] = 5;
    left.created = 0; // as if its creator had died without removing it
    ASSERT_EQ(create_shared_mapping(&made, name.c_str(), 4096, nullptr), 0);
    EXPECT_EQ(made.size, 4096u);
    // The size of 4096 and the zero byte together show a new object, not the old one of 8192 bytes
    // that held 5.
    EXPECT_EQ(static_cast<char*>(made.base)[0], 0);
    release_shared_mapping(&left);
    release_shared_mapping(&made);
}

TEST(SharedMemory, OrphanSweepRemovesOnlyObjectsOfGoneOrOwnIds) {
    const std::string prefix = test_name("sweep_");
    struct Case { std::string name; bool removed; };
    const Case cases[] = {
        {prefix + "999999999", true},                          // no such process
        {prefix + std::to_string(current_process_id()), true}, // our own id: stale by definition
        {prefix + "1", false},                                 // a live process
        {prefix + "12x", false},                               // not an id
    };
    SharedMapping objects[4];
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(create_shared_mapping(&objects[i], cases[i].name.c_str(), 4096, nullptr), 0);
        // Clearing the flag leaves the names to the sweep; the loop below removes the survivors
        // itself.
        objects[i].created = 0;
    }
    const char* prefixes[] = {prefix.c_str()};
    // The sweep reads what follows the prefix as a decimal process id, and returns how many
    // objects it removed, here the first two cases.
    EXPECT_EQ(remove_orphaned_objects(prefixes, 1, current_process_id(), nullptr), 2);
    for (int i = 0; i < 4; ++i) {
        SharedMapping probe;
        const int error = open_shared_mapping(&probe, cases[i].name.c_str(), 0, false, nullptr);
        EXPECT_EQ(error == ENOENT, cases[i].removed) << cases[i].name;
        if (!error) release_shared_mapping(&probe);
        remove_shared_object(cases[i].name.c_str(), nullptr);
        release_shared_mapping(&objects[i]);
    }
}

TEST(HugePages, MountsAndTheirPageSizes) {
    const char* mounts =
        "tmpfs /dev/shm tmpfs rw,relatime,size=24678064k 0 0\n"
        "hugetlbfs /dev/hugepages hugetlbfs rw,relatime,pagesize=2M 0 0\n"
        "none /mnt/huge1g hugetlbfs rw,relatime,pagesize=1024M,uid=1000 0 0\n"
        "none /mnt/huge hugetlbfs rw,relatime 0 0\n"
        "proc /proc proc rw 0 0";
    HugePageMount found[8];
    // The file system type selects the lines, so tmpfs and proc are skipped. The second argument
    // stands in where a mount names no page size, which is why passing 0 below drops /mnt/huge and
    // leaves two.
    ASSERT_EQ(parse_hugetlbfs_mounts(mounts, 2 << 20, found, 8), 3);
    EXPECT_STREQ(found[0].directory, "/dev/hugepages");
    EXPECT_EQ(found[0].page_size, 2ull << 20);
    EXPECT_STREQ(found[1].directory, "/mnt/huge1g");
    EXPECT_EQ(found[1].page_size, 1ull << 30);
    EXPECT_STREQ(found[2].directory, "/mnt/huge");
    EXPECT_EQ(found[2].page_size, 2ull << 20) << "no pagesize option: the system's default";
    EXPECT_EQ(parse_hugetlbfs_mounts(mounts, 0, found, 8), 2) << "without any page size a mount is useless";
    EXPECT_EQ(parse_hugetlbfs_mounts("", 2 << 20, found, 8), 0);
}

// Runs one command line; true when it jumped to the restart point.
bool run_line(const char* line) {
    strcpy(input_line, line);
    // The jump target must be set before the command runs, since the command may jump to it. It is
    // valid only until this function returns, so each call sets it anew.
    if (setjmp(restart_jump)) return true;
    execute_command_line();
    return false;
}

TEST(Restart, ThreadsKeepsTheTableHashEmptiesIt) {
    init_engine_tables_once();
    const int32_t saved_count = process_count;
    hash_entry_count = 65536;
    hash_realloc_needed = 1;
    resume_at_restart_point();
    ASSERT_NE(tt_table, nullptr);
    // Clearing the two low bits makes a masked key the index of the first entry in a group of
    // four. This needs a power of two as entry count: 65536 - 4 = 0xFFFC.
    EXPECT_EQ(tt_mask, 65536u - 4);
    EXPECT_EQ(shared_area->hash_entry_count, 65536u);
    // This entry is the marker: it must survive the Threads change and be gone after the Hash
    // change.
    tt_table[4321].key_low = 0xABCD;
    // A child killed while it held a split point's lock must not leave it held.
    shared_area->split_points[7].lock = 1;
    shared_area->split_points[7].active = 1;
    shared_area->busy_processes = 5;
    shared_area->tb_reload_mask = 0;

    process_count = 1;
    ASSERT_TRUE(run_line("setoption name Threads value 3"));
    restart_processes();
    resume_at_restart_point();
    EXPECT_EQ(tt_table[4321].key_low, 0xABCDu) << "a Threads change keeps the entries";
    EXPECT_EQ(process_count, 3);
    EXPECT_EQ(shared_area->process_count, 3);
    EXPECT_EQ(shared_area->split_points[7].lock, 0);
    EXPECT_EQ(shared_area->split_points[7].active, 0);
    EXPECT_EQ(shared_area->busy_processes, 0u);
    // Where MAX_PROCESSES equals the mask's width the shift is 0, leaving every bit but bit 0 set,
    // 0xFFFFFFFE for a 32-bit mask.
    EXPECT_EQ(shared_area->tb_reload_mask, ProcessMask(~ProcessMask(1)) >> (sizeof(ProcessMask) * 8 - MAX_PROCESSES))
        << "every child slot must reload the tablebases";

    ASSERT_TRUE(run_line("setoption name Hash value 2"));
    restart_processes();
    resume_at_restart_point();
    EXPECT_EQ(tt_table[4321].key_low, 0u) << "a Hash change gives an empty table";
    // One unit of the Hash option is 65536 entries, so a value of 2 gives 131072.
    EXPECT_EQ(tt_mask, 2u * 65536 - 4);
    EXPECT_EQ(shared_area->hash_entry_count, 2u * 65536);
    process_count = saved_count;
}

TEST(Restart, HashTheMachineCannotProvideKeepsThePreviousSize) {
    init_engine_tables_once();
    hash_entry_count = 65536;
    hash_realloc_needed = 1;
    resume_at_restart_point();
    // Doubling keeps the count a power of two and stops at the first table above the ceiling, at
    // 16 bytes an entry. With a ceiling of 8 GiB it ends at 2^30 entries, or 16 GiB.
    uint64_t impossible = 65536;
    while (impossible * 16 <= memory_ceiling_bytes()) impossible *= 2;
    hash_entry_count = impossible;
    hash_realloc_needed = 1;
    resume_at_restart_point();
    // After the failed allocation the old count must be back in both the global and the shared
    // area, or the processes would work with different table sizes.
    EXPECT_EQ(hash_entry_count, 65536u);
    EXPECT_EQ(shared_area->hash_entry_count, 65536u);
    ASSERT_NE(tt_table, nullptr);
    tt_table[65535].key_low = 1; // the whole smaller table is usable
    EXPECT_EQ(tt_mask, 65536u - 4);
}

} // namespace
