/*
 * Checks that nested chunks survive a round trip through memory and that the reader stops at chunk
 * ends and damaged headers. Begin and end calls pair up like a stack, and the reader mirrors them
 * with open and close over the writer's bytes. IO_END means the current level holds no further
 * chunk; a failed open leaves the whole stream unusable.
 */
#include "platform/sdk/chunk_io.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ChunkIO, NestedChunksRoundTrip) {
  ChunkWriter w;
  ULONG n;
  w.BeginChunk(0x1234);
  w.Write("ab", 2, &n);
  w.BeginChunk(0x0001);
  w.Write("xyz", 3, &n);
  w.EndChunk();
  w.EndChunk();
  w.BeginChunk(0x0002);
  w.EndChunk();
  // A header is a two-byte id and a four-byte length, low byte first. The length omits its own
  // header but counts nested ones: 2 + 6 + 3 = 11.
  const std::vector<uint8_t> expect = {0x34, 0x12, 11, 0, 0, 0, 'a', 'b', 0x01, 0x00, 3, 0, 0, 0,
                                       'x',  'y',  'z', 0x02, 0x00, 0, 0, 0, 0};
  ASSERT_EQ(w.Bytes(), expect);

  ChunkReader r(w.Bytes().data(), w.Bytes().size());
  char buf[8] = {};
  ASSERT_EQ(r.OpenChunk(), IO_OK);
  EXPECT_EQ(r.CurChunkID(), 0x1234);
  EXPECT_EQ(r.Read(buf, 2, &n), IO_OK);
  ASSERT_EQ(r.OpenChunk(), IO_OK);
  EXPECT_EQ(r.CurChunkID(), 1);
  // A short read gives what is there and says so.
  EXPECT_EQ(r.Read(buf, 8, &n), IO_ERROR);
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(r.OpenChunk(), IO_END);  // nothing nested in the inner chunk
  r.CloseChunk();
  // The end is relative to the outer chunk, although a sibling follows it.
  EXPECT_EQ(r.OpenChunk(), IO_END);
  r.CloseChunk();
  ASSERT_EQ(r.OpenChunk(), IO_OK);
  EXPECT_EQ(r.CurChunkID(), 2);
  EXPECT_EQ(r.CurChunkLength(), 0u);
  r.CloseChunk();
  EXPECT_EQ(r.OpenChunk(), IO_END);
  EXPECT_FALSE(r.Broken());
}

TEST(ChunkIO, CloseSkipsWhatWasNotRead) {
  ChunkWriter w;
  ULONG n;
  w.BeginChunk(7);
  w.Write("0123456789", 10, &n);
  w.EndChunk();
  w.BeginChunk(8);
  w.EndChunk();
  ChunkReader r(w.Bytes().data(), w.Bytes().size());
  r.OpenChunk();
  r.CloseChunk();
  ASSERT_EQ(r.OpenChunk(), IO_OK);
  EXPECT_EQ(r.CurChunkID(), 8);
}

TEST(ChunkIO, TruncatedOrOverlongHeadersBreakTheStream) {
  ChunkWriter w;
  ULONG n;
  w.BeginChunk(1);
  w.BeginChunk(2);
  w.Write("data", 4, &n);
  w.EndChunk();
  w.EndChunk();
  const std::vector<uint8_t>& full = w.Bytes();
  // Every proper prefix fails somewhere without reading past its end.
  for (size_t len = 1; len < full.size(); len++) {
    std::vector<uint8_t> cut(full.begin(), full.begin() + long(len));
    ChunkReader r(cut.data(), cut.size());
    IOResult first = r.OpenChunk();
    // The cut may be noticed at the outer header or only at the nested one, so both are accepted.
    if (first == IO_OK) {
      EXPECT_EQ(r.OpenChunk(), IO_ERROR) << len;
    }
    EXPECT_TRUE(r.Broken()) << len;
    // A broken stream stays broken.
    EXPECT_EQ(r.OpenChunk(), IO_ERROR);
    char buf[4];
    EXPECT_EQ(r.Read(buf, 4, &n), IO_ERROR);
    EXPECT_EQ(n, 0u);
  }
}

TEST(ChunkIO, ReadOutsideAnyChunkReadsNothing) {
  uint8_t bytes[] = {1, 0, 0, 0, 0, 0};
  ChunkReader r(bytes, sizeof bytes);
  char buf[2];
  // Starts nonzero to prove that a failed read still stores its count.
  ULONG n = 99;
  EXPECT_EQ(r.Read(buf, 2, &n), IO_ERROR);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(r.CloseChunk(), IO_ERROR);
}

}  // namespace
