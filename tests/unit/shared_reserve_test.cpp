/*
 * Checks how much memory a shared object really holds, as opposed to its size. The tests create
 * objects with a full, partial or zero reservation, extend it through reserve_shared_range, and
 * read the result from the file system's block count.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <cerrno>
#include <string>
#include "platform/process.h"
#include "platform/shared_memory.h"

namespace {

std::string reserve_test_name(const char* what) {
    return "VELKTEST_" + std::to_string(current_process_id()) + "_" + what;
}

// Bytes of memory the object holds now (tmpfs counts reserved pages, touched or not).
uint64_t held_bytes(const SharedMapping& mapping) {
    struct stat st;
    // The all-ones value on failure matches no expected amount, not even the 0 that a test below
    // expects.
    if (stat(("/dev/shm" + std::string(mapping.path)).c_str(), &st) != 0) return ~uint64_t(0);
    // st_blocks counts units of 512 bytes, whatever the page size.
    return uint64_t(st.st_blocks) * 512;
}

} // namespace

// The creation may reserve only the start of an object; the rest is reserved when it is asked
// for, untouched pages included.
TEST(SharedMemory, RangeReservedLaterIsHeldWithoutBeingTouched) {
    const std::string name = reserve_test_name("partial");
    SharedMapping made;
    ASSERT_EQ(create_shared_mapping(&made, name.c_str(), 1 << 20, nullptr, 64 << 10), 0);
    EXPECT_EQ(made.size, uint64_t(1) << 20);
    EXPECT_EQ(held_bytes(made), uint64_t(64) << 10) << "only the first 64 KiB at creation";
    // Offset 65536 plus length 983040 ends exactly at 1048576, the last range that still fits.
    EXPECT_EQ(reserve_shared_range(&made, 64 << 10, (1 << 20) - (64 << 10)), 0);
    EXPECT_EQ(held_bytes(made), uint64_t(1) << 20);
    release_shared_mapping(&made);

    ASSERT_EQ(create_shared_mapping(&made, name.c_str(), 1 << 20, nullptr), 0);
    EXPECT_EQ(held_bytes(made), uint64_t(1) << 20) << "without a reserved size the whole object";
    release_shared_mapping(&made);
}

TEST(SharedMemory, ReservingOutsideTheObjectOrNotOwnFails) {
    const std::string name = reserve_test_name("outside");
    SharedMapping made, opened;
    // An explicit 0 reserves nothing, unlike leaving the argument out, which reserves everything.
    ASSERT_EQ(create_shared_mapping(&made, name.c_str(), 1 << 20, nullptr, 0), 0);
    EXPECT_EQ(reserve_shared_range(&made, 4096, 1 << 20), EINVAL) << "past the end";
    // The length is 0, so only the start, 1052672, can be the reason for refusal.
    EXPECT_EQ(reserve_shared_range(&made, (1 << 20) + 4096, 0), EINVAL) << "starts past the end";
    EXPECT_EQ(held_bytes(made), 0u);
    ASSERT_EQ(open_shared_mapping(&opened, name.c_str(), 1 << 20, true, nullptr), 0);
    EXPECT_EQ(reserve_shared_range(&opened, 0, 4096), EINVAL) << "only the creator reserves";
    release_shared_mapping(&opened);
    release_shared_mapping(&made);
}
