// A real table stretched past 2 GiB: every build must read it exactly as the original.
#define _FILE_OFFSET_BITS 64
#include <gtest/gtest.h>
#include <cstdint>
#include <fcntl.h>
#include <algorithm>
#include <fstream>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include "tablebase/decode.h"
#include "tests/unit/tb_file_support.h"

using namespace tb_files;

namespace {

std::vector<uint8_t> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The fields of one stored sub-table's header that place its areas.
struct SubTable {
    uint64_t header_at, header_bytes;
    uint32_t block_bits, index_bits, extra_blocks, real_blocks;
};

SubTable read_sub_table(const std::vector<uint8_t>& file, uint64_t at) {
    const uint8_t* h = file.data() + at;
    SubTable t{};
    t.header_at = at;
    t.block_bits = h[1];
    t.index_bits = h[2];
    t.extra_blocks = h[3];
    t.real_blocks = get_u32(h + 4);
    const uint32_t lengths = uint32_t(h[8]) - h[9] + 1;
    const uint32_t symbols = get_u16(h + 10 + 2 * lengths);
    t.header_bytes = 12 + 2 * lengths + 3 * symbols + (symbols & 1);
    return t;
}

uint64_t align64(uint64_t offset) { return (offset + 63) & ~uint64_t(63); }

// Pieces of a file that is zero everywhere else.
struct Piece {
    uint64_t at;
    std::vector<uint8_t> bytes;
};

// Writes a sparse file of `size` bytes; false when the filesystem will not hold it sparsely.
bool write_sparse(const std::string& path, uint64_t size, const std::vector<Piece>& pieces, std::string* why) {
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        *why = "cannot create " + path;
        return false;
    }
    bool ok = ftruncate(fd, off_t(size)) == 0;
    for (const Piece& p : pieces)
        ok = ok && pwrite(fd, p.bytes.data(), p.bytes.size(), off_t(p.at)) == ssize_t(p.bytes.size());
    struct stat facts;
    ok = ok && fstat(fd, &facts) == 0;
    close(fd);
    if (!ok) {
        *why = "the filesystem cannot hold a file of " + std::to_string(size) + " bytes";
        return false;
    }
    if (uint64_t(facts.st_blocks) * 512 > (uint64_t(64) << 20)) {
        *why = "the filesystem does not keep files sparse";
        return false;
    }
    return true;
}

// KQvKR with its men as (board code, square); `queen_side` is the colour holding the queen.
std::vector<std::pair<int, int>> random_kqkr(std::mt19937& random, int queen_side) {
    for (;;) {
        int squares[4];
        for (int i = 0; i < 4; ++i) {
            bool fresh;
            do {
                squares[i] = int(random() % 64);
                fresh = true;
                for (int j = 0; j < i; ++j) fresh = fresh && squares[j] != squares[i];
            } while (!fresh);
        }
        if (KING_ATTACKS[squares[0]] & square_bit(squares[2])) continue;
        const int strong = queen_side, weak = queen_side ^ 1;
        return {{WHITE_KING + strong, squares[0]}, {WHITE_QUEEN + strong, squares[1]},
                {WHITE_KING + weak, squares[2]}, {WHITE_ROOK + weak, squares[3]}};
    }
}

class TbLargeFile : public ::testing::Test {
protected:
    void SetUp() override { init_engine_tables_once(); }
    void TearDown() override { set_path_quietly(""); }
};

// The side-0 data area of KQvKR.rtbw grows by unused blocks until the side-1 data lies past
// 2^31 bytes; every other byte stays where it belongs. Reading it must not depend on the
// width of the process's pointers.
TEST_F(TbLargeFile, StretchedPastTwoGigabytesReadsAsTheOriginal) {
    const std::string original = syzygy_dir() + "/KQvKR.rtbw";
    if (!std::filesystem::exists(original)) GTEST_SKIP() << "no tablebases in " << syzygy_dir();
    const std::vector<uint8_t> file = read_bytes(original);
    ASSERT_GT(file.size(), 64u);
    ASSERT_EQ(get_u32(file.data()), RTBW_MAGIC);
    ASSERT_EQ(file[4] & 3, 1) << "pawnless, both sides to move stored";

    // Layout bytes: the order byte and four piece bytes, then the even alignment.
    const uint64_t headers_at = (5 + 1 + 4 + 1) & ~uint64_t(1);
    const SubTable side0 = read_sub_table(file, headers_at);
    const SubTable side1 = read_sub_table(file, side0.header_at + side0.header_bytes);
    // Four single men: the three leading ones take 31,332 placements, the fourth 61 squares.
    const uint64_t positions = uint64_t(31332) * 61;
    const uint64_t areas_at = side1.header_at + side1.header_bytes;
    const uint64_t index0 = 6 * ((positions + (uint64_t(1) << side0.index_bits) - 1) >> side0.index_bits);
    const uint64_t index1 = 6 * ((positions + (uint64_t(1) << side1.index_bits) - 1) >> side1.index_bits);
    const uint64_t lengths0 = 2 * (uint64_t(side0.real_blocks) + side0.extra_blocks);
    const uint64_t lengths1 = 2 * (uint64_t(side1.real_blocks) + side1.extra_blocks);
    const uint64_t data0 = uint64_t(side0.real_blocks) << side0.block_bits;
    const uint64_t data1 = uint64_t(side1.real_blocks) << side1.block_bits;
    const uint64_t data0_at = align64(areas_at + index0 + index1 + lengths0 + lengths1);
    const uint64_t data1_at = align64(data0_at + data0);
    const uint64_t data_end = data1_at + data1;
    ASSERT_LE(data_end, file.size());
    ASSERT_GT(data_end + 64, file.size()) << "the layout read here must cover the file";

    // Blocks no index entry reaches: their lengths and data are zero, holes in the file.
    const uint64_t added_blocks = uint64_t(36) << 20;
    const uint64_t added_lengths = 2 * added_blocks, added_data = added_blocks << side0.block_bits;
    const uint64_t new_lengths1_at = areas_at + index0 + index1 + lengths0 + added_lengths;
    const uint64_t new_data0_at = align64(new_lengths1_at + lengths1);
    const uint64_t new_data1_at = align64(new_data0_at + data0 + added_data);
    const uint64_t new_size = new_data1_at + data1 + (file.size() - data_end);
    ASSERT_GT(new_data1_at, uint64_t(1) << 31);
    ASSERT_LT(new_size, uint64_t(5) << 29) << "about 2.5 GB, mappable by a 32-bit process";

    auto slice = [&](uint64_t from, uint64_t bytes) {
        return std::vector<uint8_t>(file.begin() + long(from), file.begin() + long(from + bytes));
    };
    std::vector<uint8_t> head = slice(0, areas_at + index0 + index1 + lengths0);
    const uint32_t real0 = uint32_t(side0.real_blocks + added_blocks);
    for (int i = 0; i < 4; ++i) head[side0.header_at + 4 + i] = uint8_t(real0 >> (8 * i));
    const std::vector<Piece> pieces = {
        {0, head},
        {new_lengths1_at, slice(areas_at + index0 + index1 + lengths0, lengths1)},
        {new_data0_at, slice(data0_at, data0)},
        {new_data1_at, slice(data1_at, file.size() - data1_at)},
    };

    TempFolder dir;
    ASSERT_FALSE(dir.path.empty());
    std::string why;
    if (!write_sparse(dir.path + "/KQvKR.rtbw", new_size, pieces, &why)) GTEST_SKIP() << why;

    // Both colour arrangements and both sides to move, so both sub-tables are read.
    std::mt19937 random(17);
    struct Probe {
        std::vector<std::pair<int, int>> men;
        int side;
    };
    std::vector<Probe> probes;
    for (int i = 0; i < 4000; ++i) probes.push_back({random_kqkr(random, i & 1), int(random() & 1)});

    ASSERT_EQ(set_path_quietly(syzygy_dir()).rfind("info string Found ", 0), 0u);
    std::vector<int32_t> expected;
    int side1_reads = 0;
    for (const Probe& p : probes) {
        place(p.men, p.side);
        int32_t ok;
        expected.push_back(table_wdl(&ok));
        ASSERT_EQ(ok, TB_PROBE_OK);
        // The queen's side to move reads side 0, the rook's side side 1.
        if (p.side != (p.men[1].first & 1)) ++side1_reads;
    }
    ASSERT_GT(side1_reads, 1000);
    ASSERT_GT(std::count(expected.begin(), expected.end(), 2), 100);
    ASSERT_GT(std::count(expected.begin(), expected.end(), 0), 100);

    EXPECT_EQ(set_path_quietly(dir.path), "info string Found 1 tablebases.\n");
    testing::internal::CaptureStdout();
    int wrong = 0;
    for (size_t i = 0; i < probes.size(); ++i) {
        place(probes[i].men, probes[i].side);
        int32_t ok;
        const int32_t v = table_wdl(&ok);
        if (ok != TB_PROBE_OK || v != expected[i]) ++wrong;
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "the stretched file is sound";
    EXPECT_EQ(wrong, 0) << "of " << probes.size() << " positions";
}

// The bytes of address space the process holds now.
uint64_t address_space_in_use() {
    std::ifstream statm("/proc/self/statm");
    uint64_t pages = 0;
    statm >> pages;
    return pages * uint64_t(sysconf(_SC_PAGESIZE));
}

// A sound table that finds no room in the address space is reported as such, not as a damaged
// file, and the probe fails cleanly. The process's limit is held at what it already uses while
// the first probe maps the file.
TEST_F(TbLargeFile, NoAddressSpaceIsNotCalledCorruption) {
    if (!std::filesystem::exists(syzygy_dir() + "/KQvK.rtbw")) GTEST_SKIP() << "no tablebases in " << syzygy_dir();
    set_path_quietly(syzygy_dir());
    place({{WHITE_KING, SQ_E1}, {WHITE_QUEEN, SQ_D1}, {BLACK_KING, SQ_E8}}, WHITE);
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
    testing::internal::CaptureStdout();
    struct rlimit tight = saved;
    tight.rlim_cur = rlim_t(address_space_in_use());
    const bool lowered = setrlimit(RLIMIT_AS, &tight) == 0;
    int32_t ok;
    table_wdl(&ok);
    if (lowered) setrlimit(RLIMIT_AS, &saved);
    const std::string said = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(lowered);
    EXPECT_EQ(said, "info string No address space to map KQvK.rtbw\n");
    EXPECT_EQ(ok, TB_PROBE_FAILED);
}

// A sound file larger than 4 GiB (KQvK.rtbw followed by a hole) cannot be mapped by the 32-bit
// build: it is refused with the address-space line and the probe fails. The 64-bit builds read it.
TEST_F(TbLargeFile, PastFourGigabytesOnlyTheSixtyFourBitBuildsMap) {
    const std::string original = syzygy_dir() + "/KQvK.rtbw";
    if (!std::filesystem::exists(original)) GTEST_SKIP() << "no tablebases in " << syzygy_dir();
    TempFolder dir;
    ASSERT_FALSE(dir.path.empty());
    std::string why;
    if (!write_sparse(dir.path + "/KQvK.rtbw", (uint64_t(9) << 29), {{0, read_bytes(original)}}, &why))
        GTEST_SKIP() << why;
    EXPECT_EQ(set_path_quietly(dir.path), "info string Found 1 tablebases.\n");
    place({{WHITE_KING, SQ_E1}, {WHITE_QUEEN, SQ_D1}, {BLACK_KING, SQ_E8}}, WHITE);
    testing::internal::CaptureStdout();
    int32_t ok;
    const int32_t v = table_wdl(&ok);
    const std::string said = testing::internal::GetCapturedStdout();
    if (sizeof(void*) == 4) {
        EXPECT_EQ(said, "info string No address space to map KQvK.rtbw\n");
        EXPECT_EQ(ok, TB_PROBE_FAILED);
    } else {
        EXPECT_EQ(said, "");
        EXPECT_EQ(ok, TB_PROBE_OK);
        EXPECT_EQ(v, WDL_WIN);
    }
}

}  // namespace
