// The streamed EXR writer against tinyexr's own whole-image writer: the same bytes, block by
// block, whatever the thread count, into a file or a pipe.
#include <gtest/gtest.h>

#include <tinyexr.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <thread>

#include "tests/temp_dir.h"
#include "tools/exr/exr_writer.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Values of every kind a half meets: ordinary, tiny (its denormals), huge (its infinity),
// signed zeros, NaN and the infinities.
std::vector<float> Plane(int width, int height, int seed) {
  const float special[] = {0.0f, -0.0f, 1e-6f, -3e-5f, 65504.0f, 70000.0f, std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
  std::vector<float> v(size_t(width) * size_t(height));
  for (size_t i = 0; i < v.size(); i++) {
    uint32_t h = uint32_t(i) * 2654435761u + uint32_t(seed) * 40503u;
    v[i] = h % 7 == 0 ? special[(h >> 8) % 9] : float(int32_t(h >> 4) % 20000) / 3000.0f;
  }
  return v;
}

// What tinyexr writes for the planes, held whole.
std::vector<uint8_t> Tinyexr(int width, int height, const std::vector<ExrPlane>& planes, bool float32) {
  std::vector<ExrPlane> sorted = planes;
  std::sort(sorted.begin(), sorted.end(), [](const ExrPlane& a, const ExrPlane& b) { return a.name < b.name; });
  EXRHeader header;
  InitEXRHeader(&header);
  EXRImage image;
  InitEXRImage(&image);
  std::vector<EXRChannelInfo> channels(sorted.size());
  std::vector<int> given(sorted.size(), TINYEXR_PIXELTYPE_FLOAT);
  std::vector<int> stored(sorted.size(), float32 ? TINYEXR_PIXELTYPE_FLOAT : TINYEXR_PIXELTYPE_HALF);
  std::vector<unsigned char*> pointers;
  for (size_t i = 0; i < sorted.size(); i++) {
    std::memset(&channels[i], 0, sizeof(EXRChannelInfo));
    std::strncpy(channels[i].name, sorted[i].name.c_str(), 255);
    pointers.push_back(reinterpret_cast<unsigned char*>(const_cast<float*>(sorted[i].values)));
  }
  header.num_channels = int(sorted.size());
  header.channels = channels.data();
  header.pixel_types = given.data();
  header.requested_pixel_types = stored.data();
  header.compression_type = TINYEXR_COMPRESSIONTYPE_ZIP;
  image.num_channels = int(sorted.size());
  image.images = pointers.data();
  image.width = width;
  image.height = height;
  unsigned char* memory = nullptr;
  const char* why = nullptr;
  size_t size = SaveEXRImageToMemory(&image, &header, &memory, &why);
  EXPECT_GT(size, 0u) << (why ? why : "");
  std::vector<uint8_t> bytes(memory, memory + size);
  std::free(memory);
  return bytes;
}

TEST(ExrWriter, TheSameBytesAsTinyexrsWholeImageWriter) {
  TempDir dir("velmara-exr");
  struct Case {
    int width, height;
    std::vector<std::string> names;
  } cases[] = {
      {1, 1, {"Y"}}, {37, 20, {"R", "G", "B", "A"}}, {5, 33, {"R", "G", "B"}}, {300, 16, {"A", "R", "B", "G"}},
      {64, 49, {"Y"}},
  };
  for (const Case& c : cases) {
    std::vector<std::vector<float>> values;
    std::vector<ExrPlane> planes;
    for (size_t i = 0; i < c.names.size(); i++) values.push_back(Plane(c.width, c.height, int(i)));
    for (size_t i = 0; i < c.names.size(); i++) planes.push_back({c.names[i], values[i].data()});
    for (bool float32 : {false, true}) {
      std::string path = dir.File("a.exr"), error;
      ASSERT_TRUE(WriteExr(path, c.width, c.height, planes, float32, error)) << error;
      EXPECT_EQ(ReadFile(path), Tinyexr(c.width, c.height, planes, float32))
          << c.width << " by " << c.height << ", " << c.names.size() << " channels, float32 " << float32;
    }
  }
}

// Past a few MiB the writer starts the file on its way to the disk as it goes; the block
// table, written back over the start at the end, still lands, on one thread and on many.
TEST(ExrWriter, AFileOfManyMegabytesGetsItsTableWrittenBack) {
  TempDir dir("velmara-exr");
  const int width = 1024, height = 1000;
  std::vector<float> a = Plane(width, height, 3), b = Plane(width, height, 4);
  const std::vector<ExrPlane> planes = {{"A", a.data()}, {"B", b.data()}};
  const std::vector<uint8_t> expected = Tinyexr(width, height, planes, true);
  ASSERT_GT(expected.size(), size_t(6) << 20);
  ExrFormat format;
  format.width = width, format.height = height, format.float32 = true, format.channels = {"A", "B"};
  ExrRowSource rows = [&](int, int y, float* out) {
    out = std::copy_n(a.data() + size_t(y) * width, width, out);
    std::copy_n(b.data() + size_t(y) * width, width, out);
    return true;
  };
  for (int threads : {1, 6}) {
    std::string error;
    ASSERT_TRUE(WriteExrFile(dir.File("big.exr"), format, threads, rows, error)) << error;
    EXPECT_EQ(ReadFile(dir.File("big.exr")), expected) << threads << " threads";
  }
}

TEST(ExrWriter, ThreadsAndPipesChangeNoByte) {
  TempDir dir("velmara-exr");
  const int width = 200, height = 16 * 11 + 5;
  std::vector<float> r = Plane(width, height, 1), g = Plane(width, height, 2);
  ExrFormat format;
  format.width = width, format.height = height, format.channels = {"G", "R"};
  ExrRowSource rows = [&](int, int y, float* out) {
    out = std::copy_n(g.data() + size_t(y) * width, width, out);
    std::copy_n(r.data() + size_t(y) * width, width, out);
    return true;
  };
  std::string error;
  ASSERT_TRUE(WriteExrFile(dir.File("one.exr"), format, 1, rows, error)) << error;
  std::vector<uint8_t> one = ReadFile(dir.File("one.exr"));
  EXPECT_EQ(one, Tinyexr(width, height, {{"R", r.data()}, {"G", g.data()}}, false));
  ASSERT_TRUE(WriteExrFile(dir.File("many.exr"), format, 8, rows, error)) << error;
  EXPECT_EQ(ReadFile(dir.File("many.exr")), one);
#ifndef _WIN32
  // A pipe cannot seek back to the block table: the blocks are measured first.
  ASSERT_EQ(mkfifo(dir.File("pipe").c_str(), 0600), 0);
  std::vector<uint8_t> piped;
  std::thread reader([&] { piped = ReadFile(dir.File("pipe")); });
  ASSERT_TRUE(WriteExrFile(dir.File("pipe"), format, 4, rows, error)) << error;
  reader.join();
  EXPECT_EQ(piped, one);
#endif
  // A row that cannot be made stops the write, and nothing is left.
  ExrRowSource failing = [&](int worker, int y, float* out) { return y < 100 && rows(worker, y, out); };
  EXPECT_FALSE(WriteExrFile(dir.File("failed.exr"), format, 4, failing, error));
  EXPECT_NE(error.find("failed.exr"), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(dir.File("failed.exr")));
}

}  // namespace
