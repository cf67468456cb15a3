/*
 * Checks how the tablebase registry finds files through a path string, indexes them by material
 * and reacts to bad contents. Setting the path fills global lists, counters and the material index
 * from file names alone, so one-byte files are enough for the registration tests; contents are
 * only judged at a probe. A probing test therefore prepares files, sets the path, puts a position
 * into the global engine state with place(), probes, and compares the value, the ok flag and the
 * captured output. Because registry and position are global, the fixture empties the path after
 * each test.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <random>
#include <string>
#include <vector>
#include "board/position.h"
#include "board/tables.h"
#include "tablebase/probe.h"
#include "tests/unit/tb_file_support.h"
#include "tests/unit/test_support.h"

namespace fs = std::filesystem;

namespace {

using tb_files::set_path_quietly;

// One file stands for the whole set. Tests behind this check go on to use KRvK, KBNvK, KQvKR and
// KRvKP files as well, the last two with their .rtbz partners.
bool have_tablebases() { return fs::exists(syzygy_dir() + "/KQvK.rtbw"); }

// A file that cannot be opened gives an empty vector, not an error.
std::vector<char> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
// Replaces any earlier contents; an empty vector leaves a file of zero length, which one of the
// damage cases relies on.
void write_file(const std::string& path, const std::vector<char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// Builds a position directly in the engine's globals from pairs of piece code and square. Only the
// bitboards, the square array and the side to move are set; all other fields stay zero, so code
// that needs more than these cannot be tested through it. The low bit of a code is its colour.
void place(std::initializer_list<std::pair<int, int>> men, int side) {
    memset(&current_position, 0, sizeof current_position);
    current_ply = ply_stack;
    memset(current_ply, 0, sizeof *current_ply);
    for (auto [code, square] : men) {
        // Bishop codes depend on the square: 6 and 7 on light squares, 8 and 9 on dark ones. A
        // caller may pass either kind, so WHITE_LIGHT_BISHOP on c1, a dark square, is stored as 8.
        if (code >= 6 && code <= 9) code = ((LIGHT_SQUARES >> square) & 1 ? 6 : 8) + (code & 1);
        current_position.piece_bitboards[code] |= square_bit(square);
        // Entries 0 and 1 collect all men of one colour, so each man is entered twice: under its
        // own code and under its colour.
        current_position.piece_bitboards[code & 1] |= square_bit(square);
        current_position.board_squares[square] = uint8_t(code);
    }
    current_ply->side_to_move = uint8_t(side);
}

// Presets the flag to success, so callers may pass an uninitialised variable and read the outcome
// of this probe alone.
int32_t probe_wdl(int32_t* ok) {
    *ok = TB_PROBE_OK;
    return tb_wdl_table_value(ok);
}

// Every material of two to six men once, named with the stronger side first and, between sides
// of equal size, the one whose letters come first.
std::vector<std::string> all_material_names() {
    // This order ranks the letters: it sorts the men within a side and decides which of two
    // equally large sides is named first.
    const std::string letters = "QRBNP";
    std::vector<std::vector<int>> sides[5];
    for (int size = 0; size <= 4; ++size) {
        std::vector<int> pick(size, 0);
        // Extends pick one letter at a time, never going back below the letter before it, so each
        // combination appears once. Two men give 15 sides (QQ, QR and so on to PP) instead of the
        // 25 ordered pairs.
        std::function<void(int, int)> grow = [&](int at, int from) {
            if (at == size) {
                sides[size].push_back(pick);
                return;
            }
            for (int l = from; l < 5; ++l) {
                pick[at] = l;
                grow(at + 1, l);
            }
        };
        grow(0, 0);
    }
    std::vector<std::string> names;
    // Kings are not counted in a and b, so a sum of 4 means six men. The sides number 1, 5, 15, 35
    // and 70 for sizes 0 to 4, and the loops yield 5+15, then 15+75+120, then 35+175, then 70: 510
    // names.
    for (int a = 1; a <= 4; ++a)
        for (int b = 0; a + b <= 4 && b <= a; ++b)
            for (const auto& first : sides[a])
                for (const auto& second : sides[b]) {
                    // With equal sizes both orders come up, and one is dropped: for KRvKQ, second
                    // {0} is less than first {1}. Identical sides such as KRvKR are kept.
                    if (a == b && second < first) continue;
                    std::string name = "K";
                    for (int l : first) name += letters[l];
                    name += "vK";
                    for (int l : second) name += letters[l];
                    names.push_back(name);
                }
    return names;
}

// The engine tables must exist before a position is placed or a key computed. Emptying the path
// afterwards keeps one test's registrations from reaching the next.
class TbRegistry : public ::testing::Test {
protected:
    void SetUp() override { init_engine_tables_once(); }
    void TearDown() override { set_path_quietly(""); }
};

TEST_F(TbRegistry, FullSixManSetRegistersWithRoomToSpare) {
    TempFolder dir;
    ASSERT_FALSE(dir.path.empty());
    const std::vector<std::string> names = all_material_names();
    ASSERT_EQ(names.size(), 510u);
    for (const std::string& n : names) write_file(dir.path + "/" + n + ".rtbw", {'x'});
    EXPECT_EQ(set_path_quietly(dir.path), "info string Found 510 tablebases.\n");
    // Without the pawn, four letters remain and the same pairs give 4+10+10+40+55+20+80+35 = 254;
    // the other 256 materials have a pawn on at least one side.
    EXPECT_EQ(tb_piece_table_count, 254);
    EXPECT_EQ(tb_pawn_table_count, 256);
    EXPECT_EQ(tb_max_pieces, 6);
    int fullest = 0;
    for (int b = 0; b < TB_INDEX_BUCKETS; ++b) {
        int used = 0;
        for (int i = 0; i < HSHMAX; ++i) used += tb_material_index[b][i].table != nullptr;
        fullest = std::max(fullest, used);
    }
    // Even with everything registered, at least three slots of every bucket must stay free.
    EXPECT_LE(fullest, HSHMAX - 3);
    for (const std::string& n : names) {
        int counts[16];
        tb_count_men_of_name(n.c_str(), counts);
        // One key for each assignment of the two sides to the colours. Both must lead to the same
        // table, whose signature is the key with the first-named side in the first role.
        const uint64_t s0 = tb_material_key_from_counts(counts, 0), s1 = tb_material_key_from_counts(counts, 1);
        const TbIndexSlot* a = tb_index_find(s0);
        const TbIndexSlot* b = tb_index_find(s1);
        ASSERT_TRUE(a && b) << n;
        EXPECT_EQ(a->table, b->table) << n;
        EXPECT_EQ(a->table->signature, s0) << n;
        EXPECT_EQ(a->table->colour_symmetric, s0 == s1) << n;
        EXPECT_EQ(a == b, s0 == s1) << n << ": a symmetric material takes one slot";
    }
}

TEST_F(TbRegistry, RecordsDescribeTheirMaterial) {
    TempFolder dir;
    ASSERT_FALSE(dir.path.empty());
    for (const char* n : {"KRPvKR", "KPvKPP", "KPPvKP", "KRvKP", "KQQvK", "KRNvK", "KRvKR", "KNNvKNN"})
        write_file(dir.path + "/" + n + ".rtbw", {'x'});
    set_path_quietly(dir.path);
    // The last three columns depend on pawns: with pawns only lead and other are compared, without
    // them only kind. lead is the smaller pawn count among the sides that have pawns, so KPvKPP
    // and KPPvKP, one material with colours swapped, both expect 1 and 2. Among the pawnless rows,
    // kind is 2 where no man but the kings is single, as in KQQvK, and 0 where another is, as in
    // KRNvK.
    struct Case { const char* name; int men, symmetric, pawns, kind, lead, other; };
    const Case cases[] = {
        {"KRPvKR", 5, 0, 1, 0, 1, 0}, {"KPvKPP", 5, 0, 1, 0, 1, 2}, {"KPPvKP", 5, 0, 1, 0, 1, 2},
        {"KRvKP", 4, 0, 1, 0, 1, 0},  {"KQQvK", 4, 0, 0, 2, 0, 0},  {"KRNvK", 4, 0, 0, 0, 0, 0},
        {"KRvKR", 4, 1, 0, 0, 0, 0},  {"KNNvKNN", 6, 1, 0, 2, 0, 0},
    };
    for (const Case& c : cases) {
        int counts[16];
        tb_count_men_of_name(c.name, counts);
        const TbIndexSlot* slot = tb_index_find(tb_material_key_from_counts(counts, 0));
        ASSERT_TRUE(slot) << c.name;
        const TbWdlTable& t = *slot->table;
        EXPECT_EQ(t.man_count, c.men) << c.name;
        EXPECT_EQ(t.colour_symmetric, c.symmetric) << c.name;
        EXPECT_EQ(t.with_pawns, c.pawns) << c.name;
        if (c.pawns) {
            EXPECT_EQ(t.pawn_counts[0], c.lead) << c.name;
            EXPECT_EQ(t.pawn_counts[1], c.other) << c.name;
        } else {
            EXPECT_EQ(t.leading_kind, c.kind) << c.name;
        }
    }
}

TEST_F(TbRegistry, NamesAndKeysOfThePosition) {
    tb_set_path("");
    // Black holds queen and rook against a white knight.
    place({{WHITE_KING, SQ_E1}, {WHITE_KNIGHT, SQ_B1}, {BLACK_KING, SQ_E8}, {BLACK_QUEEN, SQ_D8},
           {BLACK_ROOK, SQ_A8}}, WHITE);
    char name[TB_NAME_BUFFER];
    // The argument picks which colour is named first; the stronger side does not move to the front
    // by itself, hence KNvKQR here.
    tb_material_name(0, name);
    EXPECT_STREQ(name, "KNvKQR");
    tb_material_name(1, name);
    EXPECT_STREQ(name, "KQRvKN");
    int counts[16];
    tb_count_men_of_name("KQRvKN", counts);
    // The name KQRvKN puts the strong side first while Black holds it on the board, so the
    // position's key 1 matches the name's key 0 and the reverse.
    EXPECT_EQ(tb_material_key(1), tb_material_key_from_counts(counts, 0));
    EXPECT_EQ(tb_material_key(0), tb_material_key_from_counts(counts, 1));
    place({{WHITE_KING, SQ_E1}, {BLACK_KING, SQ_E8}}, WHITE);
    // Kings are part of the key: one of each brings in entry 0 of codes 12 and 13.
    EXPECT_EQ(tb_material_key(0), ZOBRIST_PIECE[12][0] ^ ZOBRIST_PIECE[13][0]);
}

TEST_F(TbRegistry, PathValuesAndDirectoryOrder) {
    if (!have_tablebases()) GTEST_SKIP() << "no tablebases in " << syzygy_dir();
    TempFolder decoy;
    ASSERT_FALSE(decoy.path.empty());
    // A file of the right name with another material's contents fails its layout checks.
    fs::copy_file(syzygy_dir() + "/KRvK.rtbw", decoy.path + "/KQvK.rtbw");
    const int real = int(std::count_if(fs::directory_iterator(syzygy_dir()), fs::directory_iterator(),
                                       [](const fs::directory_entry& e) { return e.path().extension() == ".rtbw"; }));
    const std::string found = "info string Found " + std::to_string(real) + " tablebases.\n";

    EXPECT_EQ(set_path_quietly(syzygy_dir() + ";"), found);
    EXPECT_EQ(set_path_quietly(";" + syzygy_dir()), found);
    EXPECT_EQ(tb_dir_count, 1);
    // A path of separators alone still reports a count of zero, whereas an empty string or
    // "<empty>" prints nothing.
    EXPECT_EQ(set_path_quietly(";"), "info string Found 0 tablebases.\n");
    EXPECT_EQ(set_path_quietly(""), "");
    EXPECT_EQ(set_path_quietly("<empty>"), "");
    EXPECT_EQ(tb_max_pieces, 0);

    place({{WHITE_KING, SQ_E1}, {WHITE_QUEEN, SQ_D1}, {BLACK_KING, SQ_E8}}, WHITE);
    int32_t ok;
    probe_wdl(&ok);
    EXPECT_EQ(ok, TB_PROBE_FAILED) << "no path: nothing registered";

    // Both directories offer KQvK.rtbw. With the real one first the probe gives 2, a win for the
    // side to move; the swapped order below must pick up the decoy.
    set_path_quietly(syzygy_dir() + ";" + decoy.path);
    EXPECT_EQ(tb_dir_count, 2);
    EXPECT_EQ(probe_wdl(&ok), 2);
    EXPECT_EQ(ok, TB_PROBE_OK);

    set_path_quietly(decoy.path + ";" + syzygy_dir());
    // Capture starts after the path is set, so the message is shown to come from the probe, not
    // from registration.
    testing::internal::CaptureStdout();
    probe_wdl(&ok);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Corrupted table.\n");
    EXPECT_EQ(ok, TB_PROBE_FAILED) << "the first directory's file is taken";
    testing::internal::CaptureStdout();
    probe_wdl(&ok);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "a failed table is not tried again";
    EXPECT_EQ(ok, TB_PROBE_FAILED);

    // Setting the same path twice, loaded tables and all, gives nothing back twice.
    set_path_quietly(syzygy_dir());
    probe_wdl(&ok);
    tb_dtz_table_value(WDL_WIN, &ok);
    set_path_quietly(syzygy_dir());
    // The first of these calls finds tables in use, the second finds none since the last reset.
    // The probe that follows has to work from a fresh registration.
    set_path_quietly(syzygy_dir());
    EXPECT_EQ(probe_wdl(&ok), 2);
}

// Directories are joined by ";" or ":"; blanks around each are dropped, blanks inside a name
// kept, and empty parts give no directory. Each directory holds one table of its own, so the
// count found shows that the directories named are the ones searched.
TEST_F(TbRegistry, PathListsSplitAtBothSeparators) {
    TempFolder root;
    ASSERT_FALSE(root.path.empty());
    // The root itself must hold neither separator, or every case would split in the wrong places.
    const std::string a = root.path + "/a", b = root.path + "/b", c = root.path + "/c d";
    fs::create_directories(a);
    fs::create_directories(b);
    fs::create_directories(c);
    write_file(a + "/KQvK.rtbw", {'x'});
    write_file(b + "/KRvK.rtbw", {'x'});
    write_file(c + "/KBvK.rtbw", {'x'});
    struct Case { std::string text; std::vector<std::string> dirs; };
    const Case cases[] = {
        {a, {a}},
        {a + ";" + b, {a, b}},
        {a + ":" + b, {a, b}},
        {b + ":" + a + ";" + c, {b, a, c}},
        {"  " + a + " ;\t" + b + "\t", {a, b}},
        {" " + a + " : " + c + " ", {a, c}},
        {c, {c}},
        {":" + a, {a}},
        {";" + a, {a}},
        {a + ":", {a}},
        {a + "::" + b, {a, b}},
        {a + ";;" + b, {a, b}},
        {a + ": ;" + b, {a, b}},
        {":", {}},
        {" ; : ", {}},
        {" ", {}},
    };
    for (const Case& k : cases) {
        const std::string found = set_path_quietly(k.text);
        // Copied into strings so that the comparison is by text; it covers the order of the
        // directories as well as their number.
        std::vector<std::string> dirs(tb_dirs, tb_dirs + tb_dir_count);
        EXPECT_EQ(dirs, k.dirs) << "\"" << k.text << "\"";
        EXPECT_EQ(found, "info string Found " + std::to_string(k.dirs.size()) + " tablebases.\n")
            << "\"" << k.text << "\"";
    }
}

// A file name must fit the 256-byte buffer with its terminating zero: a real directory whose
// table name just fits registers it, one a character longer is skipped, and a directory far
// beyond the buffer is skipped too.
TEST_F(TbRegistry, LongDirectoriesAreSkipped) {
    TempFolder dir;
    ASSERT_FALSE(dir.path.empty());
    const std::string file = "/KQvK.rtbw";
    // path_length counts the directory, the slash and the file name, but not the terminating zero.
    struct Case { size_t path_length; const char* found; };
    const Case cases[] = {
        {TB_PATH_BUFFER - 1, "info string Found 1 tablebases.\n"},
        {TB_PATH_BUFFER, "info string Found 0 tablebases.\n"},
        {300, "info string Found 0 tablebases.\n"},
    };
    for (const Case& c : cases) {
        // Padding directories of at most 200 characters each, the last one sized to the case.
        std::string long_dir = dir.path;
        while (long_dir.size() + file.size() < c.path_length) {
            // The 1 is the slash before the next padding name. With a 20-character folder and a
            // target of 255, room is 224, so 200 letters are added; then room is 23, and the
            // directory ends at 245, which with the 10 characters of file makes 255.
            const size_t room = c.path_length - file.size() - long_dir.size() - 1;
            // A single missing character would be used up by the slash, leaving no name; the
            // length assertion below then stops the test.
            if (room == 0) break;
            long_dir += "/" + std::string(std::min<size_t>(room, 200), 'd');
        }
        ASSERT_EQ(long_dir.size() + file.size(), c.path_length);
        fs::create_directories(long_dir);
        write_file(long_dir + file, {'x'});
        // Proves that the file is really on disk, so a count of 0 can only come from the length of
        // its path.
        ASSERT_TRUE(fs::exists(long_dir + file));
        EXPECT_EQ(set_path_quietly(long_dir), c.found) << c.path_length;
    }
}

// Damaged files never crash a probe: they fail, say so once, and drop their material.
TEST_F(TbRegistry, DamagedFilesAreDropped) {
    if (!have_tablebases()) GTEST_SKIP() << "no tablebases in " << syzygy_dir();
    TempFolder dir;
    ASSERT_FALSE(dir.path.empty());
    auto real = [](const char* name) { return read_file(syzygy_dir() + "/" + name); };
    std::vector<char> truncated = real("KQvK.rtbw");
    truncated.resize(truncated.size() / 2);
    write_file(dir.path + "/KQvK.rtbw", truncated);
    std::vector<char> zeroed = real("KRvK.rtbw");
    // Wipes the first 64 bytes and keeps the file size, so the size alone does not give the damage
    // away.
    std::fill(zeroed.begin(), zeroed.begin() + 64, 0);
    write_file(dir.path + "/KRvK.rtbw", zeroed);
    std::vector<char> magic = real("KBNvK.rtbw");
    magic[0] ^= 1;
    write_file(dir.path + "/KBNvK.rtbw", magic);
    write_file(dir.path + "/KPvK.rtbw", {});
    fs::create_directory(dir.path + "/KNvK.rtbw");
    // The WDL file is intact and only its DTZ partner is cut to 40 bytes, to show that the two
    // fail separately.
    fs::copy_file(syzygy_dir() + "/KQvKR.rtbw", dir.path + "/KQvKR.rtbw");
    std::vector<char> dtz = real("KQvKR.rtbz");
    dtz.resize(40);
    write_file(dir.path + "/KQvKR.rtbz", dtz);

    EXPECT_EQ(set_path_quietly(dir.path), "info string Found 5 tablebases.\n") << "a directory is no file";
    // The arrays behind these lists live as long as cases because the braces initialise the
    // members directly. A constructor taking the list would leave them dangling.
    struct Case { const char* what; std::initializer_list<std::pair<int, int>> men; };
    const Case cases[] = {
        {"truncated", {{WHITE_KING, SQ_E1}, {WHITE_QUEEN, SQ_D1}, {BLACK_KING, SQ_E8}}},
        {"zeroed header", {{WHITE_KING, SQ_E1}, {WHITE_ROOK, SQ_D1}, {BLACK_KING, SQ_E8}}},
        {"wrong magic", {{WHITE_KING, SQ_E1}, {WHITE_LIGHT_BISHOP, SQ_C1}, {WHITE_KNIGHT, SQ_B1}, {BLACK_KING, SQ_E8}}},
        {"empty", {{WHITE_KING, SQ_E1}, {WHITE_PAWN, SQ_D2}, {BLACK_KING, SQ_E8}}},
    };
    for (const Case& c : cases) {
        place(c.men, WHITE);
        int32_t ok;
        testing::internal::CaptureStdout();
        probe_wdl(&ok);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Corrupted table.\n") << c.what;
        EXPECT_EQ(ok, TB_PROBE_FAILED) << c.what;
        // After the failure the material is gone from the index, so a later lookup finds nothing
        // to open.
        EXPECT_EQ(tb_index_find(tb_material_key(0)), nullptr) << c.what;
    }
    place({{WHITE_KING, SQ_E1}, {WHITE_QUEEN, SQ_D1}, {BLACK_KING, SQ_E8}, {BLACK_ROOK, SQ_H7}}, WHITE);
    int32_t ok;
    // The WDL probe must still answer, since the damage to this material is confined to the DTZ
    // file.
    EXPECT_EQ(probe_wdl(&ok), 2);
    testing::internal::CaptureStdout();
    ok = TB_PROBE_OK;
    tb_dtz_table_value(WDL_WIN, &ok);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Corrupted table.\n");
    EXPECT_EQ(ok, TB_PROBE_FAILED);
    EXPECT_EQ(tb_dtz_cache[0].table, nullptr) << "the cache remembers the material has no DTZ table";
}

// Random damage anywhere in a file, truncation at any length: probes answer or fail, never
// read outside the file.
TEST_F(TbRegistry, RandomDamageNeverCrashes) {
    if (!have_tablebases()) GTEST_SKIP() << "no tablebases in " << syzygy_dir();
    TempFolder dir;
    ASSERT_FALSE(dir.path.empty());
    // The fixed seed makes every run produce the same damage, so a failure can be repeated.
    std::mt19937 random(5);
    struct Source { const char* name; std::initializer_list<std::pair<int, int>> men; };
    const Source sources[] = {
        {"KQvKR", {{WHITE_KING, SQ_E1}, {WHITE_QUEEN, SQ_D1}, {BLACK_KING, SQ_E8}, {BLACK_ROOK, SQ_H7}}},
        {"KRvKP", {{WHITE_KING, SQ_E1}, {WHITE_ROOK, SQ_D1}, {BLACK_KING, SQ_E8}, {BLACK_PAWN, SQ_B4}}},
    };
    for (const Source& s : sources) {
        for (const char* ext : {".rtbw", ".rtbz"}) {
            const std::vector<char> original = read_file(syzygy_dir() + "/" + s.name + ext);
            for (int round = 0; round < 60; ++round) {
                std::vector<char> bytes = original;
                // Rounds 0 to 19 cut the file to a random length from zero to one byte short of
                // full, rounds 20 to 39 overwrite bytes among the first 400, and rounds 40 to 59
                // overwrite them anywhere.
                if (round < 20) {
                    bytes.resize(random() % bytes.size());
                } else {
                    const size_t reach = round < 40 ? std::min<size_t>(bytes.size(), 400) : bytes.size();
                    // Offsets start at 4 to leave the opening bytes intact; a file with a wrong
                    // magic is refused at once and would never exercise the later decoding. Picks
                    // may coincide, so up to four bytes change.
                    for (int n = 0; n < 4; ++n) bytes[4 + random() % (reach - 4)] = char(random());
                }
                // Both files go before each round: copy_file refuses an existing target, and a
                // leftover .rtbz would otherwise join a round that damages the .rtbw.
                fs::remove(dir.path + "/" + s.name + ".rtbw");
                fs::remove(dir.path + "/" + s.name + ".rtbz");
                if (std::string(ext) == ".rtbw") {
                    write_file(dir.path + "/" + s.name + ".rtbw", bytes);
                } else {
                    // An intact WDL file keeps the material registered and answering while its DTZ
                    // file is damaged.
                    fs::copy_file(syzygy_dir() + "/" + s.name + ".rtbw", dir.path + "/" + s.name + ".rtbw");
                    write_file(dir.path + "/" + s.name + ".rtbz", bytes);
                }
                // Registers anew each round, because a failed probe in the round before may have
                // dropped the material.
                set_path_quietly(dir.path);
                testing::internal::CaptureStdout();
                for (int side = 0; side < 2; ++side) {
                    place(s.men, side);
                    int32_t ok;
                    const int32_t v = probe_wdl(&ok);
                    // Altered data may still decode to a wrong result, so only the range from -2
                    // to 2 is required, and only when the probe reports success.
                    if (ok) EXPECT_TRUE(v >= -2 && v <= 2);
                    ok = TB_PROBE_OK;
                    // The outcome passed in is fixed by side and not taken from v, so the DTZ code
                    // runs even when the WDL probe failed. Its result is ignored.
                    tb_dtz_table_value(side ? WDL_LOSS : WDL_WIN, &ok);
                }
                // The output is discarded, since whether a damaged file gets reported depends on
                // where the damage fell.
                testing::internal::GetCapturedStdout();
            }
        }
    }
}

}  // namespace
