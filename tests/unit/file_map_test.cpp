#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include "board/position.h"
#include "board/setup.h"
#include "platform/file_map.h"
#include "tablebase/probe.h"
#include "tests/unit/test_support.h"

namespace fs = std::filesystem;

namespace {

// Runs `body` while a helper keeps trying to open `fifo` for writing. That open succeeds only
// while a reader holds the FIFO open, so a body that waits in open() for a writer is released
// (instead of hanging the test program) and the helper reports that a reader was there.
template <typename Body>
bool fifo_was_waited_on(const std::string& fifo, Body body) {
    std::atomic<bool> done{false}, reader_seen{false};
    std::thread releaser([&] {
        while (!done) {
            // With O_NONBLOCK this open fails at once while no reader holds the FIFO, so the loop
            // keeps polling and can still notice `done`.
            const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                reader_seen = true;
                close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    body();
    // The flag ends the loop and the join must precede the return, since the thread holds
    // references to both locals.
    done = true;
    releaser.join();
    return reader_seen;
}

TEST(FileMap, OpensOnlyRegularFiles) {
    TempFolder dir;
    ASSERT_FALSE(dir.path.empty());
    const std::string regular = dir.path + "/KQvK.rtbw", fifo = dir.path + "/KRvK.rtbw";
    std::ofstream(regular) << "x";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(dir.path + "/KBvK.rtbw");

    const FileHandle handle = open_file_for_reading(regular.c_str());
    EXPECT_NE(handle, INVALID_FILE_HANDLE);
    FileMappingHandle mapping;
    MapFailure failure;
    const uint8_t* view = map_whole_file(handle, &mapping, &failure);
    ASSERT_NE(view, nullptr) << "a regular file opened without waiting still maps";
    EXPECT_EQ(view[0], 'x');
    EXPECT_EQ(mapping, 1u);
    unmap_file_view(view, mapping);
    close_file(handle);

    struct Case { const char* what; std::string path; };
    const Case refused[] = {
        {"missing", dir.path + "/KNvK.rtbw"},
        {"directory", dir.path + "/KBvK.rtbw"},
        {"character device", "/dev/null"},
    };
    for (const Case& c : refused) EXPECT_EQ(open_file_for_reading(c.path.c_str()), INVALID_FILE_HANDLE) << c.what;

    FileHandle from_fifo = 0;
    EXPECT_FALSE(fifo_was_waited_on(fifo, [&] { from_fifo = open_file_for_reading(fifo.c_str()); }))
        << "opening a FIFO waits for a writer";
    EXPECT_EQ(from_fifo, INVALID_FILE_HANDLE);
}

// A FIFO with a table's name is passed over like a directory; the real tables beside it still
// register and answer.
TEST(FileMap, FifoNamedLikeATableIsPassedOver) {
    init_engine_tables_once();
    const std::string tables = syzygy_dir();
    if (!fs::exists(tables + "/KRvK.rtbw")) GTEST_SKIP() << "no tablebases in " << tables;
    TempFolder dir;
    ASSERT_FALSE(dir.path.empty());
    fs::copy_file(tables + "/KRvK.rtbw", dir.path + "/KRvK.rtbw");
    fs::copy_file(tables + "/KRvK.rtbz", dir.path + "/KRvK.rtbz");
    const std::string fifo = dir.path + "/KQvK.rtbw";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    std::string said;
    EXPECT_FALSE(fifo_was_waited_on(fifo, [&] {
        testing::internal::CaptureStdout();
        tb_set_path(dir.path.c_str());
        said = testing::internal::GetCapturedStdout();
    })) << "registration waited on the FIFO";
    EXPECT_EQ(said, "info string Found 1 tablebases.\n");
    EXPECT_EQ(tb_max_pieces, 3);

    ASSERT_TRUE(load_fen("8/8/8/8/8/8/2Rk4/1K6 b - - 0 1"));
    int32_t ok;
    EXPECT_EQ(tb_position_wdl(&ok), WDL_LOSS);
    EXPECT_EQ(ok, TB_PROBE_OK);
    ASSERT_TRUE(load_fen("8/8/8/8/8/8/2Rk4/1K6 b - - 0 1"));
    EXPECT_EQ(tb_position_dtz(&ok), -32);
    ASSERT_TRUE(load_fen("3k4/8/8/8/8/8/Q7/1K6 b - - 0 1"));
    tb_position_wdl(&ok);
    EXPECT_EQ(ok, TB_PROBE_FAILED) << "the FIFO registered no KQvK";
    testing::internal::CaptureStdout();
    tb_set_path("");
    testing::internal::GetCapturedStdout();
}

}  // namespace
