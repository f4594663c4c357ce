// The capped line file keeps whole lines, the newest in the file, at most one older file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/line_file.h"

namespace {

// Clears what an earlier run left but creates nothing, so a test needs Open to make the folder or
// makes it itself.
std::string Folder(const char* name) {
    const auto dir = std::filesystem::path(PR_TEST_BINARY_DIR) / "line_file" / name;
    std::filesystem::remove_all(dir);
    return dir.string();
}

// A last line without a newline is still returned, and a missing file gives an empty list.
std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

TEST(CappedLineFile, RotatesWholeLinesAtTheCapAndKeepsOneOlderFile) {
    const std::string path = Folder("rotate") + "/events.jsonl";
    engine::CappedLineFile file;
    ASSERT_TRUE(file.Open(path, 100));
    // Lines of 21 bytes with their newline: four fit under 100, the fifth rotates.
    for (int i = 0; i < 13; ++i)
        ASSERT_TRUE(file.Append("line " + std::string(12, 'a' + i) + " ok"));
    EXPECT_LE(std::filesystem::file_size(path), 100u);
    EXPECT_LE(std::filesystem::file_size(file.rotatedPath()), 100u);
    EXPECT_FALSE(std::filesystem::exists(path + ".2"));
    const auto now = Lines(path), before = Lines(file.rotatedPath());
    // The 13 lines, lettered a to m, rotate before e, i and m: the newest file holds m alone, the
    // older one i to l, and a to h are gone.
    ASSERT_EQ(now.size(), 1u);
    ASSERT_EQ(before.size(), 4u);
    EXPECT_EQ(now.back(), "line " + std::string(12, 'a' + 12) + " ok");
    EXPECT_EQ(before.front(), "line " + std::string(12, 'a' + 8) + " ok");
    for (const auto& l : before) EXPECT_EQ(l.size(), 20u);
}

TEST(CappedLineFile, AReopenedFileCountsWhatItHoldsAndALineOverTheCapIsRefused) {
    const std::string path = Folder("reopen") + "/events.jsonl";
    {
        // The inner scope closes the first object, so the second has to learn its size from the
        // disk.
        engine::CappedLineFile file;
        ASSERT_TRUE(file.Open(path, 64));
        ASSERT_TRUE(file.Append(std::string(40, 'x')));
    }
    engine::CappedLineFile file;
    ASSERT_TRUE(file.Open(path, 64));
    EXPECT_EQ(file.size(), 41u);
    // 64 characters and a newline make 65 bytes, too long even for an empty file. The refusal must
    // leave the x line in place, because the next append rotates it.
    EXPECT_FALSE(file.Append(std::string(64, 'y')));
    ASSERT_TRUE(file.Append(std::string(30, 'z')));  // 41 + 31 > 64: the older line moves
    EXPECT_EQ(Lines(file.rotatedPath()), std::vector<std::string>{std::string(40, 'x')});
    EXPECT_EQ(Lines(path), std::vector<std::string>{std::string(30, 'z')});
}

TEST(CappedLineFile, ALineCutOffByAKillIsEndedBeforeTheNextOne) {
    const std::string path = Folder("cut") + "/events.jsonl";
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The second record has no newline, as if the write stopped halfway. The temporary stream
    // closes at the end of the statement, before Open reads the file.
    std::ofstream(path, std::ios::binary) << "{\"event\":\"whole\"}\n{\"event\":\"cut";
    engine::CappedLineFile file;
    ASSERT_TRUE(file.Open(path, 1000));
    ASSERT_TRUE(file.Append("{\"event\":\"next\"}"));
    EXPECT_EQ(Lines(path), (std::vector<std::string>{"{\"event\":\"whole\"}", "{\"event\":\"cut",
                                                     "{\"event\":\"next\"}"}));
    // The newline added to end the cut record must be counted too: 18 + 14 + 17 = 49 bytes.
    EXPECT_EQ(file.size(), std::filesystem::file_size(path));
}

TEST(CappedLineFile, AFileThatCannotBeWrittenSaysWhy) {
    const std::string folder = Folder("blocked");
    std::filesystem::create_directories(folder);
    // A plain file stands where the path needs a folder, so Open fails without relying on
    // permissions.
    std::ofstream(folder + "/not-a-folder") << "x";
    engine::CappedLineFile file;
    std::string why;
    EXPECT_FALSE(file.Open(folder + "/not-a-folder/events.jsonl", 100, &why));
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(file.Append("lost"));
}

}  // namespace
