/*
 * Saves and loads gradient tables through real files in a temporary directory, then compares bytes
 * and keys. The layout is a 32-bit key count followed by position, red, green and blue of the
 * keys, low byte first. Values are stored as they stand, even out of order or out of range. A load
 * that fails must leave the table as it was, and a failed save must leave no temporary file
 * behind. Files are checked by reading them back whole, tables with SameKeys.
 */
#include "editor/gradient_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/temp_dir.h"

namespace {

class GradientFile : public ::testing::Test {
 protected:
  std::string Path(const char* name) const { return dir.File(name); }
  static std::vector<unsigned char> Read(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static void Write(const std::string& p, const std::vector<unsigned char>& bytes) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  static GradientTable Default() {
    GradientTable g;
    ResetGradient(g);
    return g;
  }
  TempDir dir{"velmara-og"};
};

// The count 2, then the keys {0, 33, 0, 44} and {300, 161, 205, 255}; for example, 0x2C, 1, 0, 0
// is 44 + 256 = 300.
const std::vector<unsigned char> kDefaultBytes = {
    0x02, 0, 0, 0, 0x00, 0, 0, 0, 0x21, 0, 0, 0, 0x00, 0, 0, 0, 0x2C, 0, 0, 0,
    0x2C, 1, 0, 0, 0xA1, 0, 0, 0, 0xCD, 0, 0, 0, 0xFF, 0, 0, 0};

// Looks at keys 1 to keyCount only, so slot 0 and leftovers past the count may differ. The counts
// are compared first, which keeps the loop valid for both tables.
bool SameKeys(const GradientTable& a, const GradientTable& b) {
  if (a.keyCount != b.keyCount) return false;
  for (int i = 1; i <= a.keyCount; i++) {
    const GradientKey &x = a.keys[i], &y = b.keys[i];
    if (x.position != y.position || x.red != y.red || x.green != y.green || x.blue != y.blue) return false;
  }
  return true;
}

TEST_F(GradientFile, DefaultTableIsThe36Bytes) {
  ASSERT_TRUE(SaveGradientFile(Default(), Path("d.OG").c_str()));
  EXPECT_EQ(Read(Path("d.OG")), kDefaultBytes);
  GradientTable g;
  ASSERT_TRUE(LoadGradientFile(g, Path("d.OG").c_str()));
  EXPECT_TRUE(SameKeys(g, Default()));
  EXPECT_FALSE(std::ifstream(Path("d.OG.tmp")).good()) << "no temporary file is left behind";
}

TEST_F(GradientFile, FiveKeysOutOfOrderAndOutOfRangeRoundTrip) {
  GradientTable g;
  g.keyCount = 5;
  g.keys[1] = {0, 1, 2, 3};
  g.keys[2] = {250, 300, -4, 255};
  g.keys[3] = {100, 7, 8, 9};
  g.keys[4] = {100, 10, 11, 12};
  // The smallest int is written as a subtraction because 2147483648 does not fit in an int and so
  // cannot simply be negated as one.
  g.keys[5] = {-2147483647 - 1, 2147483647, 0, 0};
  ASSERT_TRUE(SaveGradientFile(g, Path("five.OG").c_str()));
  std::vector<unsigned char> bytes = Read(Path("five.OG"));
  ASSERT_EQ(bytes.size(), 84u);
  // Offset 28 skips the count, key 1, and key 2's position and red. It is the low byte of key 2's
  // green, and -4 is 0xFFFFFFFC.
  EXPECT_EQ(bytes[4 + 16 + 8], 0xFC) << "red, green, blue stored as they are";
  GradientTable back = Default();
  ASSERT_TRUE(LoadGradientFile(back, Path("five.OG").c_str()));
  EXPECT_TRUE(SameKeys(back, g));
}

TEST_F(GradientFile, OneKeyFileAndTrailingBytesLoad) {
  std::vector<unsigned char> one = {1, 0, 0, 0, 0x96, 0, 0, 0, 9, 0, 0, 0, 8, 0, 0, 0, 7, 0, 0, 0};
  one.insert(one.end(), {0xDE, 0xAD});
  Write(Path("one.OG"), one);
  GradientTable g = Default();
  ASSERT_TRUE(LoadGradientFile(g, Path("one.OG").c_str()));
  EXPECT_EQ(g.keyCount, 1);
  EXPECT_EQ(g.keys[1].position, 150);
  EXPECT_EQ(g.keys[1].blue, 7);
}

TEST_F(GradientFile, BadFilesLeaveTheTableAlone) {
  std::vector<unsigned char> shortByOne(kDefaultBytes.begin(), kDefaultBytes.end() - 1);
  std::vector<unsigned char> zero = {0, 0, 0, 0};
  std::vector<unsigned char> negative = {0xFF, 0xFF, 0xFF, 0xFF};
  // 500 is one key more than the 499 a table has room for.
  std::vector<unsigned char> huge = {0xF4, 0x01, 0, 0};  // 500 keys announced
  // Announces 2147483647 keys; that number times 16 bytes overflows 32-bit arithmetic, so a size
  // computed that way could look small enough to pass.
  std::vector<unsigned char> hostile = {0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3};
  std::vector<unsigned char> countOnly = {2, 0};
  for (const auto& bytes : {shortByOne, zero, negative, huge, hostile, countOnly, std::vector<unsigned char>{}}) {
    Write(Path("bad.OG"), bytes);
    GradientTable g;
    g.keyCount = 3;
    g.keys[1] = {0, 1, 1, 1};
    g.keys[2] = {10, 2, 2, 2};
    g.keys[3] = {20, 3, 3, 3};
    GradientTable before = g;
    // The table holds three keys of its own beforehand, so a load that wrote the count or some
    // keys before failing would show up in the comparison.
    EXPECT_FALSE(LoadGradientFile(g, Path("bad.OG").c_str())) << bytes.size();
    EXPECT_TRUE(SameKeys(g, before));
  }
  GradientTable g = Default();
  EXPECT_FALSE(LoadGradientFile(g, Path("missing.OG").c_str()));
  EXPECT_FALSE(LoadGradientFile(g, ""));
  EXPECT_TRUE(SameKeys(g, Default()));
}

TEST_F(GradientFile, FullTableLoadsAndCountsBeyondItSaveAs499) {
  GradientTable big;
  big.keyCount = 100000;  // a table may hold no more than it has room for
  for (int i = 1; i <= kMaxKeys; i++) big.keys[i] = {i, i % 256, 0, 0};
  ASSERT_TRUE(SaveGradientFile(big, Path("big.OG").c_str()));
  // The count is cut to 499 on saving, so the file has 4 + 16 * 499 = 7988 bytes and loads again
  // as a full table.
  EXPECT_EQ(Read(Path("big.OG")).size(), 4u + 16u * kMaxKeys);
  GradientTable back;
  ASSERT_TRUE(LoadGradientFile(back, Path("big.OG").c_str()));
  EXPECT_EQ(back.keyCount, kMaxKeys);
  EXPECT_EQ(back.keys[kMaxKeys].position, kMaxKeys);
}

TEST_F(GradientFile, FailedSaveKeepsTheEarlierFile) {
  Write(Path("keep.OG"), kDefaultBytes);
  GradientTable g = Default();
  g.keys[1].red = 99;
  // A target that is a directory cannot be replaced: the save fails and cleans up.
  std::string asDir = Path("folder.OG");
  ASSERT_TRUE(std::filesystem::create_directory(asDir));
  EXPECT_FALSE(SaveGradientFile(g, asDir.c_str()));
  EXPECT_FALSE(std::ifstream(asDir + ".tmp").good());
  // Here the containing directory does not exist, so the save has nowhere to create a file.
  EXPECT_FALSE(SaveGradientFile(g, Path("no/such/dir.OG").c_str()));
  EXPECT_EQ(Read(Path("keep.OG")), kDefaultBytes);
  ASSERT_TRUE(SaveGradientFile(g, Path("keep.OG").c_str()));
  // Offset 8 is the low byte of key 1's red, after the count and the position.
  EXPECT_EQ(Read(Path("keep.OG"))[8], 99) << "a successful save replaces the content";
}

}  // namespace
